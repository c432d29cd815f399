/*
 * Saves the host's OpenGL state, sets what the copy draws with, then gives the saved state back,
 * so calls go save, set, restore. Unit 0's texture and sampler are the only bindings kept.
 */
#include "ffgl/glState.h"

#include "engine/glFunctions.h"

namespace fluxgrain {

void saveGlState(SavedGlState& s) {
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.fProgram);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.fActiveTexture);
  // Texture bindings are read from the active unit, so unit 0 is made active only after the host's
  // unit is saved.
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.fTexture2D);
  glGetIntegerv(GL_SAMPLER_BINDING, &s.fSampler);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.fVertexArray);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.fDrawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.fReadFramebuffer);
  glGetIntegerv(GL_VIEWPORT, s.fViewport);
  GLint mode[2] = {GL_FILL, GL_FILL};  // one value in a core context, two in older ones
  glGetIntegerv(GL_POLYGON_MODE, mode);
  s.fPolygonMode = mode[0];
  glGetBooleanv(GL_COLOR_WRITEMASK, s.fColorMask);
  for (int i = 0; i < kDrawingCapabilityCount; ++i)
    s.fCapabilities[i] = glIsEnabled(kDrawingCapabilities[i]);
}

void setDrawingGlState() {
  for (const GLenum cap : kDrawingCapabilities) glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void restoreGlState(const SavedGlState& s) {
  // Only enables: setDrawingGlState turned every capability off, so those saved as off are already
  // off.
  for (int i = 0; i < kDrawingCapabilityCount; ++i)
    if (s.fCapabilities[i]) glEnable(kDrawingCapabilities[i]);
  glColorMask(s.fColorMask[0], s.fColorMask[1], s.fColorMask[2], s.fColorMask[3]);
  glPolygonMode(GL_FRONT_AND_BACK, GLenum(s.fPolygonMode));
  // Unit 0's bindings are restored first and the host's active unit last, mirroring the save.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, GLuint(s.fTexture2D));
  glBindSampler(0, GLuint(s.fSampler));
  glActiveTexture(GLenum(s.fActiveTexture));
  glBindVertexArray(GLuint(s.fVertexArray));
  glUseProgram(GLuint(s.fProgram));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(s.fDrawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(s.fReadFramebuffer));
  glViewport(s.fViewport[0], s.fViewport[1], s.fViewport[2], s.fViewport[3]);
}

}  // namespace fluxgrain
