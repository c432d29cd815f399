// The GL state the GPU walk and the code that draws around it (the FFGL face's copy) change in a
// context that is not theirs: saved on entry, set to what the passes need, given back on the way
// out, so the context's owner finds every binding and setting as it left them.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "gl/glFunctions.h"

namespace fluxgrain {

// The texture units whose 2D texture and sampler are saved: the walk's five (input, feedback,
// table, directions, block starts); unit 0 is also the one the FFGL copy reads.
constexpr GLint kSavedTextureUnits = 5;

// Capabilities that would change what a pass writes; each is switched off during the passes.
constexpr GLenum kPassOffCapabilities[] = {
    GL_BLEND,           GL_CULL_FACE,          GL_DEPTH_TEST,
    GL_STENCIL_TEST,    GL_SCISSOR_TEST,       GL_RASTERIZER_DISCARD,
    GL_COLOR_LOGIC_OP,  GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_MASK,
    GL_DITHER,          GL_FRAMEBUFFER_SRGB};
constexpr std::size_t kPassOffCapabilityCount = std::size(kPassOffCapabilities);

// Pixel-unpack settings, set to GL's defaults during the passes (client-memory uploads of tight
// rows).
constexpr GLenum kUnpackSettings[] = {GL_UNPACK_ALIGNMENT,    GL_UNPACK_ROW_LENGTH,
                                      GL_UNPACK_SKIP_ROWS,    GL_UNPACK_SKIP_PIXELS,
                                      GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES,
                                      GL_UNPACK_SWAP_BYTES,   GL_UNPACK_LSB_FIRST};
constexpr std::size_t kUnpackSettingCount = std::size(kUnpackSettings);

struct SavedGlState {
  GLint fProgram, fVertexArray, fActiveTexture, fDrawFramebuffer, fReadFramebuffer, fUnpackBuffer;
  GLint fViewport[4];
  GLint fPolygonMode;
  GLint fTextures[kSavedTextureUnits], fSamplers[kSavedTextureUnits];
  GLint fUnpack[kUnpackSettingCount];
  GLboolean fColorMask[4];
  GLboolean fCapabilities[kPassOffCapabilityCount];
};

SavedGlState saveGlState();

// What the passes draw and upload with: none of kPassOffCapabilities, every colour channel
// written, filled polygons, no pixel-unpack buffer and the default unpack settings.
void setPassGlState();

void restoreGlState(const SavedGlState& state);

// Takes the errors GL has queued (at most 16) out of its queue: "PREFIX 0x0500" (", 0x0502" for
// each further one), or empty when there is none.
std::string takeGlErrors(const std::string& prefix);

}  // namespace fluxgrain
