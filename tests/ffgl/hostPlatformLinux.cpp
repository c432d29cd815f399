// The shared EGL surfaceless context (gl/eglContext.h) and dlopen.
#include <dlfcn.h>

#include "gl/eglContext.h"
#include "tests/ffgl/hostPlatform.h"

namespace fluxgrain::ffglhost {

namespace {
// Null when no context exists; set by makeGlContext and cleared on release.
EglContext* gContext = nullptr;
}  // namespace

bool makeGlContext(std::string* pWhy) {
  gContext = createEglContext(pWhy);
  return gContext != nullptr;
}

void releaseGlContext() {
  releaseEglContext(gContext);
  gContext = nullptr;
}

void* openLibrary(const std::string& path, std::string* pWhy) {
  // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the plug-in's symbols out of
  // later lookups by other libraries.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // pWhy must be non-null whenever loading can fail.
  if (library == nullptr) *pWhy = dlerror();
  return library;
}

void* librarySymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace fluxgrain::ffglhost
