// libFuzzer target: sequences of FFGL calls into the FFGL face, in the EGL context of
// gl/eglContext (Mesa's llvmpipe where there is no GPU), as a host makes them and as it must
// not: instances made with any viewport and freed in any order, stale and foreign IDs, frames with
// input textures of any content and hardware size, none, a null entry, a deleted or unknown name,
// texture handle 0 or content wider than the texture, the top-left orientation switched on
// mid-run, parameters set and read with any index and value, resizes, another host framebuffer
// size. After every call the GL state must be the host's (tests/ffgl/glStateCheck.h); a call is
// refused with FF_FAIL exactly when it is not valid; each frame drawn must equal the FreeFrame
// plug-in's (a CPU instance made anew for each input size with the instance's parameter values),
// scaled to the nearest texel of the host's viewport. Without a GL 4.1 core context it ends at
// once with one line and status 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl/glFunctions.h"
#include "ffgl/ffglFace.h"
#include "ffgl/ffglLog.h"
#include "gl/eglContext.h"
#include "tests/ffgl/glStateCheck.h"
#include "tests/ffgl/hostTarget.h"
#include "tests/fuzz/fuzzBytes.h"
#include "tests/fuzz/fuzzCheck.h"
#include "tests/robust/inProcessHost.h"

namespace fluxgrain {
namespace {

using fuzz::Reader;
using fuzz::require;
using ffglhost::HostTarget;
using ffglhost::Image;

const FfglFace kFaces[] = {
    {kPellum, makeFfglInfo("FgPe", "Pellum"), "Fluxgrain Pellum"},
    {kCaldor, makeFfglInfo("FgCa", "Caldor"), "Fluxgrain Caldor"},
    {kFennix, makeFfglInfo("FgFe", "Fennix"), "Fluxgrain Fennix"},
    {kGralden, makeFfglInfo("FgGr", "Gralden"), "Fluxgrain Gralden"},
    {kOrvial, makeFfglInfo("FgOr", "Orvial"), "Fluxgrain Orvial"},
    {kZentrik, makeFfglInfo("FgZe", "Zentrik"), "Fluxgrain Zentrik"},
    {kLumbra, makeFfglInfo("FgLu", "Lumbra"), "Fluxgrain Lumbra"},
    {kSolvane, makeFfglInfo("FgSo", "Solvane"), "Fluxgrain Solvane"}};

constexpr std::size_t kMaxInstances = 3;
constexpr int kMaxCalls = 64;
constexpr std::uint32_t kValueBits[] = {0x00000000, 0x3F800000, 0x3F000000, 0x3DF5C28F, 0x3FC00000,
                                        0xBE800000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x00000001,
                                        0xFFFFFFFF};
// Viewports no instance can be made for: empty, or beyond what the effect can address.
constexpr FFUInt32 kOddViewports[][2] = {{0, 0}, {0, 16}, {16, 0}, {65536, 65536}, {0xFFFFFFFF, 1}, {46341, 46341}};

bool isFail(FFMixed m) { return robust::isFail(m); }

// A parameter's value once a frame has run: the frame limits each to [0, 1], a NaN to 0, and
// keeps it so.
float afterFrame(float v) { return v >= 0.0f ? (v > 1.0f ? 1.0f : v) : 0.0f; }

// An FFGL instance and what a host knows of it: its parameter values, its orientation, and the
// FreeFrame instance of its last frame's size.
struct Live {
  FFInstanceID fId;
  bool fTopLeft = false;
  float fValues[kMaxParams] = {};
  PlugObj* fReference = nullptr;
  FFUInt32 fWidth = 0, fHeight = 0;
};

struct Texture {
  GLuint fName;
  FFUInt32 fWidth, fHeight, fHardwareWidth, fHardwareHeight;
};

int gLogLines = 0;
void countLine(char*) { ++gLogLines; }

class Session {
 public:
  Session(const FfglFace& face, Reader& in) : fFace(face) {
    fTarget = ffglhost::makeHostTarget(1 + in.byte() % 48, 1 + in.byte() % 32);
  }
  ~Session() {
    while (!fLive.empty()) release(0);
    for (const Texture& t : fTextures) glDeleteTextures(1, &t.fName);
    ffglhost::releaseTarget(fTarget);
  }

