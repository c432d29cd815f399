/*
 * Makes a windowless OpenGL 4.1 core context through EGL on Mesa's surfaceless platform, and wraps
 * the display and context in an EglContext that the caller frees with releaseEglContext.
 * createEglContext runs its steps in order and stops at the first that fails, leaving one line in
 * the failure text. Only when all of them pass is the wrapper allocated; a context made before a
 * failure is unbound and destroyed. The GL functions are loaded only after the context is current,
 * since loadGlFunctions needs one.
 */
#include "gl/eglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <new>

#include "gl/glFunctions.h"

namespace fluxgrain {

struct EglContext {
  EGLDisplay fDisplay;
  EGLContext fContext;
};

namespace {

std::string eglFailure(const char* what) {
  char line[128];
  // The code from eglGetError, for the last failed EGL call, goes into the message.
  std::snprintf(line, sizeof line, "EGL: %s (error 0x%04X)", what, unsigned(eglGetError()));
  return line;
}

}  // namespace

void* eglProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

EglContext* createEglContext(std::string* pError) {
  std::string failure;
  // eglGetPlatformDisplayEXT is an extension, so it is looked up at run time; without it the
  // display stays EGL_NO_DISPLAY and the first branch reports that.
  const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  if (getPlatformDisplay != nullptr)
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  EGLContext context = EGL_NO_CONTEXT;
  if (display == EGL_NO_DISPLAY) {
    failure = "EGL: no surfaceless platform display";
  } else if (eglInitialize(display, &major, &minor) != EGL_TRUE) {
    failure = eglFailure("eglInitialize failed");
  } else if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    failure = eglFailure("no OpenGL API");
  } else {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                                 EGL_CONTEXT_MINOR_VERSION, 1,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // No config: the context only ever draws into framebuffer objects.
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
      failure = eglFailure("no OpenGL 4.1 core context");
    else if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE)
      failure = eglFailure("the context cannot be made current without a surface");
    else if (!loadGlFunctions(eglProcAddress, &failure))
      failure = "EGL: " + failure;
  }
  if (failure.empty()) {
    auto* result = new (std::nothrow) EglContext{display, context};
    if (result != nullptr) return result;
    failure = "EGL: out of memory";
  }
  if (pError != nullptr) *pError = failure;
  if (context != EGL_NO_CONTEXT) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
  }
  // The display stays initialised, as releaseEglContext leaves it (Mesa's driver stays loaded).
  return nullptr;
}

std::string eglContextDescription() {
  // glGetString here is the loaded pointer, so this needs a current context and a successful
  // loadGlFunctions; a null string shows as "?".
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version != nullptr ? version : "?") + ", " +
         (renderer != nullptr ? renderer : "?");
}

void releaseEglContext(EglContext* context) {
  if (context == nullptr) return;
  // Unbinding before destroying lets EGL free the context now, since it defers destroying a
  // context that is still current.
  eglMakeCurrent(context->fDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(context->fDisplay, context->fContext);
  // The display stays initialised: terminating it unloads Mesa's driver, whose own allocations
  // then look like leaks of an unknown module to LeakSanitizer. The next context reuses it.
  delete context;
}

}  // namespace fluxgrain
