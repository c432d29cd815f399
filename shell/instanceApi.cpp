// The door's calls on parameters and an instance's life; makeInstance is in instance.cpp, and
// runFrame with FreeFrame's frame calls in pipeline/frameEntry.cpp.
#include "shell/instanceApi.h"

#include "pipeline/frameStep.h"
#include "platform/fpEnvironment.h"
#include "shell/instance.h"
#include "shell/plugObj.h"

namespace fluxgrain {

namespace {

bool validIndex(const PluginDef& def, int index) { return index >= 0 && index < def.fNumParams; }

}  // namespace

FrameFormat instanceFormat(const PlugObj& obj) {
  return {.fWidth = std::uint32_t(obj.fWidth),
          .fHeight = std::uint32_t(obj.fHeight),
          .fBitDepth = FFUInt32(obj.fBitDepth),
          .fOrientation = FFUInt32(obj.fOrientation)};
}

void releaseInstance(PlugObj* obj) {
  if (obj != nullptr) deInstantiate(obj);
}

Outcome setParameter(const PluginDef& def, PlugObj& obj, int index, float value) {
  if (!validIndex(def, index)) return Outcome::kBadArgument;
  obj.fParams[index].fValue = value;
  return Outcome::kDone;
}

Outcome getParameter(const PluginDef& def, const PlugObj& obj, int index, float& value) {
  if (!validIndex(def, index)) return Outcome::kBadArgument;
  value = obj.fParams[index].fValue;
  return Outcome::kDone;
}

const char* parameterDisplay(const PluginDef& def, PlugObj& obj, int index) {
  if (!validIndex(def, index)) return nullptr;
  // "%f" rounds as the rounding mode says.
  const DefaultFloatingPoint defaultState;
  refreshDisplay(obj.fParams[index]);
  return obj.fParams[index].fDisplay;
}

void restartAt(const PluginDef& def, PlugObj& obj, std::int64_t index) {
  const DefaultFloatingPoint defaultState;
  // The phases read "Step Val" as the next frame will.
  clampParams(obj.fParams, def.fNumParams);
  startAfresh(def, obj, index);
}

}  // namespace fluxgrain
