#include "tools/fluxgrain/live/play.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "effects/effects.h"
#include "tools/fluxgrain/defaults.h"
#include "tools/fluxgrain/host/configFolder.h"
#include "tools/fluxgrain/host/gpuRun.h"
#include "tools/fluxgrain/host/loader.h"
#include "tools/fluxgrain/host/locate.h"
#include "tools/fluxgrain/host/parameterLookup.h"
#include "tools/fluxgrain/host/presets.h"
#include "tools/fluxgrain/live/controls.h"
#include "tools/fluxgrain/live/midiMap.h"
#include "tools/fluxgrain/live/midiPort.h"
#include "tools/fluxgrain/live/osc.h"
#include "tools/fluxgrain/live/overlay.h"
#include "tools/fluxgrain/live/remote.h"
#include "tools/fluxgrain/live/source.h"
#include "tools/fluxgrain/live/window.h"
#include "tools/fluxgrain/media/pendingFile.h"
#include "tools/fluxgrain/media/textFile.h"
#include "tools/fluxgrain/media/png.h"
#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kStatsSeconds = 0.5;  // how often the overlay's figures are renewed

struct EffectChoice {
  std::string fPath;
  std::string fLabel;  // empty for another maker's plug-in: its own name is shown
};

// The Fluxgrain effects found in `dir` (keys 1 to 8), and EFFECT after them when it is another
// plug-in; `start` is EFFECT's place.
std::vector<EffectChoice> effectChoices(const std::string& target, const std::string& dir, std::size_t& start) {
  std::vector<EffectChoice> choices;
  std::error_code error;
  for (const EffectIdentity* name : kEffectsByKey) {
    const std::string path = pluginFileIn(dir, name->fName);
    if (fs::is_regular_file(path, error)) choices.push_back({path, name->fWord});
  }
  start = 0;
  if (target.empty()) {
    if (choices.empty())
      fail("no Fluxgrain plug-ins in " + dir + ": build them, or give --plugins DIR or an EFFECT file");
    return choices;
  }
  const std::string path = resolvePlugin(target, dir);
  for (start = 0; start < choices.size(); ++start)
    if (fs::equivalent(choices[start].fPath, path, error)) return choices;
  choices.push_back({path, ""});
  return choices;
}

struct Running {
  PluginPtr fPlugin;
  PluginInfo fInfo;
  InstancePtr fInstance;  // after fPlugin: released before the plug-in is closed
  GpuRunPtr fGpu;         // with --gpu: the same effect on the GPU walk, whose output is shown
};

struct Show {
  std::vector<EffectChoice> fChoices;
  std::string fPluginDir;
  PresetBank fPresets;
  std::string fPresetPath;  // --preset's file, or empty for presets.txt in the configuration folder
  std::string fStatus;      // what the last preset key did, for the overlay
  OscInput fOsc;            // with --osc
  std::vector<ScriptedMessage> fScript;  // with --script
  std::size_t fScriptNext = 0;
  std::uint64_t fRemoteApplied = 0, fRemoteIgnored = 0;
  MidiPort fMidiPort;  // with --midi
  MidiState fMidi;
  std::uint32_t fWidth = 0, fHeight = 0, fDepth = 32;
  LiveSource fSource;
  double fFps = 0;  // 0: as fast as the source gives frames (a camera sets its own pace)
  Controls fControls;
  Image fInput;     // the source's latest frame; kept while the input is frozen
  Image fShown;     // the effect's output
  Image fCpuShown;  // with --gpu: the plug-in's output, made for its time only
  bool fGpu = false;
  bool fHaveInput = false, fHaveShown = false, fSaveWanted = false;
  double fProcessMs = 0, fGpuMs = 0, fShownFps = 0;  // what the overlay shows
  Clock::time_point fStatsStart;
  int fStatsFrames = 0;
  double fStatsMs = 0, fStatsGpuMs = 0;
  // Last, so released first: a GPU frame in flight reads fInput and writes fShown until its run
  // is closed.
  Running fEffect;
};

void sendParameters(const Show& show) {
  for (std::size_t i = 0; i < show.fControls.fValues.size(); ++i) {
    setParameter(*show.fEffect.fInstance, FFUInt32(i), show.fControls.fValues[i]);
    if (show.fEffect.fGpu) setGpuParameter(*show.fEffect.fGpu, FFUInt32(i), show.fControls.fValues[i]);
  }
}

