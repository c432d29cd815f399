// A small libobs host for the module's tests: OBS's own library under Xvfb with no GUI, the
// module loaded from the build, feed sources of the test's own on a canvas of tiles, every render
// of a feed checked for changes to OBS's GL state, and every video frame OBS outputs read back.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <obs.h>
}

#include "tests/support/glSnapshot.h"

namespace fluxgrain::test {

// What a feed source showed in one video frame (its first render in that frame; for an async
// feed, the frame it was handed at that frame's tick).
struct Shown {
  std::uint64_t fFrameTime;
  long fTick;  // the frame's number in the feed's own sequence
  std::uint32_t fWidth, fHeight;
};

// A feed's source and what it showed.
struct Feed {
  obs_source_t* fSource = nullptr;
  std::uint32_t fWidth = 0, fHeight = 0;
  long fResizeAt = -1;  // the tick from which the feed has the second size
  std::uint32_t fWidth2 = 0, fHeight2 = 0;
  bool fYuv = false;  // an async source of I420 frames instead of a sync one of RGBA textures
  bool fWhite = false;  // every frame opaque white instead of busy bytes (sync feeds)
  long fTick = -1;
  gs_texture_t* fTexture = nullptr;
  long fTextureTick = -1;
  std::mutex fLock;
  std::vector<Shown> fShown;
  // The scene shows the feed through a probe source, which reads OBS's GL state right before
  // and right after each render of the feed's source (its filters included).
  obs_source_t* fProbe = nullptr;
  long fRendersProbed = 0;
  // The textures OBS had the feed's source draw into during the render probed (a filter's input,
  // which OBS then draws from, setting its sRGB decoding as it does).
  std::vector<GLint> fDrawnInto;
  std::vector<std::string> fGlChanges;  // what a render changed, one line each
};

// One video frame of the canvas (without the marker's strip), BGRA, rows packed.
struct Captured {
  std::uint64_t fTime;
  std::vector<std::uint8_t> fBgra;
};

// Where the module is loaded from: the build's, or the tests' copy whose GL functions a test can
// break (obsGlFaults.cpp).
enum class Module { kBuilt, kWithGlFaults };

// OBS started with a canvas of width x height at 30 frames per second and the module loaded; the
// destructor shuts OBS down. Below the canvas, a strip of 16 pixels shows a marker feed of its
// own, whose picture tells which render each output frame is.
class ObsHost {
 public:
  ObsHost(std::uint32_t width, std::uint32_t height, Module from = Module::kBuilt);
  ~ObsHost();
  ObsHost(const ObsHost&) = delete;
  ObsHost& operator=(const ObsHost&) = delete;

  bool ready() const { return fReady; }
  // Releases everything the test made and shuts OBS down (the destructor does it otherwise);
  // returns the number of OBS's allocations left unfreed (bnum_allocs, which OBS Studio reports as
  // its memory leaks at exit; -1 if OBS was not running): every object the module makes through
  // OBS counts.
  long shutdown();
  // How many GL objects of each kind OBS's context holds.
  GlSnapshot glObjects();
  std::uint32_t width() const { return fWidth; }
  std::uint32_t height() const { return fHeight; }

  // A feed source (sync RGBA or async I420) of the given size; the ObsHost owns the record.
  Feed& addFeed(std::uint32_t width, std::uint32_t height, bool yuv = false);
  // The filter `id` with `settings` (may be null) on the feed's source.
  obs_source_t* addFilter(Feed& feed, const char* id, obs_data_t* settings = nullptr);
  // Takes the feed out of the scene and releases its source and filters, while OBS may be
  // drawing them; OBS destroys them once its graphics thread lets them go.
  void remove(Feed& feed);
  // The feed's source placed in the scene at (x, y), `copies` times (each over the last).
  void place(Feed& feed, float x, float y, int copies = 1);
  // Shows the scene on the canvas and captures `frames` video frames (dropping those of an
  // earlier run), each render once, in order, with the time of its render; false if they did not
  // all arrive within a minute. `progress`, if given, is called with the number captured so far
  // about every 20 ms.
  bool run(int frames, const std::function<void(int)>& progress = nullptr);

  const std::vector<Captured>& captured() const { return fCaptured; }
  // Breaks the module's GL function named by `fault` ("draw", "link") between two renders; false
  // where the module is not the one with GL faults.
  bool breakGl(const char* fault);
  // The lines the module wrote to OBS's log.
  std::vector<std::string> moduleLog();

  static std::mutex gLogLock;
  static std::vector<std::string> gLog;

 private:
  std::uint32_t fWidth, fHeight;
  bool fReady = false;
  bool fShutDown = false;
  const char* fModulePath;
  void* fDisplay = nullptr;
  obs_scene_t* fScene = nullptr;
  Feed* fMarker = nullptr;
  std::vector<Feed*> fFeeds;
  std::vector<obs_source_t*> fFilters;
  std::mutex fCaptureLock;
  std::vector<Captured> fCaptured;
  int fWanted = 0;
  static void onFrame(void* param, video_data* frame);
};

// The lines OBS logged during the last ObsHost's lifetime that contain `text`.
std::vector<std::string> logLines(const std::string& text);

// A feed's RGBA frame at a tick: busy bytes, opaque (sync feeds), or smooth colour waves (the
// YUV feed's frames before conversion).
std::vector<std::uint8_t> feedFrame(std::uint32_t width, std::uint32_t height, long tick, bool yuv);

}  // namespace fluxgrain::test
