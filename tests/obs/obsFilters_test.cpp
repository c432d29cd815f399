// The eight OBS filters in libobs itself (under Xvfb): each on a feed source of the test's own,
// the canvas read back and every filtered tile compared, colour byte for colour byte, with
// FF_PROCESSFRAMECOPY of the FreeFrame plug-in over the frames the feed showed.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/obs/obsHost.h"
#include "tests/plugin/pluginHost.h"

namespace fluxgrain::test {
namespace {

constexpr int kFrames = 36;

std::string filterId(const PluginCase& c) {
  std::string id = std::string("fluxgrain_") + c.fEffectWord;
  for (char& ch : id) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return id;
}

using Bytes = std::vector<std::uint8_t>;

// The canvas's w x h pixels at (x, y), reordered from BGRA to the RGBA the effect saw.
Bytes tileRgba(const ObsHost& host, const Captured& frame, std::uint32_t x, std::uint32_t y,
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
long colourMismatches(const Bytes& got, const Bytes& want, std::uint32_t w, std::string& first) {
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

// The plug-in's output for each video frame the feed showed, by frame time.
std::map<std::uint64_t, Bytes> referenceFrames(const PluginCase& c, Feed& feed) {
  Reference reference(c);
  std::map<std::uint64_t, Bytes> out;
  if (!reference.loaded()) return out;
  std::lock_guard<std::mutex> lock(feed.fLock);
  for (const Shown& s : feed.fShown) {
    out[s.fFrameTime] =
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
};

class EightFilters : public ::testing::TestWithParam<RunCase> {};

// All eight filters at once, each on its own feed in a tile of a 4 x 2 canvas.
TEST_P(EightFilters, ColourBytesEqualTheFreeFramePlugins) {
  const RunCase& run = GetParam();
  const std::uint32_t tileW = std::max(run.fWidth, run.fWidth2);
  const std::uint32_t tileH = std::max(run.fHeight, run.fHeight2);
  ObsHost host(tileW * 4, tileH * 2);
  ASSERT_TRUE(host.ready());
  std::vector<Feed*> feeds;
  for (int i = 0; i < 8; ++i) {
    Feed& feed = host.addFeed(run.fWidth, run.fHeight);
    feed.fResizeAt = run.fResizeAt;
    feed.fWidth2 = run.fWidth2;
    feed.fHeight2 = run.fHeight2;
    ASSERT_NE(host.addFilter(feed, filterId(kPlugins[i]).c_str()), nullptr) << kPlugins[i].fName;
    host.place(feed, float(i % 4 * tileW), float(i / 4 * tileH), run.fCopies);
    feeds.push_back(&feed);
  }
  ASSERT_TRUE(host.run(kFrames)) << "OBS did not output the frames";

  for (int i = 0; i < 8; ++i) {
    const PluginCase& c = kPlugins[i];
    const std::map<std::uint64_t, Bytes> want = referenceFrames(c, *feeds[i]);
    int compared = 0, resized = 0;
    long lastTick = -1;
    for (const Captured& frame : host.captured()) {
      const Shown shown = shownAt(*feeds[i], frame.fTime);
      if (shown.fTick < 0) continue;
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
    if (run.fResizeAt >= 0) {
      EXPECT_GE(resized, 10) << c.fName;
    }
  }
  EXPECT_TRUE(host.moduleLog().empty()) << host.moduleLog().front();
}

INSTANTIATE_TEST_SUITE_P(
    Obs, EightFilters,
    ::testing::Values(RunCase{"Rgba320x240", 320, 240, 1, -1, 0, 0},
                      RunCase{"OddSize161x97", 161, 97, 1, -1, 0, 0},
                      RunCase{"RenderedTwicePerFrame", 320, 240, 2, -1, 0, 0},
                      RunCase{"SizeChangeMidRun", 320, 240, 1, 16, 161, 97}),
    [](const ::testing::TestParamInfo<RunCase>& param) { return std::string(param.param.fName); });

}  // namespace
}  // namespace fluxgrain::test
