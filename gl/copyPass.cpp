/*
 * Builds, draws with and frees a GL program that copies one texture over a viewport rectangle.
 * createCopyPass compiles the vertex shader and a fragment shader put together from three strings,
 * links them, keeps the uniform locations in the CopyPass, and makes an empty vertex array and a
 * nearest sampler. drawCopyPass then only sets uniforms and bindings and draws four vertices, and
 * releaseCopyPass deletes whatever createCopyPass made.
 */
#include "gl/copyPass.h"

namespace fluxgrain {

namespace {

// Vertices 0 to 3 give corners (0,0), (1,0), (0,1), (1,1), which map to (-1,-1), (1,-1), (-1,1),
// (1,1) in clip space: two triangles over the whole viewport with no vertex buffer.
constexpr const char* kVertexShader = R"(#version 410 core
void main() {
  // A triangle strip over the whole viewport.
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The fragment shader: the version, the define for CopyRead::kSample or nothing, the body.
constexpr const char* kVersion = "#version 410 core\n";
constexpr const char* kSampleDefine = "#define SAMPLE_SOURCE\n";

// The integer scale maps each target pixel to a texel: a 1920x1080 source drawn into 960x540 sends
// target pixel (10,10) to texel (10*1920/960, 10*1080/540) = (20,20), and the clamp keeps edge
// pixels inside the source.
constexpr const char* kFragmentShader = R"(
uniform sampler2D uSource;
uniform sampler2D uAlphaSource;
uniform bool uKeepAlpha;
uniform ivec2 uSourceSize;
uniform ivec2 uTargetOrigin;
uniform ivec2 uTargetSize;
out vec4 oColour;
void main() {
  ivec2 target = ivec2(gl_FragCoord.xy) - uTargetOrigin;
  ivec2 texel = clamp(target * uSourceSize / uTargetSize, ivec2(0), uSourceSize - 1);
#ifdef SAMPLE_SOURCE
  // The texel's centre, sampled nearest: exact as a fetch, and it obeys the sRGB decode setting,
  // which GL applies to every texel fetch.
  oColour = textureLod(uSource, (vec2(texel) + 0.5) / vec2(uSourceSize), 0.0);
#else
  oColour = texelFetch(uSource, texel, 0);
#endif
  if (uKeepAlpha) oColour.a = texelFetch(uAlphaSource, texel, 0).a;
}
)";

// A compiled shader of the `count` sources, or 0 with the compiler's first line in *pError.
GLuint compile(GLenum kind, const char* const* sources, GLsizei count, std::string* pError) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, count, sources, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  // Only the log's first line goes to *pError, cut to what the 256-byte buffer holds; when the log
  // has no newline, find gives npos and substr keeps all of it.
  char log[256] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  glDeleteShader(shader);
  std::string first(log);
  first = first.substr(0, first.find('\n'));
  if (pError != nullptr) *pError = "the copy shader does not compile: " + first;
  return 0;
}

}  // namespace

bool createCopyPass(CopyPass& pass, std::string* pError, CopyRead read) {
  // Clearing the pass first leaves every handle 0, so releaseCopyPass on a half-built pass deletes
  // only what was made.
  pass = {};
  const GLuint vertex = compile(GL_VERTEX_SHADER, &kVertexShader, 1, pError);
  if (vertex == 0) return false;
  // #version must come first, so the optional define goes between it and the body; the empty
  // string adds nothing for kFetch.
  const char* const fragmentSources[] = {
      kVersion, read == CopyRead::kSample ? kSampleDefine : "", kFragmentShader};
  const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSources, 3, pError);
  if (fragment == 0) {
    glDeleteShader(vertex);
    return false;
  }
  pass.fProgram = glCreateProgram();
  glAttachShader(pass.fProgram, vertex);
  glAttachShader(pass.fProgram, fragment);
  glLinkProgram(pass.fProgram);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(pass.fProgram, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    char log[256] = {};
    glGetProgramInfoLog(pass.fProgram, sizeof log, nullptr, log);
    std::string first(log);
    if (pError != nullptr)
      *pError = "the copy shader does not link: " + first.substr(0, first.find('\n'));
    releaseCopyPass(pass);
    return false;
  }
  pass.fSourceSize = glGetUniformLocation(pass.fProgram, "uSourceSize");
  pass.fTargetOrigin = glGetUniformLocation(pass.fProgram, "uTargetOrigin");
  pass.fTargetSize = glGetUniformLocation(pass.fProgram, "uTargetSize");
  pass.fKeepAlpha = glGetUniformLocation(pass.fProgram, "uKeepAlpha");
  // The two samplers are tied to units 0 and 1 once here, and drawCopyPass binds the source and
  // alpha textures to those units.
  glProgramUniform1i(pass.fProgram, glGetUniformLocation(pass.fProgram, "uSource"), 0);
  glProgramUniform1i(pass.fProgram, glGetUniformLocation(pass.fProgram, "uAlphaSource"), 1);
  glGenVertexArrays(1, &pass.fVertexArray);
  glGenSamplers(1, &pass.fSampler);
  glSamplerParameteri(pass.fSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(pass.fSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return true;
}

void releaseCopyPass(CopyPass& pass) {
  if (pass.fProgram != 0) glDeleteProgram(pass.fProgram);
  if (pass.fVertexArray != 0) glDeleteVertexArrays(1, &pass.fVertexArray);
  if (pass.fSampler != 0) glDeleteSamplers(1, &pass.fSampler);
  pass = {};
}

void drawCopyPass(const CopyPass& pass, GLuint texture, GLint width, GLint height,
                  const GLint viewport[4], GLuint alphaTexture) {
  glUseProgram(pass.fProgram);
  // uKeepAlpha is set on every draw, so a draw without an alpha texture turns off an alpha read
  // that an earlier draw turned on.
  glProgramUniform1i(pass.fProgram, pass.fKeepAlpha, alphaTexture != 0 ? 1 : 0);
  if (alphaTexture != 0) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, alphaTexture);
    glBindSampler(1, pass.fSampler);
  }
  glProgramUniform2i(pass.fProgram, pass.fSourceSize, width, height);
  glProgramUniform2i(pass.fProgram, pass.fTargetOrigin, viewport[0], viewport[1]);
  glProgramUniform2i(pass.fProgram, pass.fTargetSize, viewport[2], viewport[3]);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindSampler(0, pass.fSampler);
  glBindVertexArray(pass.fVertexArray);
  // The rectangle is both the viewport and the uTargetOrigin and uTargetSize uniforms, so
  // gl_FragCoord minus the origin is the pixel's place inside it.
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace fluxgrain