  void run(Reader& in) {
    for (int calls = 0; calls < kMaxCalls && !in.done(); ++calls) {
      switch (in.byte() % 12) {
        case 0: instantiate(in); break;
        case 1: if (!fLive.empty()) release(in.byte() % fLive.size()); break;
        case 2: setParameter(in); break;
        case 3: getParameter(in); break;
        case 4: enableCap(in); break;
        case 5: resize(in); break;
        case 6: newTexture(in); break;
        case 7: deleteTexture(in); break;
        case 8: newTarget(in); break;
        default: process(in); break;
      }
    }
  }

 private:
  FFMixed call(FFUInt32 code, FFMixed input, FFInstanceID id) {
    const FFMixed answer = ffglDispatch(fFace, code, input, id);
    const std::string diff = ffglhost::hostGlStateDifference(fTarget.fFramebuffer, fTarget.fViewport);
    require(diff.empty(), "the host's GL state is given back", "code " + std::to_string(code) + ": " + diff);
    return answer;
  }

  // A live instance, a stale one (released already), a pointer that is no instance, or none:
  // the target and whether it is live.
  FFInstanceID pick(Reader& in, Live*& live) {
    const std::uint8_t b = in.byte();
    live = nullptr;
    if (b % 8 == 7) return nullptr;
    if (b % 8 == 6) return &fStranger;
    if (b % 8 == 5 && !fStale.empty()) {
      FFInstanceID id = fStale[b % fStale.size()];
      for (Live& l : fLive)
        if (l.fId == id) live = &l;  // its address was given to a new instance
      return id;
    }
    if (fLive.empty()) return nullptr;
    live = &fLive[b % fLive.size()];
    return live->fId;
  }

  void instantiate(Reader& in) {
    const std::uint8_t b = in.byte();
    FFGLViewportStruct viewport{in.byte(), in.byte(), 1u + in.byte() % 64, 1u + in.byte() % 48};
    if (b >= 224) {
      viewport.width = kOddViewports[b % std::size(kOddViewports)][0];
      viewport.height = kOddViewports[b % std::size(kOddViewports)][1];
    }
    const FFMixed made = call(FFGL_INSTANTIATE_GL, mixedPointer(b == 223 ? nullptr : &viewport), nullptr);
    if (b == 223 || viewport.width == 0 || viewport.height == 0)
      require(isFail(made), "INSTANTIATE_GL without a viewport or with an empty one is refused");
    if (b < 223) require(!isFail(made), "INSTANTIATE_GL with a small viewport makes an instance");
    if (isFail(made)) return;
    if (fLive.size() == kMaxInstances) release(0);
    Live l{made.PointerValue};
    for (int i = 0; i < fFace.fDef.fNumParams; ++i) l.fValues[i] = fFace.fDef.fParamTable[i].fDefault;
    fLive.push_back(l);
    fStale.erase(std::remove(fStale.begin(), fStale.end(), l.fId), fStale.end());
  }

  void release(std::size_t i) {
    require(call(FFGL_DEINSTANTIATE_GL, mixedWord(0), fLive[i].fId).UIntValue == FF_SUCCESS,
            "DEINSTANTIATE_GL of a live instance succeeds");
    if (fLive[i].fReference != nullptr) robust::deinstantiate(fFace.fDef, fLive[i].fReference);
    fStale.push_back(fLive[i].fId);
    fLive.erase(fLive.begin() + std::ptrdiff_t(i));
    // A second release of the same ID, or of one that never was, is refused.
    require(isFail(call(FFGL_DEINSTANTIATE_GL, mixedWord(0), fStale.back())), "a stale ID is refused");
    require(isFail(call(FFGL_DEINSTANTIATE_GL, mixedWord(0), &fStranger)), "a foreign pointer is refused");
  }

  FFUInt32 index(Reader& in) {
    const std::uint8_t b = in.byte();
    return b < 10 ? b : b < 12 ? 0xFFFFFFFF - (b - 10) : in.word();
  }

  void setParameter(Reader& in) {
    Live* l;
    const FFInstanceID id = pick(in, l);
    SetParameterStruct set{};
    set.index = index(in);
    const std::uint8_t v = in.byte();
    set.value.UIntValue = v < 2 * std::size(kValueBits) ? kValueBits[v % std::size(kValueBits)] : in.word();
    const bool valid = l != nullptr && set.index < FFUInt32(fFace.fDef.fNumParams) &&
                       !std::isnan(set.value.FloatValue);
    const FFMixed r = call(FFGL_SET_PARAMETER, mixedPointer(&set), id);
    require(valid != isFail(r),
            "SET_PARAMETER succeeds exactly for a live instance, an index in range and a number");
    if (valid) l->fValues[set.index] = set.value.FloatValue;
  }

