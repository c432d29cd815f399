// The shared stream of the frei0r filters, linked in: a render on one thread, as MLT's
// real_time=-1 makes it, from each clip's start never waits, however many instances of one effect
// and size it makes; a clip rendered from its middle waits once, at its first frame, for the
// grace only: never for another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "effects/effects.h"
#include "frei0r/frei0rFace.h"
#include "frei0r/sharedStream.h"

namespace fluxgrain {
namespace {

constexpr unsigned kW = 16, kH = 8;
constexpr double kPeriod = 0.04;  // 25 frames per second

// A frame of filter fFilter (an index into the render's filters) at fTime.
struct Step {
  int fFilter;
  double fTime;
};

struct OneThreadRender {
  const char* fName;
  std::vector<Step> fSteps;
  std::uint64_t fWaits;
};

std::vector<Step> clip(int filter, int firstFrame, int frames) {
  std::vector<Step> steps;
  for (int k = firstFrame; k < firstFrame + frames; ++k) steps.push_back({filter, k * kPeriod});
  return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Step> twoTracks(int frames) {
  std::vector<Step> steps;
  for (int k = 0; k < frames; ++k) steps = steps + std::vector<Step>{{0, k * kPeriod}, {1, k * kPeriod}};
  return steps;
}

const std::vector<OneThreadRender> kRenders = {
    {"a clip from its start", clip(0, 0, 12), 0},
    {"two clips with one effect, the second's times within a few frames of the first's",
     clip(0, 0, 3) + clip(1, 0, 12), 0},
    {"a one-frame clip from the middle of its file, then a clip from its start",
     clip(0, 40, 1) + clip(1, 0, 12), 1},
    {"a one-frame clip from the middle of its file, then another from the middle",
     clip(0, 40, 1) + clip(1, 20, 12), 2},
    {"two tracks with one effect each, at one size", twoTracks(12), 0},
    {"a redraw and a seek back to the start", clip(0, 0, 4) + clip(0, 3, 1) + clip(0, 0, 3), 0},
    // A player's dropped frames: in a young stream the frames between may still come from a
    // thread that has not made its instance yet.
    {"frames dropped in the first second", clip(0, 0, 4) + clip(0, 6, 3), 1},
    {"a render from the middle of a clip", clip(0, 40, 12), 1},
};

TEST(Frei0rStreamOnOneThread, WaitsOnlyForAFirstFrameInTheMiddleOfAClip) {
  for (const PluginDef* def : {&kGralden, &kPellum}) {
    for (const OneThreadRender& render : kRenders) {
      StreamWaits waits;
      // A thread of its own, as a render's; instances made at their first frame, as MLT makes them.
      std::thread([&] {
        std::vector<std::uint32_t> in(kW * kH, 0x80402010u), out(kW * kH);
        std::vector<f0r_instance_t> filters;
        const StreamWaits before = streamWaits();
        for (const Step& step : render.fSteps) {
          if (step.fFilter >= int(filters.size())) filters.push_back(frei0rConstruct(*def, kW, kH));
          ASSERT_NE(filters[std::size_t(step.fFilter)], nullptr);
          frei0rUpdate(*def, filters[std::size_t(step.fFilter)], step.fTime, in.data(), out.data());
        }
        waits.fAll = streamWaits().fAll - before.fAll;
        waits.fForAnotherThread = streamWaits().fForAnotherThread - before.fForAnotherThread;
        for (f0r_instance_t f : filters) frei0rDestruct(*def, f);
      }).join();
      EXPECT_EQ(waits.fAll, render.fWaits) << def->fName << ": " << render.fName;
      EXPECT_EQ(waits.fForAnotherThread, 0u) << def->fName << ": " << render.fName;
    }
  }
}

// Frames 0-7 of a clip, each from its own input.
using Frames = std::vector<std::vector<std::uint32_t>>;
Frames inputFrames() {
  Frames frames;
  for (std::uint32_t k = 0; k < 8; ++k) {
    std::vector<std::uint32_t> f(kW * kH);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = (std::uint32_t(i) * 2654435761u) ^ (k * 40503u);
    frames.push_back(f);
  }
  return frames;
}

// Two clips with one effect, one after the other, on two threads: the first one frame long, from
// the middle of its file, run by one thread only; the other thread brings the second clip's
// second frame while the first thread, done with the first clip, is slow to bring the second
// clip's first (a decoder's delay longer than a new stream's grace). The second clip's frames are
// those of a one-thread render, and the second frame was held for the first thread.
TEST(Frei0rStreamOnTwoThreads, AThreadThatNeverRanTheFirstClipWaitsForTheOther) {
  const Frames inputs = inputFrames();
  Frames expected(inputs.size(), std::vector<std::uint32_t>(kW * kH));
  std::thread([&] {
    f0r_instance_t one = frei0rConstruct(kGralden, kW, kH);
    for (std::size_t k = 0; k < inputs.size(); ++k)
      frei0rUpdate(kGralden, one, double(k) * kPeriod, inputs[k].data(), expected[k].data());
    frei0rDestruct(kGralden, one);
  }).join();
  Frames outputs = expected;
  for (auto& f : outputs) f.assign(f.size(), 0);
  const StreamWaits before = streamWaits();
  std::latch firstClipRun(1), secondFrameComing(1);
  std::thread both([&] {
    f0r_instance_t first = frei0rConstruct(kGralden, kW, kH);
    std::vector<std::uint32_t> out(kW * kH);
    frei0rUpdate(kGralden, first, 1.6, inputs[0].data(), out.data());
    firstClipRun.count_down();
    secondFrameComing.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    f0r_instance_t second = frei0rConstruct(kGralden, kW, kH);
    for (std::size_t k = 0; k < inputs.size(); k += 2)
      frei0rUpdate(kGralden, second, double(k) * kPeriod, inputs[k].data(), outputs[k].data());
    frei0rDestruct(kGralden, second);
    frei0rDestruct(kGralden, first);
  });
  std::thread secondOnly([&] {
    firstClipRun.wait();
    f0r_instance_t second = frei0rConstruct(kGralden, kW, kH);
    secondFrameComing.count_down();
    for (std::size_t k = 1; k < inputs.size(); k += 2)
      frei0rUpdate(kGralden, second, double(k) * kPeriod, inputs[k].data(), outputs[k].data());
    frei0rDestruct(kGralden, second);
  });
  both.join();
  secondOnly.join();
  for (std::size_t k = 0; k < inputs.size(); ++k) EXPECT_EQ(outputs[k], expected[k]) << "frame " << k;
  EXPECT_GE(streamWaits().fForAnotherThread - before.fForAnotherThread, 1u);
}

}  // namespace
}  // namespace fluxgrain
