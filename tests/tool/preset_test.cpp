// Presets: they round-trip through their file, render and play started from one give the frames
// of the same --set values, play's keys store and recall them (in the configuration folder, kept
// for the next run), and a bad file or slot ends with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "tests/tool/toolRunner.h"
#include "tools/fluxgrain/host/presets.h"
#include "tools/fluxgrain/media/pattern.h"
#include "tools/fluxgrain/media/png.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::test {
namespace {

// XDG_CONFIG_HOME pointed at a folder for one scope.
struct ConfigHome {
  explicit ConfigHome(const std::string& dir) {
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) fBack = value;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  ~ConfigHome() {
    if (fBack)
      setenv("XDG_CONFIG_HOME", fBack->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  std::optional<std::string> fBack;
};

std::vector<std::uint8_t> pixelsOf(const std::string& png) { return tool::readPng(png, 3).fPixels; }

void expectSameFrames(const std::string& what, const ToolRun& first, const std::string& firstPng,
                      const ToolRun& second, const std::string& secondPng) {
  ASSERT_EQ(first.fStatus, 0) << what << ": " << first.fErr;
  ASSERT_EQ(second.fStatus, 0) << what << ": " << second.fErr;
  EXPECT_TRUE(pixelsOf(firstPng) == pixelsOf(secondPng)) << what << ": the frames differ";
}

TEST(Presets, RoundTripThroughTheirFile) {
  const std::string dir = scratchDir("presets-round-trip");
  tool::PresetBank bank;
  // Values that print long (a third), the ends of the range, names with blanks.
  bank[0] = tool::Preset{"Caldor", {{"Blend", 0.1f}, {"Scale XY1", 1.0f / 3}, {"Dist Mul", 0.0f}, {"Step Val", 1.0f}}};
  bank[7] = tool::Preset{dir + "/other plug-in.so", {}};
  tool::writePresets(dir + "/presets.txt", bank);
  const std::string text = readFile(dir + "/presets.txt");
  EXPECT_NE(text.find("\n[1]\neffect = Caldor\nBlend = 0.1\nScale XY1 = 0.33333334\n"), std::string::npos) << text;
  const tool::PresetBank back = tool::readPresets(dir + "/presets.txt", false);
  for (std::size_t slot = 0; slot < tool::kPresetSlots; ++slot) {
    ASSERT_EQ(back[slot].has_value(), bank[slot].has_value()) << "slot " << slot + 1;
    if (!bank[slot]) continue;
    EXPECT_EQ(back[slot]->fEffect, bank[slot]->fEffect);
    ASSERT_EQ(back[slot]->fValues.size(), bank[slot]->fValues.size());
    for (std::size_t i = 0; i < bank[slot]->fValues.size(); ++i) {
      EXPECT_EQ(back[slot]->fValues[i].fName, bank[slot]->fValues[i].fName);
      EXPECT_EQ(back[slot]->fValues[i].fValue, bank[slot]->fValues[i].fValue);  // bit for bit
    }
  }
  // A file edited by hand: comments, blank lines, spaces around '=' and the slots in any order.
  const tool::PresetBank edited =
      tool::parsePresets("# mine\n\n[5]\n  effect=Lumbra  \nAng Mul= 0.5\n[2]\neffect = Pellum\n", "edited");
  ASSERT_TRUE(edited[4] && edited[1]);
  EXPECT_EQ(edited[4]->fEffect, "Lumbra");
  ASSERT_EQ(edited[4]->fValues.size(), 1u);
  EXPECT_EQ(edited[4]->fValues[0].fName, "Ang Mul");
  EXPECT_EQ(edited[4]->fValues[0].fValue, 0.5f);
  EXPECT_FALSE(tool::readPresets(dir + "/missing.txt", true)[0]);  // play's own file, not made yet
}

// render and play from a preset give the frames of its effect with its values as --set's; values
// on the command line win.
TEST(Presets, StartingFromOneIsSettingItsValues) {
  const std::string dir = scratchDir("presets-start");
  const std::string file = dir + "/looks.txt";
  writeFile(file, "[2]\neffect = Gralden\nAng Mul = 0.9\nBlend = 0.3\n");
  const std::vector<std::string> common = {"--frames", "4", "--size", "40x30"};
  const auto with = [&](std::vector<std::string> args, const std::string& out, bool play) {
    args.insert(args.end(), common.begin(), common.end());
    if (play) {
      args.insert(args.end(), {"--save", dir + "/" + out});
      return runPlay(args);
    }
    args.insert(args.begin(), "render");
    args.insert(args.end(), {"-q", "-o", dir + "/" + out});
    return runTool(args);
  };
  const ToolRun set = with({"gralden", "--set", "Ang Mul=0.9", "--set", "Blend=0.3"}, "set.png", false);
  expectSameFrames("render --preset", with({"--preset", file + ":2"}, "preset.png", false), dir + "/preset.png", set,
                   dir + "/set.png");
  expectSameFrames("play --preset", with({"--preset", file + ":2"}, "play.png", true), dir + "/play.png", set,
                   dir + "/set.png");
  expectSameFrames("render --preset --set",
                   with({"--preset", file + ":2", "--set", "blend=0.5"}, "preset.png", false), dir + "/preset.png",
                   with({"gralden", "--set", "Ang Mul=0.9", "--set", "Blend=0.5"}, "set.png", false),
                   dir + "/set.png");
}

TEST(Presets, BadFilesAndSlotsEndWithOneLine) {
  const std::string dir = scratchDir("presets-bad");
  const struct {
    const char* fText;
    const char* fMessage;
  } files[] = {
      {"effect = Pellum\n", "line 1: a setting before the first slot [N]"},
      {"[9]\neffect = Pellum\n", "line 1: expected a slot [N], N from 1 to 8"},
      {"[1\n", "line 1: expected a slot [N]"},
      {"[1]\neffect = Pellum\n[1]\n", "line 3: slot 1 comes twice"},
      {"[1]\nBlend = 0.5\n", "line 2: a parameter before the slot's effect = NAME"},
      {"[1]\neffect = Pellum\nBlend = 1.5\n", "line 3: expected NAME = VALUE with VALUE from 0 to 1"},
      {"[1]\neffect = Pellum\nBlend = nan\n", "line 3: expected NAME = VALUE with VALUE from 0 to 1"},
      {"[1]\neffect = Pellum\nBlend 0.5\n", "line 3: expected NAME = VALUE or a slot [N]"},
      {"[1]\neffect = Pellum\neffect = Caldor\n", "line 3: a second effect in one slot"},
      {"[1]\n", "slot 1 names no effect"},
  };
  for (const auto& c : files) {
    writeFile(dir + "/bad.txt", c.fText);
    const ToolRun run = runTool({"render", "--preset", dir + "/bad.txt:1", "-o", dir + "/out.png", "-q"});
    EXPECT_EQ(run.fStatus, 1) << c.fText << run.fErr;
    EXPECT_EQ(run.fErr.rfind("fluxgrain: bad preset file " + dir + "/bad.txt", 0), 0u) << run.fErr;
    EXPECT_NE(run.fErr.find(c.fMessage), std::string::npos) << c.fText << run.fErr;
    EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << run.fErr;
  }
  writeFile(dir + "/good.txt", "[1]\neffect = Pellum\nBlurr = 0.5\n[2]\neffect = nosuch\n");
  const FailingRun runs[] = {
      {{"--preset", dir + "/good.txt"}, 2, "bad preset '" + dir + "/good.txt': expected FILE:N, N from 1 to 8"},
      {{"--preset", dir + "/good.txt:9"}, 2, "expected FILE:N, N from 1 to 8"},
      {{"--preset", dir + "/good.txt:0"}, 2, "expected FILE:N, N from 1 to 8"},
      {{"--preset", ":1"}, 2, "bad preset ':1'"},
      {{"--preset", dir + "/good.txt:3"}, 1, dir + "/good.txt has no preset 3"},
      {{"--preset", dir + "/missing.txt:1"}, 1, "cannot read preset file " + dir + "/missing.txt"},
      {{"--preset", dir + "/good.txt:1"}, 2, "unknown parameter 'Blurr' for OxaFGPellum1"},
      {{"--preset", dir + "/good.txt:2"}, 2, "unknown plug-in 'nosuch'"},
      {{}, 2, "render needs a plug-in (or --preset FILE:N)"},
  };
  for (const FailingRun& c : runs) {
    for (const bool play : {false, true}) {
      if (play && c.fArgs.empty()) continue;  // play's EFFECT may always be left out
      std::vector<std::string> args = c.fArgs;
      const ToolRun run = play ? (args.insert(args.end(), {"--frames", "1"}), runPlay(args, "nosuchdriver"))
                               : (args.insert(args.begin(), "render"),
                                  args.insert(args.end(), {"-o", dir + "/out.png"}), runTool(args));
      const std::string what = std::string(play ? "play " : "render ") + (c.fArgs.empty() ? "" : c.fArgs[1]);
      EXPECT_EQ(run.fStatus, c.fStatus) << what << ": " << run.fErr;
      EXPECT_NE(run.fErr.find(c.fMessage), std::string::npos) << what << ": " << run.fErr;
      EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << what << ": " << run.fErr;
    }
  }
  EXPECT_FALSE(fileExists(dir + "/out.png"));
}

// Shift+F2 stores the look in presets.txt of the configuration folder (made for it); F2 brings it
// back, in this run and the next.
TEST(Presets, PlayKeysStoreAndRecallThem) {
  const std::string dir = scratchDir("presets-keys");
  const ConfigHome home(dir + "/config");
  const std::string still = dir + "/still.png";
  tool::writePng(still, tool::testPattern(24, 18, 3, 40));
  // Fennix with Blend a step up goes to slot 2; Pellum runs; F2 brings Fennix back on the fifth
  // frame, a new instance: the three frames from there are render's first three of that look.
  const ToolRun played = runPlay({"pellum", "-i", still, "--size", "40x30", "--frames", "7", "--keys",
                                  "3 Right Shift+F2 1 F2", "--save", dir + "/play.png", "--print-overlay"});
  const ToolRun rendered = runTool({"render", "fennix", "-i", still, "--size", "40x30", "--frames", "3", "--set",
                                    "Blend=0.13", "-q", "-o", dir + "/render.png"});
  expectSameFrames("F2 after Shift+F2", played, dir + "/play.png", rendered, dir + "/render.png");
  for (const char* line : {"3/8 Fennix\n", "> Blend      0.130000\n", "preset 2 recalled\n"})
    EXPECT_NE(played.fOut.find(line), std::string::npos) << line << " in:\n" << played.fOut;
  const std::string file = readFile(dir + "/config/fluxgrain/presets.txt");
  EXPECT_NE(file.find("[2]\neffect = Fennix\nBlend = 0.13\nScale XY1 = 0.1\n"), std::string::npos) << file;

  const struct {
    const char* fKeys;
    std::vector<std::string> fLines;
  } next[] = {
      {"F2", {"3/8 Fennix", "> Blend      0.130000", "preset 2 recalled"}},  // kept from the last run
      {"Right Right F5", {"1/8 Pellum", "> Blend      0.140000", "preset 5 is empty"}},
      // The same effect: the values come back, the instance runs on.
      {"Down Right Shift+F4 Right Right F4", {"> Scale XY1  0.410000", "preset 4 recalled"}},
  };
  for (const auto& c : next) {
    const ToolRun run = runPlay({"pellum", "--size", "16x12", "--frames", "8", "--keys", c.fKeys, "--print-overlay"});
    EXPECT_EQ(run.fStatus, 0) << c.fKeys << ": " << run.fErr;
    for (const std::string& line : c.fLines)
      EXPECT_NE(run.fOut.find(line + "\n"), std::string::npos) << c.fKeys << ": '" << line << "' in:\n" << run.fOut;
  }
  // A slot naming what is not there says so, and the show goes on as it was.
  writeFile(dir + "/config/fluxgrain/presets.txt", "[3]\neffect = nosuch\n");
  const ToolRun missing = runPlay({"pellum", "--size", "16x12", "--frames", "3", "--keys", "Right F3", "--print-overlay"});
  EXPECT_EQ(missing.fStatus, 0) << missing.fErr;
  EXPECT_NE(missing.fOut.find("> Blend      0.130000\n"), std::string::npos) << missing.fOut;
  EXPECT_NE(missing.fErr.find("fluxgrain: preset 3: unknown plug-in 'nosuch'"), std::string::npos) << missing.fErr;
  // A broken presets.txt stops play before its window, saying where.
  writeFile(dir + "/config/fluxgrain/presets.txt", "[3]\nBlend = 1\n");
  const ToolRun broken = runPlay({"--frames", "1"}, "nosuchdriver");
  EXPECT_EQ(broken.fStatus, 1);
  EXPECT_EQ(broken.fErr, "fluxgrain: bad preset file " + dir +
                             "/config/fluxgrain/presets.txt, line 2: a parameter before the slot's effect = NAME\n");
}

}  // namespace
}  // namespace fluxgrain::test
