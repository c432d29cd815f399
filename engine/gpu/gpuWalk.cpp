#include "engine/gpu/gpuWalk.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/tables/dirTable.h"
#include "gl/glState.h"
#include "engine/gpu/gpuWalkShaders.h"
#include "engine/tables/waveTable.h"
#include "pipeline/frameStep.h"

namespace fluxgrain {

namespace {

// Table cells lie in rows of 2^14 texels (gpuWalk.frag's uTableShift), or of the widest power of
// two the context takes where that is less (every GL 4.1 context takes 16384, WebGL2 may stop at
// 8192): a row length of a power of two needs no division.
constexpr std::int32_t kWidestTableShift = 14;
constexpr std::int32_t kBlockShift = 4;  // the walk's blocks of columns: 2^4
constexpr std::int32_t kDirRowShift = 8;
constexpr std::int32_t kDirRow = std::int32_t(1) << kDirRowShift;  // the direction table's rows
// Table kinds as gpuWalk.frag reads them.
constexpr GLint kInt32Cells = 0, kAngleCodeCells = 1, kInt16Cells = 2, kByteCells = 3;

// What every fragment shader starts with: the sources' version, and the constants above (with the
// direction table's kDirShift) as #defines, so that the shaders and this file share each one.
std::string fragmentPreamble(const GpuWalkSources& sources) {
  const std::pair<const char*, std::int32_t> constants[] = {
      {"kBlockShift", kBlockShift},
      {"kDirShift", kDirShift},         {"kDirRowShift", kDirRowShift},
      {"kInt32Cells", kInt32Cells},     {"kAngleCodeCells", kAngleCodeCells},
      {"kInt16Cells", kInt16Cells},     {"kByteCells", kByteCells}};
  std::string text = sources.fFragmentVersion;
  for (const auto& [name, value] : constants)
    text += std::string("#define ") + name + " " + std::to_string(value) + "\n";
  return text + "#line 1 0\n";
}

// Texture units of the walk's pass.
enum Unit : GLint { kInputUnit, kFeedbackUnit, kTableUnit, kDirectionUnit, kBlockStartUnit, kUnits };

// What the walk saves and sets around its passes covers every unit it binds.
static_assert(kUnits <= kSavedTextureUnits);

// Saves what the walk changes and sets what its passes need.
SavedGlState enterWalkState() {
  const SavedGlState saved = saveGlState();
  setPassGlState();
  return saved;
}

// Forgets errors raised before the walk's calls, so that the walk reports only its own.
void clearGlErrors() { takeGlErrors({}); }

std::string glErrorLine(const char* what, GLenum error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", unsigned(error));
  return std::string("GPU walk: GL error ") + code + " " + what;
}

void setError(std::string* pError, const std::string& line) {
  if (pError != nullptr) *pError = line;
}

// The first line of a compiler's or linker's log.
// Whether a shader compiled (or a program linked); if not, the first line of its log in
// *pError after `failure`. getParam and getLog are GL's functions for shaders or for programs.
bool succeeded(GLuint object, GLenum status, PFNGLGETSHADERIVPROC getParam,
               PFNGLGETSHADERINFOLOGPROC getLog, const std::string& failure, std::string* pError) {
  GLint ok = GL_FALSE, length = 0;
  getParam(object, status, &ok);
  if (ok == GL_TRUE) return true;
  getParam(object, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> log(std::size_t(length > 0 ? length : 0) + 1, '\0');
  getLog(object, GLsizei(log.size()), nullptr, log.data());
  const std::string text(log.data());
  setError(pError, failure + text.substr(0, text.find('\n')));
  return false;
}

GLuint compileShader(GLenum kind, const char* const* parts, GLsizei count, const char* name,
                     std::string* pError) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, count, parts, nullptr);
  glCompileShader(shader);
  if (succeeded(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog,
                std::string("GPU walk: the ") + name + " shader does not compile: ", pError))
    return shader;
  glDeleteShader(shader);
  return 0;
}

// A program of the full-frame vertex shader and the common piece plus `fragment`; 0 on failure.
GLuint buildProgram(const GpuWalkSources& sources, const char* fragment, const char* name,
                    std::string* pError) {
  const GLuint vertex = compileShader(GL_VERTEX_SHADER, &sources.fVertex, 1, "vertex", pError);
  if (vertex == 0) return 0;
  const std::string preamble = fragmentPreamble(sources);
  const char* parts[] = {preamble.c_str(), sources.fCommon, "\n#line 1 1\n", fragment};
  const GLuint frag = compileShader(GL_FRAGMENT_SHADER, parts, 4, name, pError);
  if (frag == 0) {
    glDeleteShader(vertex);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, frag);
  glLinkProgram(program);
  glDeleteShader(vertex);
  glDeleteShader(frag);
  if (succeeded(program, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog,
                std::string("GPU walk: the ") + name + " program does not link: ", pError))
    return program;
  glDeleteProgram(program);
  return 0;
}

// A texture for texelFetch: one level, nearest texels, edges clamped (the walk never reads
// outside; these only make it complete whatever a sampler would ask).
GLuint makeTexture(GLenum internalFormat, GLsizei width, GLsizei height, GLenum format,
                   GLenum type, const void* pixels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format, type, pixels);
  return texture;
}

