/*
 * Hosts a real libobs instance for the tests, with test sources registered into it and the canvas
 * read back frame by frame. Each Feed is owned by the host and reaches OBS as a pointer carried in
 * the source settings. The feed source draws a pattern picked by its tick, and a probe source
 * wraps it so OBS's GL state can be snapshotted around each render. A small marker feed drawn
 * below the canvas tells onFrame which video frame a captured picture belongs to. run starts
 * output and waits for captures, and shutdown releases everything in order and returns libobs's
 * count of allocations still live.
 */
#include "tests/obs/obsHost.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

extern "C" {
#include <obs-nix-platform.h>
#include <util/base.h>
#include <util/bmem.h>
}

#include "gl/glLoader.h"
#include "testkit/patternBytes.h"

namespace fluxgrain::test {

// Every line OBS logs since the last ObsHost was constructed, guarded by gLogLock because OBS logs
// from its own threads.
std::mutex ObsHost::gLogLock;
std::vector<std::string> ObsHost::gLog;

namespace {

constexpr std::uint32_t kFps = 30;
constexpr std::uint32_t kMaxTexture = 1024;
constexpr std::uint32_t kMarkerSize = 16;

// Lines longer than the 4095 characters the buffer holds are cut short. Levels at or below
// LOG_WARNING (errors and warnings) also go to stderr, and every level is kept for logLines.
void logHandler(int level, const char* format, va_list args, void*) {
  char line[4096];
  std::vsnprintf(line, sizeof line, format, args);
  if (level <= LOG_WARNING) std::fprintf(stderr, "obs: %s\n", line);
  std::lock_guard<std::mutex> lock(ObsHost::gLogLock);
  ObsHost::gLog.emplace_back(line);
}

Feed& feedOf(void* data) { return *static_cast<Feed*>(data); }

void* feedCreate(obs_data_t* settings, obs_source_t* source) {
  // addFeed stores the Feed's address as the settings' "feed" integer. Setting fSource here is how
  // the host learns the source that obs_source_create made.
  auto* feed = reinterpret_cast<Feed*>(std::uintptr_t(obs_data_get_int(settings, "feed")));
  feed->fSource = source;
  return feed;
}

// Only the texture goes here; the Feed itself is deleted by ObsHost::shutdown after obs_shutdown,
// so it outlives every OBS callback.
void feedDestroy(void* data) {
  Feed& feed = feedOf(data);
  obs_enter_graphics();
  gs_texture_destroy(feed.fTexture);
  obs_leave_graphics();
  feed.fTexture = nullptr;
}

std::uint32_t feedWidth(void* data) {
  const Feed& feed = feedOf(data);
  // With fResizeAt 16, ticks 0 to 15 report fWidth and tick 16 onward reports fWidth2; a negative
  // fResizeAt never switches.
  return feed.fResizeAt >= 0 && feed.fTick >= feed.fResizeAt ? feed.fWidth2 : feed.fWidth;
}

std::uint32_t feedHeight(void* data) {
  const Feed& feed = feedOf(data);
  return feed.fResizeAt >= 0 && feed.fTick >= feed.fResizeAt ? feed.fHeight2 : feed.fHeight;
}

void noteShown(Feed& feed) {
  const std::uint64_t now = obs_get_video_frame_time();
  std::lock_guard<std::mutex> lock(feed.fLock);
  // A feed rendered several times in one video frame (several scene items) is recorded once for
  // that frame time.
  if (feed.fShown.empty() || feed.fShown.back().fFrameTime != now) {
    feed.fShown.push_back({now, feed.fTick, feedWidth(&feed), feedHeight(&feed)});
  }
}

std::uint8_t clampByte(double v) {
  // Rounds to the nearest byte and clamps. For example, 300.2 gives 255 and 127.5 gives 128.
  return std::uint8_t(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : std::lround(v));
}

// BT.709 limited-range I420 of an RGBA frame (even width and height).
void pushI420(Feed& feed, const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
  // Full-size luma plane and quarter-size chroma planes. An odd width or height drops the last
  // column or row from chroma.
  std::vector<std::uint8_t> y(std::size_t(w) * h), u(std::size_t(w / 2) * (h / 2)),
      v(std::size_t(w / 2) * (h / 2));
  auto luma = [&](std::size_t p) {
    return 0.2126 * rgba[p * 4] + 0.7152 * rgba[p * 4 + 1] + 0.0722 * rgba[p * 4 + 2];
  };
  // Limited-range luma maps 0..255 to 16..235, so a white pixel (L = 255) gives 235 and black
  // gives 16.
  for (std::size_t p = 0; p < std::size_t(w) * h; ++p) y[p] = clampByte(16.0 + luma(p) * 219.0 / 255.0);
  for (std::uint32_t cy = 0; cy < h / 2; ++cy) {
    for (std::uint32_t cx = 0; cx < w / 2; ++cx) {
      double cb = 0.0, cr = 0.0;
      for (std::uint32_t dy = 0; dy < 2; ++dy) {
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
          const std::size_t p = std::size_t(cy * 2 + dy) * w + cx * 2 + dx;
          const double l = luma(p);
          // Each chroma sample sums the four pixels of its 2x2 block. The sums are divided by 4
          // below, then scaled to the 224-step limited range around 128, so a grey block gives
          // 128.
          cb += (rgba[p * 4 + 2] - l) / 1.8556;
          cr += (rgba[p * 4] - l) / 1.5748;
        }
      }
      u[std::size_t(cy) * (w / 2) + cx] = clampByte(128.0 + cb / 4.0 * 224.0 / 255.0);
      v[std::size_t(cy) * (w / 2) + cx] = clampByte(128.0 + cr / 4.0 * 224.0 / 255.0);
    }
  }
  obs_source_frame frame{};
  frame.data[0] = y.data();
  frame.data[1] = u.data();
  frame.data[2] = v.data();
  frame.linesize[0] = w;
  frame.linesize[1] = frame.linesize[2] = w / 2;
  frame.width = w;
  frame.height = h;
  frame.timestamp = obs_get_video_frame_time();
  frame.format = VIDEO_FORMAT_I420;
  frame.full_range = false;
  video_format_get_parameters(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, frame.color_matrix,
                              frame.color_range_min, frame.color_range_max);
  // The frame's buffers are local vectors, so this relies on OBS copying the planes during the
  // call.
  obs_source_output_video(feed.fSource, &frame);
}

void feedTick(void* data, float) {
  Feed& feed = feedOf(data);
  // The tick advances once per video tick and selects both the picture and, through feedWidth and
  // feedHeight, the size. An async feed pushes its frame from the tick because it has no render
  // callback.
  ++feed.fTick;
  if (feed.fYuv) {
    noteShown(feed);
    const std::uint32_t w = feedWidth(&feed), h = feedHeight(&feed);
    pushI420(feed, feedFrame(w, h, feed.fTick, true), w, h);
  }
}

void feedRender(void* data, gs_effect_t*) {
  Feed& feed = feedOf(data);
  const std::uint32_t w = feedWidth(&feed), h = feedHeight(&feed);
  noteShown(feed);
  // Records the texture being drawn into, so probeRender can leave that texture's sRGB decode
  // setting out of its comparison.
  if (glFunctionsLoaded()) feed.fDrawnInto.push_back(drawTargetTexture());
  // The texture is rebuilt only when the tick has moved, so a second render in the same frame
  // draws the same picture.
  if (feed.fTextureTick != feed.fTick) {
    gs_texture_destroy(feed.fTexture);
    // A feed larger than kMaxTexture draws a smaller picture stretched over its size.
    const std::uint32_t tw = std::min(w, kMaxTexture), th = std::min(h, kMaxTexture);
    const std::vector<std::uint8_t> bytes =
        feed.fWhite ? std::vector<std::uint8_t>(std::size_t(tw) * th * 4, 255)
                    : feedFrame(tw, th, feed.fTick, false);
    const std::uint8_t* planes[1] = {bytes.data()};
    // A zero width or height gives no texture, and the render then draws nothing.
    feed.fTexture = tw > 0 && th > 0 ? gs_texture_create(tw, th, GS_RGBA, 1, planes, 0) : nullptr;
    feed.fTextureTick = feed.fTick;
  }
  if (feed.fTexture == nullptr) return;
  gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
  gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), feed.fTexture);
  while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(feed.fTexture, 0, w, h);
}