// A new instance of the running effect, and with --gpu a new GPU walk of it.
void newInstance(Show& show) {
  Running& running = show.fEffect;
  running.fInstance.reset();
  running.fGpu.reset();
  running.fInstance = createInstance(*running.fPlugin, show.fWidth, show.fHeight, show.fDepth);
  if (show.fGpu) running.fGpu = openGpuRun(running.fInfo, show.fWidth, show.fHeight, show.fDepth);
}

// A new instance of the chosen effect, at the plug-in's defaults.
void loadEffect(Show& show) {
  Running& running = show.fEffect;
  running.fInstance.reset();
  running.fGpu.reset();
  running.fPlugin.reset();
  running.fPlugin = openPlugin(show.fChoices[show.fControls.fEffect].fPath);
  running.fInfo = describePlugin(*running.fPlugin);
  requireDepth(running.fInfo, show.fDepth);
  newInstance(show);
  std::vector<float> defaults;
  for (const ParamInfo& param : running.fInfo.fParams) defaults.push_back(param.fDefault);
  startEffect(show.fControls, defaults);
}

std::string effectLabel(const Show& show) {
  const std::string& label = show.fChoices[show.fControls.fEffect].fLabel;
  return label.empty() ? show.fEffect.fInfo.fName : label;
}

std::string windowTitle(const Show& show) { return "fluxgrain play: " + effectLabel(show); }

OverlayFacts factsOf(const Show& show) {
  OverlayFacts facts;
  facts.fEffect = effectLabel(show);
  facts.fEffectNumber = show.fControls.fEffect + 1;
  facts.fEffectCount = show.fChoices.size();
  for (std::size_t i = 0; i < show.fEffect.fInfo.fParams.size(); ++i) {
    facts.fNames.push_back(show.fEffect.fInfo.fParams[i].fName);
    std::string shown = parameterDisplay(*show.fEffect.fInstance, FFUInt32(i));
    if (shown.empty()) {  // the plug-in gives no text: the value as we set it
      char text[32];
      std::snprintf(text, sizeof text, "%.3f", double(show.fControls.fValues[i]));
      shown = text;
    }
    facts.fValues.push_back(shown);
  }
  facts.fSelected = show.fControls.fSelected;
  facts.fProcessMs = show.fProcessMs;
  facts.fGpuMs = show.fGpu ? show.fGpuMs : -1;
  facts.fFps = show.fShownFps;
  facts.fFrozen = show.fControls.fFrozen;
  facts.fStatus = show.fStatus;
  if (show.fOsc.fSocket >= 0 || !show.fScript.empty())
    facts.fRemote = (show.fOsc.fSocket >= 0 ? "OSC " + show.fOsc.fWhere : std::string("script")) + ": " +
                    std::to_string(show.fRemoteApplied) + " applied, " + std::to_string(show.fRemoteIgnored) +
                    " ignored";
  return facts;
}

// The first free NAME-0001.png, NAME-0002.png, ... in the current folder.
std::string shotName(const Show& show) {
  const std::string stem = fs::path(show.fChoices[show.fControls.fEffect].fPath).stem().string();
  std::error_code error;
  for (int number = 1;; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "-%04d.png", number);
    if (!fs::exists(stem + name, error)) return stem + name;
  }
}

// Shift+F1..F8: the running effect and its values into the slot, and the file written at once.
void storePreset(Show& show, std::size_t slot) {
  Preset preset{.fEffect = show.fChoices[show.fControls.fEffect].fLabel, .fValues = {}};
  if (preset.fEffect.empty()) preset.fEffect = show.fChoices[show.fControls.fEffect].fPath;
  for (std::size_t i = 0; i < show.fControls.fValues.size(); ++i)
    preset.fValues.push_back({show.fEffect.fInfo.fParams[i].fName, show.fControls.fValues[i]});
  show.fPresets[slot - 1] = preset;
  const std::string path = show.fPresetPath.empty() ? configFile(kPresetFileName) : show.fPresetPath;
  writePresets(path, show.fPresets);
  show.fStatus = "preset " + std::to_string(slot) + " stored";
}

// The place of a plug-in among the choices; another plug-in joins them at the end.
std::size_t choiceOf(Show& show, const std::string& path) {
  std::error_code error;
  for (std::size_t i = 0; i < show.fChoices.size(); ++i)
    if (fs::equivalent(show.fChoices[i].fPath, path, error)) return i;
  show.fChoices.push_back({path, ""});
  show.fControls.fEffectCount = show.fChoices.size();
  return show.fChoices.size() - 1;
}

