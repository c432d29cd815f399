// The OpenGL functions the GPU walk and its callers use, resolved at run time through a loader
// the caller hands over (eglGetProcAddress, or wglGetProcAddress with opengl32.dll's own exports
// for the GL 1.1 names), so that nothing links an OpenGL library. The types and constants come
// from the Khronos header the system provides; the functions are our own pointers, named as GL
// names them, inside namespace fluxgrain.
#pragma once

#include <string>

#include <GL/glcorearb.h>

namespace fluxgrain {

// Every function: X(PFN type, name).
#define FLUXGRAIN_GL_FUNCTIONS(X)                                     \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                          \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                            \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                      \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                              \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                              \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                      \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                      \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)        \
  X(PFNGLCLEARPROC, glClear)                                          \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                \
  X(PFNGLCOLORMASKPROC, glColorMask)                                  \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                          \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                          \
  X(PFNGLCREATESHADERPROC, glCreateShader)                            \
  X(PFNGLCULLFACEPROC, glCullFace)                                    \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                          \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                          \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                        \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                            \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                        \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                \
  X(PFNGLDISABLEPROC, glDisable)                                      \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                \
  X(PFNGLENABLEPROC, glEnable)                                        \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)      \
  X(PFNGLFINISHPROC, glFinish)                                        \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)            \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                      \
  X(PFNGLGENSAMPLERSPROC, glGenSamplers)                              \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                              \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                      \
  X(PFNGLGETBOOLEANVPROC, glGetBooleanv)                              \
  X(PFNGLGETERRORPROC, glGetError)                                    \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                              \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                  \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                            \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                    \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                              \
  X(PFNGLGETSTRINGPROC, glGetString)                                  \
  X(PFNGLGETSTRINGIPROC, glGetStringi)                                \
  X(PFNGLGETTEXIMAGEPROC, glGetTexImage)                              \
  X(PFNGLGETTEXLEVELPARAMETERIVPROC, glGetTexLevelParameteriv)        \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                \
  X(PFNGLISENABLEDPROC, glIsEnabled)                                  \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                              \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                              \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode)                              \
  X(PFNGLPROGRAMUNIFORM1IPROC, glProgramUniform1i)                    \
  X(PFNGLPROGRAMUNIFORM2IPROC, glProgramUniform2i)                    \
  X(PFNGLPROGRAMUNIFORM3UIPROC, glProgramUniform3ui)                  \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                  \
  X(PFNGLSCISSORPROC, glScissor)                                      \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                            \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                          \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                          \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                  \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)              \
  X(PFNGLVIEWPORTPROC, glViewport)

#define FLUXGRAIN_GL_DECLARE(type, name) extern type name;
FLUXGRAIN_GL_FUNCTIONS(FLUXGRAIN_GL_DECLARE)
#undef FLUXGRAIN_GL_DECLARE

// Finds a GL function by its name in the current context; null if it has none.
using GlProcLoader = void* (*)(const char* name);

// Resolves every function above through `loader` (with a GL 4.1 core context current); once per
// process or family of contexts. False, with one line naming the first missing function in
// *pError, if any is missing; the pointers then stay as they were.
bool loadGlFunctions(GlProcLoader loader, std::string* pError);

// Whether loadGlFunctions has succeeded.
bool glFunctionsLoaded();

// Whether the context current on this thread has the extension `name` ("GL_EXT_...").
bool hasGlExtension(const char* name);

}  // namespace fluxgrain
