// libFuzzer target: sequences of frame times through placeFrame against a model written from the
// rules of frei0r/streamTimeline.h. Times come from a frame rate and frame numbers (steps of a few
// frames either way, repeats, seeks, a little jitter) or are any double (NaN, infinities, huge
// values). The model keeps the last time, the index and the period (the shortest step of one
// frame so far) and says what each frame must be: the last time again is kAgain (but one frame on
// at a common rate is kNext, its step then the period), one period on kNext, 2 to 12 periods on kAfter with that count, anything else kAfresh at the time's index, a
// time that is not a number or beyond kLatestTime kNext; the second frame sets the period and
// rephases a guessed index.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "frei0r/streamTimeline.h"
#include "tests/fuzz/fuzzBytes.h"
#include "tests/fuzz/fuzzCheck.h"

namespace fluxgrain {
namespace {

void require(bool holds, const char* what, double time) {
  char at[40];
  std::snprintf(at, sizeof at, "at time %.17g", time);
  fuzz::require(holds, what, at);
}

struct Model {
  bool fStarted = false;
  bool fGuessed = false;
  double fLastTime = 0.0;
  std::int64_t fIndex = 0;
  double fPeriod = 0.0;
};

// What the rules promise for the frame at `time`; moves the model on.
FramePlace expected(Model& m, double time) {
  if (!(std::fabs(time) <= kLatestTime)) {
    ++m.fIndex;
    return {};
  }
  FramePlace want;
  const double step = time - m.fLastTime;
  if (!m.fStarted) {
    m.fGuessed = std::fabs(time) >= kSameTime;
    m.fIndex = m.fGuessed ? guessedIndex(time) : 0;
    if (m.fGuessed) want = {.fFollows = FrameFollows::kAfresh, .fIndex = m.fIndex};
  } else if (std::fabs(step) < (m.fPeriod > 0.0 ? 0.5 * m.fPeriod : kSameTime)) {
    if (step > 0.0 && guessedNeighbours(m.fLastTime, time)) {
      m.fPeriod = step;
      ++m.fIndex;
    } else {
      want = {.fFollows = FrameFollows::kAgain};
    }
  } else if (m.fPeriod == 0.0 && step > 0.0) {
    m.fPeriod = step;
    const std::int64_t index = std::llround(time / step);
    if (m.fGuessed && index != m.fIndex + 1) want = {.fFollows = FrameFollows::kRephased, .fIndex = index};
    m.fIndex = m.fGuessed ? index : m.fIndex + 1;
  } else {
    const double periods = step > 0.0 ? step / m.fPeriod : 0.0;
    const std::int64_t frames = periods < 0.5 ? 0 : periods >= kMostSkipped + 0.5 ? kMostSkipped + 1 : std::llround(periods);
    if (frames >= 1 && frames <= kMostSkipped) {
      if (frames > 1) want = {.fFollows = FrameFollows::kAfter, .fCount = frames};
      if (frames == 1 && step < m.fPeriod) m.fPeriod = step;
      m.fIndex += frames;
    } else {
      m.fIndex = m.fPeriod > 0.0 ? std::llround(time / m.fPeriod) : guessedIndex(time);
      want = {.fFollows = FrameFollows::kAfresh, .fIndex = m.fIndex};
    }
  }
  if (want.fFollows != FrameFollows::kAgain) m.fGuessed = m.fGuessed && !m.fStarted;
  m.fStarted = true;
  m.fLastTime = time;
  return want;
}

constexpr double kRates[] = {25.0, 30.0, 24.0, 50.0, 60.0, 30000.0 / 1001.0, 24000.0 / 1001.0,
                             60000.0 / 1001.0, 1.0, 1000.0};

// A double from 8 bytes of the input: any bit pattern.
double anyDouble(fuzz::Reader& in) {
  const std::uint64_t bits = std::uint64_t(in.word()) << 32 | in.word();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace
}  // namespace fluxgrain

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fluxgrain;
  fuzz::Reader in(data, size);
  const double rate = kRates[in.byte() % std::size(kRates)];
  Timeline timeline;
  Model model;
  std::int64_t frame = in.half();  // the host's frame number
  for (int frames = 0; frames < 512 && !in.done(); ++frames) {
    const std::uint8_t op = in.byte();
    double time;
    if (op < 160) {
      frame += op % 16 - 2;  // two back to thirteen on, a repeat among them
    } else if (op < 200) {
      frame = std::int64_t(in.word() % 100000) - 10;  // a seek anywhere, a little before 0 too
    } else if (op < 220) {
      frame += 1;
    }
    time = double(frame) / rate;
    if (op >= 220 && op < 236) time += double(std::int8_t(in.byte())) * 1e-4 / rate;  // jitter
    if (op >= 236 && op < 244) {
      constexpr double kOdd[] = {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL,
                                 1e300, -1e9, 1e9 + 1.0, 5e-10, -0.0};
      time = kOdd[op % 8];
    }
    if (op >= 244) time = anyDouble(in);
    const FramePlace want = expected(model, time);
    const FramePlace got = placeFrame(timeline, time);
    require(got.fFollows == want.fFollows, "the kind of place", time);
    if (want.fFollows == FrameFollows::kAfter) require(got.fCount == want.fCount, "the frames skipped", time);
    if (want.fFollows == FrameFollows::kAfresh || want.fFollows == FrameFollows::kRephased)
      require(got.fIndex == want.fIndex, "the index a seek starts at", time);
    require(got.fFollows != FrameFollows::kAfter || (got.fCount > 1 && got.fCount <= kMostSkipped),
            "a skip of 2 to 12 frames", time);
  }
  return 0;
}
