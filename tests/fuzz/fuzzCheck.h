// How the fuzz targets of the faces report a broken promise: one line on standard error, then an
// abort, which libFuzzer reports as a crash and keeps the input of.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fluxgrain::fuzz {

inline void require(bool holds, const char* what, const std::string& detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// For the targets that run in a GL context (glFuzz.cpp): makes the program's EGL context, or ends
// the program with one line and status 0 where the system has no GL 4.1 core context.
void startGlOrSkip(const char* target);

}  // namespace fluxgrain::fuzz
