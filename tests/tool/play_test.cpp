// fluxgrain play as scripts run it, through SDL's offscreen driver (no display needed): the frame
// it saves is render's, byte for byte; keys change what the overlay shows; bad input ends with one
// line before a window opens; the window's key presses are the keys --keys names.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include "tests/plugin/pluginHost.h"
#include "tests/tool/toolRunner.h"
#include "tools/fluxgrain/live/controls.h"
#include "tools/fluxgrain/live/overlay.h"
#include "tools/fluxgrain/live/window.h"
#include "tools/fluxgrain/media/font.h"
#include "tools/fluxgrain/media/image.h"
#include "tools/fluxgrain/media/pattern.h"
#include "tools/fluxgrain/media/png.h"
#include "tools/fluxgrain/media/video.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::test {
namespace {

using tool::testPattern;

std::vector<std::uint8_t> pixelsOf(const std::string& png) { return tool::readPng(png, 3).fPixels; }

// Small inputs of each kind, made once per test that needs them.
struct Inputs {
  std::string fDir, fStill, fPattern0, fVideo;
};

Inputs makeInputs(const std::string& name) {
  Inputs in;
  in.fDir = scratchDir(name);
  in.fStill = in.fDir + "/still.png";  // another size than the frames: it is scaled
  tool::writePng(in.fStill, testPattern(24, 18, 3, 40));
  in.fPattern0 = in.fDir + "/pattern0.png";
  tool::writePng(in.fPattern0, testPattern(40, 30, 3, 0));
  in.fVideo = in.fDir + "/clip.mkv";  // lossless, so play and render decode the same frames
  const ToolRun made = runTool({"render", "orvial", "-o", in.fVideo, "--frames", "5", "--size", "40x30", "-q"});
  EXPECT_EQ(made.fStatus, 0) << made.fErr;
  return in;
}

struct SameAsRender {
  const char* fWhat;
  std::vector<std::string> fPlay;    // after "play", besides --save and --size
  std::vector<std::string> fRender;  // after "render", besides -o, --size and -q
};

// Play's runs and the render runs that give the same frame.
std::vector<SameAsRender> sameAsRenderCases(const Inputs& in) {
  return {
      {"pattern, 32-bit", {"pellum", "--frames", "6"}, {"pellum", "--frames", "6"}},
      {"pattern, 24-bit, a --set",
       {"gralden", "--depth", "24", "--frames", "5", "--set", "Ang Mul=0.9"},
       {"gralden", "--depth", "24", "--frames", "5", "--set", "Ang Mul=0.9"}},
      {"a picture, scaled", {"caldor", "-i", in.fStill, "--frames", "4"}, {"caldor", "-i", in.fStill, "--frames", "4"}},
      {"a video, 24-bit",
       {"fennix", "-i", in.fVideo, "--depth", "24", "--frames", "5"},
       {"fennix", "-i", in.fVideo, "--depth", "24", "--frames", "5"}},
      {"a video, 32-bit, Ang Mul set", {"gralden", "-i", in.fVideo, "--set", "Ang Mul=0.9", "--frames", "5"},
       {"gralden", "-i", in.fVideo, "--set", "Ang Mul=0.9", "--frames", "5"}},
      // Keys act before the frame they come with, so a key on the first frame is a --set; the
      // overlay (H) is not part of the saved frame.
      {"Right raises Blend a step", {"pellum", "--keys", "Right H", "--frames", "4"},
       {"pellum", "--set", "Blend=0.13", "--frames", "4"}},
      {"Shift+Left lowers it a fine step", {"solvane", "--keys", "Shift+Left", "--frames", "3"},
       {"solvane", "--set", "Blend=0.279", "--frames", "3"}},
      {"3 switches to Fennix at its defaults", {"pellum", "--set", "Blend=0.9", "--keys", "3", "--frames", "4"},
       {"fennix", "--frames", "4"}},
      {"Space holds the first input frame", {"zentrik", "--keys", "Space", "--frames", "5"},
       {"zentrik", "-i", in.fPattern0, "--frames", "5"}},
      {"R clears the feedback", {"lumbra", "-i", in.fStill, "--keys", "- - R", "--frames", "6"},
       {"lumbra", "-i", in.fStill, "--frames", "4"}},
      {"a clean output beside the overlay", {"caldor", "--output-display", "0", "--keys", "H", "--frames", "4"},
       {"caldor", "--frames", "4"}},
  };
}

bool is24Bit(const SameAsRender& c) { return std::find(c.fPlay.begin(), c.fPlay.end(), "24") != c.fPlay.end(); }

// Plays each case (with `extra` options) and renders it: the frame play saves is render's.
void expectPlaySavesWhatRenderGives(const std::string& name, const std::vector<std::string>& extra) {
  const Inputs in = makeInputs(name);
  for (const SameAsRender& c : sameAsRenderCases(in)) {
    if (!extra.empty() && is24Bit(c)) continue;  // --gpu takes 32-bit frames only
    std::vector<std::string> play = c.fPlay, render = c.fRender;
    play.insert(play.end(), {"--size", "40x30", "--save", in.fDir + "/play.png"});
    play.insert(play.end(), extra.begin(), extra.end());
    render.insert(render.begin(), "render");
    render.insert(render.end(), {"--size", "40x30", "-q", "-o", in.fDir + "/render.png"});
    const ToolRun played = runPlay(play);
    if (!extra.empty()) REQUIRE_TOOL_GPU(played);
    ASSERT_EQ(played.fStatus, 0) << c.fWhat << ": " << played.fErr;
    const ToolRun rendered = runTool(render);
    ASSERT_EQ(rendered.fStatus, 0) << c.fWhat << ": " << rendered.fErr;
    EXPECT_TRUE(pixelsOf(in.fDir + "/play.png") == pixelsOf(in.fDir + "/render.png"))
        << c.fWhat << ": play " << (extra.empty() ? "" : "--gpu ") << "saved another frame than render";
  }
}

TEST(Play, SavedFrameIsWhatRenderGives) { expectPlaySavesWhatRenderGives("play-vs-render", {}); }

// With --gpu the window shows the GPU walk's output, while SDL draws the window through a GL
// context of its own on the same thread (its offscreen driver does).
TEST(Play, GpuSavesWhatRenderGives) { expectPlaySavesWhatRenderGives("play-gpu-vs-render", {"--gpu"}); }

// With --gpu the overlay gives both paths' frame times; what --gpu cannot run ends with one line.
TEST(Play, GpuOverlayGivesBothTimes) {
  const ToolRun played = runPlay({"caldor", "--gpu", "--frames", "3", "--size", "16x12", "--print-overlay"});
  REQUIRE_TOOL_GPU(played);
  ASSERT_EQ(played.fStatus, 0) << played.fErr;
  EXPECT_TRUE(std::regex_search(played.fOut, std::regex("\nCPU [0-9]+\\.[0-9]{2} ms  GPU [0-9]+\\.[0-9]{2} ms  [0-9.]+ fps\n")))
      << played.fOut;
  const ToolRun cpuOnly = runPlay({"caldor", "--frames", "3", "--size", "16x12", "--print-overlay"});
  EXPECT_TRUE(std::regex_search(cpuOnly.fOut, std::regex("\nframe [0-9]+\\.[0-9]{2} ms  [0-9.]+ fps\n")))
      << cpuOnly.fOut;

  const FailingRun cases[] = {
      {{"pellum", "--gpu", "--depth", "24"}, 2, "--gpu takes 32-bit frames only"},
      {{FLUXGRAIN_REFUSING_PLUGIN, "--gpu", "--size", "8x8"}, 1,
       "--gpu runs the Fluxgrain effects only; Refuser is not one of them"},
  };
  for (const FailingRun& c : cases) {
    const ToolRun run = runPlay(c.fArgs, "nosuchdriver");
    EXPECT_EQ(run.fStatus, c.fStatus) << run.fErr;
    EXPECT_NE(run.fErr.find(c.fMessage), std::string::npos) << run.fErr;
    EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << run.fErr;
  }
}

// Past its last frame a video begins again: frames 0..4, then 0 and 1 once more.
TEST(Play, AVideoStartsOverAtItsEnd) {
  const Inputs in = makeInputs("play-loop");
  const ToolRun played = runPlay({"pellum", "-i", in.fVideo, "--frames", "7", "--save", in.fDir + "/play.png"});
  ASSERT_EQ(played.fStatus, 0) << played.fErr;

  tool::VideoReaderPtr video = tool::openVideo(in.fVideo);
  std::vector<Frame> clip;
  for (tool::Image frame = tool::blankImage(40, 30, 4); tool::readVideoFrame(*video, frame);) clip.push_back(frame.fPixels);
  ASSERT_EQ(clip.size(), 5u);
  const PluginHandle plugin("OxaFGPellum1");
  const Instance instance(plugin, 40, 30, FF_DEPTH_32);
  Frame frame;
  for (int i = 0; i < 7; ++i) {
    frame = clip[std::size_t(i % 5)];
    ASSERT_EQ(instance.process(frame.data()), FF_SUCCESS);
  }
  tool::Image expected{40, 30, 4, frame};
  EXPECT_TRUE(pixelsOf(in.fDir + "/play.png") == tool::rgbOf(expected).fPixels);
}

struct OverlayCase {
  std::vector<std::string> fArgs;  // after "play", besides --frames and --print-overlay
  std::vector<std::string> fLines;
};

// --print-overlay prints what H shows; the values are the plug-in's display texts, so a key that
// reaches the plug-in shows there.
TEST(Play, KeysChangeWhatTheOverlayShows) {
  const OverlayCase cases[] = {
      {{}, {"1/8 Pellum", "> Blend      0.120000", "  Scale XY1  0.400000", "  Step Val   0.650000"}},
      {{"--keys", "Down Right Right"}, {"  Blend      0.120000", "> Scale XY1  0.420000"}},
      {{"--keys", "Down Shift+Right Shift+Right Shift+Right"}, {"> Scale XY1  0.403000"}},
      {{"--keys", "Up Left"}, {"> Step Val   0.640000"}},  // Up from the first goes round to the last
      {{"--keys", "Down Right Down 0"}, {"  Scale XY1  0.400000", "> Scale XY2  0.400000"}},
      {{"--set", "Blend=1", "--keys", "Right"}, {"> Blend      1.000000"}},
      {{"--set", "blend=0", "--keys", "Left"}, {"> Blend      0.000000"}},
      {{"--keys", "Tab"}, {"2/8 Caldor", "  Scale XY1  0.100000"}},
      {{"--keys", "Shift+Tab"}, {"8/8 Solvane", "  Ang Mul    0.200000"}},
      {{"--keys", "8 Up Right 6"}, {"6/8 Gralden", "> Ang Mul    0.200000"}},  // the selection is kept
      {{"lumbra", "--keys", "Up Right Right R"}, {"7/8 Lumbra", "> Ang Mul    0.220000"}},  // R keeps the values
      {{"--keys", "Space"}, {"input frozen"}},
      {{"--keys", "Q Right"}, {"> Blend      0.120000"}},  // quit before the second key
  };
  for (const OverlayCase& c : cases) {
    std::vector<std::string> args = c.fArgs;
    args.insert(args.end(), {"--frames", "5", "--size", "16x12", "--print-overlay"});
    const ToolRun run = runPlay(args);
    EXPECT_EQ(run.fStatus, 0) << run.fErr;
    for (const std::string& line : c.fLines)
      EXPECT_NE(run.fOut.find(line + "\n"), std::string::npos) << "expected '" << line << "' in:\n" << run.fOut;
  }
}

// A scoped change of the working folder, where S writes its pictures.
struct InFolder {
  explicit InFolder(const std::string& dir) : fBack(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(fBack); }
  std::filesystem::path fBack;
};

TEST(Play, SSavesTheShownFrameUnderAFreeName) {
  const std::string dir = scratchDir("play-s-key");
  const InFolder here(dir);
  const ToolRun run = runPlay({"caldor", "--size", "16x12", "--frames", "3", "--keys", "S - S", "--save", "last.png"});
  ASSERT_EQ(run.fStatus, 0) << run.fErr;
  EXPECT_EQ(run.fOut, "saved OxaFGCaldor1-0001.png\nsaved OxaFGCaldor1-0002.png\n");
  EXPECT_TRUE(pixelsOf("OxaFGCaldor1-0002.png") == pixelsOf("last.png")) << "S saved another frame than the shown one";
  EXPECT_FALSE(pixelsOf("OxaFGCaldor1-0001.png") == pixelsOf("last.png"));
}

TEST(Play, BadInputEndsWithOneLineBeforeAWindowOpens) {
  const std::string dir = scratchDir("play-errors");
  writeFile(dir + "/corrupt.mkv", std::string(2000, 'k'));
  const FailingRun cases[] = {
      {{"nosuch"}, 2, "unknown plug-in 'nosuch': expected a file or one of OxaFGCaldor1, "},
      {{"-i", "camera:/dev/nosuchvideo"}, 1, "cannot open camera /dev/nosuchvideo: no such device"},
      {{"-i", "camera:/dev/null"}, 1, "cannot open camera /dev/null: Inappropriate ioctl for device"},
      {{"-i", dir + "/missing.png"}, 1, "cannot read " + dir + "/missing.png"},
      {{"-i", dir + "/corrupt.mkv"}, 1, "cannot open video " + dir + "/corrupt.mkv"},
      {{"--keys", "Down Sideways"}, 2, "unknown key 'Sideways' in --keys: expected 0-9, Tab"},
      {{"--depth", "16"}, 2, "bad depth '16'"},
      {{"--set", "Blur=1"}, 2, "unknown parameter 'Blur' for OxaFGPellum1"},
      {{"--sweep", "Blend=0:1"}, 2, "unknown option '--sweep' for play"},
      {{"pellum", "caldor"}, 2, "unexpected argument 'caldor'"},
      {{"--save", dir + "/last.jpg"}, 2, "bad --save name"},
      {{"--output-display", "-1"}, 2, "bad --output-display '-1': expected a display number from 0"},
      {{"--save", dir + "/no/dir/last.png"}, 1,
       "cannot write " + dir + "/no/dir/last.png: the folder " + dir + "/no/dir does not exist"},
      {{FLUXGRAIN_REFUSING_PLUGIN, "--size", "13x8"}, 1, "refused an instance for 13x8 32-bit frames"},
      // All of the above come before the window: with no way to open one, only this says so.
      {{"--frames", "1"}, 1, "cannot open a window: SDL_Init failed: "},
  };
  for (const FailingRun& c : cases) {
    const ToolRun run = runPlay(c.fArgs, "nosuchdriver");
    const std::string line = c.fArgs[0];
    EXPECT_EQ(run.fStatus, c.fStatus) << line << ": " << run.fErr;
    EXPECT_EQ(run.fErr.rfind("fluxgrain: ", 0), 0u) << line << ": " << run.fErr;
    EXPECT_NE(run.fErr.find(c.fMessage), std::string::npos) << line << ": " << run.fErr;
    EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << line << ": " << run.fErr;
  }
  // Failures during the show end it the same way.
  const FailingRun during[] = {
      {{FLUXGRAIN_REFUSING_PLUGIN, "--size", "8x8", "--depth", "24", "--frames", "3"}, 1, "refused a frame"},
      {{"--keys", "Q", "--save", dir + "/last.png"}, 1, "no frame was shown, so none is saved to " + dir + "/last.png"},
      {{"--output-display", "1"}, 1, "no display 1 for --output-display: there is display 0 only"},
  };
  for (const FailingRun& c : during) {
    const ToolRun run = runPlay(c.fArgs);
    EXPECT_EQ(run.fStatus, c.fStatus) << c.fArgs[0] << ": " << run.fErr;
    EXPECT_NE(run.fErr.find(c.fMessage), std::string::npos) << run.fErr;
    EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << run.fErr;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "stray files in " << dir;
}

// A variable of the environment gone for one scope, and back after it.
struct Unset {
  explicit Unset(const char* name) : fName(name) {
    if (const char* value = std::getenv(name)) fValue = value;
    unsetenv(name);
  }
  ~Unset() {
    if (fValue) setenv(fName, fValue->c_str(), 1);
  }
  const char* fName;
  std::optional<std::string> fValue;
};

// Without a display, and with no SDL driver chosen, play says so and how to run it headless,
// instead of running unseen; a driver chosen by name runs as before.
TEST(Play, WithoutADisplaySaysHowToRunHeadless) {
  const Unset display("DISPLAY"), wayland("WAYLAND_DISPLAY");
  const std::string dir = scratchDir("play-no-display");
  for (const char* driver : {static_cast<const char*>(nullptr), ""}) {  // not set, or set empty
    const ToolRun run = runPlay({"--frames", "2", "--save", dir + "/last.png"}, driver);
    const std::string what = driver == nullptr ? "SDL_VIDEODRIVER not set" : "SDL_VIDEODRIVER empty";
    EXPECT_EQ(run.fStatus, 1) << what << ": " << run.fErr;
    EXPECT_EQ(run.fErr,
              "fluxgrain: no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set; to run without "
              "one, set SDL_VIDEODRIVER=offscreen (nothing is shown; --frames N ends the run) or run it under "
              "xvfb-run\n")
        << what;
    EXPECT_FALSE(fileExists(dir + "/last.png")) << what;
  }
  const ToolRun headless = runPlay({"--frames", "2", "--size", "16x12", "--save", dir + "/last.png"}, "offscreen");
  EXPECT_EQ(headless.fStatus, 0) << headless.fErr;
  EXPECT_TRUE(fileExists(dir + "/last.png"));
}

TEST(Play, HelpListsTheKeys) {
  const ToolRun run = runTool({"play", "--help"});
  EXPECT_EQ(run.fStatus, 0);
  EXPECT_EQ(run.fOut.rfind("usage: fluxgrain play [EFFECT]", 0), 0u) << run.fOut;
  for (const char* key : {"1-8, Tab, Shift-Tab", "Up, Down", "Left, Right", "  0  ", "Space", "  R  ", "  S  ",
                          "  F  ", "  H  ", "Esc, Q"})
    EXPECT_NE(run.fOut.find(key), std::string::npos) << key;
  EXPECT_NE(runTool({"--help"}).fOut.find("  play [EFFECT]"), std::string::npos);
}

// The rules behind the keys and the mouse, for what a script cannot press.
// The window's keys are the keys --keys names (and the help lists): each SDL key press, with or
// without Shift, stands for the same key of the show as its name.
TEST(PlayWindow, KeyPressesAreTheKeysScriptsName) {
  const struct {
    SDL_Keycode fKey;
    Uint16 fModifiers;
    const char* fName;  // null: the show has no use for the key
  } cases[] = {
      {SDLK_TAB, KMOD_NONE, "tab"},        {SDLK_TAB, KMOD_LSHIFT, "shift+tab"},
      {SDLK_UP, KMOD_NONE, "up"},          {SDLK_DOWN, KMOD_RSHIFT, "down"},
      {SDLK_LEFT, KMOD_NONE, "left"},      {SDLK_LEFT, KMOD_RSHIFT, "shift+left"},
      {SDLK_RIGHT, KMOD_NONE, "right"},    {SDLK_RIGHT, KMOD_LSHIFT, "shift+right"},
      {SDLK_SPACE, KMOD_NONE, "space"},    {SDLK_r, KMOD_NONE, "r"},
      {SDLK_s, KMOD_NONE, "s"},            {SDLK_f, KMOD_NONE, "f"},
      {SDLK_h, KMOD_NONE, "h"},            {SDLK_ESCAPE, KMOD_NONE, "esc"},
      {SDLK_l, KMOD_NONE, "l"},
      {SDLK_q, KMOD_NONE, "q"},            {SDLK_0, KMOD_NONE, "0"},
      {SDLK_7, KMOD_NONE, "7"},            {SDLK_KP_0, KMOD_NONE, "0"},
      {SDLK_KP_1, KMOD_NONE, "1"},         {SDLK_KP_9, KMOD_NONE, "9"},
      {SDLK_a, KMOD_NONE, nullptr},        {SDLK_F1, KMOD_NONE, "f1"},
      {SDLK_F8, KMOD_LSHIFT, "shift+f8"}, {SDLK_F9, KMOD_NONE, nullptr},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(SDL_GetKeyName(c.fKey)) + (c.fModifiers != KMOD_NONE ? " with Shift" : "");
    const std::optional<tool::Key> key = tool::keyOf(c.fKey, c.fModifiers);
    if (c.fName == nullptr) {
      EXPECT_FALSE(key.has_value()) << what;
      continue;
    }
    const std::optional<tool::Key> named = tool::keyNamed(c.fName);
    ASSERT_TRUE(key.has_value()) << what;
    ASSERT_TRUE(named.has_value()) << c.fName;
    EXPECT_EQ(key->fCode, named->fCode) << what;
    EXPECT_EQ(key->fDigit, named->fDigit) << what;
    EXPECT_EQ(key->fShift, named->fShift) << what;
  }
}

TEST(PlayControls, StepsLandOnRoundValuesAndStayInRange) {
  tool::Controls c;
  c.fValues = {0.125f, 0.999f, 0.0f};
  c.fDefaults = c.fValues;
  using tool::Key, tool::KeyCode;
  tool::applyKey(c, Key{KeyCode::kRight});
  EXPECT_EQ(c.fValues[0], 0.13f);  // to the next round value, not 0.135
  tool::applyKey(c, Key{KeyCode::kLeft});
  EXPECT_EQ(c.fValues[0], 0.12f);
  c.fSelected = 1;
  tool::applyKey(c, Key{KeyCode::kRight});
  EXPECT_EQ(c.fValues[1], 1.0f);
  tool::applyKey(c, Key{KeyCode::kRight});
  EXPECT_EQ(c.fValues[1], 1.0f);
  c.fSelected = 2;
  EXPECT_EQ(tool::applyKey(c, Key{KeyCode::kLeft, 0, true}), tool::Action::kSetParameters);
  EXPECT_EQ(c.fValues[2], 0.0f);

  // A drag across the whole window spans the whole range; with Shift a tenth of it.
  c.fSelected = 0;
  EXPECT_TRUE(tool::dragParameter(c, 0.25, false));
  EXPECT_FLOAT_EQ(c.fValues[0], 0.37f);
  EXPECT_TRUE(tool::dragParameter(c, -0.5, true));
  EXPECT_FLOAT_EQ(c.fValues[0], 0.32f);
  EXPECT_TRUE(tool::dragParameter(c, 3.0, false));
  EXPECT_EQ(c.fValues[0], 1.0f);
  EXPECT_FALSE(tool::dragParameter(c, 0.1, false));  // already at the top: nothing to send

  // Keys of effects that are not there change nothing.
  c.fEffectCount = 3;
  EXPECT_EQ(tool::applyKey(c, Key{KeyCode::kDigit, 4}), tool::Action::kNone);
  EXPECT_EQ(tool::applyKey(c, Key{KeyCode::kDigit, 3}), tool::Action::kSwitchEffect);
  EXPECT_EQ(c.fEffect, 2u);
  tool::Controls none;  // a plug-in without parameters
  EXPECT_EQ(tool::applyKey(none, Key{KeyCode::kRight}), tool::Action::kNone);
  EXPECT_FALSE(tool::dragParameter(none, 0.5, false));
}

// The panel holds every line, opaque text on a see-through ground, the selected line in its own
// colour.
TEST(PlayOverlay, PanelShowsEachLineReadably) {
  const std::vector<tool::OverlayLine> lines = {{"1/8 Pellum", false}, {"> Blend  0.120000", true}, {"frame", false}};
  const tool::Image panel = tool::overlayPanel(lines, 2);
  EXPECT_EQ(panel.fBytesPerPixel, 4u);
  EXPECT_EQ(int(panel.fWidth), tool::textWidth("> Blend  0.120000", 2) + 2 * 4 * 2);
  EXPECT_EQ(int(panel.fHeight), 3 * (tool::kGlyphHeight + 3) * 2 - 3 * 2 + 2 * 4 * 2);
  std::set<std::uint32_t> colours;  // 0xRRGGBBAA
  for (std::size_t i = 0; i < panel.fPixels.size(); i += 4)
    colours.insert(std::uint32_t(panel.fPixels[i]) << 24 | std::uint32_t(panel.fPixels[i + 1]) << 16 |
                   std::uint32_t(panel.fPixels[i + 2]) << 8 | panel.fPixels[i + 3]);
  EXPECT_EQ(colours, (std::set<std::uint32_t>{0x000000A0, 0xEBEBEBFF, 0xFFC828FF}));
}

}  // namespace
}  // namespace fluxgrain::test
