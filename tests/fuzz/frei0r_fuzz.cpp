// libFuzzer target: the frei0r face on one thread, as a one-thread host drives it. The input
// picks an effect, then calls: f0r_construct with any size (0 and beyond the limit among them),
// frames with times that step, repeat, jump back and forward or are not finite, from up to four
// instances, in place or into another frame; parameters set and read back with any index and
// value; the parameter info with any index; f0r_destruct at any point.
//
// On one thread every instance is a stream of its own, so each one's frames must be those of a
// door instance of the size run with the same parameters and the places placeFrame gives its own
// times. The stream is built with no grace here (FLUXGRAIN_STREAM_NO_GRACE): a frame that waits
// at all shows books that would hold a one-thread host up, and is a finding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "effects/effects.h"
#include "frei0r/frei0rFace.h"
#include "frei0r/streamTimeline.h"
#include "frei0r/streamWaits.h"
#include "shell/instanceApi.h"
#include "tests/fuzz/fuzzBytes.h"
#include "tests/fuzz/fuzzCheck.h"
#include "tests/fuzz/oneThread.h"
#include "tests/robust/inProcessHost.h"

namespace fluxgrain {
namespace {

using fuzz::Reader;
using fuzz::require;

constexpr std::size_t kMaxInstances = 4;
constexpr int kMaxCalls = 256;
// Sizes that cannot be addressed, or hold no pixel: refused without allocating.
constexpr unsigned kOddSizes[][2] = {{0, 0},          {0, 8},         {8, 0},        {65536, 65536},
                                     {0xFFFFFFFF, 1}, {1, 0xFFFFFFFF}, {46341, 46341}, {0x80000000, 2}};

constexpr double kRates[] = {25.0, 30.0, 24.0, 60.0, 30000.0 / 1001.0};

// One frei0r instance and the door instance that stands for its stream.
struct Live {
  f0r_instance_t fMember;
  PlugObj* fReference;
  unsigned fWidth, fHeight;
  Timeline fTimeline;
  float fParams[kMaxParams];
  std::int64_t fFrame;  // the host's frame number
};

class Session {
 public:
  explicit Session(const PluginDef& def) : fDef(def) {}
  ~Session() {
    while (!fLive.empty()) destroy(0);
  }

  void run(Reader& in) {
    for (int calls = 0; calls < kMaxCalls && !in.done(); ++calls) {
      switch (in.byte() % 8) {
        case 0: construct(in); break;
        case 1: if (!fLive.empty()) destroy(in.byte() % fLive.size()); break;
        case 2: setParam(in); break;
        case 3: paramInfo(in); break;
        default: update(in); break;
      }
    }
  }

 private:
  void construct(Reader& in) {
    const std::uint8_t b = in.byte();
    unsigned w = 1 + in.byte() % 32, h = 1 + in.byte() % 8;
    if (b >= 240) {
      w = kOddSizes[b % std::size(kOddSizes)][0];
      h = kOddSizes[b % std::size(kOddSizes)][1];
    }
    const f0r_instance_t member = frei0rConstruct(fDef, w, h);
    const MadeInstance reference = makeInstance(fDef, {.fWidth = w, .fHeight = h});
    require((member != nullptr) == (reference.fObj != nullptr), "a size is made as the door makes it");
    if (member == nullptr) return;
    if (fLive.size() == kMaxInstances) destroy(0);
    Live l{member, reference.fObj, w, h, {}, {}, 0};
    for (int i = 0; i < fDef.fNumParams; ++i) l.fParams[i] = fDef.fParamTable[i].fDefault;
    fLive.push_back(l);
  }

  void destroy(std::size_t i) {
    frei0rDestruct(fDef, fLive[i].fMember);
    releaseInstance(fLive[i].fReference);
    fLive.erase(fLive.begin() + std::ptrdiff_t(i));
  }

  Live* pick(Reader& in) { return fLive.empty() ? nullptr : &fLive[in.byte() % fLive.size()]; }

