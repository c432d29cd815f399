// The GPU path's fall back in libobs, with the tests' copy of the module whose GL functions a test
// breaks as a driver could: where the walk fails (every draw refused from the middle of the run,
// or no program linking from the first frame), each of the eight filters goes on on the CPU a
// frame behind, from a new instance, says why once, shows its new path, and gives the FreeFrame
// plug-in's colour bytes again from the second frame on; the GL objects of its GPU path go with
// it, and nothing of OBS's is left at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/obs/obsCompare.h"

namespace fluxgrain::test {
namespace {

constexpr std::uint32_t kW = 96, kH = 64;
constexpr int kFrames = 40;

struct FaultCase {
  const char* fName;
  const char* fFault;  // ObsHost::breakGl's name for what breaks
  int fBreakAt;        // output frames captured before it breaks (0: before the first render)
  const char* fWhy;    // what the log says after "the GPU walk failed: "
};

// One filtered feed's run, shown frame by shown frame: the tile captured for each (empty where
// none was), and the plug-in's output of an instance that steps on every frame from the first.
struct FeedRun {
  std::vector<Shown> fShown;
  std::vector<Bytes> fTile;
};

FeedRun feedRun(const ObsHost& host, Feed& feed, std::uint32_t x, std::uint32_t y) {
  FeedRun run;
  {
    std::lock_guard<std::mutex> lock(feed.fLock);
    run.fShown = feed.fShown;
  }
  run.fTile.resize(run.fShown.size());
  for (const Captured& frame : host.captured()) {
    for (std::size_t j = 0; j < run.fShown.size(); ++j) {
      if (run.fShown[j].fFrameTime == frame.fTime) run.fTile[j] = tileRgba(host, frame, x, y, kW, kH);
    }
  }
  return run;
}

bool sameColours(const Bytes& got, const Bytes& want) {
  std::string first;
  return colourMismatches(got, want, kW, first) == 0;
}

// The plug-in's outputs from frame `from` on, each frame's the output of the frame `behind`
// before it, of an instance that starts at frame `from - behind`; empty before `from`.
std::vector<Bytes> referenceRun(const PluginCase& c, const FeedRun& run, std::size_t from,
                                int behind) {
  Reference reference(c);
  std::vector<Bytes> out(run.fShown.size());
  for (std::size_t j = from; j < run.fShown.size(); ++j) {
    const Shown& s = run.fShown[j - behind];
    out[j] = reference.step(feedFrame(kW, kH, s.fTick, false), kW, kH);
  }
  return out;
}

// The frame whose GPU step failed: before it the captured tiles are the GPU path's (the plug-in's
// from the first frame), it and the next pass the source through, and from the one after the
// tiles are a new instance's a frame behind, started on the frame after the failure. -1 if no
// frame fits; `gpuFrames` and `cpuFrames` count the captured tiles of each kind.
long failedFrame(const PluginCase& c, const FeedRun& run, int& gpuFrames, int& cpuFrames) {
  const std::vector<Bytes> gpu = referenceRun(c, run, 0, 0);
  std::size_t firstOff = 0;
  gpuFrames = 0;
  for (; firstOff < run.fShown.size(); ++firstOff) {
    if (run.fTile[firstOff].empty()) continue;
    if (!sameColours(run.fTile[firstOff], gpu[firstOff])) break;
    ++gpuFrames;
  }
  // The failed frame and the next may not have been captured.
  for (std::size_t failed = firstOff >= 2 ? firstOff - 2 : 0; failed <= firstOff; ++failed) {
    const std::vector<Bytes> cpu = referenceRun(c, run, failed + 2, 1);
    cpuFrames = 0;
    bool all = true;
    for (std::size_t j = failed; j < run.fShown.size() && all; ++j) {
      if (run.fTile[j].empty()) continue;
      const bool source = j < failed + 2;
      all = sameColours(run.fTile[j],
                        source ? feedFrame(kW, kH, run.fShown[j].fTick, false) : cpu[j]);
      cpuFrames += all && !source ? 1 : 0;
    }
    if (all) return long(failed);
  }
  return -1;
}

class ObsFallback : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ObsFallback, AFailedWalkGoesOnOnTheCpuAFrameBehindAndSaysWhyOnce) {
  const FaultCase& fault = GetParam();
  ObsHost host(kW * 4, kH * 2, Module::kWithGlFaults);
  ASSERT_TRUE(host.ready());
  // Eight filters on the staged path from the start, run and taken away: the GL objects they
  // held while they ran are those the eight that fall back must hold.
  GlSnapshot stagedObjects;
  for (const Path path : {Path::kCpuStaged, Path::kGpu}) {
    obs_data_t* settings = settingsForPath(path);
    std::vector<Feed*> feeds;
    std::vector<obs_source_t*> filters;
    for (int i = 0; i < 8; ++i) {
      Feed& feed = host.addFeed(kW, kH);
      filters.push_back(host.addFilter(feed, filterId(kPlugins[i]).c_str(), settings));
      ASSERT_NE(filters.back(), nullptr);
      host.place(feed, float(i % 4 * kW), float(i / 4 * kH));
      feeds.push_back(&feed);
    }
    obs_data_release(settings);
    if (path == Path::kCpuStaged) {
      ASSERT_TRUE(host.run(8));
      stagedObjects = settledGlObjects(host);
      for (Feed* feed : feeds) host.remove(*feed);
      continue;
    }
    bool broken = fault.fBreakAt == 0 && host.breakGl(fault.fFault);
    ASSERT_TRUE(host.run(kFrames, [&](int captured) {
      if (!broken && captured >= fault.fBreakAt) broken = host.breakGl(fault.fFault);
    }));
    ASSERT_TRUE(broken) << "the module's GL functions could not be broken";

    for (int i = 0; i < 8; ++i) {
      const PluginCase& c = kPlugins[i];
      EXPECT_EQ(pathShown(filters[i]), "Runs on the CPU, 1 frame behind") << c.fName;
      const FeedRun run = feedRun(host, *feeds[i], i % 4 * kW, i / 4 * kH);
      int gpuFrames = 0, cpuFrames = 0;
      const long failed = failedFrame(c, run, gpuFrames, cpuFrames);
      EXPECT_GE(failed, 0) << c.fName << ": no frame after which the tiles are the source twice "
                                         "and then a new instance's a frame behind";
      if (fault.fBreakAt > 0) {
        EXPECT_GE(gpuFrames, 5) << c.fName << ": the GPU path did not run before the fault";
      } else {
        EXPECT_EQ(failed, 0) << c.fName;
      }
      EXPECT_GE(cpuFrames, 10) << c.fName;
      expectGlStateKept(*feeds[i], c.fName);
    }
    // The objects of the GPU path went when the filters fell back.
    EXPECT_EQ(glSnapshotDifference(stagedObjects, settledGlObjects(host)), "");
  }
  const std::vector<std::string> failures = logLines("the GPU walk failed: ");
  EXPECT_EQ(failures.size(), 8u);
  for (const PluginCase& c : kPlugins) {
    int lines = 0;
    const std::string name = std::string("Fluxgrain ") + c.fEffectWord + ":";
    for (const std::string& line : failures) {
      if (line.find(name) == std::string::npos) continue;
      ++lines;
      EXPECT_NE(line.find(std::string("runs on the CPU (a frame behind): the GPU walk failed: ") +
                          fault.fWhy),
                std::string::npos)
          << line;
    }
    EXPECT_EQ(lines, 1) << name;
  }
  EXPECT_EQ(host.shutdown(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Obs, ObsFallback,
    ::testing::Values(FaultCase{"DrawsRefusedMidRun", "draw", 12,
                                "OpenGL error while reading the source: 0x0501"},
                      FaultCase{"NoProgramLinksFromTheStart", "link", 0,
                                "the copy shader does not link"}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.fName); });

}  // namespace
}  // namespace fluxgrain::test
