#include "engine/walkPicker.h"

#include <cctype>

namespace fluxgrain {

namespace {

constexpr const char* kWalkNames[kPassKernelCount] = {
    "scalar",  "SSE2",          "AVX2",           "AVX2-lanes",         "AVX2-lanes-rows",
    "AVX2-transposed", "AVX2-transposed-prefetch", "AVX-512", "AVX-512-lanes",
    "AVX-512-lanes-rows", "AVX-512-transposed", "AVX-512-transposed-prefetch", "NEON"};

std::int32_t measuredFrames(const WalkCandidates& c) {
  return c.fCount > 1 ? kPickerRounds * c.fCount : 0;
}

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

}  // namespace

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
         picker.fFrames < kPickerWarmFrames + measuredFrames(candidates);
}

PassKernel nextWalk(WalkPicker& picker, const WalkCandidates& candidates, std::int32_t tableForm) {
  if (picker.fTableForm != tableForm) picker = WalkPicker{0, tableForm, candidates.fFallback, {}};
  const std::int32_t measured = picker.fFrames - kPickerWarmFrames;
  if (measured < 0 || candidates.fCount < 2) return candidates.fFallback;
  if (measured >= measuredFrames(candidates)) return picker.fChosen;
  return candidates.fKernels[measured % candidates.fCount];
}

void walkFrameDone(WalkPicker& picker, const WalkCandidates& candidates, std::int64_t time) {
  const std::int32_t total = measuredFrames(candidates);
  const std::int32_t measured = picker.fFrames - kPickerWarmFrames;
  if (measured >= total) return;  // the choice stands
  ++picker.fFrames;
  if (measured < 0) return;
  // Frames that took no measurable time count as the least.
  const std::int64_t t = time > 0 ? time : 1;
  std::int64_t& shortest =
      picker.fShortest[std::int32_t(candidates.fKernels[measured % candidates.fCount])];
  if (shortest == 0 || t < shortest) shortest = t;
  if (measured + 1 < total) return;
  // The first candidate of the least time wins a tie: they come in the order of the fallback's
  // ladder, so a tie keeps the walk of fewer instructions.
  PassKernel best = candidates.fKernels[0];
  for (std::int32_t i = 1; i < candidates.fCount; ++i) {
    const PassKernel k = candidates.fKernels[i];
    if (picker.fShortest[std::int32_t(k)] < picker.fShortest[std::int32_t(best)]) best = k;
  }
  picker.fChosen = best;
}

}  // namespace fluxgrain