  void getParameter(Reader& in) {
    Live* l;
    const FFInstanceID id = pick(in, l);
    const FFUInt32 i = index(in);
    const bool valid = l != nullptr && i < FFUInt32(fFace.fDef.fNumParams);
    const bool value = in.flag();
    const FFMixed r = call(value ? FFGL_GET_PARAMETER : FFGL_GET_PARAMETER_DISPLAY, mixedWord(i), id);
    require(valid != isFail(r), "GET_PARAMETER answers exactly for a live instance and an index in range");
    if (!valid) return;
    if (value) {
      std::uint32_t bits;
      std::memcpy(&bits, &l->fValues[i], sizeof bits);
      require(r.UIntValue == bits, "GET_PARAMETER gives the float as set");
    } else {
      require(std::strlen(static_cast<const char*>(r.PointerValue)) < 16, "a display text of 15 characters at most");
    }
  }

  void enableCap(Reader& in) {
    Live* l;
    const FFInstanceID id = pick(in, l);
    const FFUInt32 cap = in.flag() ? FFUInt32(FFGL_CAP_TOP_LEFT_TEXTURE_ORIENTATION) : index(in);
    const bool valid = l != nullptr && cap == FFGL_CAP_TOP_LEFT_TEXTURE_ORIENTATION;
    require(valid != isFail(call(FFGL_ENABLE_PLUGIN_CAP, mixedWord(cap), id)),
            "ENABLE_PLUGIN_CAP succeeds exactly for the top-left orientation of a live instance");
    if (valid) l->fTopLeft = true;
  }

  void resize(Reader& in) {
    Live* l;
    const FFInstanceID id = pick(in, l);
    const std::uint8_t b = in.byte();
    const FFGLViewportStruct viewport{0, 0, FFUInt32(b % 4 == 0 ? 0 : b), FFUInt32(in.byte())};
    const bool valid = l != nullptr && b % 8 != 1 && viewport.width > 0 && viewport.height > 0;
    require(valid != isFail(call(FFGL_RESIZE, mixedPointer(b % 8 == 1 ? nullptr : &viewport), id)),
            "RESIZE succeeds exactly for a live instance and a viewport that is not empty");
  }

  void newTexture(Reader& in) {
    Texture t{};
    t.fWidth = 1 + in.byte() % 40;
    t.fHeight = 1 + in.byte() % 24;
    const std::uint8_t pad = in.byte();
    t.fHardwareWidth = t.fWidth + (pad & 0x0F);
    t.fHardwareHeight = t.fHeight + (pad >> 4);
    t.fName = ffglhost::uploadInput(Image(std::size_t(t.fWidth) * t.fHeight * 4), int(t.fWidth),
                                    int(t.fHeight), int(t.fHardwareWidth), int(t.fHardwareHeight),
                                    false, 0);
    fTextures.push_back(t);
  }

  // Whether `name` names no texture now: GL gives deleted names out again, to us or the plug-in.
  static bool noTexture(GLuint name) {
    using IsTexture = unsigned char (*)(GLuint);
    static const auto isTexture = reinterpret_cast<IsTexture>(eglProcAddress("glIsTexture"));
    return isTexture(name) == 0;
  }

  void deleteTexture(Reader& in) {
    if (fTextures.empty()) return;
    const std::size_t i = in.byte() % fTextures.size();
    glDeleteTextures(1, &fTextures[i].fName);
    fDeleted.push_back(fTextures[i]);
    fTextures.erase(fTextures.begin() + std::ptrdiff_t(i));
  }

  void newTarget(Reader& in) {
    ffglhost::releaseTarget(fTarget);
    fTarget = ffglhost::makeHostTarget(1 + in.byte() % 48, 1 + in.byte() % 32);
  }