const char* feedName(void*) { return "Fluxgrain test feed"; }

void* probeCreate(obs_data_t* settings, obs_source_t*) {
  // The probe shares the feed's Feed as its data. probeDestroy therefore frees nothing.
  return reinterpret_cast<Feed*>(std::uintptr_t(obs_data_get_int(settings, "feed")));
}

void probeDestroy(void*) {}

void probeChildren(void* data, obs_source_enum_proc_t each, void* param) {
  // Reporting the feed source as the probe's active child is how OBS comes to tick and show the
  // feed while only the probe sits in the scene.
  each(nullptr, feedOf(data).fSource, param);
}

// Brings OBS's GL state to where OBS's own next draw leaves it, whatever OBS drew last: a draw
// that writes nothing with OBS's default effect, as a render of a feed (filtered or not) ends,
// sets the program and the vertex array, and the blend state pushed and popped is applied to GL
// (before OBS's first pop, GL's blending may be off while OBS holds it on).
void settleObsState() {
  gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
  gs_blend_state_push();
  // With every colour channel masked, the draw below changes no pixel while still binding OBS's
  // program and vertex array.
  gs_enable_color(false, false, false, false);
  gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), nullptr);
  while (gs_effect_loop(effect, "Draw")) gs_draw_sprite(nullptr, 0, 1, 1);
  gs_enable_color(true, true, true, true);
  gs_blend_state_pop();
}

