// Draws the walk's output texture into the framebuffer and viewport bound at the time: each
// target pixel takes one texel by texelFetch, the texel at the same place when the sizes agree
// (an exact copy), the nearest one below-left of the scaled place when they differ; its alpha
// optionally from the same texel of another texture (the OBS filter's source). The FFGL and the
// OBS faces draw with it.
#pragma once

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

// Compiles and links the program (context current); false with one line in *pError.
bool createCopyPass(CopyPass& pass, std::string* pError);
void releaseCopyPass(CopyPass& pass);

// Draws `texture` (width x height texels) over the rectangle viewport[0..3], with the alpha of
// `alphaTexture` (the same size) unless it is 0; leaves the program, the textures and samplers
// of units 0 (and 1) and the vertex array bound.
void drawCopyPass(const CopyPass& pass, GLuint texture, GLint width, GLint height,
                  const GLint viewport[4], GLuint alphaTexture = 0);

}  // namespace fluxgrain