  static double value(Reader& in) {
    constexpr double kValues[] = {0.0, 1.0, 0.5, 0.12, -0.25, 1.5, 1e300, -1e300, 1e-320,
                                  std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL,
                                  3.4028235677973366e38, -0.0};
    const std::uint8_t b = in.byte();
    if (b < 2 * std::size(kValues)) return kValues[b % std::size(kValues)];
    const std::uint64_t bits = std::uint64_t(in.word()) << 32 | in.word();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  static int index(Reader& in) {
    const std::uint8_t b = in.byte();
    return b < 12 ? b - 2 : b < 16 ? std::numeric_limits<int>::max() - (b - 12) : int(in.word());
  }

  void setParam(Reader& in) {
    Live* l = pick(in);
    if (l == nullptr) return;
    const int i = index(in);
    const double v = value(in);
    frei0rSetParam(fDef, l->fMember, &v, i);
    frei0rSetParam(fDef, l->fMember, nullptr, i);
    const bool valid = i >= 0 && i < fDef.fNumParams;
    if (valid) l->fParams[i] = static_cast<float>(v);
    constexpr double kUntouched = -12345.0;
    double back = kUntouched;
    frei0rGetParam(fDef, l->fMember, &back, i);
    frei0rGetParam(fDef, l->fMember, nullptr, i);
    if (!valid) {
      require(back == kUntouched, "an index out of range leaves the value alone");
      return;
    }
    const float want = l->fParams[i];
    require(std::isnan(want) ? std::isnan(back) : back == double(want), "a parameter reads back as the float set");
  }

  void paramInfo(Reader& in) {
    const int i = index(in);
    f0r_param_info_t info{"untouched", -1, "untouched"};
    frei0rParamInfo(fDef, &info, i);
    frei0rParamInfo(fDef, nullptr, i);
    if (i < 0 || i >= fDef.fNumParams) {
      require(std::strcmp(info.name, "untouched") == 0 && info.type == -1, "an index out of range answers nothing");
      return;
    }
    require(std::strcmp(info.name, fDef.fParamTable[i].fName) == 0 && info.type == F0R_PARAM_DOUBLE &&
                info.explanation != nullptr && info.explanation[0] != '\0',
            "a parameter's name, type and explanation");
  }

  // The next time of an instance: a step of two frames back to thirteen on (a repeat among
  // them), a seek, a little jitter, or a time that is not finite.
  static double nextTime(Reader& in, Live& l, double rate) {
    const std::uint8_t op = in.byte();
    if (op < 176) l.fFrame += op % 16 - 2;
    else if (op < 208) l.fFrame = std::int64_t(in.half()) - 4;
    else if (op < 232) l.fFrame += 1;
    double time = double(l.fFrame) / rate;
    if (op >= 224 && op < 232) time += double(std::int8_t(in.byte())) * 1e-4 / rate;
    if (op >= 232) {
      constexpr double kOdd[] = {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL,
                                 1e300, -1e9, 1e9 + 1.0, 5e-10, -0.0};
      time = kOdd[op % 8];
    }
    return time;
  }

  void update(Reader& in) {
    Live* l = pick(in);
    if (l == nullptr) return;
    const double time = nextTime(in, *l, fRate);
    const std::uint8_t shape = in.byte();
    // A frame of no pixels still has an address, as a host's has.
    const std::size_t pixels = std::max<std::size_t>(1, std::size_t(l->fWidth) * l->fHeight);
    std::vector<std::uint32_t> input(pixels), output(pixels, 0x5A5A5A5Au);
    fuzz::Mixer mix{shape};
    for (std::uint32_t& p : input) p = mix.next();
    const bool inPlace = (shape & 1) != 0;
    if (inPlace) output = input;
    std::vector<std::uint32_t> want = output;

    for (int i = 0; i < fDef.fNumParams; ++i) setParameter(fDef, *l->fReference, i, l->fParams[i]);
    require(runFrame(fDef, *l->fReference, input.data(), want.data(), placeFrame(l->fTimeline, time)) ==
                Outcome::kDone,
            "the door runs the frame");

    const std::uint64_t waitsBefore = streamWaits().fAll;
    frei0rUpdate(fDef, l->fMember, time, inPlace ? output.data() : input.data(), output.data());
    if (!inPlace) {
      std::vector<std::uint32_t> ignored(pixels, 0x11111111u);
      frei0rUpdate(fDef, l->fMember, time, nullptr, ignored.data());
      frei0rUpdate(fDef, l->fMember, time, input.data(), nullptr);
      require(ignored == std::vector<std::uint32_t>(pixels, 0x11111111u), "a null frame does nothing");
    }
    require(streamWaits().fAll == waitsBefore, "a frame on one thread never waits");
    require(output == want, "a frame equals the door's for its place");
  }

  const PluginDef& fDef;
  double fRate = kRates[0];
  std::vector<Live> fLive;

 public:
  void setRate(double rate) { fRate = rate; }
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
  const std::uint8_t first = in.byte();
  Session session(*kEffectRecords[first % std::size(kEffectRecords)]);
  session.setRate(kRates[(first >> 3) % std::size(kRates)]);
  session.run(in);
  return 0;
}
