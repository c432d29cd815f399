// The filters as a user meets them in OBS: their names, sliders and defaults; a slider moved and
// "Restart" pressed while the video runs; sources the effect cannot take; and a YUV source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/obs/obsCompare.h"

namespace fluxgrain::test {
namespace {

std::size_t shownCount(Feed& feed) {
  std::lock_guard<std::mutex> lock(feed.fLock);
  return feed.fShown.size();
}

std::vector<Shown> shownOf(Feed& feed) {
  std::lock_guard<std::mutex> lock(feed.fLock);
  return feed.fShown;
}

// "Scale XY1" -> "scale_xy1"
std::string settingsKey(const char* name) {
  std::string key = name;
  for (char& ch : key) ch = ch == ' ' ? '_' : char(std::tolower(static_cast<unsigned char>(ch)));
  return key;
}

TEST(ObsFilterTypes, NamesSlidersAndDefaultsAreThePlugins) {
  ObsHost host(64, 48);
  ASSERT_TRUE(host.ready());
  for (const PluginCase& c : kPlugins) {
    const std::string id = filterId(c);
    PluginHandle plugin(c.fName);
    ASSERT_TRUE(plugin.loaded());
    const char* name = obs_source_get_display_name(id.c_str());
    ASSERT_NE(name, nullptr) << id;
    EXPECT_STREQ(name, (std::string("Fluxgrain ") + c.fEffectWord).c_str());
    EXPECT_EQ(obs_get_source_output_flags(id.c_str()), std::uint32_t(OBS_SOURCE_VIDEO));

    obs_data_t* defaults = obs_get_source_defaults(id.c_str());
    obs_properties_t* props = obs_get_source_properties(id.c_str());
    for (FFUInt32 i = 0; i < 8; ++i) {
      const char* ffName = static_cast<const char*>(
          callIndex(plugin, FF_GETPARAMETERNAME, i < c.numParams() ? i : 0).PointerValue);
      const std::string key = settingsKey(i < c.numParams() ? ffName : "Ang Mul");
      obs_property_t* slider = obs_properties_get(props, key.c_str());
      if (i >= c.numParams()) {
        EXPECT_EQ(slider, nullptr) << id << " has " << key;
        continue;
      }
      ASSERT_NE(slider, nullptr) << id << ": " << key;
      EXPECT_STREQ(obs_property_description(slider), ffName);
      EXPECT_EQ(obs_property_get_type(slider), OBS_PROPERTY_FLOAT);
      EXPECT_EQ(obs_property_float_min(slider), 0.0);
      EXPECT_EQ(obs_property_float_max(slider), 1.0);
      // The default as the slider holds it (a double) is the plug-in's float exactly.
      const double value = obs_data_get_default_double(defaults, key.c_str());
      EXPECT_EQ(floatBits(float(value)), c.fDefaults[i]) << id << ": " << key;
      EXPECT_EQ(double(float(value)), value) << id << ": " << key;
    }
    obs_property_t* alpha = obs_properties_get(props, "keep_source_alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(obs_property_get_type(alpha), OBS_PROPERTY_BOOL);
    // The label comes from the module's locale file (without it OBS shows the key).
    EXPECT_STREQ(obs_property_description(alpha), "Keep the source's alpha");
    EXPECT_TRUE(obs_data_get_default_bool(defaults, "keep_source_alpha"));
    obs_properties_destroy(props);
    obs_data_release(defaults);
  }
  // A filter's own properties (the ones its dialog shows) have the "Restart" button.
  Feed& feed = host.addFeed(64, 48);
  obs_source_t* filter = host.addFilter(feed, "fluxgrain_lumbra");
  ASSERT_NE(filter, nullptr);
  obs_properties_t* props = obs_source_properties(filter);
  obs_property_t* restart = obs_properties_get(props, "restart");
  ASSERT_NE(restart, nullptr);
  EXPECT_EQ(obs_property_get_type(restart), OBS_PROPERTY_BUTTON);
  EXPECT_STREQ(obs_property_description(restart), "Restart");
  obs_properties_destroy(props);
}

// The outputs of a FreeFrame instance over the feed's frames, with Blend and Step Val set anew
// from frame `changeAt` on and the instance made anew at frame `restartAt`.
std::vector<Bytes> controlledRun(const PluginCase& c, const std::vector<Shown>& shown,
                                 std::size_t changeAt, std::size_t restartAt) {
  Reference reference(c);
  std::vector<Bytes> out;
  for (std::size_t j = 0; j < shown.size(); ++j) {
    if (j == changeAt) {
      reference.set(kBlend, 0.6f);
      reference.set(kStepVal, 0.9f);
    }
    const Shown& s = shown[j];
    out.push_back(reference.step(feedFrame(s.fWidth, s.fHeight, s.fTick, false), s.fWidth,
                                 s.fHeight, j == restartAt));
  }
  return out;
}

// How many captured frames up to shown frame `limit` (exclusive) differ from `outputs`, each
// frame's output being that of the frame `behind` frames before it.
int differingFrames(const ObsHost& host, const std::vector<Shown>& shown,
                    const std::vector<Bytes>& outputs, std::size_t limit, int behind) {
  int differing = 0;
  for (const Captured& frame : host.captured()) {
    for (std::size_t j = behind; j < limit && j < shown.size(); ++j) {
      if (shown[j].fFrameTime != frame.fTime) continue;
      std::string first;
      const Bytes got = tileRgba(host, frame, 0, 0, shown[j].fWidth, shown[j].fHeight);
      if (colourMismatches(got, outputs[j - behind], shown[j].fWidth, first) != 0) ++differing;
    }
  }
  return differing;
}

class ObsControls : public ::testing::TestWithParam<Path> {};

// On each path: the slider's values and the restart reach the frame being drawn when they are
// made, or the next one (on the staged path, the source's frame before either).
TEST_P(ObsControls, ASliderMovesTheNextFrameOnAndRestartClearsTheFeedback) {
  constexpr std::uint32_t kW = 160, kH = 120;
  const PluginCase& c = pluginCase("OxaFGGralden1");
  const int behind = framesBehind(GetParam());
  obs_data_t* pathSettings = settingsForPath(GetParam());
  ObsHost host(kW, kH);
  ASSERT_TRUE(host.ready());
  Feed& feed = host.addFeed(kW, kH);
  obs_source_t* filter = host.addFilter(feed, "fluxgrain_gralden", pathSettings);
  obs_data_release(pathSettings);
  ASSERT_NE(filter, nullptr);
  host.place(feed, 0, 0);
  std::size_t changedAt = 0, restartedAt = 0;
  ASSERT_TRUE(host.run(40, [&](int captured) {
    if (captured >= 10 && changedAt == 0) {
      changedAt = shownCount(feed);
      obs_data_t* settings = obs_data_create();
      obs_data_set_double(settings, "blend", 0.6);
      obs_data_set_double(settings, "step_val", 0.9);
      obs_source_update(filter, settings);
      obs_data_release(settings);
    }
    if (captured >= 22 && restartedAt == 0) {
      restartedAt = shownCount(feed);
      obs_properties_t* props = obs_source_properties(filter);
      obs_property_button_clicked(obs_properties_get(props, "restart"), filter);
      obs_properties_destroy(props);
    }
  }));
  const std::vector<Shown> shown = shownOf(feed);
  ASSERT_GT(restartedAt, changedAt);
  // The frame the change reached: the one being rendered when it was made, or the next. The
  // instance is the same throughout: the feedback goes on.
  std::size_t change = 0;
  for (std::size_t m = changedAt - 1 - behind; m <= changedAt + 1 && change == 0; ++m) {
    if (differingFrames(host, shown, controlledRun(c, shown, m, shown.size()), restartedAt - 1,
                        behind) == 0) {
      change = m;
    }
  }
  ASSERT_NE(change, 0u) << "no frame from " << changedAt - 1 - behind << " to " << changedAt + 1
                        << " takes the new values with the feedback going on";
  std::size_t restart = 0;
  for (std::size_t r = restartedAt - 1 - behind; r <= restartedAt + 1 && restart == 0; ++r) {
    if (differingFrames(host, shown, controlledRun(c, shown, change, r), shown.size(), behind) ==
        0) {
      restart = r;
    }
  }
  EXPECT_NE(restart, 0u) << "no frame from " << restartedAt - 1 - behind << " to "
                         << restartedAt + 1 << " starts the feedback anew";
  expectGlStateKept(feed, c.fName);
}

INSTANTIATE_TEST_SUITE_P(Obs, ObsControls,
                         ::testing::Values(Path::kGpu, Path::kCpuStaged, Path::kCpuSameFrame),
                         pathName);

class ObsLifetime : public ::testing::TestWithParam<Path> {};

// On each path, eight filters made, drawn and taken away leave no GL object behind in OBS's
// context: a second round, whose sources are taken out of the scene and released while OBS draws
// them, ends with the objects the first round ended with (which hold what OBS makes once, at its
// first draw of a kind), and OBS draws on without them.
TEST_P(ObsLifetime, FiltersTakenAwayLeaveNoGlObjects) {
  constexpr std::uint32_t kW = 96, kH = 64;
  obs_data_t* pathSettings = settingsForPath(GetParam());
  ObsHost host(kW * 4, kH * 2);
  ASSERT_TRUE(host.ready());
  GlSnapshot afterFirst;
  for (int round = 0; round < 2; ++round) {
    std::vector<Feed*> feeds;
    for (int i = 0; i < 8; ++i) {
      Feed& feed = host.addFeed(kW, kH);
      ASSERT_NE(host.addFilter(feed, filterId(kPlugins[i]).c_str(), pathSettings), nullptr);
      host.place(feed, float(i % 4 * kW), float(i / 4 * kH));
      feeds.push_back(&feed);
    }
    bool removed = false;
    ASSERT_TRUE(host.run(12, [&](int captured) {
      if (round == 1 && captured >= 4 && !removed) {
        for (Feed* feed : feeds) host.remove(*feed);
        removed = true;
      }
    })) << "round " << round;
    for (Feed* feed : feeds) expectGlStateKept(*feed, "a filter");
    if (round == 0) {
      for (Feed* feed : feeds) host.remove(*feed);
    }
    const GlSnapshot objects = settledGlObjects(host);
    ASSERT_FALSE(objects.empty()) << "OBS's GL objects cannot be counted";
    if (round == 0) afterFirst = objects;
    EXPECT_EQ(glSnapshotDifference(afterFirst, objects), "");
  }
  obs_data_release(pathSettings);
  EXPECT_EQ(host.shutdown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Obs, ObsLifetime,
                         ::testing::Values(Path::kGpu, Path::kCpuStaged, Path::kCpuSameFrame),
                         pathName);

// A 0 x 0 source and one beyond the frame size the effects can address (2.5e9 pixels): each
// passes through untouched, with one line in OBS's log however many frames go by.
TEST(ObsRefusals, EmptyAndOversizeSourcesPassThroughWithOneLogLine) {
  constexpr std::uint32_t kTile = 64, kHuge = 50000;
  ObsHost host(kTile * 4, kTile * 2);
  ASSERT_TRUE(host.ready());
  Feed& normal = host.addFeed(kTile, kTile);
  ASSERT_NE(host.addFilter(normal, "fluxgrain_caldor"), nullptr);
  host.place(normal, 0, 0);
  Feed& empty = host.addFeed(0, 0);
  ASSERT_NE(host.addFilter(empty, "fluxgrain_pellum"), nullptr);
  host.place(empty, kTile, 0);
  // The huge pictures cover the canvas to their right and below: the plain one first, the
  // filtered one over it from the middle on.
  Feed& plain = host.addFeed(kHuge, kHuge);
  host.place(plain, 0, kTile);
  Feed& huge = host.addFeed(kHuge, kHuge);
  ASSERT_NE(host.addFilter(huge, "fluxgrain_solvane"), nullptr);
  host.place(huge, kTile * 2, kTile);
  ASSERT_TRUE(host.run(30));

  int compared = 0;
  for (const Captured& frame : host.captured()) {
    std::string first;
    const Bytes filtered = tileRgba(host, frame, kTile * 2, kTile, kTile * 2, kTile);
    const Bytes unfiltered = tileRgba(host, frame, 0, kTile, kTile * 2, kTile);
    EXPECT_EQ(filtered, unfiltered);
    ++compared;
  }
  EXPECT_EQ(compared, 30);
  expectGlStateKept(normal, "OxaFGCaldor1");
  expectGlStateKept(huge, "OxaFGSolvane1");
  const std::vector<std::string> tooLarge = logLines("larger than the effect can address");
  ASSERT_EQ(tooLarge.size(), 1u);
  EXPECT_NE(tooLarge[0].find("Fluxgrain Solvane"), std::string::npos) << tooLarge[0];
  EXPECT_NE(tooLarge[0].find("50000x50000"), std::string::npos) << tooLarge[0];
  // OBS may leave an empty source's filters unrendered; if it renders them, one line says so.
  EXPECT_LE(logLines("has no pixels").size(), 1u);
  EXPECT_EQ(host.moduleLog().size(), tooLarge.size() + logLines("has no pixels").size());
  EXPECT_EQ(host.shutdown(), 0);
}

// Two feeds over white, with Fluxgrain Fennix keeping the source's alpha (the default) and
// letting the effect's fourth byte through: the first shows the plug-in's colour bytes exactly,
// opaque; the second is the plug-in's output blended over white by its own alpha, so that the
// white shows through while the feedback builds up.
TEST(ObsAlpha, TheSourcesAlphaByDefaultTheEffectsOnRequest) {
  constexpr std::uint32_t kW = 160, kH = 120;
  const PluginCase& c = pluginCase("OxaFGFennix1");
  ObsHost host(kW * 2, kH);
  ASSERT_TRUE(host.ready());
  std::vector<Feed*> feeds;
  for (int i = 0; i < 2; ++i) {
    Feed& white = host.addFeed(kW, kH);
    white.fWhite = true;
    host.place(white, float(i * kW), 0);
  }
  for (const bool keep : {true, false}) {
    Feed& feed = host.addFeed(kW, kH);
    obs_data_t* settings = obs_data_create();
    if (!keep) obs_data_set_bool(settings, "keep_source_alpha", false);
    ASSERT_NE(host.addFilter(feed, "fluxgrain_fennix", settings), nullptr);
    obs_data_release(settings);
    host.place(feed, keep ? 0.0f : float(kW), 0);
    feeds.push_back(&feed);
  }
  ASSERT_TRUE(host.run(30));

  for (int i = 0; i < 2; ++i) {
    Reference reference(c);
    const std::vector<Shown> shown = shownOf(*feeds[i]);
    int compared = 0, seeThrough = 0;
    std::size_t next = 0;
    for (const Captured& frame : host.captured()) {
      Bytes want;
      while (next < shown.size() && shown[next].fFrameTime <= frame.fTime) {
        const Shown& s = shown[next++];
        want = reference.step(feedFrame(kW, kH, s.fTick, false), kW, kH);
      }
      if (want.empty() || shown[next - 1].fFrameTime != frame.fTime) continue;
      const Bytes got = tileRgba(host, frame, i * kW, 0, kW, kH);
      if (i == 0) {
        std::string first;
        EXPECT_EQ(colourMismatches(got, want, kW, first), 0) << "frame " << compared << ": " << first;
      } else {
        // Over white by its alpha: colour * alpha + white * (1 - alpha), within a rounding step.
        int worst = 0;
        for (std::size_t p = 0; p < want.size(); p += 4) {
          const int alpha = want[p + 3];
          seeThrough += alpha < 200;
          for (int b = 0; b < 3; ++b) {
            const int over = int(std::lround((want[p + b] * alpha + 255.0 * (255 - alpha)) / 255.0));
            worst = std::max(worst, std::abs(got[p + b] - over));
          }
        }
        EXPECT_LE(worst, 1) << "frame " << compared;
      }
      ++compared;
    }
    EXPECT_GE(compared, 25);
    expectGlStateKept(*feeds[i], c.fName);
    if (i == 1) {
      EXPECT_GT(seeThrough, 0) << "the effect's alpha never lets the white through";
    }
  }
}

double meanDifference(const Bytes& a, const Bytes& b) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    sum += std::abs(int(a[i]) - int(b[i]));
    ++n;
  }
  return sum / double(n);
}

double meanLevel(const Bytes& a) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += i % 4 == 3 ? 0.0 : a[i];
  return sum / (double(a.size()) * 0.75);
}

// An async source of I420 frames, which OBS converts to RGBA before the filters: each filter's
// output is the plug-in's over the converted frames (taken from an unfiltered copy of the feed),
// stays within the conversion's error of the plug-in's over the RGBA frames before conversion,
// and its feedback builds up.
TEST(ObsYuv, FramesConvertedFromI420GoThroughTheEffectsAsAnyOther) {
  constexpr std::uint32_t kW = 160, kH = 120;
  ObsHost host(kW * 3, kH * 3);
  ASSERT_TRUE(host.ready());
  Feed& plain = host.addFeed(kW, kH, true);
  host.place(plain, 0, 0);
  std::vector<Feed*> feeds;
  for (int i = 0; i < 8; ++i) {
    Feed& feed = host.addFeed(kW, kH, true);
    ASSERT_NE(host.addFilter(feed, filterId(kPlugins[i]).c_str()), nullptr);
    host.place(feed, float((i + 1) % 3 * kW), float((i + 1) / 3 * kH));
    feeds.push_back(&feed);
  }
  ASSERT_TRUE(host.run(40));

  // The converted frames in order, from the first that has a picture; and the frame of the
  // feed's sequence each was converted from (the closest one).
  std::vector<Bytes> converted;
  std::vector<long> source;
  std::vector<const Captured*> frames;
  double conversionError = 0.0;
  long maxTick = 0;
  for (const Shown& s : shownOf(plain)) maxTick = std::max(maxTick, s.fTick);
  for (const Captured& frame : host.captured()) {
    Bytes input = tileRgba(host, frame, 0, 0, kW, kH);
    if (meanLevel(input) < 1.0 && converted.empty()) continue;
    long best = -1;
    double bestError = 1e9;
    for (long k = 0; k <= maxTick; ++k) {
      const double e = meanDifference(input, feedFrame(kW, kH, k, true));
      if (e < bestError) {
        bestError = e;
        best = k;
      }
    }
    conversionError = std::max(conversionError, bestError);
    converted.push_back(std::move(input));
    source.push_back(best);
    frames.push_back(&frame);
  }
  ASSERT_GE(converted.size(), 30u);
  EXPECT_LT(conversionError, 3.0) << "the feed's I420 frames are far from their RGBA frames";

  for (int i = 0; i < 8; ++i) {
    const PluginCase& c = kPlugins[i];
    Reference onConverted(c), onRgba(c);
    double worst = 0.0, firstLevel = 0.0, lastLevel = 0.0;
    for (std::size_t j = 0; j < converted.size(); ++j) {
      const Bytes got = tileRgba(host, *frames[j], (i + 1) % 3 * kW, (i + 1) / 3 * kH, kW, kH);
      std::string first;
      EXPECT_EQ(colourMismatches(got, onConverted.step(converted[j], kW, kH), kW, first), 0)
          << c.fName << ", frame " << j << ": " << first;
      const Bytes rgbaRun = onRgba.step(feedFrame(kW, kH, source[j], true), kW, kH);
      worst = std::max(worst, meanDifference(got, rgbaRun));
      (j == 0 ? firstLevel : lastLevel) = meanLevel(got);
    }
    EXPECT_LE(worst, conversionError + 1.0) << c.fName;
    std::printf("%s: conversion error %.2f, output against the RGBA run %.2f (mean per colour byte)\n",
                c.fName, conversionError, worst);
    EXPECT_GT(lastLevel, firstLevel + 20.0) << c.fName << ": the feedback does not build up";
    expectGlStateKept(*feeds[i], c.fName);
  }
}

}  // namespace
}  // namespace fluxgrain::test
