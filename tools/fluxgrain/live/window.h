// The window of `fluxgrain play`, through SDL: opened at a size that suits the frames, a frame
// shown scaled to fit with the overlay over it, and what the keyboard and the mouse send. The
// only part of the tool that speaks to SDL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fluxgrain/live/controls.h"
#include "tools/fluxgrain/live/overlay.h"
#include "tools/fluxgrain/media/image.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace fluxgrain::tool {

// An open window; closing the first one opened ends SDL's video.
struct Window {
  SDL_Window* fWindow = nullptr;
  SDL_Renderer* fRenderer = nullptr;
  SDL_Texture* fTexture = nullptr;  // one frame of the effect's size and depth
  bool fOwnsVideo = false;          // openWindow's: it started SDL's video (the clean output did not)
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();
};

// Opens the window for frames of width x height at `depth` bits per pixel; fails with a
// one-line reason (and how to run without a display).
void openWindow(Window& window, std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                const std::string& title);
// The clean output (--output-display): a borderless window filling display `display` (from 0, as
// SDL counts them; opened after the first window) for the picture alone. Fails with one line
// naming the displays there are.
void openOutputWindow(Window& window, int display, std::uint32_t width, std::uint32_t height, std::uint32_t depth);
void setWindowTitle(const Window& window, const std::string& title);
void setFullscreen(const Window& window, bool fullscreen);

// Shows `frame` scaled to fit the window, its shape kept, on black, with the overlay's lines
// over it unless there are none.
void presentFrame(const Window& window, const Image& frame, const std::vector<OverlayLine>& overlay);

// What the window received: a key, a sideways drag with the left button, or the window closed.
struct WindowEvent {
  enum class Kind { kKey, kDrag, kClose } fKind = Kind::kClose;
  Key fKey = {};
  double fDrag = 0;    // kDrag: how far, as a fraction of the window's width
  bool fFine = false;  // kDrag: with Shift
};

// The key of the show an SDL key press stands for (SDL's key code and modifier bits);
// std::nullopt for a key the show has no use for.
std::optional<Key> keyOf(std::int32_t sdlKey, std::uint16_t sdlModifiers);

// The next event waiting, std::nullopt when there is none; events the show has no use for are
// passed over.
std::optional<WindowEvent> nextEvent(const Window& window);

}  // namespace fluxgrain::tool
