// Draws the walk's output texture into the framebuffer and viewport bound at the time: each
// target pixel takes one texel, by texelFetch or by nearest sampling at its centre, the texel at the same place when the sizes agree
// (an exact copy), the nearest one below-left of the scaled place when they differ; its alpha
// optionally from the same texel of another texture (the OBS filter's source). The FFGL and the
// OBS faces draw with it.
#pragma once

#include <cstdint>
#include <string>

#include "gl/glFunctions.h"

namespace fluxgrain {

struct CopyPass {
  GLuint fProgram;
  GLuint fVertexArray;  // empty: the quad's corners come from gl_VertexID
  // Nearest filtering without mipmaps, so that any RGBA texture is complete for texelFetch.
  GLuint fSampler;
  GLint fSourceSize;
  GLint fTargetOrigin;
  GLint fTargetSize;
  GLint fKeepAlpha;
};

// How the pass reads its source's texels. GL decodes an sRGB texture's texels on every texel
// fetch, whatever its GL_TEXTURE_SRGB_DECODE_EXT; sampling obeys that setting (the sampler's,
// where one is bound), so kSample reads such a texture's bytes as they are where it says
// GL_SKIP_DECODE_EXT.
enum class CopyRead : std::uint8_t { kFetch, kSample };

// Compiles and links the program (context current); false with one line in *pError.
bool createCopyPass(CopyPass& pass, std::string* pError, CopyRead read = CopyRead::kFetch);
void releaseCopyPass(CopyPass& pass);

// Draws `texture` (width x height texels) over the rectangle viewport[0..3], with the alpha of
// `alphaTexture` (the same size) unless it is 0; leaves the program, the textures and samplers
// of units 0 (and 1) and the vertex array bound.
void drawCopyPass(const CopyPass& pass, GLuint texture, GLint width, GLint height,
                  const GLint viewport[4], GLuint alphaTexture = 0);

}  // namespace fluxgrain