// Division of any 32-bit unsigned n by d as (t + ((n - t) >> fShift1)) >> fShift2 with t the
// high half of n * fMultiplier (Granlund and Montgomery, "Division by invariant integers using
// multiplication", 1994, figure 4.1): l = ceil(log2 d), multiplier 2^32 (2^l - d) / d + 1.
struct Divisor {
  GLuint fMultiplier, fShift1, fShift2;
};

Divisor divisorOf(std::uint32_t d) {
  std::uint32_t l = 0;
  while ((std::uint64_t(1) << l) < d) ++l;
  const std::uint64_t m = ((std::uint64_t(1) << 32) * ((std::uint64_t(1) << l) - d)) / d + 1;
  return {GLuint(m), l < 1 ? l : 1, l > 1 ? l - 1 : 0};
}

GLuint makeFramebuffer(GLuint texture) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  return framebuffer;
}

}  // namespace

struct GpuWalk {
  std::int32_t fWidth, fHeight, fBlocks;
  GLuint fBlockSumsProgram, fBlockStartsProgram, fWalkProgram;
  GLuint fVertexArray, fSampler;
  GLuint fTable, fDirections, fBlockSums, fBlockStarts;
  GLuint fFrames[2];  // the last output (the next feedback) and the next output, by fCurrent
  GLuint fBlockSumsTarget, fBlockStartsTarget, fFrameTargets[2];
  int fCurrent;                   // index of the last output in fFrames
  bool fCurrentTopRowFirst;       // its orientation
  // Uniforms set every frame: in each program the quad, in the walk the rest.
  struct QuadUniforms {
    GLint fStart, fTopStep, fBottomStep, fLeftStep, fRightStep;
  } fQuads[3];
  GLint fWeight, fAngMul, fFlipInput, fFlipFeedback, fFlipOutput;
};

const GpuWalkSources& gpuWalkSources() {
  static const GpuWalkSources sources{kGpuFullFrameVert, "#version 410 core\n", kGpuCommonGlsl,
                                      kGpuBlockSumsFrag, kGpuBlockStartsFrag, kGpuWalkFrag};
  return sources;
}

GpuWalk* createGpuWalk(const PluginDef& def, const PlugObj& obj, std::string* pError) {
  return createGpuWalkFrom(gpuWalkSources(), def, obj, pError);
}

