// The frei0r filters loaded as frei0r hosts load them, against the FreeFrame plug-ins of the same
// effects: identity, parameters, and frames byte-equal to FF_PROCESSFRAMECOPY.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <barrier>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/frei0r/frei0rFilter.h"
#include "tests/plugin/pluginHost.h"

namespace fluxgrain::test {
namespace {

constexpr unsigned kW = 24, kH = 16;
constexpr std::size_t kPixels = std::size_t(kW) * kH;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// MLT's time of frame k at 25 frames per second.
constexpr double kPeriod = 0.04;

// The filter's file name word: the effect word in lower case.
std::string effectOf(const char* effectWord) {
  std::string effect = effectWord;
  for (char& ch : effect) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return effect;
}
std::string effectOf(const PluginCase& c) { return effectOf(c.fEffectWord); }

// frei0r frames are arrays of 32-bit pixels; the bytes are the FreeFrame frame's bytes.
using Pixels = std::vector<std::uint32_t>;
Pixels pixelsOf(const Frame& bytes) {
  Pixels p(bytes.size() / 4);
  std::memcpy(p.data(), bytes.data(), bytes.size());
  return p;
}

class Frei0rFace : public ::testing::TestWithParam<PluginCase> {
 protected:
  const PluginCase& c = GetParam();
  Frei0rFilter filter{effectOf(c)};
  PluginHandle plugin{c.fName};
};

TEST_P(Frei0rFace, ReportsTheEffectAsAFilterOfRgbaFrames) {
  ASSERT_TRUE(filter.loaded() && plugin.loaded());
  f0r_plugin_info_t info{};
  filter.fPluginInfo(&info);
  EXPECT_STREQ(info.name, (std::string("Fluxgrain ") + c.fEffectWord).c_str());
  EXPECT_STREQ(info.author, "the Fluxgrain developers");
  EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
  EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
  EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
  EXPECT_EQ(info.major_version, 3);
  EXPECT_EQ(info.minor_version, int(c.fMinorVersion));
  EXPECT_EQ(info.num_params, int(c.numParams()));
  ASSERT_NE(info.explanation, nullptr);
  const std::string explanation = info.explanation;
  EXPECT_NE(explanation.find(std::string("'") + c.fEffectWord + "'"), std::string::npos);
  EXPECT_NE(explanation.find("order of their times"), std::string::npos);
  EXPECT_EQ(explanation.find('\n'), std::string::npos);
}

TEST_P(Frei0rFace, ParametersAreTheFreeFrameOnesAsDoubles) {
  ASSERT_TRUE(filter.loaded() && plugin.loaded());
  for (FFUInt32 i = 0; i < c.numParams(); ++i) {
    f0r_param_info_t info{};
    filter.fParamInfo(&info, int(i));
    const auto* name = static_cast<const char*>(
        callIndex(plugin, FF_GETPARAMETERNAME, i).PointerValue);
    EXPECT_STREQ(info.name, name) << i;
    EXPECT_EQ(info.type, F0R_PARAM_DOUBLE) << i;
    ASSERT_NE(info.explanation, nullptr) << i;
    EXPECT_GT(std::strlen(info.explanation), 20u) << i;
  }
  // Indices out of range leave the record as it was.
  for (int bad : {-1, int(c.numParams()), 1000}) {
    f0r_param_info_t info{"untouched", 99, nullptr};
    filter.fParamInfo(&info, bad);
    EXPECT_STREQ(info.name, "untouched") << bad;
    EXPECT_EQ(info.type, 99) << bad;
  }
}

// "Dist Mul" and "Step Val" do different things, or nothing, in different effects; each filter
// says what they do in it, as the README's parameter table does.
TEST(Frei0rParamExplanation, SaysWhatDistMulAndStepValDoInThisEffect) {
  struct Meaning {
    const char* fEffectWord;
    const char* fDistMul;  // how the explanation starts
    const char* fStepVal;
  };
  constexpr const char* kNothing = "Does nothing in this effect";
  constexpr const char* kSpeed = "Animation speed and direction";
  constexpr const char* kOrbit = "How far the pattern's centre orbits";
  constexpr Meaning kMeanings[] = {
      {"Pellum", kNothing, kSpeed},  {"Caldor", "Zooms the whole pattern", kSpeed},
      {"Fennix", kNothing, kSpeed},  {"Gralden", kOrbit, kSpeed},
      {"Orvial", kNothing, kNothing}, {"Zentrik", kNothing, kSpeed},
      {"Lumbra", kOrbit, kSpeed},    {"Solvane", kOrbit, kSpeed},
  };
  for (const Meaning& m : kMeanings) {
    const std::string effect = effectOf(m.fEffectWord);
    Frei0rFilter filter{effect};
    ASSERT_TRUE(filter.loaded()) << effect;
    f0r_param_info_t dist{}, step{};
    filter.fParamInfo(&dist, 5);
    filter.fParamInfo(&step, 6);
    ASSERT_NE(dist.explanation, nullptr);
    ASSERT_NE(step.explanation, nullptr);
    EXPECT_EQ(std::string(dist.explanation).rfind(m.fDistMul, 0), 0u) << effect << ": " << dist.explanation;
    EXPECT_EQ(std::string(step.explanation).rfind(m.fStepVal, 0), 0u) << effect << ": " << step.explanation;
  }
}

TEST_P(Frei0rFace, HoldsWhatWasSetAsTheFloatFreeFrameHolds) {
  ASSERT_TRUE(filter.loaded() && plugin.loaded());
  f0r_instance_t inst = filter.fConstruct(kW, kH);
  ASSERT_NE(inst, nullptr);
  for (FFUInt32 i = 0; i < c.numParams(); ++i)
    EXPECT_EQ(filter.get(inst, int(i)), double(bitsFloat(c.fDefaults[i]))) << "default " << i;

  // Values outside [0, 1] are kept as set (limited only while a frame is made), and so are NaN
  // and the infinities; beyond the float range is an infinity, as the float a host would send.
  const double cases[] = {0.3, 1.0 / 3.0, 0.0, 1.0, -0.5, 1.5, 1e-50, 1e300, -1e300, kInf, -kInf};
  for (double v : cases) {
    filter.set(inst, kScaleXY1, v);
    EXPECT_EQ(filter.get(inst, kScaleXY1), double(float(v))) << v;
  }
  filter.set(inst, kBlend, kNaN);
  EXPECT_TRUE(std::isnan(filter.get(inst, kBlend)));

  // What the call cannot reach is left alone: other indices, null pointers.
  filter.set(inst, kStepVal, 0.25);
  for (int bad : {-1, int(c.numParams()), 1 << 30}) {
    filter.set(inst, bad, 0.75);
    EXPECT_EQ(filter.get(inst, bad), -7.0) << bad;
  }
  filter.fSet(inst, nullptr, kStepVal);
  filter.fGet(inst, nullptr, kStepVal);
  const double v = 0.75;
  filter.fSet(nullptr, const_cast<double*>(&v), kStepVal);
  double out = -7.0;
  filter.fGet(nullptr, &out, kStepVal);
  EXPECT_EQ(out, -7.0);
  EXPECT_EQ(filter.get(inst, kStepVal), 0.25);
  filter.fDestruct(inst);
}

// The parameters of a run: index, value, set before frame K.
struct Change {
  int fFrame;
  int fIndex;
  double fValue;
};

// The frames of the FreeFrame plug-in through FF_PROCESSFRAMECOPY, with each double sent as the
// float a FreeFrame host sends.
std::vector<Frame> freeFrameFrames(const LoadedPlugin& p, const std::vector<Frame>& inputs,
                                   const std::vector<Change>& changes) {
  Instance inst(p, kW, kH, FF_DEPTH_32);
  EXPECT_TRUE(inst.ok());
  std::vector<Frame> outputs;
  for (int k = 0; k < int(inputs.size()); ++k) {
    for (const Change& ch : changes)
      if (ch.fFrame == k) inst.set(FFUInt32(ch.fIndex), float(ch.fValue));
    Frame in = inputs[std::size_t(k)], out(in.size(), 0xEE);
    EXPECT_EQ(inst.copy(in.data(), out.data()), FF_SUCCESS);
    outputs.push_back(out);
  }
  return outputs;
}

enum class Placement { kSeparate, kInPlace };

std::vector<Frame> frei0rFrames(const Frei0rFilter& f, const std::vector<Frame>& inputs,
                                const std::vector<Change>& changes, Placement placement) {
  f0r_instance_t inst = f.fConstruct(kW, kH);
  EXPECT_NE(inst, nullptr);
  std::vector<Frame> outputs;
  for (int k = 0; k < int(inputs.size()); ++k) {
    for (const Change& ch : changes)
      if (ch.fFrame == k) f.set(inst, ch.fIndex, ch.fValue);
    Pixels in = pixelsOf(inputs[std::size_t(k)]), out(kPixels, 0xEEEEEEEEu);
    const double time = k * kPeriod;
    if (placement == Placement::kInPlace) {
      f.fUpdate(inst, time, in.data(), in.data());
      out = in;
    } else {
      f.fUpdate(inst, time, in.data(), out.data());
      EXPECT_EQ(in, pixelsOf(inputs[std::size_t(k)])) << "the input was written, frame " << k;
    }
    Frame bytes(kPixels * 4);
    std::memcpy(bytes.data(), out.data(), bytes.size());
    outputs.push_back(bytes);
  }
  f.fDestruct(inst);
  return outputs;
}

// Inputs that change every frame, and parameter changes on the way, out-of-range ones included.
std::vector<Frame> inputFrames(int count) {
  std::vector<Frame> frames;
  for (int k = 0; k < count; ++k) frames.push_back(patternFrame(kW, kH, 4, std::uint32_t(k + 1)));
  return frames;
}

const std::vector<Change> kChanges = {
    {0, kBlend, 0.3},     {0, kScaleXY1, 0.55}, {0, kScaleXY1 + 3, 0.25}, {0, kStepVal, 0.9},
    {0, kDistMul, 0.45},  {0, kAngMul, 0.6},    {3, kBlend, 1.5},         {4, kScaleXY1 + 1, -2.0},
    {5, kStepVal, kNaN},  {6, kDistMul, kInf},  {7, kBlend, 1.0 / 3.0},   {8, kStepVal, 0.1},
    {9, kScaleXY1 + 2, 1e300}, {9, kAngMul, -kInf}};

TEST_P(Frei0rFace, FramesEqualTheFreeFramePluginsFrameCopy) {
  ASSERT_TRUE(filter.loaded() && plugin.loaded());
  const std::vector<Frame> inputs = inputFrames(12);
  // Seven-parameter plug-ins have no "Ang Mul": both faces ignore the change alike.
  const std::vector<Frame> expected = freeFrameFrames(plugin, inputs, kChanges);
  const std::vector<Frame> separate = frei0rFrames(filter, inputs, kChanges, Placement::kSeparate);
  const std::vector<Frame> inPlace = frei0rFrames(filter, inputs, kChanges, Placement::kInPlace);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    EXPECT_EQ(separate[k], expected[k]) << "frame " << k;
    EXPECT_EQ(inPlace[k], expected[k]) << "frame " << k << ", in place";
  }
  EXPECT_NE(expected.back(), inputs.back()) << "the effect did nothing";
}

TEST_P(Frei0rFace, NullPointersDoNothing) {
  ASSERT_TRUE(filter.loaded() && plugin.loaded());
  const std::vector<Frame> inputs = inputFrames(3);
  const std::vector<Frame> expected = freeFrameFrames(plugin, inputs, {});
  f0r_instance_t inst = filter.fConstruct(kW, kH);
  ASSERT_NE(inst, nullptr);
  Pixels in = pixelsOf(inputs[0]), out(kPixels, 0xEEEEEEEEu);
  filter.fUpdate(nullptr, 0.0, in.data(), out.data());
  filter.fUpdate(inst, 0.0, nullptr, out.data());
  filter.fUpdate(inst, 0.0, in.data(), nullptr);
  EXPECT_EQ(out, Pixels(kPixels, 0xEEEEEEEEu));
  // None of them moved the animation on: the frames that follow are the plug-in's first ones.
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    in = pixelsOf(inputs[k]);
    filter.fUpdate(inst, double(k) * kPeriod, in.data(), out.data());
    EXPECT_EQ(out, pixelsOf(expected[k])) << "frame " << k;
  }
  filter.fDestruct(inst);
  filter.fDestruct(nullptr);
  filter.fPluginInfo(nullptr);
  filter.fParamInfo(nullptr, 0);
}

