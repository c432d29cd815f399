#include "web/glWalk.h"

#include <emscripten/html5.h>

#include <cstring>
#include <new>

#include "gl/glState.h"
#include "engine/gpu/gpuWalk.h"

namespace fluxgrain::web {

namespace {

// The canvas the page keeps for the context (never shown: the walk draws into textures).
constexpr char kCanvas[] = "#gl";

// What GLSL 4.10 core has and OpenGL ES 3.00 lacks: the version, the default precisions, and
// umulExtended (ES 3.10), here from 16-bit halves. Every fragment shader starts with it, before
// the constants the walk shares with the engine.
constexpr char kEsPrologue[] = R"glsl(#version 300 es
precision highp float;
precision highp int;
precision highp isampler2D;
precision highp usampler2D;
void umulExtended(uint a, uint b, out uint high, out uint low) {
  uint a0 = a & 0xFFFFu, a1 = a >> 16, b0 = b & 0xFFFFu, b1 = b >> 16;
  uint p01 = a0 * b1, p10 = a1 * b0;
  uint middle = ((a0 * b0) >> 16) + (p01 & 0xFFFFu) + (p10 & 0xFFFFu);
  high = a1 * b1 + (p01 >> 16) + (p10 >> 16) + (middle >> 16);
  low = a * b;
}
#line 2 0
)glsl";
constexpr char kDesktopVersion[] = "#version 410 core\n";

// A desktop source with its version line traded for `prologue`.
std::string esSource(const char* desktop, const char* prologue) {
  const std::size_t skip = std::strncmp(desktop, kDesktopVersion, sizeof kDesktopVersion - 1) == 0
                               ? sizeof kDesktopVersion - 1 : 0;
  return prologue + std::string(desktop + skip);
}

struct EsSources {
  std::string fVertex;
  GpuWalkSources fSources;
};

const GpuWalkSources& esSources() {
  static const EsSources es = [] {
    const GpuWalkSources& desktop = gpuWalkSources();
    EsSources s{esSource(desktop.fVertex, "#version 300 es\n#line 2 0\n"), {}};
    s.fSources = {s.fVertex.c_str(), kEsPrologue,          desktop.fCommon,
                  desktop.fBlockSums, desktop.fBlockStarts, desktop.fWalk};
    return s;
  }();
  return es.fSources;
}

// WebGL2 has no separate-program uniforms, polygon modes or texture read-back: the walk's calls
// of them go through these (a uniform set with the program in use for the moment; the rest do
// nothing, as WebGL2 draws filled polygons only).
template <class Set, class... Values>
void programUniform(Set set, GLuint program, GLint location, Values... values) {
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  glUseProgram(program);
  set(location, values...);
  glUseProgram(GLuint(current));
}

PFNGLUNIFORM2IPROC gUniform2i;
PFNGLUNIFORM3UIPROC gUniform3ui;
PFNGLUNIFORM1IPROC gUniform1i;

void programUniform1i(GLuint p, GLint l, GLint v) { programUniform(gUniform1i, p, l, v); }
void programUniform2i(GLuint p, GLint l, GLint x, GLint y) { programUniform(gUniform2i, p, l, x, y); }
void programUniform3ui(GLuint p, GLint l, GLuint x, GLuint y, GLuint z) {
  programUniform(gUniform3ui, p, l, x, y, z);
}
void polygonMode(GLenum, GLenum) {}
void getTexImage(GLenum, GLint, GLenum, GLenum, void*) {}
void getTexLevelParameteriv(GLenum, GLint, GLenum, GLint* params) { *params = 0; }

void* findFunction(const char* name) {
  static const struct {
    const char* fName;
    void* fFunction;
  } kStandIns[] = {
      {"glProgramUniform1i", reinterpret_cast<void*>(programUniform1i)},
      {"glProgramUniform2i", reinterpret_cast<void*>(programUniform2i)},
      {"glProgramUniform3ui", reinterpret_cast<void*>(programUniform3ui)},
      {"glPolygonMode", reinterpret_cast<void*>(polygonMode)},
      {"glGetTexImage", reinterpret_cast<void*>(getTexImage)},
      {"glGetTexLevelParameteriv", reinterpret_cast<void*>(getTexLevelParameteriv)},
  };
  for (const auto& standIn : kStandIns)
    if (std::strcmp(name, standIn.fName) == 0) return standIn.fFunction;
  return emscripten_webgl_get_proc_address(name);
}

// The page's one WebGL2 context, made current; 0 with the reason in `problem`.
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE pageContext(std::string& problem) {
  static EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  if (context != 0 && emscripten_is_webgl_context_lost(context)) {
    problem = "the WebGL2 context was lost";
    return 0;
  }
  if (context == 0) {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = attributes.depth = attributes.stencil = attributes.antialias = false;
    attributes.failIfMajorPerformanceCaveat = false;
    context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0) {
      context = 0;
      problem = "this browser gives the page no WebGL2";
      return 0;
    }
    emscripten_webgl_make_context_current(context);
    gUniform1i = reinterpret_cast<PFNGLUNIFORM1IPROC>(emscripten_webgl_get_proc_address("glUniform1i"));
    gUniform2i = reinterpret_cast<PFNGLUNIFORM2IPROC>(emscripten_webgl_get_proc_address("glUniform2i"));
    gUniform3ui = reinterpret_cast<PFNGLUNIFORM3UIPROC>(emscripten_webgl_get_proc_address("glUniform3ui"));
    if (!loadGlFunctions(findFunction, &problem)) {
      context = 0;
      return 0;
    }
  }
  emscripten_webgl_make_context_current(context);
  return context;
}

}  // namespace

