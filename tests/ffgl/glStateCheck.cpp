/*
 * Checks whether the current OpenGL context holds the state a host is expected to keep between
 * plug-in calls, and puts part of that state in place. setHostGlState binds only the framebuffer,
 * for both drawing and reading, and sets the viewport; everything else is expected to keep its
 * default. hostGlStateDifference checks in a fixed order: the integer table, the capabilities that
 * must be off and then on, the write masks, both framebuffer bindings, the viewport, every texture
 * binding per unit, and finally a pending GL error. It stops at the first mismatch and returns its
 * text. It leaves unit 0 active, even though it switches units while scanning.
 */
#include "tests/ffgl/glStateCheck.h"

#include <algorithm>

#include "gl/glFunctions.h"

namespace fluxgrain::ffglhost {

namespace {

// One integer query and the value its first result must equal; fName is used only in the message.
struct Expected {
  const char* fName;
  GLenum fQuery;
  GLint fValue;
};

// Integer state with its default; the framebuffers and the viewport are checked apart.
constexpr Expected kIntegers[] = {
    {"GL_CURRENT_PROGRAM", GL_CURRENT_PROGRAM, 0},
    {"GL_ACTIVE_TEXTURE", GL_ACTIVE_TEXTURE, GL_TEXTURE0},
    {"GL_VERTEX_ARRAY_BINDING", GL_VERTEX_ARRAY_BINDING, 0},
    {"GL_ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING, 0},
    {"GL_ELEMENT_ARRAY_BUFFER_BINDING", GL_ELEMENT_ARRAY_BUFFER_BINDING, 0},
    {"GL_UNIFORM_BUFFER_BINDING", GL_UNIFORM_BUFFER_BINDING, 0},
    {"GL_PIXEL_PACK_BUFFER_BINDING", GL_PIXEL_PACK_BUFFER_BINDING, 0},
    {"GL_PIXEL_UNPACK_BUFFER_BINDING", GL_PIXEL_UNPACK_BUFFER_BINDING, 0},
    {"GL_DRAW_INDIRECT_BUFFER_BINDING", GL_DRAW_INDIRECT_BUFFER_BINDING, 0},
    {"GL_TRANSFORM_FEEDBACK_BUFFER_BINDING", GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 0},
    {"GL_COPY_READ_BUFFER_BINDING", GL_COPY_READ_BUFFER_BINDING, 0},
    {"GL_COPY_WRITE_BUFFER_BINDING", GL_COPY_WRITE_BUFFER_BINDING, 0},
    {"GL_TEXTURE_BUFFER (buffer)", GL_TEXTURE_BUFFER, 0},
    {"GL_RENDERBUFFER_BINDING", GL_RENDERBUFFER_BINDING, 0},
    {"GL_POLYGON_MODE", GL_POLYGON_MODE, GL_FILL},
    {"GL_FRONT_FACE", GL_FRONT_FACE, GL_CCW},
    {"GL_BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB, GL_FUNC_ADD},
    {"GL_BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA, GL_FUNC_ADD},
    {"GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB, GL_ONE},
    {"GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA, GL_ONE},
    {"GL_BLEND_DST_RGB", GL_BLEND_DST_RGB, GL_ZERO},
    {"GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA, GL_ZERO},
    {"GL_DEPTH_FUNC", GL_DEPTH_FUNC, GL_LESS},
    {"GL_PACK_ALIGNMENT", GL_PACK_ALIGNMENT, 4},
    {"GL_PACK_ROW_LENGTH", GL_PACK_ROW_LENGTH, 0},
    {"GL_PACK_SKIP_ROWS", GL_PACK_SKIP_ROWS, 0},
    {"GL_PACK_SKIP_PIXELS", GL_PACK_SKIP_PIXELS, 0},
    {"GL_UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT, 4},
    {"GL_UNPACK_ROW_LENGTH", GL_UNPACK_ROW_LENGTH, 0},
    {"GL_UNPACK_SKIP_ROWS", GL_UNPACK_SKIP_ROWS, 0},
    {"GL_UNPACK_SKIP_PIXELS", GL_UNPACK_SKIP_PIXELS, 0},
    {"GL_UNPACK_IMAGE_HEIGHT", GL_UNPACK_IMAGE_HEIGHT, 0},
    {"GL_UNPACK_SKIP_IMAGES", GL_UNPACK_SKIP_IMAGES, 0},
};

struct Capability {
  const char* fName;
  GLenum fCap;
};
// Capabilities that glIsEnabled must report as disabled.
constexpr Capability kOff[] = {
    {"GL_BLEND", GL_BLEND},
    {"GL_CULL_FACE", GL_CULL_FACE},
    {"GL_DEPTH_TEST", GL_DEPTH_TEST},
    {"GL_SCISSOR_TEST", GL_SCISSOR_TEST},
    {"GL_STENCIL_TEST", GL_STENCIL_TEST},
    {"GL_FRAMEBUFFER_SRGB", GL_FRAMEBUFFER_SRGB},
    {"GL_RASTERIZER_DISCARD", GL_RASTERIZER_DISCARD},
    {"GL_COLOR_LOGIC_OP", GL_COLOR_LOGIC_OP},
    {"GL_SAMPLE_ALPHA_TO_COVERAGE", GL_SAMPLE_ALPHA_TO_COVERAGE},
    {"GL_SAMPLE_MASK", GL_SAMPLE_MASK},
};
// On by default.
constexpr Capability kOn[] = {{"GL_DITHER", GL_DITHER}, {"GL_MULTISAMPLE", GL_MULTISAMPLE}};

// The binding of every texture target, per unit.
constexpr Expected kTextureBindings[] = {
    {"GL_TEXTURE_BINDING_1D", GL_TEXTURE_BINDING_1D, 0},
    {"GL_TEXTURE_BINDING_2D", GL_TEXTURE_BINDING_2D, 0},
    {"GL_TEXTURE_BINDING_3D", GL_TEXTURE_BINDING_3D, 0},
    {"GL_TEXTURE_BINDING_1D_ARRAY", GL_TEXTURE_BINDING_1D_ARRAY, 0},
    {"GL_TEXTURE_BINDING_2D_ARRAY", GL_TEXTURE_BINDING_2D_ARRAY, 0},
    {"GL_TEXTURE_BINDING_RECTANGLE", GL_TEXTURE_BINDING_RECTANGLE, 0},
    {"GL_TEXTURE_BINDING_CUBE_MAP", GL_TEXTURE_BINDING_CUBE_MAP, 0},
    {"GL_TEXTURE_BINDING_CUBE_MAP_ARRAY", GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, 0},
    {"GL_TEXTURE_BINDING_BUFFER", GL_TEXTURE_BINDING_BUFFER, 0},
    {"GL_TEXTURE_BINDING_2D_MULTISAMPLE", GL_TEXTURE_BINDING_2D_MULTISAMPLE, 0},
    {"GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY", GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY, 0},
    {"GL_SAMPLER_BINDING", GL_SAMPLER_BINDING, 0},
};

// Builds the "NAME is X, not Y" text, e.g. differs("GL_PACK_ALIGNMENT", 1, 4) gives
// "GL_PACK_ALIGNMENT is 1, not 4".
std::string differs(const std::string& name, GLint got, GLint want) {
  return name + " is " + std::to_string(got) + ", not " + std::to_string(want);
}

}  // namespace

// The GL_FRAMEBUFFER target sets the draw and read bindings together, which is what the check
// below expects of both.
void setHostGlState(unsigned framebuffer, const int viewport[4]) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

std::string hostGlStateDifference(unsigned framebuffer, const int viewport[4]) {
  for (const Expected& e : kIntegers) {
    // Four slots, so that a query writing more than one value cannot overrun; only the first value
    // is compared.
    GLint value[4] = {};
    glGetIntegerv(e.fQuery, value);
    if (value[0] != e.fValue) return differs(e.fName, value[0], e.fValue);
  }
  for (const Capability& c : kOff)
    if (glIsEnabled(c.fCap)) return std::string(c.fName) + " is enabled";
  for (const Capability& c : kOn)
    if (!glIsEnabled(c.fCap)) return std::string(c.fName) + " is disabled";
  // The colour mask fills slots 0 to 3 and the depth mask fills slot 4, so all five must be
  // GL_TRUE.
  GLboolean masks[5] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, masks);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &masks[4]);
  if (!std::all_of(masks, masks + 5, [](GLboolean b) { return b == GL_TRUE; }))
    return "a colour or the depth write mask is off";
  GLint draw = 0, read = 0, box[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  // Compared as unsigned, the type of the host's framebuffer name.
  if (GLuint(draw) != framebuffer)
    return differs("GL_DRAW_FRAMEBUFFER_BINDING", draw, GLint(framebuffer));
  if (GLuint(read) != framebuffer)
    return differs("GL_READ_FRAMEBUFFER_BINDING", read, GLint(framebuffer));
  glGetIntegerv(GL_VIEWPORT, box);
  for (int i = 0; i < 4; ++i)
    if (box[i] != viewport[i])
      return differs("GL_VIEWPORT[" + std::to_string(i) + "]", box[i], viewport[i]);
  // The number of units scanned is capped at 32, and the loop also ends once a mismatch has been
  // recorded.
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  std::string found;
  for (GLint unit = 0; unit < std::min(units, 32) && found.empty(); ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    for (const Expected& e : kTextureBindings) {
      GLint value = 0;
      glGetIntegerv(e.fQuery, &value);
      if (value != e.fValue) {
        // break leaves only the inner loop; the non-empty found then ends the outer loop.
        found = differs(std::string(e.fName) + " of unit " + std::to_string(unit), value, e.fValue);
        break;
      }
    }
  }
  // The scan changed the active unit, so unit 0 is restored before returning on every path;
  // otherwise the next check would fail on GL_ACTIVE_TEXTURE.
  glActiveTexture(GL_TEXTURE0);
  // A GL error is reported only when no state differs; glGetError also clears the flag it returns.
  if (found.empty() && glGetError() != GL_NO_ERROR) found = "a GL error is pending";
  return found;
}

}  // namespace fluxgrain::ffglhost
