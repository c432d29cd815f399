/*
 * Records an OpenGL context's state as name/value pairs, compares two such records, and counts
 * live GL objects. takeGlSnapshot reads context-wide queries, capabilities and write masks, then
 * walks up to 32 texture units, then reads the sRGB-decode setting of every texture attached as
 * colour attachment 0 to a framebuffer named below 4096. The unit walk and the render-target walk
 * change the active unit and the read framebuffer and 2D bindings, and each puts them back before
 * returning. Extra GL entry points are resolved once, on first use, and reused after that.
 * glSnapshotDifference reports only the names whose value changed.
 */
#include "tests/support/glSnapshot.h"

#include <algorithm>
#include <map>

#include "gl/glLoader.h"

namespace fluxgrain::test {

namespace {

// One integer query, entered under the stringized name of its enum.
struct Query {
  const char* fName;
  GLenum fQuery;
  // At most 4, because add reads the query into a four-element array.
  int fCount;  // values the query writes
};
#define FLUXGRAIN_QUERY(name, count) {#name, name, count}

// Read once for the whole context, before the unit walk moves GL_ACTIVE_TEXTURE, so the recorded
// active unit is the caller's.
constexpr Query kContextQueries[] = {
    FLUXGRAIN_QUERY(GL_CURRENT_PROGRAM, 1),
    FLUXGRAIN_QUERY(GL_ACTIVE_TEXTURE, 1),
    FLUXGRAIN_QUERY(GL_VERTEX_ARRAY_BINDING, 1),
    FLUXGRAIN_QUERY(GL_DRAW_FRAMEBUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_READ_FRAMEBUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_RENDERBUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_ARRAY_BUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_ELEMENT_ARRAY_BUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_UNIFORM_BUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_PIXEL_PACK_BUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_PIXEL_UNPACK_BUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_COPY_READ_BUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_COPY_WRITE_BUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_DRAW_INDIRECT_BUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 1),
    FLUXGRAIN_QUERY(GL_TEXTURE_BUFFER, 1),
    FLUXGRAIN_QUERY(GL_VIEWPORT, 4),
    FLUXGRAIN_QUERY(GL_SCISSOR_BOX, 4),
    FLUXGRAIN_QUERY(GL_POLYGON_MODE, 1),
    FLUXGRAIN_QUERY(GL_FRONT_FACE, 1),
    FLUXGRAIN_QUERY(GL_CULL_FACE_MODE, 1),
    FLUXGRAIN_QUERY(GL_BLEND_EQUATION_RGB, 1),
    FLUXGRAIN_QUERY(GL_BLEND_EQUATION_ALPHA, 1),
    FLUXGRAIN_QUERY(GL_BLEND_SRC_RGB, 1),
    FLUXGRAIN_QUERY(GL_BLEND_SRC_ALPHA, 1),
    FLUXGRAIN_QUERY(GL_BLEND_DST_RGB, 1),
    FLUXGRAIN_QUERY(GL_BLEND_DST_ALPHA, 1),
    FLUXGRAIN_QUERY(GL_DEPTH_FUNC, 1),
    FLUXGRAIN_QUERY(GL_STENCIL_FUNC, 1),
    FLUXGRAIN_QUERY(GL_STENCIL_WRITEMASK, 1),
    FLUXGRAIN_QUERY(GL_LOGIC_OP_MODE, 1),
    FLUXGRAIN_QUERY(GL_DRAW_BUFFER, 1),
    FLUXGRAIN_QUERY(GL_READ_BUFFER, 1),
    FLUXGRAIN_QUERY(GL_PACK_ALIGNMENT, 1),
    FLUXGRAIN_QUERY(GL_PACK_ROW_LENGTH, 1),
    FLUXGRAIN_QUERY(GL_PACK_SKIP_ROWS, 1),
    FLUXGRAIN_QUERY(GL_PACK_SKIP_PIXELS, 1),
    FLUXGRAIN_QUERY(GL_PACK_IMAGE_HEIGHT, 1),
    FLUXGRAIN_QUERY(GL_PACK_SKIP_IMAGES, 1),
    FLUXGRAIN_QUERY(GL_PACK_SWAP_BYTES, 1),
    FLUXGRAIN_QUERY(GL_PACK_LSB_FIRST, 1),
    FLUXGRAIN_QUERY(GL_UNPACK_ALIGNMENT, 1),
    FLUXGRAIN_QUERY(GL_UNPACK_ROW_LENGTH, 1),
    FLUXGRAIN_QUERY(GL_UNPACK_SKIP_ROWS, 1),
    FLUXGRAIN_QUERY(GL_UNPACK_SKIP_PIXELS, 1),
    FLUXGRAIN_QUERY(GL_UNPACK_IMAGE_HEIGHT, 1),
    FLUXGRAIN_QUERY(GL_UNPACK_SKIP_IMAGES, 1),
    FLUXGRAIN_QUERY(GL_UNPACK_SWAP_BYTES, 1),
    FLUXGRAIN_QUERY(GL_UNPACK_LSB_FIRST, 1),
};

// Read once for each texture unit, after that unit is made active.
constexpr Query kUnitQueries[] = {
    FLUXGRAIN_QUERY(GL_TEXTURE_BINDING_1D, 1),
    FLUXGRAIN_QUERY(GL_TEXTURE_BINDING_2D, 1),
    FLUXGRAIN_QUERY(GL_TEXTURE_BINDING_3D, 1),
    FLUXGRAIN_QUERY(GL_TEXTURE_BINDING_1D_ARRAY, 1),
    FLUXGRAIN_QUERY(GL_TEXTURE_BINDING_2D_ARRAY, 1),
    FLUXGRAIN_QUERY(GL_TEXTURE_BINDING_RECTANGLE, 1),
    FLUXGRAIN_QUERY(GL_TEXTURE_BINDING_CUBE_MAP, 1),
    FLUXGRAIN_QUERY(GL_TEXTURE_BINDING_BUFFER, 1),
    FLUXGRAIN_QUERY(GL_TEXTURE_BINDING_2D_MULTISAMPLE, 1),
    FLUXGRAIN_QUERY(GL_SAMPLER_BINDING, 1),
};

// Read with glIsEnabled instead of glGetIntegerv, and stored as 0 or 1.
constexpr Query kCapabilities[] = {
    FLUXGRAIN_QUERY(GL_BLEND, 1),
    FLUXGRAIN_QUERY(GL_CULL_FACE, 1),
    FLUXGRAIN_QUERY(GL_DEPTH_TEST, 1),
    FLUXGRAIN_QUERY(GL_STENCIL_TEST, 1),
    FLUXGRAIN_QUERY(GL_SCISSOR_TEST, 1),
    FLUXGRAIN_QUERY(GL_RASTERIZER_DISCARD, 1),
    FLUXGRAIN_QUERY(GL_COLOR_LOGIC_OP, 1),
    FLUXGRAIN_QUERY(GL_SAMPLE_ALPHA_TO_COVERAGE, 1),
    FLUXGRAIN_QUERY(GL_SAMPLE_MASK, 1),
    FLUXGRAIN_QUERY(GL_DITHER, 1),
    FLUXGRAIN_QUERY(GL_MULTISAMPLE, 1),
    FLUXGRAIN_QUERY(GL_FRAMEBUFFER_SRGB, 1),
    FLUXGRAIN_QUERY(GL_POLYGON_OFFSET_FILL, 1),
    FLUXGRAIN_QUERY(GL_PROGRAM_POINT_SIZE, 1),
    FLUXGRAIN_QUERY(GL_PRIMITIVE_RESTART, 1),
    FLUXGRAIN_QUERY(GL_DEPTH_CLAMP, 1),
};

#undef FLUXGRAIN_QUERY

// Upper bound on the units walked, whatever GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS reports.
constexpr GLint kUnits = 32;

// "NAME[i]"
std::string indexed(const char* name, int i) {
  // For example, ("GL_VIEWPORT", 2) gives "GL_VIEWPORT[2]".
  std::string text = name;
  text += '[';
  text += std::to_string(i);
  text += ']';
  return text;
}

// Adds one entry per written value: "GL_VIEWPORT[0]" to "[3]" for a four-value query, the bare
// name for a single value, then the suffix, e.g. "GL_SAMPLER_BINDING of unit 3".
void add(GlSnapshot& s, const Query& q, const std::string& suffix = {}) {
  // Zeroed, so any slot the query does not write is recorded as 0.
  GLint values[4] = {};
  glGetIntegerv(q.fQuery, values);
  for (int i = 0; i < q.fCount; ++i) {
    s.push_back({(q.fCount > 1 ? indexed(q.fName, i) : std::string(q.fName)) + suffix, values[i]});
  }
}

// Framebuffer names below this are looked at for the textures they render into.
constexpr GLuint kFramebufferNames = 4096;

// The GL functions the snapshot needs beyond the engine's own; null where the context has none.
struct SnapshotGl {
  GLboolean(APIENTRYP fIsFramebuffer)(GLuint);
  PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC fAttachment;
  PFNGLGETTEXPARAMETERIVPROC fTexParameter;
};

const SnapshotGl& snapshotGl() {
  // A function-local static, so lookup happens once; a pointer stays null where platformGlProc
  // finds nothing, and the callers check for that.
  static const SnapshotGl gl{
      reinterpret_cast<GLboolean(APIENTRYP)(GLuint)>(platformGlProc("glIsFramebuffer")),
      reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
          platformGlProc("glGetFramebufferAttachmentParameteriv")),
      reinterpret_cast<PFNGLGETTEXPARAMETERIVPROC>(platformGlProc("glGetTexParameteriv"))};
  return gl;
}

// The texture that colour attachment 0 of the framebuffer bound to `target` holds, or 0.
GLint attachedTexture(GLenum target) {
  GLint type = GL_NONE, texture = 0;
  snapshotGl().fAttachment(target, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                           &type);
  // A renderbuffer attachment, or no attachment, counts as no texture.
  if (type != GL_TEXTURE) return 0;
  snapshotGl().fAttachment(target, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                           &texture);
  return texture;
}

// Calls `each` with each 2D texture that a framebuffer's first colour attachment holds, bound to
// the active unit, where the context has GL_EXT_texture_sRGB_decode; the read framebuffer and the
// active unit's 2D texture are given back.
template <typename Each>
void forEachRenderTarget(Each each) {
  const SnapshotGl& gl = snapshotGl();
  // Without all three functions or the extension, nothing is visited: the snapshot gets no decode
  // entries and setRenderTargetDecoding changes nothing.
  if (gl.fIsFramebuffer == nullptr || gl.fAttachment == nullptr || gl.fTexParameter == nullptr ||
      !hasGlExtension("GL_EXT_texture_sRGB_decode")) {
    return;
  }
  // Saved because the loop rebinds both, and they are restored after it.
  GLint readFramebuffer = 0, texture2d = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2d);
  // Starts at 1 because 0 is the default framebuffer, which has no texture attachment to look at.
  for (GLuint framebuffer = 1; framebuffer < kFramebufferNames; ++framebuffer) {
    if (!gl.fIsFramebuffer(framebuffer)) continue;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    const GLint texture = attachedTexture(GL_READ_FRAMEBUFFER);
    if (texture == 0) continue;
    // Bound to the active unit's 2D target so that `each` can use GL_TEXTURE_2D calls on it; the
    // unit's own binding comes back at the end.
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    each(texture);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(texture2d));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
}

}  // namespace