  // The FreeFrame frame a valid PROCESS_OPENGL of `t` must draw.
  Image referenceFrame(Live& l, const Texture& t, const Image& image) {
    const PluginDef& def = fFace.fDef;
    if (l.fReference == nullptr || l.fWidth != t.fWidth || l.fHeight != t.fHeight) {
      if (l.fReference != nullptr) robust::deinstantiate(def, l.fReference);
      l.fReference = robust::instantiateWith(def, t.fWidth, t.fHeight, FF_DEPTH_32);
      require(l.fReference != nullptr, "FreeFrame makes an instance of the input's size");
      l.fWidth = t.fWidth;
      l.fHeight = t.fHeight;
    }
    for (int i = 0; i < def.fNumParams; ++i) robust::setParameter(def, l.fReference, FFUInt32(i), l.fValues[i]);
    Image out(image.size()), in = image;
    require(robust::processCopy(def, l.fReference, in.data(), out.data()) == FF_SUCCESS,
            "FreeFrame processes the frame");
    return out;
  }

  void process(Reader& in) {
    Live* l;
    const FFInstanceID id = pick(in, l);
    const std::uint8_t shape = in.byte();
    FFGLTextureStruct texture{};
    const Texture* good = nullptr;
    bool valid = l != nullptr;
    const std::uint8_t kind = shape % 16;
    if (kind < 11 && !fTextures.empty()) {
      good = &fTextures[in.byte() % fTextures.size()];
      texture = {good->fWidth, good->fHeight, good->fHardwareWidth, good->fHardwareHeight, good->fName};
    } else if (kind == 11 && !fDeleted.empty()) {
      const Texture& gone = fDeleted[in.byte() % fDeleted.size()];
      if (!noTexture(gone.fName)) return;
      texture = {gone.fWidth, gone.fHeight, gone.fHardwareWidth, gone.fHardwareHeight, gone.fName};
      valid = false;
    } else if (kind == 12) {
      texture = {8, 8, 8, 8, 0x7FFFFFF0u + (shape >> 4)};  // a name that never was a texture
      valid = false;
    } else if (kind == 13 && !fTextures.empty()) {
      const Texture& t = fTextures[in.byte() % fTextures.size()];
      texture = {t.fHardwareWidth + 1, t.fHeight, t.fHardwareWidth, t.fHardwareHeight, t.fName};
      valid = false;  // content wider than the texture
    } else {
      texture = {4, 4, 4, 4, 0};
      valid = false;
    }
    FFGLTextureStruct* list[1] = {(shape & 0x40) ? nullptr : &texture};
    const std::uint8_t form = shape >> 6;
    ProcessOpenGLStruct gl{form == 3 ? 0u : 1u, form == 2 ? nullptr : list, fTarget.fFramebuffer};
    if (form >= 2 || (shape & 0x40)) valid = false;

    Image image, expected;
    if (good != nullptr) {
      image.resize(std::size_t(good->fWidth) * good->fHeight * 4);
      fuzz::Mixer mix{shape ^ std::uint64_t(in.byte()) << 8};
      for (std::size_t i = 0; i < image.size(); i += 4) {
        const std::uint32_t w = mix.next();
        std::memcpy(&image[i], &w, 4);
      }
      ffglhost::uploadInput(image, int(good->fWidth), int(good->fHeight), int(good->fHardwareWidth),
                            int(good->fHardwareHeight), l != nullptr && l->fTopLeft, good->fName);
    }
    if (valid) expected = referenceFrame(*l, *good, image);
    ffglhost::clearTarget(fTarget);
    const bool done = !isFail(call(FFGL_PROCESS_OPENGL, mixedPointer(&gl), id));
    require(done == valid, "PROCESS_OPENGL succeeds exactly for a live instance and a readable input");
    if (!valid) return;
    for (int i = 0; i < fFace.fDef.fNumParams; ++i) l->fValues[i] = afterFrame(l->fValues[i]);
    const std::string difference = ffglhost::frameDifference(
        ffglhost::readTarget(fTarget), fTarget, expected, int(good->fWidth), int(good->fHeight), l->fTopLeft);
    require(difference.empty(), "the frame drawn equals the FreeFrame plug-in's", difference);
  }

  const FfglFace& fFace;
  HostTarget fTarget;
  std::vector<Live> fLive;
  std::vector<FFInstanceID> fStale;
  std::vector<Texture> fTextures, fDeleted;
  int fStranger = 0;
};

}  // namespace
}  // namespace fluxgrain

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fluxgrain::fuzz::startGlOrSkip("ffgl");
  fluxgrain::setFfglLogCallback(&fluxgrain::countLine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fluxgrain;
  Reader in(data, size);
  Session session(kFaces[in.byte() % std::size(kFaces)], in);
  session.run(in);
  return 0;
}
