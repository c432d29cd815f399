// libFuzzer target: the OBS face's host-free core as the module drives it. The input picks an
// effect, then: pictures of any size (0 x 0 and beyond the limit among them, and sizes that change
// mid-run), restarts, parameter changes of any value, the alpha choice, and the filter released
// at any point. Each valid frame must equal FF_PROCESSFRAMECOPY of a FreeFrame instance fed the
// same (made anew for a new size or a restart, all parameters set before each frame), its fourth
// bytes the input's where the source's alpha is kept; each refusal the one the size calls for,
// reported once.
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/effects.h"
#include "obs/obsFace.h"
#include "tests/fuzz/fuzzBytes.h"
#include "tests/fuzz/fuzzCheck.h"
#include "tests/fuzz/oneThread.h"
#include "tests/robust/inProcessHost.h"

namespace fluxgrain {
namespace {

using fuzz::Reader;
using fuzz::require;

constexpr int kMaxCalls = 128;
constexpr std::uint32_t kOddSizes[][2] = {{0, 0},          {0, 8},          {8, 0},        {65536, 65536},
                                          {0xFFFFFFFF, 1}, {1, 0xFFFFFFFF}, {46341, 46341}, {1, 1}};
constexpr std::uint32_t kValueBits[] = {0x00000000, 0x3F800000, 0x3F000000, 0x3DF5C28F, 0x3FC00000,
                                        0xBE800000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x00000001,
                                        0x7F7FFFFF, 0x80000000};

class Session {
 public:
  explicit Session(const PluginDef& def) : fDef(def), fObs(obsNewInstance(def)) {
    for (int i = 0; i < kMaxParams; ++i) fParams[i] = i < def.fNumParams ? def.fParamTable[i].fDefault : 0.0f;
  }
  ~Session() {
    obsRelease(fObs);
    if (fReference != nullptr) robust::deinstantiate(fDef, fReference);
  }

  void run(Reader& in) {
    for (int calls = 0; calls < kMaxCalls && !in.done(); ++calls) {
      switch (in.byte() % 6) {
        case 0: resize(in); break;
        case 1: setParam(in); break;
        case 2: release(); break;
        default: frame(in); break;
      }
    }
  }

 private:
  void resize(Reader& in) {
    const std::uint8_t b = in.byte();
    fWidth = 1 + in.byte() % 24;
    fHeight = 1 + in.byte() % 8;
    if (b >= 224) {
      fWidth = kOddSizes[b % std::size(kOddSizes)][0];
      fHeight = kOddSizes[b % std::size(kOddSizes)][1];
    }
  }

  void setParam(Reader& in) {
    const int i = in.byte() % kMaxParams;
    const std::uint8_t v = in.byte();
    const std::uint32_t bits = v < 2 * std::size(kValueBits) ? kValueBits[v % std::size(kValueBits)] : in.word();
    std::memcpy(&fParams[i], &bits, sizeof bits);
  }

  void release() {
    obsRelease(fObs);
    require(fObs.fInstance == nullptr && fObs.fInput == nullptr && fObs.fOutput == nullptr &&
                fObs.fWidth == 0 && fObs.fHeight == 0 && fObs.fRefusal == ObsRefusal::kNone,
            "a released filter is as new");
    fLastSize[0] = fLastSize[1] = 0;
    fLastRefusal = ObsRefusal::kNone;
    if (fReference != nullptr) robust::deinstantiate(fDef, fReference);
    fReference = nullptr;
  }

  // The reference's new instance for the size; kTooLarge where FreeFrame refuses it.
  ObsRefusal remakeReference() {
    if (fReference != nullptr) robust::deinstantiate(fDef, fReference);
    fReference = nullptr;
    if (fWidth == 0 || fHeight == 0) return ObsRefusal::kEmpty;
    fReference = robust::instantiateWith(fDef, fWidth, fHeight, FF_DEPTH_32);
    return fReference == nullptr ? ObsRefusal::kTooLarge : ObsRefusal::kNone;
  }

  void frame(Reader& in) {
    const std::uint8_t shape = in.byte();
    const bool restart = (shape & 1) != 0, keepAlpha = (shape & 2) != 0;
    const bool sameSize = fWidth == fLastSize[0] && fHeight == fLastSize[1];
    bool fresh = true;
    const ObsRefusal got = obsPrepare(fObs, fWidth, fHeight, restart, fresh);
    ObsRefusal want = fLastRefusal;
    if (!sameSize || restart || fReference == nullptr) want = remakeReference();
    require(got == want, "a size is refused as FreeFrame refuses it");
    require(fresh == (got != ObsRefusal::kNone && !(sameSize && got == fLastRefusal)),
            "a refusal is reported once for its size");
    fLastSize[0] = fWidth;
    fLastSize[1] = fHeight;
    fLastRefusal = got;
    if (got != ObsRefusal::kNone) return;

    const std::size_t bytes = std::size_t(fWidth) * fHeight * 4;
    fuzz::Mixer mix{shape};
    for (std::size_t i = 0; i < bytes; i += 4) {
      const std::uint32_t w = mix.next();
      std::memcpy(fObs.fInput + i, &w, 4);
    }
    std::vector<std::uint8_t> input(fObs.fInput, fObs.fInput + bytes), reference(bytes);
    for (int i = 0; i < fDef.fNumParams; ++i) robust::setParameter(fDef, fReference, FFUInt32(i), fParams[i]);
    require(robust::processCopy(fDef, fReference, input.data(), reference.data()) == FF_SUCCESS,
            "FreeFrame processes the frame");
    obsStep(fObs, fParams, keepAlpha);
    if (keepAlpha)
      for (std::size_t i = 3; i < bytes; i += 4) reference[i] = input[i];
    require(std::memcmp(fObs.fOutput, reference.data(), bytes) == 0, "a frame equals FF_PROCESSFRAMECOPY's");
  }

  const PluginDef& fDef;
  ObsInstance fObs;
  PlugObj* fReference = nullptr;
  float fParams[kMaxParams];
  std::uint32_t fWidth = 16, fHeight = 8;
  std::uint32_t fLastSize[2] = {0, 0};
  ObsRefusal fLastRefusal = ObsRefusal::kNone;
};

}  // namespace
}  // namespace fluxgrain

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fluxgrain::fuzz::startOnOneThread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fluxgrain;
  fuzz::Reader in(data, size);
  Session session(*kEffectRecords[in.byte() % std::size(kEffectRecords)]);
  session.run(in);
  return 0;
}