GlSnapshot takeGlSnapshot() {
  GlSnapshot s;
  for (const Query& q : kContextQueries) add(s, q);
  for (const Query& q : kCapabilities) s.push_back({q.fName, glIsEnabled(q.fQuery)});
  // Slots 0 to 3 hold the RGBA colour mask and slot 4 the depth mask.
  GLboolean masks[5] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, masks);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &masks[4]);
  for (int i = 0; i < 4; ++i) {
    s.push_back({indexed("GL_COLOR_WRITEMASK", i), masks[i]});
  }
  s.push_back({"GL_DEPTH_WRITEMASK", masks[4]});
  GLint active = GL_TEXTURE0, units = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  // A context reporting 192 units has 32 of them walked; one reporting 0 adds no unit entries.
  for (GLint unit = 0; unit < std::min(units, kUnits); ++unit) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    for (const Query& q : kUnitQueries) add(s, q, " of unit " + std::to_string(unit));
  }
  // Restored before the render-target walk, which binds on whichever unit is active.
  glActiveTexture(GLenum(active));
  // Keyed by texture name through decodeSettingName, so the same target can be matched in two
  // snapshots.
  forEachRenderTarget([&s](GLint texture) {
    GLint decode = 0;
    snapshotGl().fTexParameter(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, &decode);
    s.push_back({decodeSettingName(texture), decode});
  });
  return s;
}

