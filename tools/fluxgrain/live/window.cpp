/*
 * Puts the play show on screen through SDL. openWindow checks for a display, starts SDL's video
 * and opens a resizable window sized for the frames; openOutputWindow then opens a borderless
 * window covering one display, and both get a renderer and a streaming texture at the frame's size
 * from attachRenderer. Each frame presentFrame uploads the pixels, fits them on black and draws
 * the overlay on top, and nextEvent turns waiting SDL events into keys, drags or a close. Because
 * openWindow starts SDL and marks itself as owner, it comes first; the owner's destructor ends
 * SDL's video for every window.
 */
#include "tools/fluxgrain/live/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

// A whole enlargement factor comes from these: a 320x240 frame shows at 640x480, a 1920x1080 frame
// at its own size.
constexpr int kLeastWindowWidth = 640, kLeastWindowHeight = 480;  // small frames are shown larger
// One step of text scale per 240 output rows: 1080 rows draw at 4, 480 at 2, anything under 480 at
// 1.
constexpr int kOverlayLinesPerScale = 240;  // the overlay's text grows with the window
constexpr int kOverlayInset = 8;

// An empty value counts as unset, like a missing one.
bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Adds SDL's own reason and how to run without a display; never returns.
[[noreturn]] void windowFailure(const char* what) {
  fail(std::string("cannot open a window: ") + what + " failed: " + SDL_GetError() +
       " (without a display, run under Xvfb or with SDL_VIDEODRIVER=offscreen)");
}

// A new panel and texture are made and dropped on every call. The surface borrows the panel's
// pixels at four bytes each, so the panel must outlive it; blending lets the panel's transparent
// parts show the picture.
void drawOverlay(const Window& window, const std::vector<OverlayLine>& lines, int outputHeight) {
  Image panel = overlayPanel(lines, std::max(1, outputHeight / kOverlayLinesPerScale));
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(panel.fPixels.data(), int(panel.fWidth), int(panel.fHeight),
                                                            32, int(panel.fWidth * 4), SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;  // the picture goes on without its overlay
  SDL_Texture* texture = SDL_CreateTextureFromSurface(window.fRenderer, surface);
  SDL_FreeSurface(surface);
  if (texture == nullptr) return;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  // Drawn at the inset from the top left in output pixels, at the panel's own size, not scaled
  // with the frame.
  const SDL_Rect at{.x = kOverlayInset, .y = kOverlayInset, .w = int(panel.fWidth), .h = int(panel.fHeight)};
  SDL_RenderCopy(window.fRenderer, texture, nullptr, &at);
  SDL_DestroyTexture(texture);
}

// The window's renderer and its texture for frames of the effect's size and depth.
void attachRenderer(Window& window, std::uint32_t frameWidth, std::uint32_t frameHeight, std::uint32_t depth) {
  window.fRenderer = SDL_CreateRenderer(window.fWindow, -1, 0);
  if (window.fRenderer == nullptr) windowFailure("SDL_CreateRenderer");
  // SDL reads this hint when a texture is created, so it must come before SDL_CreateTexture to
  // make the frame's texture scale smoothly.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // Depth 24 gets three-byte RGB; every other depth is taken as four-byte RGBA.
  window.fTexture = SDL_CreateTexture(window.fRenderer, depth == 24 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32,
                                      SDL_TEXTUREACCESS_STREAMING, int(frameWidth), int(frameHeight));
  if (window.fTexture == nullptr) windowFailure("SDL_CreateTexture");
  // The effects blend the fourth byte like the others; it is not a transparency to show.
  SDL_SetTextureBlendMode(window.fTexture, SDL_BLENDMODE_NONE);
}

}  // namespace

// Frees in reverse order of creation. SDL_Quit ends video for all windows, so any other window
// must be destroyed before the one whose fOwnsVideo is set.
Window::~Window() {
  if (fTexture != nullptr) SDL_DestroyTexture(fTexture);
  if (fRenderer != nullptr) SDL_DestroyRenderer(fRenderer);
  if (fWindow != nullptr) SDL_DestroyWindow(fWindow);
  if (fOwnsVideo) SDL_Quit();
}

// Shift turns Tab backwards, makes F1 to F8 store instead of recall, and rides along with the
// arrows as a fine step; Escape and q both quit.
std::optional<Key> keyOf(std::int32_t sdlKey, std::uint16_t sdlModifiers) {
  const bool shift = (sdlModifiers & KMOD_SHIFT) != 0;
  switch (sdlKey) {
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
    case SDLK_l: return Key{KeyCode::kLearn};
    case SDLK_ESCAPE:
    case SDLK_q: return Key{KeyCode::kQuit};
    // Keypad 0 is handled alone, since the keypad range below starts at SDLK_KP_1.
    case SDLK_KP_0: return Key{KeyCode::kDigit, 0};
    default: break;
  }
  if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return Key{KeyCode::kDigit, int(sdlKey - SDLK_0)};
  // F3 recalls preset 3; Shift+F3 stores into 3.
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F8)
    return Key{shift ? KeyCode::kStorePreset : KeyCode::kRecallPreset, int(sdlKey - SDLK_F1) + 1};
  if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return Key{KeyCode::kDigit, int(sdlKey - SDLK_KP_1) + 1};
  return std::nullopt;
}