// The feed's source rendered between two readings of the GL state in OBS's own context.
void probeRender(void* data, gs_effect_t*) {
  Feed& feed = feedOf(data);
  std::string why;
  // If the GL functions cannot be loaded the feed still renders. The failure is recorded in
  // fGlChanges so the test sees it, not an empty result.
  if (!glFunctionsLoaded() && !loadGlFunctions(platformGlProc, &why)) {
    obs_source_video_render(feed.fSource);
    std::lock_guard<std::mutex> lock(feed.fLock);
    feed.fGlChanges.push_back("the GL state cannot be read: " + why);
    return;
  }
  settleObsState();
  // The textures OBS renders into decode sRGB on one tick and not on the next: a filter that
  // changes its input's setting and gives back another shows in the snapshots. OBS sets a
  // texture's setting each time it draws from it, so this changes no picture; the settings of
  // the textures OBS itself draws from during the render are left out: those the feed's source
  // draws into (a sync feed), or all (an async feed, whose frames OBS converts in textures of its
  // own).
  if (!feed.fYuv) setRenderTargetDecoding(feed.fTick % 2 == 0 ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
  // The snapshots are taken right after settleObsState, so only changes made inside the feed's
  // render, its filter included, show up in the difference.
  GlSnapshot before = takeGlSnapshot();
  // Cleared before the render, so it holds only the targets drawn into during this render.
  feed.fDrawnInto.clear();
  obs_source_video_render(feed.fSource);
  GlSnapshot after = takeGlSnapshot();
  const auto leftOut = [&](const GlValue& v) {
    if (feed.fYuv) return v.fName.rfind(kDecodeSettingPrefix, 0) == 0;
    return std::any_of(feed.fDrawnInto.begin(), feed.fDrawnInto.end(),
                       [&](GLint texture) { return v.fName == decodeSettingName(texture); });
  };
  for (GlSnapshot* s : {&before, &after}) {
    s->erase(std::remove_if(s->begin(), s->end(), leftOut), s->end());
  }
  // An empty difference means the render left OBS's GL state as it found it. A non-empty one is
  // kept with its tick for expectGlStateKept.
  const std::string changed = glSnapshotDifference(before, after);
  std::lock_guard<std::mutex> lock(feed.fLock);
  ++feed.fRendersProbed;
  if (!changed.empty()) {
    feed.fGlChanges.push_back("tick " + std::to_string(feed.fTick) + ": " + changed);
  }
}

void registerFeeds() {
  obs_source_info feed{};
  feed.type = OBS_SOURCE_TYPE_INPUT;
  feed.get_name = feedName;
  feed.create = feedCreate;
  feed.destroy = feedDestroy;
  feed.video_tick = feedTick;

  // Both feed kinds copy the shared callbacks. The sync one draws itself at the size feedWidth and
  // feedHeight report.
  obs_source_info sync = feed;
  sync.id = "fluxgrain_test_feed";
  sync.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
  sync.get_width = feedWidth;
  sync.get_height = feedHeight;
  sync.video_render = feedRender;
  obs_register_source(&sync);

  obs_source_info async = feed;
  async.id = "fluxgrain_test_yuv_feed";
  // The async feed has no size or render callbacks, so OBS takes its size from the frames pushed
  // in feedTick.
  async.output_flags = OBS_SOURCE_ASYNC_VIDEO;
  obs_register_source(&async);

  obs_source_info probe{};
  probe.id = "fluxgrain_test_probe";
  probe.type = OBS_SOURCE_TYPE_INPUT;
  probe.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
  probe.get_name = feedName;
  probe.create = probeCreate;
  probe.destroy = probeDestroy;
  // The probe reports the feed source's size, so a filter that changes its output size changes the
  // probe's too.
  probe.get_width = [](void* data) { return obs_source_get_width(feedOf(data).fSource); };
  probe.get_height = [](void* data) { return obs_source_get_height(feedOf(data).fSource); };
  probe.video_render = probeRender;
  probe.enum_active_sources = probeChildren;
  obs_register_source(&probe);
}

}  // namespace