// F1..F8: the slot's effect (a new instance only when it is another) and its values. Whatever
// the slot names that cannot be found changes nothing.
void recallPreset(Show& show, const Window& window, std::size_t slot) {
  if (!show.fPresets[slot - 1]) {
    show.fStatus = "preset " + std::to_string(slot) + " is empty";
    return;
  }
  const Preset& preset = *show.fPresets[slot - 1];
  const std::size_t effect = choiceOf(show, resolvePlugin(preset.fEffect, show.fPluginDir));
  if (effect != show.fControls.fEffect) {
    show.fControls.fEffect = effect;
    loadEffect(show);
    setWindowTitle(window, windowTitle(show));
  }
  std::vector<float> values = show.fControls.fDefaults;
  for (const PresetValue& value : preset.fValues)
    values[resolveParameter(value.fName, show.fEffect.fInfo.fParams, show.fEffect.fInfo.fName)] = value.fValue;
  show.fControls.fValues = values;
  sendParameters(show);
  show.fStatus = "preset " + std::to_string(slot) + " recalled";
}

// A preset key that cannot do its work says why in the overlay and on standard error; the show
// goes on.
void presetKey(Show& show, const Window& window, Action action, int slot) {
  try {
    if (action == Action::kStorePreset)
      storePreset(show, std::size_t(slot));
    else
      recallPreset(show, window, std::size_t(slot));
  } catch (const Problem& problem) {
    show.fStatus = "preset " + std::to_string(slot) + ": " + problem.fMessage;
    std::fprintf(stderr, "fluxgrain: %s\n", show.fStatus.c_str());
  }
}

// L: learning for the selected parameter, or no longer.
void learnKey(Show& show) {
  MidiState& midi = show.fMidi;
  const std::vector<ParamInfo>& params = show.fEffect.fInfo.fParams;
  if (!show.fMidiPort.fIn) {
    show.fStatus = "L: no MIDI input; start play with --midi";
  } else if (!midi.fLearning.empty()) {
    midi.fLearning.clear();
    show.fStatus = "learning cancelled";
  } else if (params.empty()) {
    show.fStatus = "L: this effect has no parameters";
  } else {
    midi.fLearning = params[show.fControls.fSelected].fName;
    show.fStatus = "learn: move a controller for " + midi.fLearning;
  }
}

void act(Show& show, const Window& window, Action action, const Key& key) {
  switch (action) {
    case Action::kNone: break;
    case Action::kSetParameters: sendParameters(show); break;
    case Action::kSwitchEffect:
      loadEffect(show);
      setWindowTitle(window, windowTitle(show));
      break;
    case Action::kRestart:
      newInstance(show);
      sendParameters(show);
      break;
    case Action::kSave: show.fSaveWanted = true; break;  // once the next frame is shown
    case Action::kFullscreen:
      setFullscreen(window, show.fControls.fFullscreen);
      break;
    case Action::kStorePreset:
    case Action::kRecallPreset: presetKey(show, window, action, key.fDigit); break;
    case Action::kLearn: learnKey(show); break;
  }
}

// A message from OSC or the script, applied as its key would be; one that does not fit is counted.
void applyMessage(Show& show, const Window& window, const RemoteMessage& message) {
  std::vector<std::string> names, labels;
  for (const ParamInfo& param : show.fEffect.fInfo.fParams) names.push_back(param.fName);
  for (const EffectChoice& choice : show.fChoices)
    labels.push_back(choice.fLabel.empty() ? fs::path(choice.fPath).stem().string() : choice.fLabel);
  const std::optional<RemoteAction> remote = applyRemote(show.fControls, message, names, labels);
  if (!remote) {
    ++show.fRemoteIgnored;
    return;
  }
  ++show.fRemoteApplied;
  act(show, window, remote->fAction, Key{KeyCode::kRecallPreset, remote->fSlot});
}

// A MIDI message: a learned controller moves its parameter in the running effect (when it has
// one of that name), a program change or a pad recalls a preset, a learned controller is kept.
void applyMidi(Show& show, const Window& window, const std::vector<std::uint8_t>& bytes) {
  const std::optional<MidiEvent> event = feedMidi(show.fMidi, bytes);
  if (!event) return;
  switch (event->fKind) {
    case MidiEvent::Kind::kParameter: {
      const std::vector<ParamInfo>& params = show.fEffect.fInfo.fParams;
      for (std::size_t i = 0; i < params.size(); ++i)
        if (lowercase(params[i].fName) == lowercase(event->fParam)) {
          show.fControls.fValues[i] = event->fValue;
          sendParameters(show);
        }
      break;
    }
    case MidiEvent::Kind::kPreset: act(show, window, Action::kRecallPreset, Key{KeyCode::kRecallPreset, event->fSlot}); break;
    case MidiEvent::Kind::kLearned:
      show.fStatus = "controller " + std::to_string(show.fMidi.fMap.back().fController) + " on channel " +
                     std::to_string(show.fMidi.fMap.back().fChannel + 1) + " drives " + event->fParam;
      try {
        writeTextFile(configFile(kMidiMapFileName), formatMidiMap(show.fMidi.fMap));
      } catch (const Problem& problem) {
        show.fStatus += ", not kept: " + problem.fMessage;
        std::fprintf(stderr, "fluxgrain: %s\n", problem.fMessage.c_str());
      }
      break;
  }
}