// The parameters of each frame of a run with kChanges, as MLT sets them on every instance.
std::vector<std::vector<double>> valuesPerFrame(const PluginCase& c, int frames) {
  std::vector<double> values(c.numParams());
  {
    Frei0rFilter defaults(effectOf(c));
    f0r_instance_t inst = defaults.fConstruct(kW, kH);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = defaults.get(inst, int(i));
    defaults.fDestruct(inst);
  }
  std::vector<std::vector<double>> perFrame;
  for (int k = 0; k < frames; ++k) {
    for (const Change& ch : kChanges)
      if (ch.fFrame == k && ch.fIndex < int(values.size())) values[std::size_t(ch.fIndex)] = ch.fValue;
    perFrame.push_back(values);
  }
  return perFrame;
}

// MLT's parallel rendering: one instance per thread, made before the frames, each thread every
// Nth frame, and a thread may hand its frame over before the frame ahead of it comes. The frames
// are still the FreeFrame plug-in's, in order.
TEST_P(Frei0rFace, InstancesOnSeveralThreadsTakeTheFramesInTheOrderOfTheirTimes) {
  ASSERT_TRUE(filter.loaded() && plugin.loaded());
  constexpr int kFrames = 12;
  const std::vector<Frame> inputs = inputFrames(kFrames);
  const std::vector<Frame> expected = freeFrameFrames(plugin, inputs, kChanges);
  const std::vector<std::vector<double>> values = valuesPerFrame(c, kFrames);
  for (const int threads : {2, 3}) {
    std::vector<Frame> outputs(kFrames);
    std::barrier made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        f0r_instance_t inst = filter.fConstruct(kW, kH);
        made.arrive_and_wait();
        // The later threads hand their frames over at once, the first one late.
        for (int k = t; k < kFrames; k += threads) {
          if (t == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
          for (std::size_t i = 0; i < values[std::size_t(k)].size(); ++i)
            filter.set(inst, int(i), values[std::size_t(k)][i]);
          Pixels in = pixelsOf(inputs[std::size_t(k)]), out(kPixels);
          filter.fUpdate(inst, k * kPeriod, in.data(), out.data());
          outputs[std::size_t(k)].resize(kPixels * 4);
          std::memcpy(outputs[std::size_t(k)].data(), out.data(), kPixels * 4);
        }
        made.arrive_and_wait();
        filter.fDestruct(inst);
      });
    }
    for (std::thread& w : workers) w.join();
    for (int k = 0; k < kFrames; ++k)
      EXPECT_EQ(outputs[std::size_t(k)], expected[std::size_t(k)]) << threads << " threads, frame " << k;
  }
}