std::vector<std::uint8_t> feedFrame(std::uint32_t width, std::uint32_t height, long tick, bool yuv) {
  const std::size_t pixels = std::size_t(width) * height;
  if (!yuv) {
    // The tick seeds the pattern (times 7919, plus 1), so each tick gives a different picture. The
    // marker relies on this to identify frames, and alpha is forced opaque.
    std::vector<std::uint8_t> bytes = patternBytes(pixels * 4, std::uint32_t(tick) * 7919u + 1u);
    for (std::size_t p = 0; p < pixels; ++p) bytes[p * 4 + 3] = 255;
    return bytes;
  }
  std::vector<std::uint8_t> bytes(pixels * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &bytes[(std::size_t(y) * width + x) * 4];
      // The YUV feed's picture is made of sine waves that change slowly from pixel to pixel and
      // from tick to tick, each channel kept in 28..228.
      p[0] = clampByte(128.0 + 100.0 * std::sin(x / 17.0 + tick * 0.2));
      p[1] = clampByte(128.0 + 100.0 * std::sin(y / 13.0 - tick * 0.15));
      p[2] = clampByte(128.0 + 100.0 * std::sin((x + y) / 23.0 + tick * 0.1));
      p[3] = 255;
    }
  }
  return bytes;
}

ObsHost::ObsHost(std::uint32_t width, std::uint32_t height, Module from)
    : fWidth(width),
      fHeight(height),
      fModulePath(from == Module::kBuilt ? FLUXGRAIN_OBS_DIR "/bin/fluxgrain-obs.so"
                                           : FLUXGRAIN_OBS_FAULTS_BIN "/fluxgrain-obs.so") {
  {
    std::lock_guard<std::mutex> lock(gLogLock);
    gLog.clear();
  }
  base_set_log_handler(logHandler, nullptr);
  fDisplay = XOpenDisplay(nullptr);
  if (fDisplay == nullptr) {
    std::fprintf(stderr, "no X display (run under xvfb-run)\n");
    // Each early return leaves the host not ready, which callers check through ready().
    return;
  }
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(fDisplay);
  if (!obs_startup("en-US", nullptr, nullptr)) return;
  obs_audio_info audio{48000, SPEAKERS_STEREO};
  obs_reset_audio(&audio);
  obs_video_info video{};
  video.graphics_module = "libobs-opengl";
  video.fps_num = kFps;
  video.fps_den = 1;
  video.base_width = video.output_width = width;
  // The canvas is the test's area plus a kMarkerSize strip below it, where the marker feed is
  // placed.
  video.base_height = video.output_height = height + kMarkerSize;
  video.output_format = VIDEO_FORMAT_BGRA;
  video.gpu_conversion = true;
  // BGRA output in sRGB at full range with no scaling, so read-back bytes can be compared with the
  // plug-in's RGBA output after swapping red and blue.
  video.colorspace = VIDEO_CS_SRGB;
  video.range = VIDEO_RANGE_FULL;
  video.scale_type = OBS_SCALE_DISABLE;
  if (obs_reset_video(&video) != OBS_VIDEO_SUCCESS) {
    std::fprintf(stderr, "obs_reset_video failed\n");
    return;
  }
  obs_module_t* module = nullptr;
  const int opened = obs_open_module(&module, fModulePath, FLUXGRAIN_OBS_DIR "/data/fluxgrain-obs");
  if (opened != MODULE_SUCCESS || !obs_init_module(module)) {
    std::fprintf(stderr, "the module did not load (%d)\n", opened);
    return;
  }
  obs_post_load_modules();
  registerFeeds();
  fScene = obs_scene_create("Fluxgrain test scene");
  fReady = fScene != nullptr;
  if (fReady) {
    // The marker is added last, so every feed added later gets a later number. Its position is
    // just under the test area.
    fMarker = &addFeed(kMarkerSize, kMarkerSize);
    place(*fMarker, 0.0f, float(height));
  }
}

