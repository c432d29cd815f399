// A hostile but legal GL state for the GPU walk's tests to call a walk or a face's drawing in
// (what they find of it afterwards is read by tests/support/glSnapshot.h).
#pragma once

#include "gl/glFunctions.h"
#include "engine/gpu/gpuWalk.h"

namespace fluxgrain::gpu {

// A caller's state unlike GL's defaults in everything the walk touches: its own program,
// vertex array, framebuffers, textures and a sampler on the walk's units, unpack settings and a
// pixel buffer, blending, a scissor box of one pixel, depth test, culling of the walk's
// triangle, two colour channels masked, lines instead of filled polygons.
struct HostileState {
  static constexpr int kUnits = 8;  // the walk's units and some beyond them
  GLuint fProgram = 0, fVertexArray = 0, fSampler = 0, fBuffer = 0;
  GLuint fFramebuffers[2] = {0, 0};
  GLuint fTextures[kUnits] = {};

  explicit HostileState(int activeUnit = 3) {
    // Any program will do; a walk's own sources make one.
    const GpuWalkSources& s = gpuWalkSources();
    const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vs, 1, &s.fVertex, nullptr);
    glCompileShader(vs);
    fProgram = glCreateProgram();
    glAttachShader(fProgram, vs);
    glLinkProgram(fProgram);
    glDeleteShader(vs);
    glUseProgram(fProgram);
    glGenVertexArrays(1, &fVertexArray);
    glBindVertexArray(fVertexArray);
    glGenFramebuffers(2, fFramebuffers);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fFramebuffers[0]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fFramebuffers[1]);
    glGenTextures(kUnits, fTextures);
    glGenSamplers(1, &fSampler);
    glSamplerParameteri(fSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    for (int unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(GLenum(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, fTextures[unit]);
      glBindSampler(GLuint(unit), fSampler);
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + activeUnit));
    glGenBuffers(1, &fBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, fBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    glViewport(1, 2, 3, 4);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
  }
  ~HostileState() {
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &fBuffer);
    for (int unit = 0; unit < kUnits; ++unit) glBindSampler(GLuint(unit), 0);
    glDeleteSamplers(1, &fSampler);
    glDeleteTextures(kUnits, fTextures);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, fFramebuffers);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &fVertexArray);
    glUseProgram(0);
    glDeleteProgram(fProgram);
  }
};

}  // namespace fluxgrain::gpu
