// What the GL fuzz targets share: the program's EGL context, and the allocations Mesa keeps past
// every input (shader caches, the driver's state), which are not leaks of ours.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gl/eglContext.h"
#include "tests/fuzz/fuzzCheck.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libgallium\nleak:_dri.so\nleak:libEGL_mesa\nleak:libLLVM\nleak:libglapi\n";
}

namespace fluxgrain::fuzz {

void startGlOrSkip(const char* target) {
  omp_set_num_threads(1);  // small frames: a team of threads would cost more than it splits
  std::string reason;
  static EglContext* const context = createEglContext(&reason);
  if (context != nullptr) return;
  std::printf("%s fuzzing skipped: no GL 4.1 core context (%s)\n", target, reason.c_str());
  std::exit(0);
}

}  // namespace fluxgrain::fuzz
