#include "shell/dispatch.h"

#include <array>
#include <cstring>

#include "pipeline/frameEntry.h"
#include "platform/fpEnvironment.h"
#include "shell/instance.h"
#include "shell/instanceApi.h"
#include "shell/registry.h"

namespace fluxgrain {

namespace {

// The answers of FF_GETPLUGINCAPS, the same in every plug-in. Frames are 24-bit or 32-bit, in
// place or copied, one input each; the codes not set here answer 0.
constexpr std::array<FFUInt32, kCapabilityCount> kCapabilities = [] {
  std::array<FFUInt32, kCapabilityCount> caps{};
  for (FFUInt32 code : {FF_CAP_24BITVIDEO, FF_CAP_32BITVIDEO, FF_CAP_PROCESSFRAMECOPY,
                        FF_CAP_PROCESSOPENGL, FF_CAP_MINIMUMINPUTFRAMES,
                        FF_CAP_MAXIMUMINPUTFRAMES, kCapUnassigned16})
    caps[code] = 1;
  caps[FF_CAP_COPYORINPLACE] = FF_CAP_PREFER_BOTH;
  caps[kCapUnassigned17] = 2;
  for (FFUInt32 code : {kCapUnassigned18, kCapUnassigned19, kCapUnassigned20, kCapUnassigned21})
    caps[code] = 65535;
  return caps;
}();

FFMixed floatBits(float value) {
  FFUInt32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return mixedWord(bits);
}

FFMixed answer(Outcome outcome) {
  return mixedWord(outcome == Outcome::kDone ? FF_SUCCESS : FF_FAIL);
}

bool needsInstance(FFUInt32 code) {
  switch (code) {
    case FF_PROCESSFRAME:
    case FF_GETPARAMETERDISPLAY:
    case FF_SETPARAMETER:
    case FF_GETPARAMETER:
    case FF_DEINSTANTIATE:
    case FF_PROCESSFRAMECOPY:
    case FF_PROCESSMULTI:
      return true;
    default:
      return false;
  }
}

// The codes that compute in floating point: the table builders, the animation and the pass,
// and the display text, whose "%f" rounding follows the rounding mode.
bool computes(FFUInt32 code) {
  switch (code) {
    case FF_INSTANTIATE:
    case FF_PROCESSFRAME:
    case FF_PROCESSFRAMECOPY:
    case FF_PROCESSMULTI:
    case FF_GETPARAMETERDISPLAY:
      return true;
    default:
      return false;
  }
}

FFMixed run(const PluginDef& def, FFUInt32 code, FFMixed input, FFInstanceID instance) {
  const FFMixed failed = mixedWord(FF_FAIL);
  if (code > FF_PROCESSMULTI) return failed;
  // An ID that is not a live instance of this plug-in (never made, released, another library's)
  // is refused before anything reads through it.
  if (needsInstance(code) && !isLiveInstance(&def, instance)) return failed;
  PlugObj* obj = static_cast<PlugObj*>(instance);
  const FFUInt32 n = FFUInt32(def.fNumParams);
  const FFUInt32 index = input.UIntValue;

  switch (code) {
    case FF_GETINFO:
      return mixedPointer(&def.fInfo);
    case FF_INITIALISE:
    case FF_DEINITIALISE:
      return mixedWord(FF_SUCCESS);
    case FF_PROCESSFRAME:
      return mixedWord(processFrame(def, *obj, input.PointerValue));
    case FF_GETNUMPARAMETERS:
      return mixedWord(n);
    case FF_GETPARAMETERNAME:
      return index < n ? mixedPointer(def.fParamTable[index].fName) : failed;
    case FF_GETPARAMETERDEFAULT:
      return index < n ? floatBits(def.fParamTable[index].fDefault) : failed;
    case FF_GETPARAMETERDISPLAY: {
      const char* display = index < n ? parameterDisplay(def, *obj, int(index)) : nullptr;
      return display != nullptr ? mixedPointer(display) : failed;
    }
    case FF_SETPARAMETER: {
      const auto* set = static_cast<const SetParameterStruct*>(input.PointerValue);
      if (set == nullptr || set->index >= n) return failed;
      return answer(setParameter(def, *obj, int(set->index), set->value.FloatValue));
    }
    case FF_GETPARAMETER: {
      float value = 0.0f;
      return index < n && getParameter(def, *obj, int(index), value) == Outcome::kDone
                 ? floatBits(value)
                 : failed;
    }
    case FF_GETPLUGINCAPS:
      return mixedWord(index < kCapabilityCount ? kCapabilities[index] : 0);
    case FF_INSTANTIATE: {
      PlugObj* created = instantiate(def, static_cast<const VideoInfoStruct*>(input.PointerValue));
      if (created == nullptr) return failed;
      if (!registerInstance(&def, created)) {
        releaseInstance(created);
        return failed;
      }
      return mixedPointer(created);
    }
    case FF_DEINSTANTIATE:
      // Of two releases of one ID, the second is refused here.
      if (!unregisterInstance(&def, obj)) return failed;
      releaseInstance(obj);
      return mixedWord(FF_SUCCESS);
    case FF_GETEXTENDEDINFO:
      return mixedPointer(&def.fExtendedInfo);
    case FF_PROCESSFRAMECOPY:
      return mixedWord(processFrameCopy(def, *obj, static_cast<const ProcessFrameCopyStruct*>(input.PointerValue)));
    case FF_GETPARAMETERTYPE:
      return mixedWord(FF_TYPE_STANDARD);
    default:  // FF_PROCESSMULTI
      return mixedWord(processMulti(def, *obj, static_cast<MultiFrame*>(input.PointerValue)));
  }
}

}  // namespace

FFMixed dispatch(const PluginDef& def, FFUInt32 code, FFMixed input, FFInstanceID instance) {
  if (!computes(code)) return run(def, code, input, instance);
  // Whatever the host's thread was left in, the same bytes; and the host gets its state back.
  const DefaultFloatingPoint defaultState;
  return run(def, code, input, instance);
}

}  // namespace fluxgrain
