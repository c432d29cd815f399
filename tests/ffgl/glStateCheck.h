// The OpenGL state an FFGL host hands to plugMain and expects back after every call: the
// defaults the FFGL contract names (program 0, unit 0 active, nothing bound on any texture unit
// or buffer target, no vertex array, filled polygons, no culling, counter-clockwise front faces,
// no blending with FUNC_ADD and ONE/ZERO, no depth test with LESS and the depth mask on, every
// colour written), the host's framebuffer for drawing and reading, its viewport, no scissor,
// stencil, logic op or sRGB conversion, dithering and multisampling on as GL starts, and the
// default pixel-store settings.
#pragma once

#include <string>

namespace fluxgrain::ffglhost {

// Sets the state described above (the host's state between calls).
void setHostGlState(unsigned framebuffer, const int viewport[4]);

// The first difference from that state, as "NAME is X, not Y"; empty when there is none.
std::string hostGlStateDifference(unsigned framebuffer, const int viewport[4]);

}  // namespace fluxgrain::ffglhost
