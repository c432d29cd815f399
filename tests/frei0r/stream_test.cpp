// The shared stream of the frei0r filters, linked in: a render on one thread, as MLT's
// real_time=-1 makes it, from each clip's start never waits, however many instances of one effect
// and size it makes; a clip rendered from its middle waits once, at its first frame, for the
// grace only: never for another thread.
#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <cstdint>
#include <latch>
#include <thread>
#include <vector>

#include "effects/effects.h"
#include "frei0r/frei0rFace.h"
#include "frei0r/sharedStream.h"
#include "frei0r/streamWaits.h"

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

// The frames of `inputs` from a one-thread render of `def` from the start.
Frames oneThreadFrames(const PluginDef& def, const Frames& inputs) {
  Frames frames(inputs.size(), std::vector<std::uint32_t>(kW * kH));
  std::thread([&] {
    f0r_instance_t one = frei0rConstruct(def, kW, kH);
    for (std::size_t k = 0; k < inputs.size(); ++k)
      frei0rUpdate(def, one, double(k) * kPeriod, inputs[k].data(), frames[k].data());
    frei0rDestruct(def, one);
  }).join();
  return frames;
}

// Two clips with one effect, one after the other, on two threads: the first one frame long, from
// the middle of its file, run by one thread only; the other thread brings the second clip's
// second frame while the first thread, done with the first clip, is slow to bring the second
// clip's first (a decoder's delay longer than a new stream's grace). The second clip's frames are
// those of a one-thread render, and the second frame was held for the first thread.
TEST(Frei0rStreamOnSeveralThreads, AThreadThatNeverRanTheFirstClipWaitsForTheOther) {
  const Frames inputs = inputFrames();
  const Frames expected = oneThreadFrames(kGralden, inputs);
  Frames outputs(inputs.size(), std::vector<std::uint32_t>(kW * kH));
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

// Gralden with a table builder that, on a thread that asks for it, says it has begun and waits to
// be let go: an instance whose making takes long, as it does for large frames.
thread_local std::latch* tMakingBegun = nullptr;
thread_local std::latch* tMakingLetGo = nullptr;
bool slowBuilder(PlugObj& obj) {
  if (tMakingBegun != nullptr) {
    tMakingBegun->count_down();
    tMakingLetGo->wait();
  }
  return kGralden.fBuildTable(obj);
}

// One clip from its start on several threads, each taking every Nth frame, the thread of a later
// frame the first to bring it while the threads of the frames before are still making their
// instances, each for longer than a new stream's grace:
// - two threads, the first frame's thread making its instance;
// - three threads whose instances the host makes one at a time (as MLT does): the second frame's
//   thread begins making its instance only a while after the first frame's thread has brought
//   its first frame.
// The frames are those of a one-thread render, and a frame was held for another thread.
TEST(Frei0rStreamOnSeveralThreads, AFrameWaitsForInstancesOtherThreadsAreMaking) {
  PluginDef slow = kGralden;
  slow.fBuildTable = slowBuilder;
  const Frames inputs = inputFrames();
  const Frames expected = oneThreadFrames(slow, inputs);
  for (const bool oneAtATime : {false, true}) {
    const std::size_t threads = oneAtATime ? 3 : 2, slowThreads = threads - 1;
    Frames outputs(inputs.size(), std::vector<std::uint32_t>(kW * kH));
    std::latch begun0(1), begun1(1), letGo0(1), letGo1(1), firstFrameHanded(1);
    std::latch* begun[] = {&begun0, &begun1};
    std::latch* letGo[] = {&letGo0, &letGo1};
    std::barrier<> done{std::ptrdiff_t(threads)};
    const StreamWaits before = streamWaits();
    const auto run = [&](std::size_t first) {
      if (first < slowThreads) {
        tMakingBegun = begun[first];
        tMakingLetGo = letGo[first];
      }
      if (first == 1 && oneAtATime) {
        firstFrameHanded.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (first == threads - 1) begun0.wait();
      f0r_instance_t inst = frei0rConstruct(slow, kW, kH);
      for (std::size_t k = first; k < inputs.size(); k += threads) {
        frei0rUpdate(slow, inst, double(k) * kPeriod, inputs[k].data(), outputs[k].data());
        if (k == 0) firstFrameHanded.count_down();
      }
      done.arrive_and_wait();
      frei0rDestruct(slow, inst);
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(run, t);
    for (std::size_t t = 0; t < slowThreads; ++t) {
      begun[t]->wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      letGo[t]->count_down();
    }
    for (std::thread& w : workers) w.join();
    for (std::size_t k = 0; k < inputs.size(); ++k)
      EXPECT_EQ(outputs[k], expected[k]) << threads << " threads, frame " << k;
    EXPECT_GE(streamWaits().fForAnotherThread - before.fForAnotherThread, 1u) << threads << " threads";
  }
}

}  // namespace
}  // namespace fluxgrain
