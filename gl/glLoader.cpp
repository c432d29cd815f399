#include "gl/glLoader.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fluxgrain {

#if defined(_WIN32)

void* platformGlProc(const char* name) {
  using WglGetProcAddress = PROC(WINAPI*)(LPCSTR);
  // The host has opengl32.dll loaded already; this takes one more reference, kept for good.
  static const HMODULE library = LoadLibraryA("opengl32.dll");
  if (library == nullptr) return nullptr;
  static const auto wglGetProc = reinterpret_cast<WglGetProcAddress>(
      reinterpret_cast<void*>(GetProcAddress(library, "wglGetProcAddress")));
  PROC proc = wglGetProc != nullptr ? wglGetProc(name) : nullptr;
  // Some drivers answer 1, 2, 3 or -1 instead of null for what they lack, and OpenGL 1.1
  // functions come only from opengl32.dll's exports.
  const auto value = reinterpret_cast<INT_PTR>(proc);
  if (value >= -1 && value <= 3) proc = GetProcAddress(library, name);
  return reinterpret_cast<void*>(proc);
}

#else

void* platformGlProc(const char* name) {
  // Opened once and kept: the pointers stay valid for the life of the process.
  static void* const glvnd = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
  if (glvnd != nullptr) return dlsym(glvnd, name);
  using GetProc = void* (*)(const unsigned char*);
  static void* const libGl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
  static const auto getProc =
      libGl != nullptr ? reinterpret_cast<GetProc>(dlsym(libGl, "glXGetProcAddressARB")) : nullptr;
  return getProc != nullptr ? getProc(reinterpret_cast<const unsigned char*>(name)) : nullptr;
}

#endif

}  // namespace fluxgrain
