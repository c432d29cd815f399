/*
 * Talks to a FreeFrame 1.0 plug-in through plugMain alone: loading the library, initialising it,
 * reading its information records, making instances, and passing parameters and frames. Every
 * refusal becomes a one-line failure naming the file and the answer code. When FF_INITIALISE is
 * refused, the information record is read again to recognise an FFGL plug-in and point the user to
 * what can run it. Plugin and Instance are held by unique_ptrs whose deleters send FF_DEINITIALISE
 * or FF_DEINSTANTIATE and unload the library, so an Instance must go before the Plugin it points
 * to.
 */
#include "tools/fluxgrain/host/loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "effects/effects.h"
#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace {

// FreeFrame's fixed-size text fields need not end in a NUL, so strnlen stops at the field size. A
// 16-byte name that fills its field gives all 16 characters without reading past it.
std::string fixedText(const char* text, std::size_t size) {
  return std::string(text, strnlen(text, size));
}

// Texts the plug-in owns; a null pointer reads as empty.
std::string textAt(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// FFMixed is a union, so a refusal is checked through its unsigned member, even for calls whose
// successful answer is a pointer.
bool failed(FFMixed answer) { return answer.UIntValue == FF_FAIL; }

std::string refusal(const Plugin& plugin, const char* what, FFUInt32 answer) {
  char code[16];
  // Eight hex digits, zero-padded: answer 1 prints as 0x00000001, and the 16-byte buffer holds
  // those ten characters and the NUL.
  std::snprintf(code, sizeof code, "0x%08X", unsigned(answer));
  return plugin.fPath + " refused " + what + " (answer " + code + ", expected FF_SUCCESS)";
}

void expectSuccess(const Plugin& plugin, FFUInt32 code, FFMixed input, FFInstanceID instance,
                   const char* what) {
  // Any answer other than FF_SUCCESS fails, so this is only for codes whose answer is a status
  // rather than a value.
  const FFUInt32 answer = callPlugin(plugin, code, input, instance).UIntValue;
  if (answer != FF_SUCCESS) fail(refusal(plugin, what, answer));
}

// The FFGL identity in `plugMain`'s information record, read once FF_INITIALISE was refused:
// std::nullopt unless it reports FFGL's API.
std::optional<FfglIdentity> ffglRecord(PlugMainFn plugMain) {
  // Called through the bare function pointer with no instance, since FF_GETINFO describes the
  // library rather than an instance.
  const FFMixed basic = plugMain(FF_GETINFO, mixedWord(0), nullptr);
  if (failed(basic) || basic.PointerValue == nullptr) return std::nullopt;
  const auto* record = static_cast<const PlugInfoStruct*>(basic.PointerValue);
  // A major version below 2 is not taken as FFGL, and the caller then reports a plain refusal of
  // FF_INITIALISE.
  if (record->APIMajorVersion < 2) return std::nullopt;
  return FfglIdentity{.fName = fixedText(record->PluginName, sizeof record->PluginName),
                      .fUniqueId = fixedText(record->PluginUniqueID, sizeof record->PluginUniqueID),
                      .fApiMajor = record->APIMajorVersion,
                      .fApiMinor = record->APIMinorVersion};
}

// What runs an FFGL plug-in instead: FFGL hosts, and for a Fluxgrain effect play --gpu.
std::string ffglRefusal(const std::string& path, const FfglIdentity& ffgl) {
  // Names are compared case-insensitively against the built-in effect words. A match puts that
  // effect's source into the suggested play command; otherwise the placeholder EFFECT stays.
  std::string gpu = "EFFECT";
  for (const EffectIdentity* effect : kEffectIdentities)
    if (lowercase(effect->fWord) == lowercase(ffgl.fName)) gpu = effect->fSource;
  return path + " is an FFGL plug-in (" + ffgl.fName + ", FFGL " + std::to_string(ffgl.fApiMajor) + "." +
         std::to_string(ffgl.fApiMinor) + "), which FFGL hosts such as Resolume run; this tool runs FreeFrame 1.0 " +
         "plug-ins, and a Fluxgrain effect's GPU walk with 'fluxgrain play " + gpu + " --gpu'";
}

}  // namespace

FFMixed callPlugin(const Plugin& plugin, FFUInt32 code, FFMixed input, FFInstanceID instance) {
  return plugin.fPlugMain(code, input, instance);
}

void PluginCloser::operator()(Plugin* plugin) const {
  // FF_DEINITIALISE is sent only after a successful FF_INITIALISE. The library is closed after it,
  // because plugMain lives in that library.
  if (plugin->fInitialised) callPlugin(*plugin, FF_DEINITIALISE, mixedWord(0));
  if (plugin->fLibrary != nullptr) dlclose(plugin->fLibrary);
  delete plugin;
}

