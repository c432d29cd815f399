// The eight OBS filters in libobs itself (under Xvfb): each on a feed source of the test's own,
// the canvas read back and every filtered tile compared, colour byte for colour byte, with
// FF_PROCESSFRAMECOPY of the FreeFrame plug-in over the frames the feed showed, on each path: the
// GPU walk in OBS's OpenGL context (4.1 or later), the CPU reading a frame behind (asked for, or
// where OBS's OpenGL is older), and the CPU reading the same frame; and no render of a filter
// changes OBS's GL state, the sRGB decode setting of the filter's input texture included.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/obs/obsCompare.h"

namespace fluxgrain::test {
namespace {

constexpr int kFrames = 36;

// The plug-in's output for each video frame the feed showed, by frame time: the output of the
// frame `behind` frames before it, from the first frame of its size on (before that the source
// passes through, and no output is expected).
std::map<std::uint64_t, Bytes> referenceFrames(const PluginCase& c, Feed& feed, int behind) {
  Reference reference(c);
  std::map<std::uint64_t, Bytes> out;
  if (!reference.loaded()) return out;
  std::lock_guard<std::mutex> lock(feed.fLock);
  const std::vector<Shown>& shown = feed.fShown;
  std::size_t sizeStart = 0;
  for (std::size_t n = 0; n < shown.size(); ++n) {
    if (shown[n].fWidth != shown[sizeStart].fWidth || shown[n].fHeight != shown[sizeStart].fHeight)
      sizeStart = n;
    if (n < sizeStart + std::size_t(behind)) continue;
    const Shown& s = shown[n - behind];
    out[shown[n].fFrameTime] =
        reference.step(feedFrame(s.fWidth, s.fHeight, s.fTick, false), s.fWidth, s.fHeight);
  }
  return out;
}

Shown shownAt(Feed& feed, std::uint64_t time) {
  std::lock_guard<std::mutex> lock(feed.fLock);
  for (const Shown& s : feed.fShown) {
    if (s.fFrameTime == time) return s;
  }
  return {0, -1, 0, 0};
}

struct RunCase {
  const char* fName;
  std::uint32_t fWidth, fHeight;
  int fCopies;  // scene items of each feed: renders per video frame
  long fResizeAt;
  std::uint32_t fWidth2, fHeight2;
  Path fPath;
  // The OpenGL version Mesa gives OBS's context instead of its own (null: its own). Below 4.1 the
  // filters read staged with no variable asking for it.
  const char* fGlVersion = nullptr;
};

class EightFilters : public ::testing::TestWithParam<RunCase> {};

// All eight filters at once, each on its own feed in a tile of a 4 x 2 canvas.
TEST_P(EightFilters, ColourBytesEqualTheFreeFramePlugins) {
  const RunCase& run = GetParam();
  const std::uint32_t tileW = std::max(run.fWidth, run.fWidth2);
  const std::uint32_t tileH = std::max(run.fHeight, run.fHeight2);
  obs_data_t* settings = settingsForPath(run.fGlVersion != nullptr ? Path::kGpu : run.fPath);
  if (run.fGlVersion != nullptr) setenv("MESA_GL_VERSION_OVERRIDE", run.fGlVersion, 1);
  ObsHost host(tileW * 4, tileH * 2);
  ASSERT_TRUE(host.ready());
  std::vector<Feed*> feeds;
  std::vector<obs_source_t*> filters;
  for (int i = 0; i < 8; ++i) {
    Feed& feed = host.addFeed(run.fWidth, run.fHeight);
    feed.fResizeAt = run.fResizeAt;
    feed.fWidth2 = run.fWidth2;
    feed.fHeight2 = run.fHeight2;
    filters.push_back(host.addFilter(feed, filterId(kPlugins[i]).c_str(), settings));
    ASSERT_NE(filters.back(), nullptr) << kPlugins[i].fName;
    host.place(feed, float(i % 4 * tileW), float(i / 4 * tileH), run.fCopies);
    feeds.push_back(&feed);
  }
  obs_data_release(settings);
  ASSERT_TRUE(host.run(kFrames)) << "OBS did not output the frames";

  const char* wantPath = run.fPath == Path::kGpu          ? "Runs on the GPU"
                         : run.fPath == Path::kCpuStaged ? "Runs on the CPU, 1 frame behind"
                                                         : "Runs on the CPU, the same frame";
  for (int i = 0; i < 8; ++i) {
    const PluginCase& c = kPlugins[i];
    EXPECT_EQ(pathShown(filters[i]), wantPath) << c.fName;
    const std::map<std::uint64_t, Bytes> want =
        referenceFrames(c, *feeds[i], framesBehind(run.fPath));
    int compared = 0, resized = 0;
    long lastTick = -1;
    for (const Captured& frame : host.captured()) {
      const Shown shown = shownAt(*feeds[i], frame.fTime);
      if (shown.fTick < 0 || want.count(frame.fTime) == 0) continue;
      if (lastTick >= 0) {
        EXPECT_GT(shown.fTick, lastTick) << c.fName << ": a frame came twice";
      }
      lastTick = shown.fTick;
      const Bytes got = tileRgba(host, frame, i % 4 * tileW, i / 4 * tileH, shown.fWidth,
                                 shown.fHeight);
      std::string first;
      const long bad = colourMismatches(got, want.at(frame.fTime), shown.fWidth, first);
      EXPECT_EQ(bad, 0) << c.fName << ", feed frame " << shown.fTick << " at " << shown.fWidth
                        << "x" << shown.fHeight << ": " << first;
      ++compared;
      if (shown.fWidth == run.fWidth2 && shown.fHeight == run.fHeight2) ++resized;
      if (bad != 0) break;
    }
    EXPECT_GE(compared, 30) << c.fName;
    expectGlStateKept(*feeds[i], c.fName);
    if (run.fResizeAt >= 0) {
      EXPECT_GE(resized, 10) << c.fName;
    }
  }
  // The GPU path logs nothing; a CPU path says once per filter why it was taken.
  const std::vector<std::string> log = host.moduleLog();
  if (run.fPath == Path::kGpu) {
    EXPECT_TRUE(log.empty()) << log.front();
  } else {
    EXPECT_EQ(log.size(), 8u);
    for (const std::string& line : log) {
      EXPECT_NE(line.find("runs on the CPU"), std::string::npos) << line;
      const std::string why = run.fGlVersion == nullptr
                                  ? "FLUXGRAIN_OBS_PATH=cpu"
                                  : std::string("OBS's OpenGL context is version ") +
                                        run.fGlVersion + ", and the GPU path needs 4.1";
      EXPECT_NE(line.find(why), std::string::npos) << line;
    }
  }
  // The filters and their sources released, OBS shut down: nothing of OBS's left allocated.
  EXPECT_EQ(host.shutdown(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Obs, EightFilters,
    ::testing::Values(RunCase{"Rgba320x240", 320, 240, 1, -1, 0, 0, Path::kGpu},
                      RunCase{"OddSize161x97", 161, 97, 1, -1, 0, 0, Path::kGpu},
                      RunCase{"RenderedTwicePerFrame", 320, 240, 2, -1, 0, 0, Path::kGpu},
                      RunCase{"SizeChangeMidRun", 320, 240, 1, 16, 161, 97, Path::kGpu},
                      RunCase{"StagedOddSize161x97", 161, 97, 1, -1, 0, 0, Path::kCpuStaged},
                      RunCase{"StagedSizeChangeMidRun", 320, 240, 2, 16, 161, 97,
                              Path::kCpuStaged},
                      RunCase{"GpuOnOpenGl41", 161, 97, 1, -1, 0, 0, Path::kGpu, "4.1"},
                      RunCase{"GpuOnOpenGl42RenderedTwiceSizeChange", 320, 240, 2, 16, 161, 97,
                              Path::kGpu, "4.2"},
                      RunCase{"StagedOnOpenGl40", 161, 97, 1, -1, 0, 0, Path::kCpuStaged,
                              "4.0"},
                      RunCase{"SameFrameOddSize161x97", 161, 97, 1, -1, 0, 0,
                              Path::kCpuSameFrame},
                      RunCase{"SameFrameSizeChangeMidRun", 320, 240, 1, 16, 161, 97,
                              Path::kCpuSameFrame}),
    [](const ::testing::TestParamInfo<RunCase>& param) { return std::string(param.param.fName); });

}  // namespace
}  // namespace fluxgrain::test
