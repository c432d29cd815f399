#include "engine/cpu/walkPicker.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace fluxgrain {

namespace {

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

// Frame m of the measurement: in round fRound, a frame of the reference walk (fReference: even
// fAt, the round's last frame included), of candidate fAt / 2 (odd fAt), or between rounds
// (fBetween).
struct MeasuredFrame {
  std::int32_t fRound, fAt;
  bool fReference, fBetween;
};
MeasuredFrame measuredFrame(const WalkCandidates& c, std::int32_t m) {
  const std::int32_t at = m % kPickerRoundSpacing;
  return {m / kPickerRoundSpacing, at, at % 2 == 0, at > 2 * c.fCount};
}

// A walk's measure over the first `rounds` rounds: their mean, from three rounds on without the
// highest and the lowest.
std::int64_t measure(const std::int64_t (&ratios)[kPickerRounds], std::int32_t rounds) {
  std::int64_t sorted[kPickerRounds];
  for (std::int32_t r = 0; r < kPickerRounds; ++r) sorted[r] = r < rounds ? ratios[r] : INT64_MAX;
  std::sort(sorted, sorted + kPickerRounds);
  const std::int32_t from = rounds >= 3 ? 1 : 0, to = rounds >= 3 ? rounds - 1 : rounds;
  std::int64_t sum = 0;
  for (std::int32_t r = from; r < to; ++r) sum += sorted[r];
  return sum / (to - from);
}

// The walk of the least measure over the first `rounds` rounds. The first candidate of the least
// wins a tie: they come in the order of the fallback's ladder, so a tie keeps the walk of fewer
// instructions.
PassKernel bestWalk(const WalkPicker& picker, const WalkCandidates& c, std::int32_t rounds) {
  PassKernel best = c.fKernels[0];
  std::int64_t least = measure(picker.fRatios[std::int32_t(best)], rounds);
  for (std::int32_t i = 1; i < c.fCount; ++i) {
    const PassKernel k = c.fKernels[i];
    const std::int64_t m = measure(picker.fRatios[std::int32_t(k)], rounds);
    if (m < least) {
      best = k;
      least = m;
    }
  }
  return best;
}

// Frames of the rounds, and the finalists' frames after them.
std::int32_t roundFrames(const WalkCandidates& c) {
  return (kPickerRounds - 1) * kPickerRoundSpacing + 2 * c.fCount + 1;
}
std::int32_t finalistCount(const WalkCandidates& c) {
  return c.fCount < kPickerFinalists ? c.fCount : kPickerFinalists;
}
// As many turns of the finalists as make a whole turn of the quad.
std::int32_t finalFrames(const WalkCandidates& c) {
  const std::int32_t n = finalistCount(c);
  return (kQuadTurnFrames + n - 1) / n * n;
}

// The walks of the least measures over all rounds, the least first; candidates of equal measure
// keep their order.
void chooseFinalists(WalkPicker& picker, const WalkCandidates& c) {
  PassKernel ranked[kPassKernelCount];
  std::copy(c.fKernels, c.fKernels + c.fCount, ranked);
  std::stable_sort(ranked, ranked + c.fCount, [&picker](PassKernel a, PassKernel b) {
    return measure(picker.fRatios[std::int32_t(a)], kPickerRounds) <
           measure(picker.fRatios[std::int32_t(b)], kPickerRounds);
  });
  for (std::int32_t i = 0; i < finalistCount(c); ++i) {
    picker.fFinalists[i] = ranked[i];
    picker.fFinalTimes[i] = 0;
  }
}

// A finalist's frame: its time counts to its total; after the last, the finalist of the least
// total is the choice (the better measure of the rounds wins a tie).
void finalFrameDone(WalkPicker& picker, const WalkCandidates& c, std::int32_t at,
                    std::int64_t time) {
  const std::int32_t n = finalistCount(c);
  picker.fFinalTimes[at % n] += time;
  if (at + 1 < finalFrames(c)) return;
  std::int32_t best = 0;
  for (std::int32_t i = 1; i < n; ++i)
    if (picker.fFinalTimes[i] < picker.fFinalTimes[best]) best = i;
  picker.fChosen = picker.fFinalists[best];
}

}  // namespace

std::int32_t walkPickerFrames(const WalkCandidates& c) {
  return c.fCount > 1 ? roundFrames(c) + finalFrames(c) : 0;
}

const char* passKernelName(PassKernel kernel) {
  const auto i = std::int32_t(kernel);
  return i >= 0 && i < kPassKernelCount ? kWalkRows[i].fName : "scalar";
}

bool walkNamed(const char* name, PassKernel& kernel) {
  if (name == nullptr) return false;
  for (std::int32_t i = 0; i < kPassKernelCount; ++i)
    if (sameName(name, kWalkRows[i].fName)) {
      kernel = PassKernel(i);
      return true;
    }
  return false;
}

bool walkPickerMeasuring(const WalkPicker& picker, const WalkCandidates& candidates) {
  return picker.fTableForm == 0 ||
         picker.fFrames < kPickerWarmFrames + walkPickerFrames(candidates);
}

PassKernel nextWalk(WalkPicker& picker, const WalkCandidates& candidates, std::int32_t tableForm) {
  if (picker.fTableForm != tableForm) {
    picker = WalkPicker{};
    picker.fTableForm = tableForm;
    picker.fChosen = candidates.fFallback;
  }
  const std::int32_t measured = picker.fFrames - kPickerWarmFrames;
  if (measured < 0 || candidates.fCount < 2) return candidates.fFallback;
  if (measured >= walkPickerFrames(candidates)) return picker.fChosen;
  if (measured >= roundFrames(candidates))
    return picker.fFinalists[(measured - roundFrames(candidates)) % finalistCount(candidates)];
  const MeasuredFrame frame = measuredFrame(candidates, measured);
  if (frame.fBetween) return picker.fChosen;
  return frame.fReference ? candidates.fFallback : candidates.fKernels[frame.fAt / 2];
}

void walkFrameDone(WalkPicker& picker, const WalkCandidates& candidates, std::int64_t time) {
  const std::int32_t measured = picker.fFrames - kPickerWarmFrames;
  if (measured >= walkPickerFrames(candidates)) return;  // the choice stands
  ++picker.fFrames;
  if (measured < 0) return;
  // Frames that took no measurable time count as the least.
  const std::int64_t t = time > 0 ? time : 1;
  if (measured >= roundFrames(candidates))
    return finalFrameDone(picker, candidates, measured - roundFrames(candidates), t);
  const MeasuredFrame frame = measuredFrame(candidates, measured);
  if (frame.fBetween) return;
  if (!frame.fReference) {
    picker.fWalkTime = t;
    return;
  }
  // A reference frame: the walk's frame before it is measured against the two reference frames
  // around it.
  if (frame.fAt > 0) {
    const auto walk = std::int32_t(candidates.fKernels[(frame.fAt - 1) / 2]);
    picker.fRatios[walk][frame.fRound] =
        picker.fWalkTime * 2 * 65536 / (picker.fReferenceTime + t);
  }
  picker.fReferenceTime = t;
  // After a round the frames up to the next run the best walk so far; after the last, the
  // final decides.
  if (frame.fAt == 2 * candidates.fCount) {
    if (frame.fRound + 1 < kPickerRounds)
      picker.fChosen = bestWalk(picker, candidates, frame.fRound + 1);
    else
      chooseFinalists(picker, candidates);
  }
}

}  // namespace fluxgrain
