/*
 * Keeps one OBS filter's effect instance and its CPU frames sized to the picture it is given.
 * obsPrepare either keeps the current instance, restarting it in place, or releases it and calls
 * makeFrames for the new size. It stores any refusal so that the caller reports it only once.
 * obsStep sets the parameters and runs one frame from fInput into fOutput, and it needs obsPrepare
 * to have returned kNone first. obsRelease frees everything and resets the state.
 */
#include "obs/obsFace.h"

#include <cstdlib>

#include "shell/heap.h"

namespace fluxgrain {

namespace {

constexpr std::int32_t kRgbaBytes = 4;

// Leaves fWidth, fHeight and fRefusal as they are, so obsPrepare can still compare the next size
// with the last one.
void releaseFrames(ObsInstance& inst) {
  releaseInstance(inst.fInstance);
  std::free(inst.fInput);
  std::free(inst.fOutput);
  inst.fInstance = nullptr;
  inst.fInput = inst.fOutput = nullptr;
}

// A new instance and both frames for width x height, or the reason there is none.
ObsRefusal makeFrames(ObsInstance& inst, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return ObsRefusal::kEmpty;
  const MadeInstance made =
      makeInstance(*inst.fDef, {.fWidth = width, .fHeight = height}, inst.fHome);
  if (made.fOutcome == Outcome::kTooLarge) return ObsRefusal::kTooLarge;
  if (made.fObj == nullptr) return ObsRefusal::kNoMemory;
  inst.fInstance = made.fObj;
  // A GPU instance gets no CPU frames; fInput and fOutput stay null.
  if (inst.fHome == FrameHome::kGpu) return ObsRefusal::kNone;
  // Widened before multiplying: 1920 x 1080 gives 8,294,400 bytes per frame.
  const std::size_t bytes = std::size_t(width) * height * kRgbaBytes;
  inst.fInput = static_cast<std::uint8_t*>(allocBytes(bytes));
  inst.fOutput = static_cast<std::uint8_t*>(allocBytes(bytes));
  // If either allocation fails, the instance and whichever frame was made are released, so no
  // partial state remains.
  if (inst.fInput == nullptr || inst.fOutput == nullptr) {
    releaseFrames(inst);
    return ObsRefusal::kNoMemory;
  }
  return ObsRefusal::kNone;
}

}  // namespace

ObsInstance obsNewInstance(const PluginDef& def, FrameHome home) {
  return ObsInstance{.fDef = &def,
                     .fHome = home,
                     .fInstance = nullptr,
                     .fWidth = 0,
                     .fHeight = 0,
                     .fRefusal = ObsRefusal::kNone,
                     .fInput = nullptr,
                     .fOutput = nullptr};
}

ObsRefusal obsPrepare(ObsInstance& inst, std::uint32_t width, std::uint32_t height, bool restart,
                      bool& fresh) {
  fresh = false;
  const bool sameSize = width == inst.fWidth && height == inst.fHeight;
  if (sameSize && inst.fInstance != nullptr) {
    // The table stays: a restart costs no rebuild, and frame 0's bytes are those of a new instance.
    if (restart) restartAt(*inst.fDef, *inst.fInstance, 0);
    return ObsRefusal::kNone;
  }
  // The same size was refused before and there is no restart, so the stored refusal is returned
  // without trying again.
  if (sameSize && !restart && inst.fRefusal != ObsRefusal::kNone) return inst.fRefusal;
  const ObsRefusal before = sameSize ? inst.fRefusal : ObsRefusal::kNone;
  releaseFrames(inst);
  inst.fWidth = width;
  inst.fHeight = height;
  inst.fRefusal = makeFrames(inst, width, height);
  // For example, a 0 x 0 picture first gives kEmpty with fresh set; the next 0 x 0 call returns at
  // the earlier check with fresh left false.
  fresh = inst.fRefusal != ObsRefusal::kNone && inst.fRefusal != before;
  return inst.fRefusal;
}

void obsRelease(ObsInstance& inst) {
  releaseFrames(inst);
  // Resets the size to 0 x 0, so the next obsPrepare makes a new instance.
  inst = obsNewInstance(*inst.fDef, inst.fHome);
}

void obsSetParams(ObsInstance& inst, const float* params) {
  for (int i = 0; i < inst.fDef->fNumParams; ++i) setParameter(*inst.fDef, *inst.fInstance, i, params[i]);
}

void obsStep(ObsInstance& inst, const float* params, bool keepSourceAlpha) {
  obsSetParams(inst, params);
  runFrame(*inst.fDef, *inst.fInstance, inst.fInput, inst.fOutput);
  if (keepSourceAlpha) {
    const std::size_t bytes = std::size_t(inst.fWidth) * inst.fHeight * kRgbaBytes;
    // Starting at byte 3 and stepping by 4 reaches the alpha byte of each pixel.
    for (std::size_t i = 3; i < bytes; i += kRgbaBytes) inst.fOutput[i] = inst.fInput[i];
  }
}

}  // namespace fluxgrain
