// The OpenGL state the face changes around the walk (which keeps its own state): saved on entry
// to every call that touches the host's context and given back before the call returns.
#pragma once

#include <GL/glcorearb.h>

namespace fluxgrain {

// The capabilities that would change what the copy writes; off while the face draws.
constexpr GLenum kDrawingCapabilities[] = {GL_BLEND,           GL_CULL_FACE,
                                           GL_DEPTH_TEST,      GL_STENCIL_TEST,
                                           GL_SCISSOR_TEST,    GL_RASTERIZER_DISCARD,
                                           GL_COLOR_LOGIC_OP,  GL_SAMPLE_ALPHA_TO_COVERAGE,
                                           GL_SAMPLE_MASK,     GL_DITHER,
                                           GL_FRAMEBUFFER_SRGB};
constexpr int kDrawingCapabilityCount = sizeof kDrawingCapabilities / sizeof(GLenum);

struct SavedGlState {
  GLint fProgram;
  GLint fActiveTexture;
  GLint fTexture2D;  // of unit 0, where the face binds the input and the walk's output
  GLint fSampler;    // of unit 0
  GLint fVertexArray;
  GLint fDrawFramebuffer;
  GLint fReadFramebuffer;
  GLint fViewport[4];
  GLint fPolygonMode;
  GLboolean fColorMask[4];
  GLboolean fCapabilities[kDrawingCapabilityCount];
};

void saveGlState(SavedGlState& state);

// What the copy draws with: none of the capabilities above, every colour channel written,
// filled polygons.
void setDrawingGlState();

void restoreGlState(const SavedGlState& state);

}  // namespace fluxgrain