// Two clips one after the other, each with its own filter, in a parallel render: a thread makes
// the second filter's instance when it first runs it, and one of them never ran the first, a
// one-frame clip. That thread brings its first frame of the second clip, the second clip's second
// frame, late or early:
// - once the other thread has handed over the second clip's first frame, however long that took;
// - once the other thread has run the first clip, and before that thread, slow to bring the second
//   clip's first frame (a decoder's delay), hands it over longer after than a new stream's grace.
// Either way the second clip's frames are still the FreeFrame plug-in's, in order.
TEST_P(Frei0rFace, AThreadThatNeverRanTheFirstClipJoinsTheSecondClipsStream) {
  ASSERT_TRUE(filter.loaded() && plugin.loaded());
  constexpr int kFrames = 8;
  const std::vector<Frame> inputs = inputFrames(kFrames);
  const std::vector<Frame> expected = freeFrameFrames(plugin, inputs, {});
  for (const bool secondFrameFirst : {false, true}) {
    std::vector<Frame> outputs(kFrames);
    const auto frame = [&](f0r_instance_t inst, int k) {
      Pixels in = pixelsOf(inputs[std::size_t(k)]), out(kPixels);
      filter.fUpdate(inst, k * kPeriod, in.data(), out.data());
      outputs[std::size_t(k)].resize(kPixels * 4);
      std::memcpy(outputs[std::size_t(k)].data(), out.data(), kPixels * 4);
    };
    std::barrier done(2);
    std::latch firstClipRun(1), firstFrameHanded(1), secondFrameComing(1);
    std::thread both([&] {
      f0r_instance_t first = filter.fConstruct(kW, kH);
      Pixels in = pixelsOf(inputs[0]), out(kPixels);
      filter.fUpdate(first, 1.6, in.data(), out.data());
      firstClipRun.count_down();
      if (secondFrameFirst) {
        secondFrameComing.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
      }
      f0r_instance_t second = filter.fConstruct(kW, kH);
      for (int k = 0; k < kFrames; k += 2) {
        frame(second, k);
        if (k == 0) firstFrameHanded.count_down();
      }
      done.arrive_and_wait();
      filter.fDestruct(second);
      filter.fDestruct(first);
    });
    std::thread secondOnly([&] {
      (secondFrameFirst ? firstClipRun : firstFrameHanded).wait();
      f0r_instance_t second = filter.fConstruct(kW, kH);
      secondFrameComing.count_down();
      for (int k = 1; k < kFrames; k += 2) frame(second, k);
      done.arrive_and_wait();
      filter.fDestruct(second);
    });
    both.join();
    secondOnly.join();
    for (int k = 0; k < kFrames; ++k)
      EXPECT_EQ(outputs[std::size_t(k)], expected[std::size_t(k)])
          << (secondFrameFirst ? "second frame first, " : "") << "frame " << k;
  }
}

