#include "tools/fluxgrain/live/play.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/fluxgrain/defaults.h"
#include "tools/fluxgrain/host/effectList.h"
#include "tools/fluxgrain/host/loader.h"
#include "tools/fluxgrain/host/locate.h"
#include "tools/fluxgrain/host/parameterLookup.h"
#include "tools/fluxgrain/live/controls.h"
#include "tools/fluxgrain/live/overlay.h"
#include "tools/fluxgrain/live/source.h"
#include "tools/fluxgrain/media/pendingFile.h"
#include "tools/fluxgrain/media/png.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLeastWindowWidth = 640, kLeastWindowHeight = 480;  // small frames are shown larger
constexpr int kOverlayLinesPerScale = 240;     // the overlay's text grows with the window
constexpr int kOverlayInset = 8;
constexpr double kStatsSeconds = 0.5;          // how often the overlay's figures are renewed

struct EffectChoice {
  std::string fPath;
  std::string fLabel;  // empty for another maker's plug-in: its own name is shown
};

// The Fluxgrain effects found in `dir` (keys 1 to 8), and EFFECT after them when it is another
// plug-in; `start` is EFFECT's place.
std::vector<EffectChoice> effectChoices(const std::string& target, const std::string& dir, std::size_t& start) {
  std::vector<EffectChoice> choices;
  std::error_code error;
  for (const EffectName& name : kEffectNames) {
    const std::string path = pluginFileIn(dir, name.fPlugin);
    if (fs::is_regular_file(path, error)) choices.push_back({path, name.fLabel});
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
};

struct Show {
  std::vector<EffectChoice> fChoices;
  std::uint32_t fWidth = 0, fHeight = 0, fDepth = 32;
  LiveSource fSource;
  double fFps = 0;  // 0: as fast as the source gives frames (a camera sets its own pace)
  Controls fControls;
  Running fEffect;
  Image fInput;  // the source's latest frame; kept while the input is frozen
  Image fShown;  // the effect's output
  bool fHaveInput = false, fHaveShown = false, fSaveWanted = false;
  double fProcessMs = 0, fShownFps = 0;  // what the overlay shows
  Clock::time_point fStatsStart;
  int fStatsFrames = 0;
  double fStatsMs = 0;
};

void sendParameters(const Show& show) {
  for (std::size_t i = 0; i < show.fControls.fValues.size(); ++i)
    setParameter(*show.fEffect.fInstance, FFUInt32(i), show.fControls.fValues[i]);
}

// A new instance of the chosen effect, at the plug-in's defaults.
void loadEffect(Show& show) {
  Running& running = show.fEffect;
  running.fInstance.reset();
  running.fPlugin.reset();
  running.fPlugin = openPlugin(show.fChoices[show.fControls.fEffect].fPath);
  running.fInfo = describePlugin(*running.fPlugin);
  requireDepth(running.fInfo, show.fDepth);
  running.fInstance = createInstance(*running.fPlugin, show.fWidth, show.fHeight, show.fDepth);
  std::vector<float> defaults;
  for (const ParamInfo& param : running.fInfo.fParams) defaults.push_back(param.fDefault);
  startEffect(show.fControls, defaults);
}

std::string effectLabel(const Show& show) {
  const std::string& label = show.fChoices[show.fControls.fEffect].fLabel;
  return label.empty() ? show.fEffect.fInfo.fName : label;
}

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
  facts.fFps = show.fShownFps;
  facts.fFrozen = show.fControls.fFrozen;
  return facts;
}

// ---- the window ----------------------------------------------------------------------------

struct Window {
  SDL_Window* fWindow = nullptr;
  SDL_Renderer* fRenderer = nullptr;
  SDL_Texture* fTexture = nullptr;
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() {
    if (fTexture != nullptr) SDL_DestroyTexture(fTexture);
    if (fRenderer != nullptr) SDL_DestroyRenderer(fRenderer);
    if (fWindow != nullptr) SDL_DestroyWindow(fWindow);
    SDL_Quit();
  }
};

[[noreturn]] void windowFailure(const char* what) {
  fail(std::string("cannot open a window: ") + what + " failed: " + SDL_GetError() +
       " (without a display, run under Xvfb or with SDL_VIDEODRIVER=offscreen)");
}

void setTitle(const Window& window, const Show& show) {
  SDL_SetWindowTitle(window.fWindow, ("fluxgrain play: " + effectLabel(show)).c_str());
}

