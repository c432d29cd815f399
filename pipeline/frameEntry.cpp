#include "pipeline/frameEntry.h"

#include <cstdint>
#include <cstring>

#include "engine/cpu/feedbackPass.h"
#include "pipeline/frameStep.h"
#include "platform/fpEnvironment.h"
#include "platform/messageBox.h"

namespace fluxgrain {

namespace {

constexpr const char* kNotReady =
    "pPlugObj->fMultiReady is false, setup for processing hasn't been done.";
constexpr const char* kMultiCaption = "Oxa_Multi";
constexpr const char* kNoInput = "Error: No valid input data present";

FFUInt32 fail(const char* caption, const char* text) {
  showMessageBox(caption, text);
  return FF_FAIL;
}

std::size_t frameBytes(const PlugObj& obj, std::int32_t bytesPerPixel) {
  return std::size_t(bytesPerPixel) * std::size_t(obj.fWidth) * std::size_t(obj.fHeight);
}

// Slot 0 of a half, if the half is active and the slot holds an image.
const FrameSlot* firstImage(std::uint32_t count, FrameSlot* const (&half)[kSlotsPerHalf]) {
  const FrameSlot* slot = count > 0 ? half[0] : nullptr;
  return slot != nullptr && slot->fImage != nullptr ? slot : nullptr;
}

bool matchesInstance(const FrameSlot* slot, const PlugObj& obj) {
  return slot == nullptr || (slot->fWidth == obj.fWidth && slot->fHeight == obj.fHeight &&
                             slot->fBytesPerPixel == bytesPerPixel(obj.fBitDepth));
}

// Copies the engine's output into the host's frame, or zero bytes if there is none.
void deliver(const PlugObj& obj, void* frame) {
  const std::size_t n = frameBytes(obj, bytesPerPixel(obj.fBitDepth));
  const FrameSlot* out = firstImage(obj.fMulti->fOutCount, obj.fMulti->fOutputs);
  if (out != nullptr)
    std::memcpy(frame, out->fImage, n);
  else
    std::memset(frame, 0, n);
}

// Whether a pass may read `input` and write `output` block by block: the same frame (in place)
// or two frames apart. Frames that partly overlap take the whole-frame copies instead.
bool blockwise(const void* input, const void* output, std::size_t n) {
  const auto in = reinterpret_cast<std::uintptr_t>(input);
  const auto out = reinterpret_cast<std::uintptr_t>(output);
  return in == out || in + n <= out || out + n <= in;
}

// The engine step of a frame: the CPU's frame step (the pass then overwrites every byte of the
// buffer the swap made its output), and the pass, making `copies` on the way.
void runEngine(const PluginDef& def, PlugObj& obj, const FrameSlot& input,
               const PassCopies& copies, const FramePlace& place) {
  const FrameStep step = stepFrame(def, obj, place);
  runFeedbackPass(obj, step.fQuad, def.fProfile, input, copies);
}

// The engine step of a frame into `output`: the pass writes it as it goes where the input and
// the output are the same frame or two frames apart; frames that partly overlap get it copied
// from fLastOutput after the pass, which reads only the input.
void runEngineInto(const PluginDef& def, PlugObj& obj, const FrameSlot& input, void* output,
                   const FramePlace& place) {
  const std::size_t n = frameBytes(obj, input.fBytesPerPixel);
  PassCopies copies;
  const bool direct = blockwise(input.fImage, output, n);
  if (direct) copies.fOutputCopies[0] = static_cast<std::uint8_t*>(output);
  runEngine(def, obj, input, copies, place);
  if (!direct && n > 0) std::memcpy(output, obj.fLastOutput, n);
}

// A host frame call before any code-16 caller has handed over a descriptor: the instance's own
// slot records are then seen by no caller, so their images would be written for nobody. The pass
// reads the host's input and writes the host's output: the bytes a host gets are those the slots
// would have carried, and nothing is allocated.
FFUInt32 processUnobservedFrame(const PluginDef& def, PlugObj& obj, const void* input,
                                void* output, const FramePlace& place) {
  const FrameSlot hostInput =
      imageSlot(bytesPerPixel(obj.fBitDepth), const_cast<void*>(input), obj.fWidth, obj.fHeight);
  runEngineInto(def, obj, hostInput, output, place);
  return FF_SUCCESS;
}

FFUInt32 runDescriptor(const PluginDef& def, PlugObj& obj, MultiFrame* frames,
                       const FramePlace& place);

// A host frame call. Once a code-16 caller has handed over its descriptor, slot 0 of each half
// holds the host's input frame and the output, and `output` receives the output. The pass reads
// the host's input itself and fills both slot images and the host's output as it goes, so each
// frame crosses memory once; only if a slot has no image (or the frames partly overlap) are the
// slots filled first and the call left to processMulti, which then refuses it (or runs it) as a
// code-16 call would.
FFUInt32 processHostFrame(const PluginDef& def, PlugObj& obj, const void* input, void* output,
                          const FramePlace& place) {
  clampParams(obj.fParams, def.fNumParams);
  if (!obj.fCallerDescriptor) return processUnobservedFrame(def, obj, input, output, place);
  const std::int32_t b = bytesPerPixel(obj.fBitDepth);
  const std::size_t n = frameBytes(obj, b);
  MultiFrame& m = *obj.fMulti;
  reconcileSlots(m.fInCount, m.fInputs, 1, nullptr, b, obj.fWidth, obj.fHeight);
  reconcileSlots(m.fOutCount, m.fOutputs, 1, nullptr, b, obj.fWidth, obj.fHeight);
  const FrameSlot* in = firstImage(m.fInCount, m.fInputs);
  const FrameSlot* out = firstImage(m.fOutCount, m.fOutputs);
  if (in != nullptr && out != nullptr && blockwise(input, output, n)) {
    FrameSlot hostInput = *in;
    hostInput.fImage = const_cast<void*>(input);
    PassCopies copies;
    copies.fInputCopy = static_cast<std::uint8_t*>(in->fImage);
    copies.fOutputCopies[0] = static_cast<std::uint8_t*>(out->fImage);
    copies.fOutputCopies[1] = static_cast<std::uint8_t*>(output);
    runEngine(def, obj, hostInput, copies, place);
    return FF_SUCCESS;
  }
  if (in != nullptr && n > 0) std::memcpy(in->fImage, input, n);
  if (out != nullptr && n > 0) std::memcpy(out->fImage, output, n);
  const FFUInt32 result = runDescriptor(def, obj, obj.fMulti, place);
  if (result == FF_SUCCESS) deliver(obj, output);
  return result;
}

// Whether any slot of the descriptor is the record `slot` or names one of its buffers.
bool namesSlotOrItsBuffers(const MultiFrame& m, const FrameSlot& slot) {
  const auto shares = [&](const FrameSlot* other) {
    if (other == nullptr) return false;
    if (other == &slot) return true;
    for (const void* b : {slot.fImage, slot.fAux})
      if (b != nullptr && (b == other->fImage || b == other->fAux)) return true;
    return false;
  };
  for (const FrameSlot* other : m.fInputs)
    if (shares(other)) return true;
  for (const FrameSlot* other : m.fOutputs)
    if (shares(other)) return true;
  return false;
}

// A descriptor handed over before is being replaced by `next`: the images of its slots are the
// instance's (their caller handed them over), and nothing would release them once the
// instance's descriptor no longer names their records, so they are released now and the records,
// still their caller's, are left empty. A record that `next` names again, or whose buffers one of
// its slots names, is left as it is.
void releaseDisplacedSlots(const MultiFrame& current, const MultiFrame& next) {
  for (FrameSlot* slot : current.fInputs)
    if (slot != nullptr && !namesSlotOrItsBuffers(next, *slot)) releaseSlot(*slot);
  for (FrameSlot* slot : current.fOutputs)
    if (slot != nullptr && !namesSlotOrItsBuffers(next, *slot)) releaseSlot(*slot);
}

}  // namespace

FFUInt32 processFrame(const PluginDef& def, PlugObj& obj, void* frame) {
  if (!obj.fMultiReady) return fail("processFrame Error", kNotReady);
  if (frame == nullptr) return FF_FAIL;
  return processHostFrame(def, obj, frame, frame, {});
}

FFUInt32 processFrameCopy(const PluginDef& def, PlugObj& obj, const ProcessFrameCopyStruct* copy) {
  if (!obj.fMultiReady) return fail("processFrameCopy Error", kNotReady);
  if (copy == nullptr || copy->numInputFrames == 0 || copy->InputFrames == nullptr ||
      copy->InputFrames[0] == nullptr || copy->OutputFrame == nullptr) {
    return FF_FAIL;
  }
  const FFUInt32 result = processHostFrame(def, obj, copy->InputFrames[0], copy->OutputFrame, {});
  if (result != FF_SUCCESS)
    std::memset(copy->OutputFrame, 0, frameBytes(obj, bytesPerPixel(obj.fBitDepth)));
  return result;
}

FFUInt32 processMulti(const PluginDef& def, PlugObj& obj, MultiFrame* frames) {
  clampParams(obj.fParams, def.fNumParams);
  return runDescriptor(def, obj, frames, {});
}

Outcome runFrame(const PluginDef& def, PlugObj& obj, const void* input, void* output,
                 const FramePlace& place) {
  if (!obj.fMultiReady) return Outcome::kNotReady;
  if (input == nullptr || output == nullptr) return Outcome::kBadArgument;
  const DefaultFloatingPoint defaultState;
  return processHostFrame(def, obj, input, output, place) == FF_SUCCESS ? Outcome::kDone
                                                                        : Outcome::kBadArgument;
}

namespace {

// processMulti after its limits: the checks of the descriptor and the frame.
FFUInt32 runDescriptor(const PluginDef& def, PlugObj& obj, MultiFrame* frames,
                       const FramePlace& place) {
  if (!obj.fMultiReady) return fail(kMultiCaption, "Error: fMultiReady == false");
  if (obj.fMulti == nullptr) return fail(kMultiCaption, "Error: fMulti == NULL");
  if (frames == nullptr) return fail(kMultiCaption, "Error: pFrameData == NULL");
  // Without a slot-0 record in either half the descriptor could never carry a frame again, not
  // even one of FF_PROCESSFRAME: refuse it before taking it over, so the instance keeps its own.
  if (frames->fInputs[0] == nullptr || frames->fOutputs[0] == nullptr) {
    return fail(kMultiCaption, kNoInput);
  }
  // The pass reads and writes whole frames of the instance's format: an image of another size
  // or pixel size would take it outside the caller's buffers.
  if (!matchesInstance(firstImage(frames->fInCount, frames->fInputs), obj) ||
      !matchesInstance(firstImage(frames->fOutCount, frames->fOutputs), obj)) {
    return fail(kMultiCaption, "Error: Image format does not match the instance");
  }
  if (frames != obj.fMulti) {
    if (obj.fCallerDescriptor) releaseDisplacedSlots(*obj.fMulti, *frames);
    std::memcpy(obj.fMulti, frames, sizeof(MultiFrame));
    obj.fCallerDescriptor = true;  // from now on the caller sees the slots the frames fill
  }

  const MultiFrame& m = *obj.fMulti;
  const FrameSlot* input = firstImage(m.fInCount, m.fInputs);
  const FrameSlot* output = firstImage(m.fOutCount, m.fOutputs);
  if (input == nullptr || output == nullptr) return fail(kMultiCaption, kNoInput);

  // The pass writes the output slot's image as it goes. Images of a caller's descriptor are
  // separate blocks, or one block (in place); partly overlapping ones get a whole-frame copy.
  runEngineInto(def, obj, *input, output->fImage, place);
  return FF_SUCCESS;
}

}  // namespace

}  // namespace fluxgrain
