// Every GL binding and setting that the GPU walk, the copy pass or a face's drawing around them
// may touch in a caller's context, read by GL queries into named values, and the differences
// between two such readings: what a test takes right before and right after a call made in a
// context that is not the call's own.
#pragma once

#include <string>
#include <vector>

#include "gl/glFunctions.h"

namespace fluxgrain::test {

// One value a query reports ("GL_VIEWPORT[2]", "GL_TEXTURE_BINDING_2D of unit 3").
struct GlValue {
  std::string fName;
  GLint fValue;
};
using GlSnapshot = std::vector<GlValue>;

// The context current on this thread: programs, vertex array, framebuffers and renderbuffer,
// every buffer target, every texture target and the sampler of each of the first 32 units, the
// active unit, viewport and scissor box, the capabilities, blend, depth, stencil and face
// settings, the write masks, polygon mode and every pixel-store setting; and, where the context
// has GL_EXT_texture_sRGB_decode, the sRGB decode setting of each 2D texture a framebuffer renders
// into (OBS keeps a framebuffer for each of its render targets, a filter's input among them).
// Every binding it changes to read them is given back.
GlSnapshot takeGlSnapshot();

// Sets the sRGB decode setting of each 2D texture a framebuffer renders into to `setting`
// (GL_DECODE_EXT or GL_SKIP_DECODE_EXT), where the context has it: as a caller's own draws may
// leave them, so that a snapshot shows a texture's setting changed and not given back.
void setRenderTargetDecoding(GLint setting);

// The name under which a snapshot holds `texture`'s sRGB decode setting: the prefix and the
// texture's name.
constexpr const char* kDecodeSettingPrefix = "GL_TEXTURE_SRGB_DECODE_EXT of texture ";
std::string decodeSettingName(GLint texture);

// The texture the bound draw framebuffer renders into, or 0 (the default framebuffer, or none).
GLint drawTargetTexture();

// How many objects of each kind (textures, framebuffers, renderbuffers, programs, shaders, vertex
// arrays, samplers, buffers, queries) the context current on this thread holds under the names
// below 65536, by GL's glIs* functions found through `loader`; empty if one is missing.
GlSnapshot countGlObjects(GlProcLoader loader);

// "NAME was X, is Y" for each value of `before` that `after` has with another value, joined by
// "; "; empty when none does. A value `after` lacks (a texture deleted) is no difference.
std::string glSnapshotDifference(const GlSnapshot& before, const GlSnapshot& after);

}  // namespace fluxgrain::test