void openWindow(Window& window, const Show& show) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) windowFailure("SDL_Init");
  // Small frames are shown enlarged by a whole factor; no window is larger than the screen.
  const int factor = std::max(1, std::min(kLeastWindowWidth / int(show.fWidth), kLeastWindowHeight / int(show.fHeight)));
  double width = double(show.fWidth) * factor, height = double(show.fHeight) * factor;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    const double shrink = std::min({1.0, usable.w / width, usable.h / height});
    width *= shrink;
    height *= shrink;
  }
  window.fWindow = SDL_CreateWindow("fluxgrain play", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(1, int(width)), std::max(1, int(height)), SDL_WINDOW_RESIZABLE);
  if (window.fWindow == nullptr) windowFailure("SDL_CreateWindow");
  window.fRenderer = SDL_CreateRenderer(window.fWindow, -1, 0);
  if (window.fRenderer == nullptr) windowFailure("SDL_CreateRenderer");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  window.fTexture = SDL_CreateTexture(window.fRenderer, show.fDepth == 24 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32,
                                      SDL_TEXTUREACCESS_STREAMING, int(show.fWidth), int(show.fHeight));
  if (window.fTexture == nullptr) windowFailure("SDL_CreateTexture");
  // The effects blend the fourth byte like the others; it is not a transparency to show.
  SDL_SetTextureBlendMode(window.fTexture, SDL_BLENDMODE_NONE);
  setTitle(window, show);
}

void drawOverlay(const Window& window, const std::vector<OverlayLine>& lines, int outputHeight) {
  Image panel = overlayPanel(lines, std::max(1, outputHeight / kOverlayLinesPerScale));
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(panel.fPixels.data(), int(panel.fWidth), int(panel.fHeight),
                                                            32, int(panel.fWidth * 4), SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;  // the picture goes on without its overlay
  SDL_Texture* texture = SDL_CreateTextureFromSurface(window.fRenderer, surface);
  SDL_FreeSurface(surface);
  if (texture == nullptr) return;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  const SDL_Rect at{.x = kOverlayInset, .y = kOverlayInset, .w = int(panel.fWidth), .h = int(panel.fHeight)};
  SDL_RenderCopy(window.fRenderer, texture, nullptr, &at);
  SDL_DestroyTexture(texture);
}

// The frame scaled to fit the window, its shape kept, on black.
void present(const Window& window, const Show& show) {
  SDL_UpdateTexture(window.fTexture, nullptr, show.fShown.fPixels.data(), int(show.fWidth * show.fDepth / 8));
  SDL_SetRenderDrawColor(window.fRenderer, 0, 0, 0, 255);
  SDL_RenderClear(window.fRenderer);
  int outWidth = 1, outHeight = 1;
  SDL_GetRendererOutputSize(window.fRenderer, &outWidth, &outHeight);
  const double scale = std::min(double(outWidth) / show.fWidth, double(outHeight) / show.fHeight);
  const int width = std::max(1, int(show.fWidth * scale + 0.5)), height = std::max(1, int(show.fHeight * scale + 0.5));
  const SDL_Rect fit{.x = (outWidth - width) / 2, .y = (outHeight - height) / 2, .w = width, .h = height};
  SDL_RenderCopy(window.fRenderer, window.fTexture, nullptr, &fit);
  if (show.fControls.fOverlay) drawOverlay(window, overlayLines(factsOf(show)), outHeight);
  SDL_RenderPresent(window.fRenderer);
}

// ---- keys, mouse and the frame loop --------------------------------------------------------

std::optional<Key> keyOf(const SDL_Keysym& key) {
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  switch (key.sym) {
    case SDLK_TAB: return Key{shift ? KeyCode::kPrevious : KeyCode::kNext};
    case SDLK_UP: return Key{KeyCode::kUp};
    case SDLK_DOWN: return Key{KeyCode::kDown};
    case SDLK_LEFT: return Key{KeyCode::kLeft, 0, shift};
    case SDLK_RIGHT: return Key{KeyCode::kRight, 0, shift};
    case SDLK_SPACE: return Key{KeyCode::kFreeze};
    case SDLK_r: return Key{KeyCode::kRestart};
    case SDLK_s: return Key{KeyCode::kSave};
    case SDLK_f: return Key{KeyCode::kFullscreen};
    case SDLK_h: return Key{KeyCode::kOverlay};
    case SDLK_ESCAPE:
    case SDLK_q: return Key{KeyCode::kQuit};
    case SDLK_KP_0: return Key{KeyCode::kDigit, 0};
    default: break;
  }
  if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return Key{KeyCode::kDigit, int(key.sym - SDLK_0)};
  if (key.sym >= SDLK_KP_1 && key.sym <= SDLK_KP_9) return Key{KeyCode::kDigit, int(key.sym - SDLK_KP_1) + 1};
  return std::nullopt;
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

void act(Show& show, const Window& window, Action action) {
  switch (action) {
    case Action::kNone: break;
    case Action::kSetParameters: sendParameters(show); break;
    case Action::kSwitchEffect:
      loadEffect(show);
      setTitle(window, show);
      break;
    case Action::kRestart:
      show.fEffect.fInstance.reset();
      show.fEffect.fInstance = createInstance(*show.fEffect.fPlugin, show.fWidth, show.fHeight, show.fDepth);
      sendParameters(show);
      break;
    case Action::kSave: show.fSaveWanted = true; break;  // once the next frame is shown
    case Action::kFullscreen:
      SDL_SetWindowFullscreen(window.fWindow, show.fControls.fFullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      break;
  }
}

void handleEvents(Show& show, const Window& window) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      show.fControls.fQuit = true;
    } else if (event.type == SDL_KEYDOWN) {
      if (const std::optional<Key> key = keyOf(event.key.keysym)) act(show, window, applyKey(show.fControls, *key));
    } else if (event.type == SDL_MOUSEMOTION && (event.motion.state & SDL_BUTTON_LMASK) != 0) {
      int width = 1, height = 1;
      SDL_GetWindowSize(window.fWindow, &width, &height);
      const bool fine = (SDL_GetModState() & KMOD_SHIFT) != 0;
      if (dragParameter(show.fControls, double(event.motion.xrel) / std::max(1, width), fine)) sendParameters(show);
    }
  }
}