// Frames of one instance after a seek, of a second instance (another stream) started at that
// time, and a redraw of a frame: the same pictures. A stream started later has the animation
// of its time, not that of a first frame.
TEST_P(Frei0rFace, ASeekStartsAfreshAtTheAnimationOfItsTime) {
  ASSERT_TRUE(filter.loaded() && plugin.loaded());
  const std::vector<Frame> inputs = inputFrames(4);
  // Long trails and a brisk animation, so that frame 75 is well away from frame 0.
  const std::vector<Frame> first =
      freeFrameFrames(plugin, inputs, {{0, kBlend, 0.3}, {0, kStepVal, 0.95}});
  const bool animated =
      first != freeFrameFrames(plugin, inputs, {{0, kBlend, 0.3}, {0, kStepVal, 0.5}});
  f0r_instance_t seeking = filter.fConstruct(kW, kH);
  f0r_instance_t later = filter.fConstruct(kW, kH);
  ASSERT_TRUE(seeking != nullptr && later != nullptr);
  for (f0r_instance_t inst : {seeking, later}) {
    filter.set(inst, kBlend, 0.3);
    filter.set(inst, kStepVal, 0.95);
  }
  const auto frame = [&](f0r_instance_t inst, double time, const Frame& input) {
    Pixels in = pixelsOf(input), out(kPixels);
    filter.fUpdate(inst, time, in.data(), out.data());
    return out;
  };
  for (int k = 0; k < 6; ++k) frame(seeking, k * kPeriod, inputs[std::size_t(k % 4)]);
  constexpr double kSeek = 3.0;  // frame 75
  for (int k = 0; k < 4; ++k) {
    const double time = kSeek + k * kPeriod;
    const Pixels afterSeek = frame(seeking, time, inputs[std::size_t(k)]);
    const Pixels started = frame(later, time, inputs[std::size_t(k)]);
    EXPECT_EQ(afterSeek, started) << "frame " << k << " after the seek";
    EXPECT_EQ(frame(seeking, time, inputs[std::size_t(k)]), afterSeek) << "redraw of " << k;
    // The first frame blends the input with a black history, which no warp changes; the
    // animation shows where a still one gives other frames (not in Orvial, nor in Pellum at
    // this small size).
    if (k > 0 && animated) {
      EXPECT_NE(afterSeek, pixelsOf(first[std::size_t(k)])) << "the animation started at 0";
    }
  }
  // Back to the start: the FreeFrame plug-in's first frames again.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(frame(seeking, k * kPeriod, inputs[std::size_t(k)]), pixelsOf(first[std::size_t(k)]))
        << "frame " << k << " after the seek back";
  filter.fDestruct(later);
  filter.fDestruct(seeking);
}

