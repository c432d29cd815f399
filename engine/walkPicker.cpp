#include "engine/walkPicker.h"

#include <algorithm>
#include <cctype>

namespace fluxgrain {

namespace {

constexpr const char* kWalkNames[kPassKernelCount] = {
    "scalar",  "SSE2",          "AVX2",           "AVX2-lanes",         "AVX2-lanes-rows",
    "AVX2-transposed", "AVX2-transposed-prefetch", "AVX-512", "AVX-512-lanes",
    "AVX-512-lanes-rows", "AVX-512-transposed", "AVX-512-transposed-prefetch", "NEON"};

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

// Measured frame m: a frame of the reference walk (even m, the last one included) or of
// candidate `slot` (odd m).
struct MeasuredFrame {
  std::int32_t fRound, fSlot;
  bool fReference;
};
MeasuredFrame measuredFrame(const WalkCandidates& c, std::int32_t m) {
  return {m / (2 * c.fCount), (m % (2 * c.fCount)) / 2, m % 2 == 0};
}

std::int64_t median(const std::int64_t (&rounds)[kPickerRounds]) {
  std::int64_t sorted[kPickerRounds];
  std::copy(rounds, rounds + kPickerRounds, sorted);
  std::sort(sorted, sorted + kPickerRounds);
  return sorted[kPickerRounds / 2];
}

}  // namespace

std::int32_t walkPickerFrames(const WalkCandidates& c) {
  return c.fCount > 1 ? kPickerRounds * 2 * c.fCount + 1 : 0;
}

const char* passKernelName(PassKernel kernel) {
  const auto i = std::int32_t(kernel);
  return i >= 0 && i < kPassKernelCount ? kWalkNames[i] : "scalar";
}

bool walkNamed(const char* name, PassKernel& kernel) {
  if (name == nullptr) return false;
  for (std::int32_t i = 0; i < kPassKernelCount; ++i)
    if (sameName(name, kWalkNames[i])) {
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
  const MeasuredFrame frame = measuredFrame(candidates, measured);
  return frame.fReference ? candidates.fFallback : candidates.fKernels[frame.fSlot];
}

void walkFrameDone(WalkPicker& picker, const WalkCandidates& candidates, std::int64_t time) {
  const std::int32_t total = walkPickerFrames(candidates);
  const std::int32_t measured = picker.fFrames - kPickerWarmFrames;
  if (measured >= total) return;  // the choice stands
  ++picker.fFrames;
  if (measured < 0) return;
  // Frames that took no measurable time count as the least.
  const std::int64_t t = time > 0 ? time : 1;
  if (!measuredFrame(candidates, measured).fReference) {
    picker.fWalkTime = t;
    return;
  }
  // A reference frame: the walk's frame before it is measured against the two reference frames
  // around it.
  if (measured > 0) {
    const MeasuredFrame frame = measuredFrame(candidates, measured - 1);
    const auto walk = std::int32_t(candidates.fKernels[frame.fSlot]);
    picker.fRatios[walk][frame.fRound] =
        picker.fWalkTime * 2 * 65536 / (picker.fReferenceTime + t);
  }
  picker.fReferenceTime = t;
  if (measured + 1 < total) return;
  // The first candidate of the least measure wins a tie: they come in the order of the
  // fallback's ladder, so a tie keeps the walk of fewer instructions.
  PassKernel best = candidates.fKernels[0];
  std::int64_t least = median(picker.fRatios[std::int32_t(best)]);
  for (std::int32_t i = 1; i < candidates.fCount; ++i) {
    const PassKernel k = candidates.fKernels[i];
    const std::int64_t m = median(picker.fRatios[std::int32_t(k)]);
    if (m < least) {
      best = k;
      least = m;
    }
  }
  picker.fChosen = best;
}

}  // namespace fluxgrain