// What arrived for this frame boundary: the script's messages for the frame, then OSC's and MIDI's.
void applyRemoteInput(Show& show, const Window& window, std::uint64_t frame) {
  for (; show.fScriptNext < show.fScript.size() && show.fScript[show.fScriptNext].fFrame <= frame; ++show.fScriptNext)
    applyMessage(show, window, show.fScript[show.fScriptNext].fMessage);
  if (show.fOsc.fSocket >= 0)
    for (const RemoteMessage& message : receiveOsc(show.fOsc, show.fRemoteIgnored)) applyMessage(show, window, message);
  if (show.fMidiPort.fIn)
    for (const std::vector<std::uint8_t>& message : receiveMidi(show.fMidiPort)) applyMidi(show, window, message);
}

void handleEvents(Show& show, const Window& window) {
  while (const std::optional<WindowEvent> event = nextEvent(window)) {
    switch (event->fKind) {
      case WindowEvent::Kind::kClose: show.fControls.fQuit = true; break;
      case WindowEvent::Kind::kKey: act(show, window, applyKey(show.fControls, event->fKey), event->fKey); break;
      case WindowEvent::Kind::kDrag:
        if (dragParameter(show.fControls, event->fDrag, event->fFine)) sendParameters(show);
        break;
    }
  }
}

// The overlay's figures: means over the last kStatsSeconds, the first times per frame at once.
void countFrame(Show& show, double processMs, double gpuMs) {
  const Clock::time_point now = Clock::now();
  ++show.fStatsFrames;
  show.fStatsMs += processMs;
  show.fStatsGpuMs += gpuMs;
  const double seconds = std::chrono::duration<double>(now - show.fStatsStart).count();
  if (show.fProcessMs == 0) show.fProcessMs = processMs;
  if (show.fGpuMs == 0) show.fGpuMs = gpuMs;
  if (seconds < kStatsSeconds) return;
  show.fProcessMs = show.fStatsMs / show.fStatsFrames;
  show.fGpuMs = show.fStatsGpuMs / show.fStatsFrames;
  show.fShownFps = show.fStatsFrames / seconds;
  show.fStatsStart = now;
  show.fStatsFrames = 0;
  show.fStatsMs = 0;
  show.fStatsGpuMs = 0;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for the next frame's time at the source's rate; a show that fell behind starts afresh
// rather than rushing to catch up.
void pace(Clock::time_point& next, double fps) {
  if (fps <= 0) return;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / fps));
  next += period;
  const Clock::time_point now = Clock::now();
  if (next + period < now)
    next = now;
  else
    std::this_thread::sleep_until(next);
}

// S: the frame just shown, under the first free name.
void saveShot(const Show& show) {
  const std::string name = shotName(show);
  writePng(name, rgbOf(show.fShown));
  std::printf("saved %s\n", name.c_str());
  std::fflush(stdout);
}

void playFrames(Show& show, const Window& window, const Window* pOutput, const Options& o,
                const std::vector<Key>& keys) {
  Clock::time_point next = Clock::now();
  show.fStatsStart = next;
  for (std::uint64_t frame = 0; o.fFrames == 0 || frame < o.fFrames; ++frame) {
    handleEvents(show, window);
    applyRemoteInput(show, window, frame);
    if (frame < keys.size()) act(show, window, applyKey(show.fControls, keys[frame]), keys[frame]);
    if (show.fControls.fQuit) return;
    if (!show.fControls.fFrozen || !show.fHaveInput) {
      readLiveFrame(show.fSource, show.fInput);
      show.fHaveInput = true;
    }
    // With --gpu both paths run every frame, for the times of each: the GPU walk on its own
    // thread while the plug-in runs here, so the frame takes the longer of the two, not their
    // sum. The GPU walk's output is shown.
    Image& cpu = show.fGpu ? show.fCpuShown : show.fShown;
    cpu.fPixels = show.fInput.fPixels;
    if (show.fGpu) startGpuFrame(*show.fEffect.fGpu, show.fInput.fPixels.data(), show.fShown.fPixels.data());
    const Clock::time_point start = Clock::now();
    processFrame(*show.fEffect.fInstance, cpu.fPixels.data());
    const double cpuMs = millisecondsSince(start);
    const double gpuMs = show.fGpu ? finishGpuFrame(*show.fEffect.fGpu) : 0;
    countFrame(show, cpuMs, gpuMs);
    show.fHaveShown = true;
    presentFrame(window, show.fShown, show.fControls.fOverlay ? overlayLines(factsOf(show)) : std::vector<OverlayLine>());
    if (pOutput != nullptr) presentFrame(*pOutput, show.fShown, {});
    if (show.fSaveWanted) saveShot(show);
    show.fSaveWanted = false;
    pace(next, show.fFps);
  }
}

}  // namespace