namespace {

// The library loaded and its plugMain found; nothing sent to it yet.
PluginPtr loadLibrary(const std::string& path) {
  // The Plugin exists before dlopen, so a failure below still goes through PluginCloser, which
  // skips dlclose while fLibrary is null.
  PluginPtr plugin(new Plugin{path});
  // A name without a slash would make dlopen search the library path instead of the file.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves every symbol at load, so a plug-in with unresolved symbols fails here rather
  // than mid-run; RTLD_LOCAL keeps its symbols away from libraries loaded later.
  plugin->fLibrary = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin->fLibrary == nullptr) fail(std::string("cannot load plug-in: ") + dlerror());
  plugin->fPlugMain = reinterpret_cast<PlugMainFn>(dlsym(plugin->fLibrary, "plugMain"));
  if (plugin->fPlugMain == nullptr)
    fail(path + " is not a FreeFrame plug-in: it exports no plugMain");
  return plugin;
}

}  // namespace

PluginPtr openPlugin(const std::string& path) {
  PluginPtr plugin = loadLibrary(path);
  const FFUInt32 answer = callPlugin(*plugin, FF_INITIALISE, mixedWord(0)).UIntValue;
  if (answer != FF_SUCCESS) {
    // The FFGL record is examined only after a refusal. An FFGL plug-in then gets a message naming
    // what runs it, instead of the bare answer code.
    if (const std::optional<FfglIdentity> ffgl = ffglRecord(plugin->fPlugMain)) fail(ffglRefusal(path, *ffgl));
    fail(refusal(*plugin, "FF_INITIALISE", answer));
  }
  // Set only after success, so the closer never deinitialises a plug-in that did not initialise.
  plugin->fInitialised = true;
  return plugin;
}

std::optional<FfglIdentity> ffglIdentity(const std::string& path) {
  try {
    PluginPtr plugin = loadLibrary(path);
    const bool initialised = callPlugin(*plugin, FF_INITIALISE, mixedWord(0)).UIntValue == FF_SUCCESS;
    // A plug-in that initialises is FreeFrame 1.0 and so not FFGL; marking it makes the closer
    // send FF_DEINITIALISE when plugin goes at return.
    plugin->fInitialised = initialised;  // deinitialised again when it goes
    return initialised ? std::nullopt : ffglRecord(plugin->fPlugMain);
  } catch (const Problem&) {
    return std::nullopt;  // not loadable, or no plugMain: no FFGL plug-in either
  }
}

PluginInfo describePlugin(const Plugin& plugin) {
  PluginInfo info;
  const FFMixed basic = callPlugin(plugin, FF_GETINFO, mixedWord(0));
  if (failed(basic) || basic.PointerValue == nullptr)
    fail(plugin.fPath + " gives no plug-in information (FF_GETINFO failed)");
  const auto* record = static_cast<const PlugInfoStruct*>(basic.PointerValue);
  info.fApiMajor = record->APIMajorVersion;
  info.fApiMinor = record->APIMinorVersion;
  info.fUniqueId = fixedText(record->PluginUniqueID, sizeof record->PluginUniqueID);
  info.fName = fixedText(record->PluginName, sizeof record->PluginName);
  info.fType = record->PluginType;

  // Extended information is optional. Without it fHasExtendedInfo stays false, and versionText
  // shows "-".
  const FFMixed extended = callPlugin(plugin, FF_GETEXTENDEDINFO, mixedWord(0));
  if (!failed(extended) && extended.PointerValue != nullptr) {
    const auto* more = static_cast<const PlugExtendedInfoStruct*>(extended.PointerValue);
    info.fHasExtendedInfo = true;
    info.fVersionMajor = more->PluginMajorVersion;
    info.fVersionMinor = more->PluginMinorVersion;
    info.fDescription = textAt(more->Description);
    info.fAbout = textAt(more->About);
  }

  const auto capability = [&](FFUInt32 cap) {
    // A capability counts only when the answer is exactly 1; any other value, FF_FAIL included,
    // reads as absent.
    return callPlugin(plugin, FF_GETPLUGINCAPS, mixedWord(cap)).UIntValue == 1;
  };
  info.fVideo16 = capability(FF_CAP_16BITVIDEO);
  info.fVideo24 = capability(FF_CAP_24BITVIDEO);
  info.fVideo32 = capability(FF_CAP_32BITVIDEO);
  info.fFrameCopy = capability(FF_CAP_PROCESSFRAMECOPY);

  const FFMixed count = callPlugin(plugin, FF_GETNUMPARAMETERS, mixedWord(0));
  // A failed count reads as no parameters. The cap of 1024 keeps a nonsense count from driving
  // millions of name, type and default calls.
  const FFUInt32 n = failed(count) ? 0 : count.UIntValue;
  if (n > 1024) fail(plugin.fPath + " reports " + std::to_string(n) + " parameters; expected at most 1024");
  for (FFUInt32 i = 0; i < n; ++i) {
    ParamInfo param;
    const FFMixed name = callPlugin(plugin, FF_GETPARAMETERNAME, mixedWord(i));
    if (!failed(name) && name.PointerValue != nullptr)
      param.fName = fixedText(static_cast<const char*>(name.PointerValue), 16);
    // Type and default are taken as answered, with no failure check.
    param.fType = callPlugin(plugin, FF_GETPARAMETERTYPE, mixedWord(i)).UIntValue;
    param.fDefault = callPlugin(plugin, FF_GETPARAMETERDEFAULT, mixedWord(i)).FloatValue;
    info.fParams.push_back(param);
  }
  return info;
}

