// What the OBS tests compare: the canvas's tiles as RGBA and a FreeFrame instance that follows
// a filter.
#pragma once

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/obs/obsHost.h"
#include "tests/plugin/pluginHost.h"

namespace fluxgrain::test {

inline std::string filterId(const PluginCase& c) {
  std::string id = std::string("fluxgrain_") + c.fEffectWord;
  for (char& ch : id) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return id;
}

using Bytes = std::vector<std::uint8_t>;

// Where the filters run, and how many frames behind the source their output is.
enum class Path { kGpu, kCpuStaged, kCpuSameFrame };
inline int framesBehind(Path path) { return path == Path::kCpuStaged ? 1 : 0; }

inline std::string pathName(const ::testing::TestParamInfo<Path>& param) {
  return param.param == Path::kGpu         ? "Gpu"
         : param.param == Path::kCpuStaged ? "CpuStaged"
                                           : "CpuSameFrame";
}

// Puts the filters made from now on on `path`: FLUXGRAIN_OBS_PATH in this process (the module
// reads it as each filter draws its first picture; one process per test), and the settings a
// filter needs for it, to be released by the caller.
inline obs_data_t* settingsForPath(Path path) {
  if (path == Path::kGpu) {
    unsetenv("FLUXGRAIN_OBS_PATH");
  } else {
    setenv("FLUXGRAIN_OBS_PATH", "cpu", 1);
  }
  obs_data_t* settings = obs_data_create();
  obs_data_set_bool(settings, "lowest_latency", path == Path::kCpuSameFrame);
  return settings;
}

// The canvas's w x h pixels at (x, y), reordered from BGRA to the RGBA the effect saw.
inline Bytes tileRgba(const ObsHost& host, const Captured& frame, std::uint32_t x, std::uint32_t y,
               std::uint32_t w, std::uint32_t h) {
  Bytes rgba(std::size_t(w) * h * 4);
  for (std::uint32_t row = 0; row < h; ++row) {
    for (std::uint32_t col = 0; col < w; ++col) {
      const std::uint8_t* s = &frame.fBgra[((std::size_t(y) + row) * host.width() + x + col) * 4];
      std::uint8_t* d = &rgba[(std::size_t(row) * w + col) * 4];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  }
  return rgba;
}

// The pixels whose colour bytes differ; the first one is described in `first`.
inline long colourMismatches(const Bytes& got, const Bytes& want, std::uint32_t w, std::string& first) {
  long count = 0;
  for (std::size_t p = 0; p < want.size() / 4; ++p) {
    for (int b = 0; b < 3; ++b) {
      if (got[p * 4 + b] == want[p * 4 + b]) continue;
      if (count == 0) {
        first = "pixel (" + std::to_string(p % w) + ", " + std::to_string(p / w) + ") byte " +
                std::to_string(b) + ": " + std::to_string(got[p * 4 + b]) + " instead of " +
                std::to_string(want[p * 4 + b]);
      }
      ++count;
      break;
    }
  }
  return count;
}

// Every render of the feed's source (its filters included) left OBS's GL state as it found it.
inline void expectGlStateKept(Feed& feed, const char* name) {
  std::lock_guard<std::mutex> lock(feed.fLock);
  EXPECT_GT(feed.fRendersProbed, 0) << name << ": no render was probed";
  EXPECT_TRUE(feed.fGlChanges.empty())
      << name << ": " << feed.fGlChanges.size() << " renders changed the GL state, the first at "
      << feed.fGlChanges.front();
}

// OBS's GL objects once their count has not moved for 6 frames (OBS destroys a source when its
// graphics thread lets it go), or after 5 s.
inline GlSnapshot settledGlObjects(ObsHost& host) {
  GlSnapshot objects = host.glObjects();
  for (int still = 0, wait = 0; still < 6 && wait < 150; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(33));
    const GlSnapshot now = host.glObjects();
    still = glSnapshotDifference(objects, now).empty() ? still + 1 : 0;
    objects = now;
  }
  return objects;
}

// What a filter's properties say of its path.
inline std::string pathShown(obs_source_t* filter) {
  obs_properties_t* props = obs_source_properties(filter);
  const char* text = obs_property_description(obs_properties_get(props, "path"));
  std::string shown = text != nullptr ? text : "(no path shown)";
  obs_properties_destroy(props);
  return shown;
}

// A FreeFrame instance of the plug-in that follows a filter: made anew when the size changes (or
// on request), one FF_PROCESSFRAMECOPY per frame.
class Reference {
 public:
  explicit Reference(const PluginCase& c) : fPlugin(c.fName) {}
  bool loaded() const { return fPlugin.loaded(); }
  Bytes step(const Bytes& input, std::uint32_t w, std::uint32_t h, bool restart = false) {
    if (fInstance == nullptr || w != fWidth || h != fHeight || restart) {
      fInstance.reset();
      fInstance = std::make_unique<Instance>(fPlugin, w, h, FF_DEPTH_32);
      EXPECT_TRUE(fInstance->ok());
      fWidth = w;
      fHeight = h;
    }
    for (const auto& [index, value] : fParams) fInstance->set(index, value);
    Bytes in = input, out(input.size());
    EXPECT_EQ(fInstance->copy(in.data(), out.data()), FF_SUCCESS);
    return out;
  }
  void set(FFUInt32 index, float value) { fParams[index] = value; }

 private:
  PluginHandle fPlugin;
  std::unique_ptr<Instance> fInstance;
  std::uint32_t fWidth = 0, fHeight = 0;
  std::map<FFUInt32, float> fParams;
};

}  // namespace fluxgrain::test
