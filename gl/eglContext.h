// An OpenGL 4.1 (or later) core context with no window and no display server: EGL on Mesa's
// surfaceless platform. Rendering goes to framebuffer objects only. It serves the programs that
// run the GPU walk on their own (its tests, benchmark and the tool).
#pragma once

#include <string>

namespace fluxgrain {

struct EglContext;

// A new context, made current on this thread, with the GL functions loaded (loadGlFunctions).
// nullptr and one line in *pError when the system has no such context (no EGL, no surfaceless
// platform, no GL 4.1 core).
EglContext* createEglContext(std::string* pError);

// The context's GL version and renderer, as GL names them.
std::string eglContextDescription();

// Releases the context. Null is fine.
void releaseEglContext(EglContext* context);

// eglGetProcAddress, in the loader's shape.
void* eglProcAddress(const char* name);

}  // namespace fluxgrain