std::string decodeSettingName(GLint texture) {
  // The prefix followed by the decimal texture name.
  return kDecodeSettingPrefix + std::to_string(texture);
}

// The texture behind colour attachment 0 of the bound draw framebuffer; 0 for the default
// framebuffer, for a non-texture attachment, or when the attachment query is unavailable.
GLint drawTargetTexture() {
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  return framebuffer != 0 && snapshotGl().fAttachment != nullptr
             ? attachedTexture(GL_DRAW_FRAMEBUFFER)
             : 0;
}

void setRenderTargetDecoding(GLint setting) {
  // Reaches the same targets whose setting takeGlSnapshot records.
  forEachRenderTarget([setting](GLint) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, setting);
  });
}

// Counts, for each kind, the names 1 to 65535 that its glIs* function accepts, using functions
// obtained through the given loader.
GlSnapshot countGlObjects(GlProcLoader loader) {
  using IsObject = GLboolean(APIENTRYP)(GLuint);
  constexpr const char* kKinds[][2] = {
      {"textures", "glIsTexture"},         {"framebuffers", "glIsFramebuffer"},
      {"renderbuffers", "glIsRenderbuffer"}, {"programs", "glIsProgram"},
      {"shaders", "glIsShader"},           {"vertex arrays", "glIsVertexArray"},
      {"samplers", "glIsSampler"},         {"buffers", "glIsBuffer"},
      {"queries", "glIsQuery"}};
  constexpr GLuint kNames = 65536;
  GlSnapshot counts;
  for (const auto& kind : kKinds) {
    const auto isObject = reinterpret_cast<IsObject>(loader(kind[1]));
    // If any kind's function is missing, no kind is reported, not just that one.
    if (isObject == nullptr) return {};
    GLint count = 0;
    for (GLuint name = 1; name < kNames; ++name) count += isObject(name) ? 1 : 0;
    counts.push_back({kind[0], count});
  }
  return counts;
}

std::string glSnapshotDifference(const GlSnapshot& before, const GlSnapshot& after) {
  std::map<std::string, GLint> now;
  // If `after` repeats a name, emplace keeps its first value.
  for (const GlValue& value : after) now.emplace(value.fName, value.fValue);
  std::string text;
  // Names missing from `after` and names found only in `after` are not reported; the result is
  // empty when nothing changed, otherwise "NAME was X, is Y" entries joined by "; ".
  for (const GlValue& was : before) {
    const auto is = now.find(was.fName);
    if (is == now.end() || is->second == was.fValue) continue;
    text += (text.empty() ? "" : "; ") + was.fName + " was " + std::to_string(was.fValue) +
            ", is " + std::to_string(is->second);
  }
  return text;
}

}  // namespace fluxgrain::test
