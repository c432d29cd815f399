/*
 * Saves, overrides and gives back the GL state that the passes change in a context they do not
 * own. saveGlState reads every binding and setting it covers, visiting each saved texture unit and
 * then making the caller's unit active again. setPassGlState switches to the pass state, and
 * restoreGlState writes the saved values back. A caller saves before setPassGlState and restores
 * after its passes. takeGlErrors empties GL's error queue into one line of text.
 */
#include "gl/glState.h"

#include <cstdio>

namespace fluxgrain {

namespace {

// One value per entry of kUnpackSettings, in the same order: alignment 1 so that rows are read
// tightly packed, zero for the row length and every skip, and false for byte swapping and
// LSB-first.
constexpr GLint kUnpackDefaults[kUnpackSettingCount] = {1, 0, 0, 0, 0, 0, GL_FALSE, GL_FALSE};

}  // namespace

SavedGlState saveGlState() {
  SavedGlState s{};
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.fProgram);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.fVertexArray);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.fActiveTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.fDrawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.fReadFramebuffer);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.fUnpackBuffer);
  glGetIntegerv(GL_VIEWPORT, s.fViewport);
  GLint mode[2] = {GL_FILL, GL_FILL};  // one value in a core context, two in older ones
  glGetIntegerv(GL_POLYGON_MODE, mode);
  // Only the first value is kept; restoreGlState applies it to front and back faces alike.
  s.fPolygonMode = mode[0];
  for (GLint unit = 0; unit < kSavedTextureUnits; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.fTextures[unit]);
    glGetIntegerv(GL_SAMPLER_BINDING, &s.fSamplers[unit]);
  }
  // The loop left the last saved unit active; this makes the caller's unit active again before the
  // remaining queries.
  glActiveTexture(GLenum(s.fActiveTexture));
  for (std::size_t i = 0; i < kUnpackSettingCount; ++i) glGetIntegerv(kUnpackSettings[i], &s.fUnpack[i]);
  glGetBooleanv(GL_COLOR_WRITEMASK, s.fColorMask);
  for (std::size_t i = 0; i < kPassOffCapabilityCount; ++i)
    s.fCapabilities[i] = glIsEnabled(kPassOffCapabilities[i]);
  return s;
}

void setPassGlState() {
  for (const GLenum capability : kPassOffCapabilities) glDisable(capability);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  for (std::size_t i = 0; i < kUnpackSettingCount; ++i) glPixelStorei(kUnpackSettings[i], kUnpackDefaults[i]);
}

void restoreGlState(const SavedGlState& s) {
  // Only capabilities that were on are switched back on; the others are relied on to still be off
  // from setPassGlState.
  for (std::size_t i = 0; i < kPassOffCapabilityCount; ++i)
    if (s.fCapabilities[i]) glEnable(kPassOffCapabilities[i]);
  glColorMask(s.fColorMask[0], s.fColorMask[1], s.fColorMask[2], s.fColorMask[3]);
  glPolygonMode(GL_FRONT_AND_BACK, GLenum(s.fPolygonMode));
  for (std::size_t i = 0; i < kUnpackSettingCount; ++i) glPixelStorei(kUnpackSettings[i], s.fUnpack[i]);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(s.fUnpackBuffer));
  for (GLint unit = 0; unit < kSavedTextureUnits; ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, GLuint(s.fTextures[unit]));
    glBindSampler(GLuint(unit), GLuint(s.fSamplers[unit]));
  }
  // Comes after the texture loop, which changes the active unit on each pass.
  glActiveTexture(GLenum(s.fActiveTexture));
  glBindVertexArray(GLuint(s.fVertexArray));
  glUseProgram(GLuint(s.fProgram));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(s.fDrawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(s.fReadFramebuffer));
  glViewport(s.fViewport[0], s.fViewport[1], s.fViewport[2], s.fViewport[3]);
}

std::string takeGlErrors(const std::string& prefix) {
  std::string text;
  // The loop stops after 16 reads, so it ends even when glGetError keeps reporting errors.
  for (int i = 0; i < 16; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(error));
    // With prefix "P", errors 0x0500 and then 0x0502 give "P 0x0500, 0x0502".
    text += (text.empty() ? prefix + " " : std::string(", ")) + code;
  }
  return text;
}

}  // namespace fluxgrain
