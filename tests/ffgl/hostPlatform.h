// What the FFGL test host needs of its platform: a GL 4.1 core context of its own, current on
// the calling thread without any window shown (Linux: EGL on Mesa's surfaceless platform, no
// display server; Windows: WGL on a hidden window), and plug-in libraries loaded as hosts load
// them.
#pragma once

#include <string>

namespace fluxgrain::ffglhost {

// A 4.1 core context with the GL functions loaded (gl/glFunctions.h); false with the reason
// when none can be made (no EGL, no driver, no 4.1).
bool makeGlContext(std::string* pWhy);
// Releases that context (none made: nothing).
void releaseGlContext();

void* openLibrary(const std::string& path, std::string* pWhy);
void* librarySymbol(void* library, const char* name);

}  // namespace fluxgrain::ffglhost