void runPlay(const Options& options, const std::string& pluginDir) {
  // Everything the command line and the input can get wrong is found before a window opens.
  if (options.fMidi == "list") {
    for (const std::string& name : midiPortNames()) std::printf("%s\n", name.c_str());
    return;
  }
  const Options o = withPreset(options);
  const std::vector<Key> keys = parseKeys(o.fKeys);
  if (!o.fSave.empty()) {
    if (!o.fSave.ends_with(".png") && !o.fSave.ends_with(".PNG"))
      usageError("bad --save name '" + o.fSave + "': expected a PNG file name (NAME.png)");
    PendingFile probe(o.fSave);  // an unwritable place shows now, not after the show
  }
  Show show;
  show.fPluginDir = pluginDir;
  show.fPresetPath = o.fPresetFile;
  if (!o.fScript.empty()) show.fScript = readScript(o.fScript);
  if (o.fMidi) {
    const std::string map = configFolder() + "/" + kMidiMapFileName;
    if (const std::optional<std::string> text = readTextFile(map)) show.fMidi.fMap = parseMidiMap(*text, map);
    openMidi(show.fMidiPort, *o.fMidi);
  }
  if (o.fOscPort != 0) openOsc(show.fOsc, o.fOscHost.empty() ? kDefaultOscHost : o.fOscHost, o.fOscPort);
  show.fPresets = readPresets(o.fPresetFile.empty() ? configFolder() + "/" + kPresetFileName : o.fPresetFile, true);
  std::size_t start = 0;
  show.fChoices = effectChoices(o.fTarget, pluginDir, start);
  show.fDepth = o.fDepth;
  show.fGpu = o.fGpu;
  show.fSource = openLiveSource(o.fInput, o.fDepth / 8);
  FrameSource& frames = show.fSource.fFrames;
  show.fWidth = o.fWidth ? o.fWidth : frames.fWidth;
  show.fHeight = o.fHeight ? o.fHeight : frames.fHeight;
  if (frames.fKind == SourceKind::kPattern) {  // drawn at the frame size, as render draws it
    frames.fWidth = show.fWidth;
    frames.fHeight = show.fHeight;
  }
  show.fFps = show.fSource.fCamera ? 0 : frames.fFps > 0 ? frames.fFps : kDefaultFps;
  show.fControls.fEffectCount = show.fChoices.size();
  show.fControls.fEffect = start;
  loadEffect(show);
  for (const ParamChange& change : o.fChanges)
    show.fControls.fValues[resolveParameter(change.fKey, show.fEffect.fInfo.fParams, show.fEffect.fInfo.fName)] =
        change.fFrom;
  sendParameters(show);
  show.fInput = blankImage(show.fWidth, show.fHeight, o.fDepth / 8);
  show.fShown = show.fInput;
  show.fCpuShown = show.fInput;
  {
    Window window;
    openWindow(window, show.fWidth, show.fHeight, show.fDepth, windowTitle(show));
    Window output;  // closed before the first window ends SDL's video
    if (o.fOutputDisplay >= 0) openOutputWindow(output, o.fOutputDisplay, show.fWidth, show.fHeight, show.fDepth);
    playFrames(show, window, o.fOutputDisplay >= 0 ? &output : nullptr, o, keys);
  }
  if (o.fPrintOverlay)
    for (const OverlayLine& line : overlayLines(factsOf(show))) std::printf("%s\n", line.fText.c_str());
  if (!o.fSave.empty()) {
    if (!show.fHaveShown) fail("no frame was shown, so none is saved to " + o.fSave);
    writePng(o.fSave, rgbOf(show.fShown));
  }
}

}  // namespace fluxgrain::tool