INSTANTIATE_TEST_SUITE_P(Effects, Frei0rFace, ::testing::ValuesIn(kPlugins), caseName);

// Sizes the FreeFrame face refuses: a null instance, not a crash. A size it takes, however odd
// for frei0r, gives an instance as FF_INSTANTIATE does.
TEST(Frei0rConstruct, RefusesWhatFreeFrameRefuses) {
  for (const PluginCase& c : kPlugins) {
    Frei0rFilter filter(effectOf(c));
    ASSERT_TRUE(filter.loaded());
    EXPECT_EQ(filter.fConstruct(65536, 65536), nullptr) << c.fName;  // more pixels than int32
    EXPECT_EQ(filter.fConstruct(0x80000000u, 1), nullptr) << c.fName;
    EXPECT_EQ(filter.fConstruct(1, 0xFFFFFFFFu), nullptr) << c.fName;
    f0r_instance_t odd = filter.fConstruct(5, 3);
    EXPECT_NE(odd, nullptr) << c.fName;
    Pixels frame(15, 0x01020304u);
    filter.fUpdate(odd, 0.0, frame.data(), frame.data());
    filter.fDestruct(odd);
  }
}

// A frame whose predecessor never comes (the member that would bring it stays idle) goes on
// after a bounded wait, and the frames after it without one.
TEST(Frei0rStream, AFrameThatNeverComesIsNotWaitedForLong) {
  Frei0rFilter filter("pellum");
  ASSERT_TRUE(filter.loaded());
  f0r_instance_t busy = nullptr, idle = nullptr;
  std::thread([&] { idle = filter.fConstruct(kW, kH); }).join();
  busy = filter.fConstruct(kW, kH);
  ASSERT_TRUE(busy != nullptr && idle != nullptr);
  Pixels in(kPixels, 0x80402010u), out(kPixels);
  filter.fUpdate(busy, 0.0, in.data(), out.data());
  filter.fUpdate(busy, kPeriod, in.data(), out.data());
  const auto start = std::chrono::steady_clock::now();
  filter.fUpdate(busy, 3 * kPeriod, in.data(), out.data());  // frame 2 never comes
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::seconds(3));
  const auto next = std::chrono::steady_clock::now();
  filter.fUpdate(busy, 4 * kPeriod, in.data(), out.data());
  EXPECT_LT(std::chrono::steady_clock::now() - next, std::chrono::milliseconds(500));
  filter.fDestruct(idle);
  filter.fDestruct(busy);
}

}  // namespace
}  // namespace fluxgrain::test