GpuWalk* createGpuWalkFrom(const GpuWalkSources& sources, const PluginDef& def, const PlugObj& obj,
                           std::string* pError) {
  if (!glFunctionsLoaded()) {
    setError(pError, "GPU walk: the GL functions are not loaded");
    return nullptr;
  }
  const EngineProfile& profile = def.fProfile;
  const std::int32_t w = obj.fWidth, h = obj.fHeight, k = profile.fTableFactor;
  if (bytesPerPixel(obj.fBitDepth) != 4) {
    setError(pError, "GPU walk: 32-bit frames only");
    return nullptr;
  }
  if (w <= 0 || h <= 0 ||
      (obj.fWaveTable == nullptr && obj.fCompactTable == nullptr && obj.fByteTable == nullptr) ||
      (profile.fOrbit && obj.fDirTable == nullptr)) {
    setError(pError, "GPU walk: the instance has no frame size or no table");
    return nullptr;
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  std::int32_t tableShift = kWidestTableShift;
  while (tableShift > 0 && (std::int32_t(1) << tableShift) > maxSize) --tableShift;
  const std::int32_t tableRow = std::int32_t(1) << tableShift;
  const std::size_t cells = waveTableCells(obj, k);
  const std::int32_t blocks = ((w - 1) >> kBlockShift) + 1;
  const std::size_t fullRowCount = cells >> tableShift;
  const std::int32_t lastRow = std::int32_t(cells & std::size_t(tableRow - 1));
  if (w > maxSize || h > maxSize || blocks + 1 > maxSize ||
      fullRowCount + (lastRow > 0 ? 1 : 0) > std::size_t(maxSize)) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "GPU walk: a %dx%d frame's textures exceed this context's limit of %d texels",
                  int(w), int(h), int(maxSize));
    setError(pError, line);
    return nullptr;
  }

  const SavedGlState saved = enterWalkState();
  clearGlErrors();
  auto* walk = new (std::nothrow) GpuWalk{};
  if (walk == nullptr) {
    restoreGlState(saved);
    setError(pError, "GPU walk: out of memory");
    return nullptr;
  }
  walk->fWidth = w;
  walk->fHeight = h;
  walk->fBlocks = blocks;
  walk->fBlockSumsProgram = buildProgram(sources, sources.fBlockSums, "block sums", pError);
  if (walk->fBlockSumsProgram != 0)
    walk->fBlockStartsProgram = buildProgram(sources, sources.fBlockStarts, "block starts", pError);
  if (walk->fBlockStartsProgram != 0)
    walk->fWalkProgram = buildProgram(sources, sources.fWalk, "walk", pError);
  if (walk->fWalkProgram == 0) {
    releaseGpuWalk(walk);
    restoreGlState(saved);
    return nullptr;
  }

  glActiveTexture(GL_TEXTURE0);
  // The table, in the instance's own representation.
  const void* table = obj.fWaveTable;
  GLenum internalFormat = GL_R32UI, type = GL_UNSIGNED_INT;
  GLint kind = kInt32Cells;
  if (obj.fByteTable != nullptr) {
    table = obj.fByteTable;
    internalFormat = GL_R8UI;
    type = GL_UNSIGNED_BYTE;
    kind = kByteCells;
  } else if (obj.fWaveTable == nullptr) {
    table = obj.fCompactTable;
    internalFormat = GL_R16UI;
    type = GL_UNSIGNED_SHORT;
    kind = profile.fOrbit ? kAngleCodeCells : kInt16Cells;
  }
  const std::int32_t fullRows = std::int32_t(fullRowCount);
  const std::int32_t tableRows = fullRows + (lastRow > 0 ? 1 : 0);
  walk->fTable = makeTexture(internalFormat, tableRow, tableRows, GL_RED_INTEGER, type, nullptr);
  const std::size_t cellBytes = type == GL_UNSIGNED_INT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : 1;
  if (fullRows > 0)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tableRow, fullRows, GL_RED_INTEGER, type, table);
  if (lastRow > 0)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, fullRows, lastRow, 1, GL_RED_INTEGER, type,
                    static_cast<const std::uint8_t*>(table) +
                        std::size_t(fullRows) * std::size_t(tableRow) * cellBytes);
  if (profile.fOrbit)
    walk->fDirections = makeTexture(GL_RG32I, kDirRow, kDirEntries / kDirRow, GL_RG_INTEGER,
                                    GL_INT, obj.fDirTable);
  walk->fBlockSums = makeTexture(GL_RG32I, blocks + 1, h, GL_RG_INTEGER, GL_INT, nullptr);
  walk->fBlockStarts = makeTexture(GL_RG32I, blocks, h, GL_RG_INTEGER, GL_INT, nullptr);
  // Both frames start black: the first frame is blended with zero bytes, as on the CPU.
  const std::vector<std::uint8_t> black(std::size_t(w) * std::size_t(h) * 4, 0);
  for (GLuint& frame : walk->fFrames)
    frame = makeTexture(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
  walk->fCurrent = 0;
  walk->fCurrentTopRowFirst = true;

  walk->fBlockSumsTarget = makeFramebuffer(walk->fBlockSums);
  walk->fBlockStartsTarget = makeFramebuffer(walk->fBlockStarts);
  walk->fFrameTargets[0] = makeFramebuffer(walk->fFrames[0]);
  walk->fFrameTargets[1] = makeFramebuffer(walk->fFrames[1]);
  bool complete = true;
  for (GLuint target : {walk->fBlockSumsTarget, walk->fBlockStartsTarget, walk->fFrameTargets[0],
                        walk->fFrameTargets[1]}) {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }

  glGenSamplers(1, &walk->fSampler);
  glSamplerParameteri(walk->fSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(walk->fSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(walk->fSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(walk->fSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenVertexArrays(1, &walk->fVertexArray);

  // The uniforms that hold for the walk's life.
  const GLuint programs[3] = {walk->fBlockSumsProgram, walk->fBlockStartsProgram,
                              walk->fWalkProgram};
  for (int i = 0; i < 3; ++i) {
    const GLuint p = programs[i];
    glProgramUniform2i(p, glGetUniformLocation(p, "uSize"), w, h);
    for (const auto& [name, divisor] : {std::pair{"uDivideW", divisorOf(std::uint32_t(w))},
                                        std::pair{"uDivideH", divisorOf(std::uint32_t(h))}})
      glProgramUniform3ui(p, glGetUniformLocation(p, name), divisor.fMultiplier,
                          divisor.fShift1, divisor.fShift2);
    walk->fQuads[i] = {glGetUniformLocation(p, "uStart"), glGetUniformLocation(p, "uTopStep"),
                       glGetUniformLocation(p, "uBottomStep"), glGetUniformLocation(p, "uLeftStep"),
                       glGetUniformLocation(p, "uRightStep")};
  }
  glProgramUniform1i(walk->fBlockSumsProgram, glGetUniformLocation(walk->fBlockSumsProgram, "uBlocks"),
                     blocks);
  const GLuint starts = walk->fBlockStartsProgram;
  glProgramUniform1i(starts, glGetUniformLocation(starts, "uBlocks"), blocks);
  glProgramUniform1i(starts, glGetUniformLocation(starts, "uBlockSums"), 0);
  const GLuint p = walk->fWalkProgram;
  const auto set = [p](const char* name, GLint value) {
    glProgramUniform1i(p, glGetUniformLocation(p, name), value);
  };
  set("uInput", kInputUnit);
  set("uFeedback", kFeedbackUnit);
  set("uTable", kTableUnit);
  set("uDirections", kDirectionUnit);
  set("uBlockStarts", kBlockStartUnit);
  set("uTableShift", tableShift);
  set("uTableWidth", k * w);
  set("uLastCell", std::int32_t(cells - 1));
  set("uTableKind", kind);
  set("uAngleCodes", profile.fOrbit ? 1 : 0);
  set("uDirMask", profile.fDirMask);
  walk->fWeight = glGetUniformLocation(p, "uWeight");
  walk->fAngMul = glGetUniformLocation(p, "uAngMul");
  walk->fFlipInput = glGetUniformLocation(p, "uFlipInput");
  walk->fFlipFeedback = glGetUniformLocation(p, "uFlipFeedback");
  walk->fFlipOutput = glGetUniformLocation(p, "uFlipOutput");

  const GLenum error = glGetError();
  restoreGlState(saved);
  if (error != GL_NO_ERROR || !complete) {
    setError(pError, complete ? glErrorLine("while creating the walk's objects", error)
                              : std::string("GPU walk: a framebuffer of the walk is incomplete"));
    releaseGpuWalk(walk);
    return nullptr;
  }
  return walk;
}

bool runGpuWalk(const PluginDef& def, PlugObj& obj, GpuWalk& walk, const GpuInput& input,
                std::string* pError) {
  const std::int32_t w = walk.fWidth, h = walk.fHeight;
  if (input.fTexture == 0 || input.fWidth != w || input.fHeight != h ||
      obj.fWidth != w || obj.fHeight != h || input.fHardwareWidth < w ||
      input.fHardwareHeight < h) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "GPU walk: input texture %u of %dx%d (allocated %dx%d) for a %dx%d walk",
                  input.fTexture, input.fWidth, input.fHeight, input.fHardwareWidth,
                  input.fHardwareHeight, int(w), int(h));
    setError(pError, line);
    return false;
  }
  clampParams(obj.fParams, def.fNumParams);
  const FrameStep step = stepFrame(def, obj);
  const WarpQuad& q = step.fQuad;

  const SavedGlState saved = enterWalkState();
  clearGlErrors();
  const GLuint programs[3] = {walk.fBlockSumsProgram, walk.fBlockStartsProgram, walk.fWalkProgram};
  for (int i = 0; i < 3; ++i) {
    const GpuWalk::QuadUniforms& u = walk.fQuads[i];
    glProgramUniform2i(programs[i], u.fStart, q.fStartX, q.fStartY);
    glProgramUniform2i(programs[i], u.fTopStep, q.fTopStepX, q.fTopStepY);
    glProgramUniform2i(programs[i], u.fBottomStep, q.fBottomStepX, q.fBottomStepY);
    glProgramUniform2i(programs[i], u.fLeftStep, q.fLeftStepX, q.fLeftStepY);
    glProgramUniform2i(programs[i], u.fRightStep, q.fRightStepX, q.fRightStepY);
  }
  const GLuint p = walk.fWalkProgram;
  glProgramUniform1i(p, walk.fWeight, step.fWeight);
  glProgramUniform1i(p, walk.fAngMul, step.fAngMul);
  glProgramUniform1i(p, walk.fFlipInput, input.fTopRowFirst ? 0 : 1);
  glProgramUniform1i(p, walk.fFlipOutput, input.fTopRowFirst ? 0 : 1);
  glProgramUniform1i(p, walk.fFlipFeedback, walk.fCurrentTopRowFirst ? 0 : 1);

  glBindVertexArray(walk.fVertexArray);
  for (GLuint unit = 0; unit < kUnits; ++unit) glBindSampler(unit, walk.fSampler);

  // The sums of each row's blocks and its first position.
  glBindFramebuffer(GL_FRAMEBUFFER, walk.fBlockSumsTarget);
  glViewport(0, 0, walk.fBlocks + 1, h);
  glUseProgram(walk.fBlockSumsProgram);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  // The position where each block starts.
  glBindFramebuffer(GL_FRAMEBUFFER, walk.fBlockStartsTarget);
  glViewport(0, 0, walk.fBlocks, h);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, walk.fBlockSums);
  glUseProgram(walk.fBlockStartsProgram);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  // The walk, from the last output into the other frame texture.
  const int next = 1 - walk.fCurrent;
  glBindFramebuffer(GL_FRAMEBUFFER, walk.fFrameTargets[next]);
  glViewport(0, 0, w, h);
  const GLuint textures[kUnits] = {input.fTexture, walk.fFrames[walk.fCurrent], walk.fTable,
                                   walk.fDirections, walk.fBlockStarts};
  for (GLint unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, textures[unit]);
  }
  glUseProgram(p);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  const GLenum error = glGetError();
  restoreGlState(saved);
  if (error != GL_NO_ERROR) {
    setError(pError, glErrorLine("in the walk's passes", error));
    return false;
  }
  walk.fCurrent = next;
  walk.fCurrentTopRowFirst = input.fTopRowFirst;
  return true;
}

unsigned gpuWalkOutputTexture(const GpuWalk& walk) { return walk.fFrames[walk.fCurrent]; }

void releaseGpuWalk(GpuWalk* walk) {
  if (walk == nullptr) return;
  // Deleting 0 is ignored by GL, so a walk that failed half way is released the same.
  for (GLuint program : {walk->fBlockSumsProgram, walk->fBlockStartsProgram, walk->fWalkProgram})
    if (program != 0) glDeleteProgram(program);
  const GLuint framebuffers[] = {walk->fBlockSumsTarget, walk->fBlockStartsTarget,
                                 walk->fFrameTargets[0], walk->fFrameTargets[1]};
  glDeleteFramebuffers(GLsizei(std::size(framebuffers)), framebuffers);
  const GLuint textures[] = {walk->fTable,      walk->fDirections, walk->fBlockSums,
                             walk->fBlockStarts, walk->fFrames[0],  walk->fFrames[1]};
  glDeleteTextures(GLsizei(std::size(textures)), textures);
  glDeleteSamplers(1, &walk->fSampler);
  glDeleteVertexArrays(1, &walk->fVertexArray);
  delete walk;
}

}  // namespace fluxgrain