// The overlay's figures: means over the last kStatsSeconds, the first time per frame at once.
void countFrame(Show& show, double processMs) {
  const Clock::time_point now = Clock::now();
  ++show.fStatsFrames;
  show.fStatsMs += processMs;
  const double seconds = std::chrono::duration<double>(now - show.fStatsStart).count();
  if (show.fProcessMs == 0) show.fProcessMs = processMs;
  if (seconds < kStatsSeconds) return;
  show.fProcessMs = show.fStatsMs / show.fStatsFrames;
  show.fShownFps = show.fStatsFrames / seconds;
  show.fStatsStart = now;
  show.fStatsFrames = 0;
  show.fStatsMs = 0;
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

void playFrames(Show& show, const Window& window, const Options& o, const std::vector<Key>& keys) {
  Clock::time_point next = Clock::now();
  show.fStatsStart = next;
  for (std::uint64_t frame = 0; o.fFrames == 0 || frame < o.fFrames; ++frame) {
    handleEvents(show, window);
    if (frame < keys.size()) act(show, window, applyKey(show.fControls, keys[frame]));
    if (show.fControls.fQuit) return;
    if (!show.fControls.fFrozen || !show.fHaveInput) {
      readLiveFrame(show.fSource, show.fInput);
      show.fHaveInput = true;
    }
    show.fShown.fPixels = show.fInput.fPixels;
    const Clock::time_point start = Clock::now();
    processFrame(*show.fEffect.fInstance, show.fShown.fPixels.data());
    countFrame(show, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    show.fHaveShown = true;
    present(window, show);
    if (show.fSaveWanted) saveShot(show);
    show.fSaveWanted = false;
    pace(next, show.fFps);
  }
}

}  // namespace

void runPlay(const Options& o, const std::string& pluginDir) {
  // Everything the command line and the input can get wrong is found before a window opens.
  const std::vector<Key> keys = parseKeys(o.fKeys);
  if (!o.fSave.empty()) {
    if (!o.fSave.ends_with(".png") && !o.fSave.ends_with(".PNG"))
      usageError("bad --save name '" + o.fSave + "': expected a PNG file name (NAME.png)");
    PendingFile probe(o.fSave);  // an unwritable place shows now, not after the show
  }
  Show show;
  std::size_t start = 0;
  show.fChoices = effectChoices(o.fTarget, pluginDir, start);
  show.fDepth = o.fDepth;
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
  {
    Window window;
    openWindow(window, show);
    playFrames(show, window, o, keys);
  }
  if (o.fPrintOverlay)
    for (const OverlayLine& line : overlayLines(factsOf(show))) std::printf("%s\n", line.fText.c_str());
  if (!o.fSave.empty()) {
    if (!show.fHaveShown) fail("no frame was shown, so none is saved to " + o.fSave);
    writePng(o.fSave, rgbOf(show.fShown));
  }
}

}  // namespace fluxgrain::tool
