#include "shell/instance.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/tables/dirTable.h"
#include "engine/cpu/feedbackPass.h"
#include "engine/tables/hugePages.h"
#include "engine/tables/offsetCells.h"
#include "engine/tables/waveTable.h"
#include "platform/fpEnvironment.h"
#include "shell/heap.h"

namespace fluxgrain {

namespace {

constexpr int kSlotCount = 2 * kSlotsPerHalf;

// a * b, or false when the product does not fit the limit.
bool mulWithin(std::uint64_t a, std::uint64_t b, std::uint64_t limit, std::uint64_t& out) {
  return !__builtin_mul_overflow(a, b, &out) && out <= limit;
}

void releaseTables(PlugObj& obj) {
  releaseWaveTable(obj);
  releaseDirTable(obj);
}

// The frames of an instance whose frames run on the CPU: the feedback and the last output (both
// black: the first frame is blended with zero bytes), and the descriptor with its 32 slot records.
bool allocCpuFrames(PlugObj& obj) {
  const std::size_t frameBytes = std::size_t(bytesPerPixel(obj.fBitDepth)) *
                                 std::size_t(obj.fWidth) * std::size_t(obj.fHeight);
  obj.fFeedback = static_cast<std::uint8_t*>(allocZeroedBytes(frameBytes + kFeedbackSlack));
  obj.fLastOutput = static_cast<std::uint8_t*>(allocZeroedBytes(frameBytes + kFeedbackSlack));
  obj.fMulti = allocRecords<MultiFrame>(1);
  obj.fOwnSlots = allocRecords<FrameSlot>(kSlotCount);
  if (obj.fFeedback == nullptr || obj.fLastOutput == nullptr || obj.fMulti == nullptr ||
      obj.fOwnSlots == nullptr) {
    return false;
  }
  adviseHugePages(obj.fFeedback, frameBytes);
  adviseHugePages(obj.fLastOutput, frameBytes);
  takePages(obj.fFeedback, frameBytes);
  takePages(obj.fLastOutput, frameBytes);
  for (int i = 0; i < kSlotsPerHalf; ++i) {
    obj.fOwnSlots[i].fKind = kSlotEmpty;
    obj.fOwnSlots[kSlotsPerHalf + i].fKind = kSlotEmpty;
    obj.fMulti->fInputs[i] = &obj.fOwnSlots[i];
    obj.fMulti->fOutputs[i] = &obj.fOwnSlots[kSlotsPerHalf + i];
  }
  obj.fMultiReady = true;
  return true;
}

}  // namespace

bool frameSizeFits(std::uint64_t width, std::uint64_t height, std::int32_t bytesPerPixel,
                   std::int32_t tableFactor) {
  constexpr std::uint64_t kIntMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::uint64_t kSizeMax = std::numeric_limits<std::size_t>::max();
  std::uint64_t pixels = 0, frameBytes = 0, cells = 0, tableBytes = 0;
  return width <= kIntMax && height <= kIntMax && mulWithin(width, height, kIntMax, pixels) &&
         mulWithin(pixels, std::uint64_t(bytesPerPixel), kSizeMax - kFeedbackSlack, frameBytes) &&
         mulWithin(pixels, std::uint64_t(tableFactor) * std::uint64_t(tableFactor), kIntMax,
                   cells) &&
         mulWithin(cells, sizeof(std::int32_t), kSizeMax, tableBytes);
}

MadeInstance makeInstance(const PluginDef& def, const FrameFormat& format, FrameHome home) {
  const auto refused = [](Outcome why) { return MadeInstance{nullptr, why}; };
  if (format.fBitDepth != FF_DEPTH_24 && format.fBitDepth != FF_DEPTH_32) {
    return refused(Outcome::kBadArgument);
  }
  const std::int32_t bitDepth = std::int32_t(format.fBitDepth);
  const std::int32_t b = bytesPerPixel(bitDepth);
  if (!frameSizeFits(format.fWidth, format.fHeight, b, def.fProfile.fTableFactor)) {
    return refused(Outcome::kTooLarge);
  }

  // The tables are the same bytes whatever floating-point state the caller's thread is in.
  const DefaultFloatingPoint defaultState;
  // The records are plain data and start zeroed, like every other block of the instance.
  static_assert(std::is_trivially_copyable_v<PlugObj> && std::is_trivially_copyable_v<MultiFrame> &&
                std::is_trivially_copyable_v<FrameSlot>);
  PlugObj* obj = allocRecords<PlugObj>(1);
  if (obj == nullptr) return refused(Outcome::kNoMemory);
  obj->fMultiReady = false;
  obj->fWidth = std::int32_t(format.fWidth);
  obj->fHeight = std::int32_t(format.fHeight);
  obj->fBitDepth = bitDepth;
  obj->fOrientation = std::int32_t(format.fOrientation);
  for (int i = 0; i < def.fNumParams; ++i) obj->fParams[i].fValue = def.fParamTable[i].fDefault;
  obj->fPhaseA = 0.0;
  obj->fPhaseB = 0.0;

  const bool onCpu = home == FrameHome::kCpu;
  if (onCpu && !allocCpuFrames(*obj)) {
    deInstantiate(obj);
    return refused(Outcome::kNoMemory);
  }
  // The offset cells serve the CPU walks only.
  if (!def.fBuildTable(*obj) ||
      (onCpu && def.fProfile.fOffsetCells &&
       !allocOffsetCells(*obj, def.fProfile.fTableFactor,
                         byteCellsForFrame(std::size_t(obj->fWidth), std::size_t(obj->fHeight))))) {
    deInstantiate(obj);
    return refused(Outcome::kNoMemory);
  }
  if (onCpu && def.fProfile.fOffsetCells) prepareOffsetCells(*obj, def.fProfile);
  for (double& offset : obj->fCornerOffset) offset = 1.0;
  return {obj, Outcome::kDone};
}

PlugObj* instantiate(const PluginDef& def, const VideoInfoStruct* info) {
  if (info == nullptr) return nullptr;
  const FrameFormat format{.fWidth = info->frameWidth,
                           .fHeight = info->frameHeight,
                           .fBitDepth = info->bitDepth,
                           .fOrientation = info->orientation};
  return makeInstance(def, format, FrameHome::kCpu).fObj;
}

void deInstantiate(PlugObj* obj) {
  std::free(obj->fFeedback);
  obj->fFeedback = nullptr;
  if (obj->fMulti != nullptr) {
    for (FrameSlot* slot : obj->fMulti->fInputs)
      if (slot != nullptr) releaseSlot(*slot);
    for (FrameSlot* slot : obj->fMulti->fOutputs)
      if (slot != nullptr) releaseSlot(*slot);
    std::free(obj->fMulti);
    obj->fMulti = nullptr;
  }
  // Our own records, whether still in the descriptor or displaced from it by a caller's: release
  // any image they still hold, then the records themselves.
  if (obj->fOwnSlots != nullptr) {
    for (int i = 0; i < kSlotCount; ++i) releaseSlot(obj->fOwnSlots[i]);
    std::free(obj->fOwnSlots);
    obj->fOwnSlots = nullptr;
  }
  obj->fMultiReady = false;
  std::free(obj->fLastOutput);
  obj->fLastOutput = nullptr;
  releaseTables(*obj);
  std::free(obj);
}

}  // namespace fluxgrain