ObsHost::~ObsHost() { shutdown(); }

long ObsHost::shutdown() {
  // Runs once: the destructor's call after an explicit one returns -1.
  if (fShutDown) return -1;
  fShutDown = true;
  if (!obs_initialized()) {
    if (fDisplay != nullptr) XCloseDisplay(static_cast<Display*>(fDisplay));
    return -1;
  }
  // Releases run top-down: output, filters, scene, then each feed's probe and source. The Feeds
  // are deleted only after obs_shutdown, because feedDestroy still uses them.
  obs_set_output_source(0, nullptr);
  for (obs_source_t* filter : fFilters) obs_source_release(filter);
  if (fScene != nullptr) obs_scene_release(fScene);
  for (Feed* feed : fFeeds) {
    if (feed->fProbe != nullptr) obs_source_release(feed->fProbe);
    if (feed->fSource != nullptr) obs_source_release(feed->fSource);
  }
  obs_shutdown();
  for (Feed* feed : fFeeds) delete feed;
  fFeeds.clear();
  if (fDisplay != nullptr) XCloseDisplay(static_cast<Display*>(fDisplay));
  // libobs's count of allocations still live; the tests expect 0 here.
  return bnum_allocs();
}

Feed& ObsHost::addFeed(std::uint32_t width, std::uint32_t height, bool yuv) {
  Feed* feed = new Feed;
  feed->fWidth = width;
  feed->fHeight = height;
  feed->fYuv = yuv;
  fFeeds.push_back(feed);
  obs_data_t* settings = obs_data_create();
  // The pointer travels as a 64-bit integer and is read back in feedCreate and probeCreate.
  obs_data_set_int(settings, "feed", static_cast<long long>(std::uintptr_t(feed)));
  const std::string name = "feed " + std::to_string(fFeeds.size());
  // The returned reference is not stored here. feedCreate has put the same source in
  // feed->fSource, and that reference is the one released in remove or shutdown.
  obs_source_create(yuv ? "fluxgrain_test_yuv_feed" : "fluxgrain_test_feed", name.c_str(),
                    settings, nullptr);
  feed->fProbe = obs_source_create("fluxgrain_test_probe", (name + " probe").c_str(), settings,
                                   nullptr);
  obs_data_release(settings);
  // Unbuffered, a pushed frame is shown at once and not queued by its timestamp.
  if (yuv) obs_source_set_async_unbuffered(feed->fSource, true);
  return *feed;
}

