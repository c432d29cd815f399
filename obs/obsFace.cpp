#include "obs/obsFace.h"

#include <cstdlib>

#include "shell/dispatch.h"
#include "shell/heap.h"
#include "shell/instance.h"

namespace fluxgrain {

namespace {

constexpr std::int32_t kRgbaBytes = 4;

FFMixed call(const PluginDef& def, FFUInt32 code, const void* input, FFInstanceID instance) {
  return dispatch(def, code, mixedPointer(input), instance);
}

void releaseInstance(ObsInstance& inst) {
  if (inst.fInstance != nullptr) call(*inst.fDef, FF_DEINSTANTIATE, nullptr, inst.fInstance);
  std::free(inst.fInput);
  std::free(inst.fOutput);
  inst.fInstance = nullptr;
  inst.fInput = inst.fOutput = nullptr;
}

// A new instance and both frames for width x height, or the reason there is none.
ObsRefusal makeInstance(ObsInstance& inst, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return ObsRefusal::kEmpty;
  if (!frameSizeFits(width, height, kRgbaBytes, inst.fDef->fProfile.fTableFactor)) {
    return ObsRefusal::kTooLarge;
  }
  const VideoInfoStruct format{width, height, FF_DEPTH_32, 1};
  const FFMixed created = call(*inst.fDef, FF_INSTANTIATE, &format, nullptr);
  // The size fits, so a refusal (the whole word FF_FAIL) means an allocation failed.
  if (created.PointerValue == mixedWord(FF_FAIL).PointerValue) return ObsRefusal::kNoMemory;
  inst.fInstance = created.PointerValue;
  const std::size_t bytes = std::size_t(width) * height * kRgbaBytes;
  inst.fInput = static_cast<std::uint8_t*>(allocBytes(bytes));
  inst.fOutput = static_cast<std::uint8_t*>(allocBytes(bytes));
  if (inst.fInput == nullptr || inst.fOutput == nullptr) {
    releaseInstance(inst);
    return ObsRefusal::kNoMemory;
  }
  return ObsRefusal::kNone;
}

}  // namespace

ObsInstance obsNewInstance(const PluginDef& def) {
  return ObsInstance{.fDef = &def,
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
  if (sameSize && !restart && (inst.fInstance != nullptr || inst.fRefusal != ObsRefusal::kNone)) {
    return inst.fRefusal;
  }
  const ObsRefusal before = sameSize ? inst.fRefusal : ObsRefusal::kNone;
  releaseInstance(inst);
  inst.fWidth = width;
  inst.fHeight = height;
  inst.fRefusal = makeInstance(inst, width, height);
  fresh = inst.fRefusal != ObsRefusal::kNone && inst.fRefusal != before;
  return inst.fRefusal;
}

void obsRelease(ObsInstance& inst) {
  releaseInstance(inst);
  inst = obsNewInstance(*inst.fDef);
}

void obsStep(ObsInstance& inst, const float* params, bool keepSourceAlpha) {
  const PluginDef& def = *inst.fDef;
  for (int i = 0; i < def.fNumParams; ++i) {
    SetParameterStruct set{};
    set.index = FFUInt32(i);
    set.value.FloatValue = params[i];
    call(def, FF_SETPARAMETER, &set, inst.fInstance);
  }
  void* inputs[1] = {inst.fInput};
  const ProcessFrameCopyStruct copy{1, inputs, inst.fOutput};
  call(def, FF_PROCESSFRAMECOPY, &copy, inst.fInstance);
  if (keepSourceAlpha) {
    const std::size_t bytes = std::size_t(inst.fWidth) * inst.fHeight * kRgbaBytes;
    for (std::size_t i = 3; i < bytes; i += kRgbaBytes) inst.fOutput[i] = inst.fInput[i];
  }
}

}  // namespace fluxgrain