void requireDepth(const PluginInfo& info, std::uint32_t bitsPerPixel) {
  // Any depth other than 24 is checked against fVideo32. The suggestion names the other depth: 24
  // suggests 32, and 32 suggests 24.
  if (!(bitsPerPixel == 24 ? info.fVideo24 : info.fVideo32))
    fail(info.fName + " does not take " + std::to_string(bitsPerPixel) + "-bit frames; try --depth " +
         (bitsPerPixel == 24 ? "32" : "24"));
}

std::string versionText(const PluginInfo& info) {
  if (!info.fHasExtendedInfo) return "-";
  char text[32];
  // %03u zero-pads the minor version: major 1 and minor 944 give "1.944", and minor 5 gives
  // "1.005".
  std::snprintf(text, sizeof text, "%u.%03u", unsigned(info.fVersionMajor), unsigned(info.fVersionMinor));
  return text;
}

std::string paramTypeName(FFUInt32 type) {
  switch (type) {
    case 0: return "boolean";
    case 1: return "event";
    case 2: return "red";
    case 3: return "green";
    case 4: return "blue";
    case 5: return "x position";
    case 6: return "y position";
    case FF_TYPE_STANDARD: return "standard";
    case 100: return "text";
    // Codes without a name print their number, for example "type 42".
    default: return "type " + std::to_string(type);
  }
}

// Any value other than 24 gives the 32-bit code.
FFUInt32 depthCode(std::uint32_t bitsPerPixel) { return bitsPerPixel == 24 ? FF_DEPTH_24 : FF_DEPTH_32; }

void InstanceReleaser::operator()(Instance* instance) const {
  // The call goes through fPlugin, so the Plugin must still be open when an instance is released.
  if (instance->fId != nullptr) callPlugin(*instance->fPlugin, FF_DEINSTANTIATE, mixedWord(0), instance->fId);
  delete instance;
}

InstancePtr createInstance(const Plugin& plugin, std::uint32_t width, std::uint32_t height,
                           std::uint32_t bitsPerPixel) {
  // Orientation 1: the first row in memory is the top of the picture.
  const VideoInfoStruct format{
      .frameWidth = width, .frameHeight = height, .bitDepth = depthCode(bitsPerPixel), .orientation = 1};
  // A failed answer or a null instance ID is reported as a refusal of this size and depth.
  const FFMixed answer = callPlugin(plugin, FF_INSTANTIATE, mixedPointer(&format));
  if (failed(answer) || answer.PointerValue == nullptr)
    fail(plugin.fPath + " refused an instance for " + std::to_string(width) + "x" +
         std::to_string(height) + " " + std::to_string(bitsPerPixel) +
         "-bit frames (FF_INSTANTIATE failed)");
  // The instance keeps a raw pointer to the plug-in; the caller must keep the PluginPtr alive
  // longer than the InstancePtr.
  return InstancePtr(new Instance{&plugin, answer.PointerValue});
}

void setParameter(const Instance& instance, FFUInt32 index, float value) {
  // Zeroed first: on a 64-bit host the word around the float value holds nothing else.
  SetParameterStruct set{};
  set.index = index;
  set.value.FloatValue = value;
  // The temporary message string lives to the end of this full expression, so its c_str stays
  // valid while expectSuccess runs and builds its message.
  expectSuccess(*instance.fPlugin, FF_SETPARAMETER, mixedPointer(&set), instance.fId,
                ("FF_SETPARAMETER of parameter " + std::to_string(index)).c_str());
}

std::string parameterDisplay(const Instance& instance, FFUInt32 index) {
  const FFMixed answer = callPlugin(*instance.fPlugin, FF_GETPARAMETERDISPLAY, mixedWord(index), instance.fId);
  if (failed(answer) || answer.PointerValue == nullptr) return {};
  // The display text is read as a 16-byte field; trailing spaces are then cut, so "0.50" followed
  // by twelve spaces becomes "0.50".
  std::string text = fixedText(static_cast<const char*>(answer.PointerValue), 16);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void processFrame(const Instance& instance, void* frame) {
  expectSuccess(*instance.fPlugin, FF_PROCESSFRAME, mixedPointer(frame), instance.fId, "a frame (FF_PROCESSFRAME)");
}

void processFrameCopy(const Instance& instance, void* input, void* output) {
  void* inputs[1] = {input};
  // The input-pointer array is on the stack, which is enough because expectSuccess returns only
  // after plugMain has.
  const ProcessFrameCopyStruct copy{.numInputFrames = 1, .InputFrames = inputs, .OutputFrame = output};
  expectSuccess(*instance.fPlugin, FF_PROCESSFRAMECOPY, mixedPointer(&copy), instance.fId,
                "a frame (FF_PROCESSFRAMECOPY)");
}

}  // namespace fluxgrain::tool