obs_source_t* ObsHost::addFilter(Feed& feed, const char* id, obs_data_t* settings) {
  // The filter count is appended so that two filters of one id get distinct names.
  const std::string name = std::string(id) + " " + std::to_string(fFilters.size());
  obs_source_t* filter = obs_source_create(id, name.c_str(), settings, nullptr);
  // A failed create adds nothing, so shutdown never sees a null filter.
  if (filter == nullptr) return nullptr;
  obs_source_filter_add(feed.fSource, filter);
  fFilters.push_back(filter);
  return filter;
}

void ObsHost::remove(Feed& feed) {
  // Loops because place may have added several scene items for one probe.
  while (obs_sceneitem_t* item = obs_scene_find_source(fScene, obs_source_get_name(feed.fProbe))) {
    obs_sceneitem_remove(item);
  }
  for (auto f = fFilters.begin(); f != fFilters.end();) {
    if (obs_filter_get_parent(*f) != feed.fSource) {
      ++f;
      continue;
    }
    obs_source_filter_remove(feed.fSource, *f);
    obs_source_release(*f);
    // erase returns the next element, so the loop goes on without skipping one.
    f = fFilters.erase(f);
  }
  obs_source_release(feed.fProbe);
  obs_source_release(feed.fSource);
  // Nulled so shutdown does not release them again. The Feed stays in fFeeds until shutdown
  // deletes it.
  feed.fProbe = feed.fSource = nullptr;
}

GlSnapshot ObsHost::glObjects() {
  obs_enter_graphics();
  // GL objects can be counted only with OBS's graphics context current.
  GlSnapshot counts = countGlObjects(platformGlProc);
  obs_leave_graphics();
  return counts;
}

void ObsHost::place(Feed& feed, float x, float y, int copies) {
  for (int i = 0; i < copies; ++i) {
    obs_sceneitem_t* item = obs_scene_add(fScene, feed.fProbe);
    vec2 pos;
    vec2_set(&pos, x, y);
    obs_sceneitem_set_pos(item, &pos);
    // Scaling is disabled so each tile lands pixel for pixel at its position.
    obs_sceneitem_set_scale_filter(item, OBS_SCALE_DISABLE);
  }
}

