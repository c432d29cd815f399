// WGL: a legacy context on a hidden window gives wglCreateContextAttribsARB, which makes the
// core one.
#include <windows.h>

#include "gl/glFunctions.h"
#include "gl/glLoader.h"
#include "tests/ffgl/hostPlatform.h"

namespace fluxgrain::ffglhost {

namespace {

// The WGL_ARB_create_context words.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;
using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

// Kept so that releaseGlContext can tear down whatever makeGlContext reached.
HWND gWindow = nullptr;
HGLRC gContext = nullptr;

std::string lastError(const char* call) {
  return std::string(call) + " failed (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

bool makeGlContext(std::string* pWhy) {
  const HWND window = CreateWindowA("STATIC", "fluxgrain-ffgl-host", WS_POPUP, 0, 0, 16, 16,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  // Stored before the null check so that release destroys the window even if a later step fails.
  gWindow = window;
  if (window == nullptr) {
    *pWhy = lastError("CreateWindowA");
    return false;
  }
  const HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR format{};
  format.nSize = sizeof format;
  format.nVersion = 1;
  format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  format.iPixelType = PFD_TYPE_RGBA;
  format.cColorBits = 32;
  format.cAlphaBits = 8;
  // A pixel format must be set on the DC before wglCreateContext can make a context for it.
  const int chosen = ChoosePixelFormat(dc, &format);
  if (chosen == 0 || !SetPixelFormat(dc, chosen, &format)) {
    *pWhy = lastError("SetPixelFormat");
    return false;
  }
  const HGLRC legacy = wglCreateContext(dc);
  if (legacy == nullptr || !wglMakeCurrent(dc, legacy)) {
    *pWhy = lastError("wglCreateContext");
    return false;
  }
  // wglGetProcAddress needs a current context, which is why the legacy context is made current
  // first.
  const auto createAttribs = reinterpret_cast<CreateContextAttribs>(
      reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
  if (createAttribs == nullptr) {
    *pWhy = "no wglCreateContextAttribsARB";
    return false;
  }
  // Pairs of attribute and value asking for 4.1 core; the list ends with 0.
  const int attributes[] = {kContextMajorVersion,   4, kContextMinorVersion, 1, kContextProfileMask,
                            kContextCoreProfileBit, 0};
  const HGLRC core = createAttribs(dc, nullptr, attributes);
  gContext = core;
  if (core == nullptr || !wglMakeCurrent(dc, core)) {
    *pWhy = lastError("wglCreateContextAttribsARB (4.1 core)");
    return false;
  }
  // The legacy context is deleted only after the core one is current.
  wglDeleteContext(legacy);
  // The GL function pointers are loaded while the core context is current.
  return loadGlFunctions(platformGlProc, pWhy);
}

void releaseGlContext() {
  // Nothing is left current before the context is deleted.
  wglMakeCurrent(nullptr, nullptr);
  if (gContext != nullptr) wglDeleteContext(gContext);
  if (gWindow != nullptr) DestroyWindow(gWindow);
  gContext = nullptr;
  gWindow = nullptr;
}

void* openLibrary(const std::string& path, std::string* pWhy) {
  HMODULE library = LoadLibraryA(path.c_str());
  if (library == nullptr) *pWhy = lastError(("LoadLibraryA " + path).c_str());
  return reinterpret_cast<void*>(library);
}

void* librarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace fluxgrain::ffglhost
