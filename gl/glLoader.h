// Where an FFGL plug-in finds the OpenGL functions of the host's context.
#pragma once

namespace fluxgrain {

// The function `name` of the context current on the calling thread, or null. On Linux through
// libglvnd's dispatching libOpenGL.so.0 (GLX and EGL contexts alike), else libGL.so.1's
// glXGetProcAddressARB; on Windows wglGetProcAddress, with opengl32.dll's own exports for the
// OpenGL 1.1 functions.
void* platformGlProc(const char* name);

}  // namespace fluxgrain