void ObsHost::onFrame(void* param, video_data* frame) {
  auto* host = static_cast<ObsHost*>(param);
  const std::size_t row = std::size_t(host->fWidth) * 4;
  // The frame's render, told by the marker's picture: the time that came with the frame may be a
  // later frame's when OBS falls behind. Frames from before the marker's first one, and the
  // copies of a frame that OBS outputs again, are left out.
  std::vector<std::uint8_t> marker(std::size_t(kMarkerSize) * kMarkerSize * 4);
  for (std::uint32_t y = 0; y < kMarkerSize; ++y) {
    // The marker rows start at row fHeight. Each BGRA pixel is reordered to RGBA so it can be
    // compared with feedFrame's bytes.
    const std::uint8_t* line = frame->data[0] + std::size_t(host->fHeight + y) * frame->linesize[0];
    for (std::uint32_t x = 0; x < kMarkerSize; ++x) {
      std::uint8_t* p = &marker[(std::size_t(y) * kMarkerSize + x) * 4];
      p[0] = line[x * 4 + 2];
      p[1] = line[x * 4 + 1];
      p[2] = line[x * 4];
      p[3] = line[x * 4 + 3];
    }
  }
  std::uint64_t time = 0;
  {
    Feed& m = *host->fMarker;
    std::lock_guard<std::mutex> lock(m.fLock);
    // Searches from the newest shown marker frame back. A time of 0 means the picture matched
    // none, as before the marker's first render.
    for (auto s = m.fShown.rbegin(); s != m.fShown.rend() && time == 0; ++s) {
      if (feedFrame(kMarkerSize, kMarkerSize, s->fTick, false) == marker) time = s->fFrameTime;
    }
  }
  std::lock_guard<std::mutex> lock(host->fCaptureLock);
  // Only fWanted frames are kept. A time no later than the last kept one means OBS output a frame
  // again, and that copy is dropped.
  if (time == 0 || int(host->fCaptured.size()) >= host->fWanted) return;
  if (!host->fCaptured.empty() && host->fCaptured.back().fTime >= time) return;
  Captured c{time, std::vector<std::uint8_t>(std::size_t(host->fWidth) * host->fHeight * 4)};
  for (std::uint32_t y = 0; y < host->fHeight; ++y) {
    // Copies fWidth * 4 bytes per row, skipping any padding in linesize and leaving out the marker
    // strip.
    std::memcpy(&c.fBgra[y * row], frame->data[0] + std::size_t(y) * frame->linesize[0], row);
  }
  host->fCaptured.push_back(std::move(c));
}

bool ObsHost::run(int frames, const std::function<void(int)>& progress) {
  {
    std::lock_guard<std::mutex> lock(fCaptureLock);
    fCaptured.clear();
    // Captures from a previous run are discarded, so captured() holds only this run's.
    fWanted = frames;
  }
  // The marker over everything the test placed.
  obs_sceneitem_set_order(obs_scene_find_source(fScene, obs_source_get_name(fMarker->fProbe)),
                          OBS_ORDER_MOVE_TOP);
  // The callback is registered before output starts, so the first output frame can be captured.
  obs_add_raw_video_callback(nullptr, onFrame, this);
  obs_set_output_source(0, obs_scene_get_source(fScene));
  bool complete = false;
  // Polls every 20 ms, for at most 3000 polls (about a minute). progress sees the count after each
  // poll, which is when obsFallback breaks GL mid-run.
  for (int i = 0; i < 3000 && !complete; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int count = 0;
    {
      std::lock_guard<std::mutex> lock(fCaptureLock);
      count = int(fCaptured.size());
    }
    complete = count >= fWanted;
    if (progress) progress(count);
  }
  obs_remove_raw_video_callback(onFrame, this);
  obs_set_output_source(0, nullptr);
  return complete;
}

bool ObsHost::breakGl(const char* fault) {
  // OBS has the module open: this takes a second reference to it, and gives it back.
  void* const library = dlopen(fModulePath, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  using BreakGl = bool (*)(const char*);
  const auto entry = reinterpret_cast<BreakGl>(dlsym(library, "fluxgrainBreakGl"));
  // The entry point swaps entries of the GL function table loaded for OBS's context, so it runs
  // with that context entered.
  obs_enter_graphics();
  const bool broken = entry != nullptr && entry(fault);
  obs_leave_graphics();
  dlclose(library);
  return broken;
}

std::vector<std::string> logLines(const std::string& text) {
  std::lock_guard<std::mutex> lock(ObsHost::gLogLock);
  std::vector<std::string> lines;
  // Plain substring matching over everything logged since this host was constructed.
  for (const std::string& line : ObsHost::gLog) {
    if (line.find(text) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ObsHost::moduleLog() { return logLines("[fluxgrain-obs]"); }

}  // namespace fluxgrain::test