struct GpuPart {
  GpuWalk* fWalk;
  GLuint fInput;       // RGBA8, the frame's rows from texel row 0
  GLuint fReadTarget;  // the framebuffer the output texture is read through
  std::uint32_t fWidth, fHeight;
};

GpuPart* openGpuPart(const PluginDef& def, const PlugObj& obj, std::uint32_t width,
                     std::uint32_t height, std::string& problem) {
  if (pageContext(problem) == 0) return nullptr;
  GpuWalk* walk = createGpuWalkFrom(esSources(), def, obj, &problem);
  if (walk == nullptr) return nullptr;
  auto* part = new (std::nothrow) GpuPart{walk, 0, 0, width, height};
  if (part == nullptr) {
    releaseGpuWalk(walk);
    problem = "out of memory";
    return nullptr;
  }
  glGenTextures(1, &part->fInput);
  glBindTexture(GL_TEXTURE_2D, part->fInput);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &part->fReadTarget);
  return part;
}

bool runGpuPart(GpuPart& part, const PluginDef& def, PlugObj& obj, const std::uint8_t* input,
                std::uint8_t* output, std::string& problem) {
  if (pageContext(problem) == 0) return false;
  const auto w = GLsizei(part.fWidth), h = GLsizei(part.fHeight);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, part.fInput);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, input);
  const GpuInput frame{.fTexture = part.fInput, .fWidth = w, .fHeight = h, .fHardwareWidth = w,
                       .fHardwareHeight = h, .fTopRowFirst = true};
  if (!runGpuWalk(def, obj, *part.fWalk, frame, &problem)) return false;
  // The walk gives back desktop GL's states too (pixel-store byte swapping, logic operations),
  // which WebGL2 answers with INVALID_ENUM: those errors are not the read-back's.
  takeGlErrors({});
  glBindFramebuffer(GL_FRAMEBUFFER, part.fReadTarget);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         gpuWalkOutputTexture(*part.fWalk), 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, output);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    problem = "the GPU walk's frame could not be read back";
    return false;
  }
  return true;
}

void releaseGpuPart(GpuPart* part) {
  if (part == nullptr) return;
  std::string ignored;
  if (pageContext(ignored) != 0) {
    releaseGpuWalk(part->fWalk);
    glDeleteTextures(1, &part->fInput);
    glDeleteFramebuffers(1, &part->fReadTarget);
  }
  delete part;
}

}  // namespace fluxgrain::web