void openWindow(Window& window, std::uint32_t frameWidth, std::uint32_t frameHeight, std::uint32_t depth,
                const std::string& title) {
  // Without a display SDL falls back on a driver that shows nothing, and the show would run unseen;
  // a driver chosen by name is the user's choice.
  if (!isSet("SDL_VIDEODRIVER") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
    fail("no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set; to run without one, "
         "set SDL_VIDEODRIVER=offscreen (nothing is shown; --frames N ends the run) or run it under xvfb-run");
  // Set before SDL_Init, so the destructor calls SDL_Quit even when a later step fails.
  window.fOwnsVideo = true;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) windowFailure("SDL_Init");
  // Small frames are shown enlarged by a whole factor; no window is larger than the screen.
  const int factor = std::max(1, std::min(kLeastWindowWidth / int(frameWidth), kLeastWindowHeight / int(frameHeight)));
  double width = double(frameWidth) * factor, height = double(frameHeight) * factor;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // Only ever shrinks, both sides alike: 3840x2160 with 1920x1040 usable scales by about 0.48 to
    // about 1848x1040. If the bounds cannot be read, the size stays as it is.
    const double shrink = std::min({1.0, usable.w / width, usable.h / height});
    width *= shrink;
    height *= shrink;
  }
  // The fixed title is replaced at once by setWindowTitle below.
  window.fWindow = SDL_CreateWindow("fluxgrain play", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(1, int(width)), std::max(1, int(height)), SDL_WINDOW_RESIZABLE);
  if (window.fWindow == nullptr) windowFailure("SDL_CreateWindow");
  attachRenderer(window, frameWidth, frameHeight, depth);
  setWindowTitle(window, title);
}

// Relies on SDL started by openWindow and leaves fOwnsVideo false, so closing this window does not
// end SDL.
void openOutputWindow(Window& window, int display, std::uint32_t frameWidth, std::uint32_t frameHeight,
                      std::uint32_t depth) {
  const int displays = SDL_GetNumVideoDisplays();
  SDL_Rect bounds;
  // Asking for display 2 with two displays fails with "there are displays 0 to 1".
  if (display >= displays || SDL_GetDisplayBounds(display, &bounds) != 0)
    fail("no display " + std::to_string(display) + " for --output-display: there " +
         (displays == 1 ? std::string("is display 0 only") : "are displays 0 to " + std::to_string(displays - 1)));
  window.fWindow = SDL_CreateWindow("fluxgrain play: output", SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                    SDL_WINDOWPOS_CENTERED_DISPLAY(display), bounds.w, bounds.h,
                                    SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (window.fWindow == nullptr) windowFailure("SDL_CreateWindow");
  attachRenderer(window, frameWidth, frameHeight, depth);
}

void setWindowTitle(const Window& window, const std::string& title) { SDL_SetWindowTitle(window.fWindow, title.c_str()); }

void setFullscreen(const Window& window, bool fullscreen) {
  // Fullscreen takes the desktop's mode; 0 goes back to a window.
  SDL_SetWindowFullscreen(window.fWindow, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void presentFrame(const Window& window, const Image& frame, const std::vector<OverlayLine>& overlay) {
  // The row pitch is width times bytes per pixel; it matches the texture only when the frame has
  // the size and depth the window was opened with.
  SDL_UpdateTexture(window.fTexture, nullptr, frame.fPixels.data(), int(frame.fWidth * frame.fBytesPerPixel));
  SDL_SetRenderDrawColor(window.fRenderer, 0, 0, 0, 255);
  SDL_RenderClear(window.fRenderer);
  int outWidth = 1, outHeight = 1;
  // The renderer's size in pixels, which on a high-DPI screen can exceed the window's size.
  SDL_GetRendererOutputSize(window.fRenderer, &outWidth, &outHeight);
  // The smaller ratio fits the whole frame: a 640x480 frame in 1920x1080 scales by 2.25 to
  // 1440x1080, centred at x 240.
  const double scale = std::min(double(outWidth) / frame.fWidth, double(outHeight) / frame.fHeight);
  const int width = std::max(1, int(frame.fWidth * scale + 0.5)), height = std::max(1, int(frame.fHeight * scale + 0.5));
  const SDL_Rect fit{.x = (outWidth - width) / 2, .y = (outHeight - height) / 2, .w = width, .h = height};
  SDL_RenderCopy(window.fRenderer, window.fTexture, nullptr, &fit);
  // Drawn after the frame so it lies on top, sized by the output height.
  if (!overlay.empty()) drawOverlay(window, overlay, outHeight);
  SDL_RenderPresent(window.fRenderer);
}

// Drains unused events until it finds one the show uses; a close of any window or a quit request
// comes back as kClose.
std::optional<WindowEvent> nextEvent(const Window& window) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
      return WindowEvent{.fKind = WindowEvent::Kind::kClose};
    // SDL also sends key-down for auto-repeat, so a held key yields a key event for each repeat.
    if (event.type == SDL_KEYDOWN) {
      if (const std::optional<Key> key = keyOf(event.key.keysym.sym, event.key.keysym.mod))
        return WindowEvent{.fKind = WindowEvent::Kind::kKey, .fKey = *key};
    } else if (event.type == SDL_MOUSEMOTION && (event.motion.state & SDL_BUTTON_LMASK) != 0) {
      int width = 1, height = 1;
      SDL_GetWindowSize(window.fWindow, &width, &height);
      // Only while the left button is held: 64 pixels right in a 1280-wide window is 0.05, a move
      // left gives a negative value. Shift is read as the event is handled.
      return WindowEvent{.fKind = WindowEvent::Kind::kDrag,
                         .fDrag = double(event.motion.xrel) / std::max(1, width),
                         .fFine = (SDL_GetModState() & KMOD_SHIFT) != 0};
    }
  }
  return std::nullopt;
}

}  // namespace fluxgrain::tool
