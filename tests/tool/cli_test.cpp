// The fluxgrain program run as a user runs it: render gives exactly what driving plugMain
// directly gives, raw frames pipe through, and every bad input ends with one line and the right
// exit status.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/plugin/pluginHost.h"
#include "tests/tool/toolRunner.h"
#include "tools/fluxgrain/commands/render.h"
#include "tools/fluxgrain/media/pattern.h"
#include "tools/fluxgrain/media/png.h"
#include "tools/fluxgrain/media/video.h"

namespace fluxgrain::test {
namespace {

using tool::testPattern;

// A --set or --sweep as given on the command line and as it reaches the plug-in.
struct Setting {
  // fOption and fValue are the two arguments as typed. fIndex is the parameter they must reach,
  // and fFrom and fTo are the values it gets at the first and last frame.
  const char* fOption;
  const char* fValue;
  FFUInt32 fIndex;
  float fFrom, fTo;
};

struct RenderCase {
  const char* fPlugin;
  // The bit depth also chooses the bytes per pixel and the --depth argument in the test below.
  FFUInt32 fBitDepth;  // FF_DEPTH_24 or FF_DEPTH_32
  bool fCopy;
  std::vector<Setting> fSettings;
};

// These must match the "40x30" and "6" that the render test passes on the command line.
constexpr FFUInt32 kWidth = 40, kHeight = 30, kFrames = 6;

// What a host driving plugMain by hand gets for the pattern's first kFrames frames.
std::string directRender(const RenderCase& c) {
  // Loaded and instanced in this process, apart from the tool, so the two paths share only the
  // plug-in.
  const PluginHandle plugin(c.fPlugin);
  const Instance instance(plugin, kWidth, kHeight, c.fBitDepth);
  EXPECT_TRUE(instance.ok());
  const FFUInt32 bpp = bytesPerPixel(c.fBitDepth);
  std::string bytes;
  for (FFUInt32 f = 0; f < kFrames; ++f) {
    for (const Setting& s : c.fSettings)
      if (f == 0 || s.fFrom != s.fTo) {
        // The key is empty because changeValue uses only the two ends.
        EXPECT_EQ(instance.set(s.fIndex, tool::changeValue({"", s.fFrom, s.fTo}, f, kFrames)), FF_SUCCESS);
      }
    Frame frame = testPattern(kWidth, kHeight, bpp, f).fPixels;
    Frame output(frame.size());
    // Copy mode writes into output and leaves the input alone, while process overwrites frame in
    // place. The next line picks whichever holds the result.
    EXPECT_EQ(c.fCopy ? instance.copy(frame.data(), output.data()) : instance.process(frame.data()), FF_SUCCESS);
    const Frame& result = c.fCopy ? output : frame;
    // Frames are appended in order, the layout the tool writes to standard output with "-o -".
    bytes.append(result.begin(), result.end());
  }
  return bytes;
}

TEST(Render, GivesTheSameBytesAsDrivingPlugMainDirectly) {
  const RenderCase cases[] = {
      {"OxaFGPellum1", FF_DEPTH_32, false, {}},
      {"OxaFGGralden1", FF_DEPTH_24, true, {{"--set", "ANG MUL=0.9", kAngMul, 0.9f, 0.9f}, {"--set", "0=0.5", 0, 0.5f, 0.5f}}},
      {"OxaFGCaldor1", FF_DEPTH_32, false, {{"--sweep", "Dist Mul=0:1", kDistMul, 0, 1}, {"--set", "step val=0.9", kStepVal, 0.9f, 0.9f}}},
  };
  for (const RenderCase& c : cases) {
    // -q keeps progress text off standard output, so fOut holds only pixel bytes to compare.
    std::vector<std::string> args = {"render", pluginPath(c.fPlugin), "-o", "-", "-q", "--size", "40x30", "--frames", "6",
                                     "--depth", c.fBitDepth == FF_DEPTH_24 ? "24" : "32"};
    if (c.fCopy) args.push_back("--copy");
    for (const Setting& s : c.fSettings) args.insert(args.end(), {s.fOption, s.fValue});
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.fStatus, 0) << c.fPlugin << ": " << run.fErr;
    // For example, 32-bit frames give 6 * 40 * 30 * 4 = 28800 bytes and 24-bit ones 21600.
    EXPECT_EQ(run.fOut.size(), std::size_t(kFrames) * kWidth * kHeight * bytesPerPixel(c.fBitDepth)) << c.fPlugin;
    // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print kilobytes of binary.
    EXPECT_TRUE(run.fOut == directRender(c)) << c.fPlugin << ": the output differs from a direct run";
  }
}

TEST(Render, RawFramesPipeThrough) {
  const std::string dir = scratchDir("raw-pipe");
  constexpr FFUInt32 kW = 24, kH = 16;
  std::string input;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    // Three 24x16 frames at 4 bytes a pixel. The tool is given no --depth, so it reads them at its
    // 32-bit default.
    const Frame f = patternFrame(kW, kH, 4, seed);
    input.append(f.begin(), f.end());
  }
  writeFile(dir + "/in.raw", input);
  // The second argument of runTool is the file fed to the tool's standard input.
  const ToolRun run = runTool({"render", pluginPath("OxaFGOrvial1"), "--raw", "24x16", "-o", "-", "-q"}, dir + "/in.raw");
  EXPECT_EQ(run.fStatus, 0) << run.fErr;

  const PluginHandle plugin("OxaFGOrvial1");
  const Instance instance(plugin, kW, kH, FF_DEPTH_32);
  std::string expected;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    Frame f = patternFrame(kW, kH, 4, seed);
    ASSERT_EQ(instance.process(f.data()), FF_SUCCESS);
    expected.append(f.begin(), f.end());
  }
  EXPECT_TRUE(run.fOut == expected) << "raw frames through the tool differ from a direct run";

  // A last frame cut short is a failure, not a quiet end.
  writeFile(dir + "/short.raw", input.substr(0, input.size() - 5));
  const ToolRun cut = runTool({"render", pluginPath("OxaFGOrvial1"), "--raw", "24x16", "-o", "-", "-q"}, dir + "/short.raw");
  EXPECT_EQ(cut.fStatus, 1);
  // A frame is 24 * 16 * 4 = 1536 bytes. Cutting 5 bytes leaves 1531 in the third frame, counted
  // from 0 as frame 2. The tool must exit with status 1 instead of writing two frames.
  EXPECT_NE(cut.fErr.find("standard input ended inside frame 2 (1531 of 1536 bytes)"), std::string::npos) << cut.fErr;
}

TEST(Render, VideoAndPngSequencesInAndOut) {
  const std::string dir = scratchDir("render-files");
  const ToolRun toVideo = runTool({"render", "pellum", "-o", dir + "/a.mkv", "--frames", "4", "--size", "32x24", "-q"});
  ASSERT_EQ(toVideo.fStatus, 0) << toVideo.fErr;
  // With a video as input, a numbered output starts at 0, so four frames give f-00 to f-03.
  const ToolRun toPngs = runTool({"render", "zentrik", "-i", dir + "/a.mkv", "-o", dir + "/f-%02d.png", "-q"});
  ASSERT_EQ(toPngs.fStatus, 0) << toPngs.fErr;
  for (const char* name : {"f-00.png", "f-01.png", "f-02.png", "f-03.png"})
    EXPECT_EQ(tool::readPng(dir + "/" + name, 3).fWidth, 32u) << name;
  EXPECT_FALSE(fileExists(dir + "/f-04.png"));
  // Numbered PNGs back in (the sequence starts at 0) and the last frame out as one picture.
  const ToolRun fromPngs = runTool({"render", "lumbra", "-i", dir + "/f-%02d.png", "-o", dir + "/last.png", "--size", "16x12"});
  EXPECT_EQ(fromPngs.fStatus, 0) << fromPngs.fErr;
  EXPECT_NE(fromPngs.fOut.find("OxaFGLumbra1: 4 frames of 16x12"), std::string::npos) << fromPngs.fOut;
  EXPECT_EQ(tool::readPng(dir + "/last.png", 3).fHeight, 12u);
}

TEST(Render, BadInputEndsWithOneLineAndTheRightStatus) {
  const std::string dir = scratchDir("render-errors");
  // A valid PNG signature followed by junk, so the file is recognised but fails to decode.
  writeFile(dir + "/corrupt.png", "\x89PNG\r\n\x1a\n garbage");
  writeFile(dir + "/corrupt.mkv", std::string(2000, 'k'));
  // A one-frame sequence numbered from 1. Asking for 2 frames from it must name the count it
  // holds.
  tool::writePng(dir + "/seq-1.png", testPattern(8, 8, 3, 0));
  const std::string out = dir + "/out.png";
  // Each case gives the arguments, the exit status and a fragment of the message. Usage mistakes
  // exit with 2 and failures at run time with 1.
  const FailingRun cases[] = {
      {{"info", FLUXGRAIN_NOT_A_PLUGIN}, 1, "is not a FreeFrame plug-in: it exports no plugMain"},
      {{"render", FLUXGRAIN_NOT_A_PLUGIN, "-o", out}, 1, "exports no plugMain"},
      {{"info", dir + "/corrupt.png"}, 1, "cannot load plug-in"},
      {{"render", FLUXGRAIN_REFUSING_PLUGIN, "-o", out, "--size", "13x8"}, 1,
       "refused an instance for 13x8 32-bit frames (FF_INSTANTIATE failed)"},
      {{"render", FLUXGRAIN_REFUSING_PLUGIN, "-o", out, "--size", "8x8", "--depth", "24"}, 1,
       "refused a frame (FF_PROCESSFRAME) (answer 0xFFFFFFFF, expected FF_SUCCESS)"},
      {{"render", FLUXGRAIN_REFUSING_PLUGIN, "-o", dir + "/out.mkv", "--size", "8x8"}, 1, "refused a frame"},
      {{"info", "nosuch"}, 2, "unknown plug-in 'nosuch': expected a file or one of OxaFGCaldor1, "},
      {{"info", "/no/such/plugin.so"}, 1, "no plug-in file /no/such/plugin.so"},
      {{"render", "pellum", "-o", out, "--set", "Blur=1"}, 2, "unknown parameter 'Blur' for OxaFGPellum1"},
      {{"render", "pellum", "-o", out, "--set", "7=0.5"}, 2, "or an index from 0 to 6"},
      {{"render", "pellum", "-o", out, "--size", "12x"}, 2, "bad size '12x'"},
      {{"render", "pellum", "-o", out, "--depth", "8"}, 2, "bad depth '8': expected 24 or 32"},
      {{"render", "pellum", "-o", out, "--wobble"}, 2, "unknown option '--wobble' for render"},
      {{"render", "pellum", "-i", dir + "/missing.png", "-o", out}, 1, "cannot read " + dir + "/missing.png"},
      {{"render", "pellum", "-i", dir + "/corrupt.png", "-o", out}, 1, "as a PNG image"},
      {{"render", "pellum", "-i", dir + "/corrupt.mkv", "-o", out}, 1, "cannot open video " + dir + "/corrupt.mkv"},
      {{"render", "pellum", "-i", dir + "/seq-%d.png", "-o", out, "--frames", "2"}, 2, "asks for more frames than " + dir + "/seq-%d.png holds (1)"},
      {{"render", "pellum", "--raw", "8x8", "-o", "-", "--sweep", "0=0:1"}, 2, "--sweep needs to know how many frames"},
      // Outputs go into folders that exist; the missing one is named before any work.
      {{"render", "pellum", "-o", dir + "/no/dir/out.png"}, 1,
       "cannot write " + dir + "/no/dir/out.png: the folder " + dir + "/no/dir does not exist; make it first"},
      {{"render", "pellum", "-o", dir + "/no/dir/out.mkv"}, 1, "the folder " + dir + "/no/dir does not exist"},
      {{"render", "pellum", "-o", dir + "/no/f-%04d.png"}, 1, "the folder " + dir + "/no does not exist"},
      {{"render", "pellum", "-o", dir + "/corrupt.png/out.png"}, 1, dir + "/corrupt.png is not a folder"},
      {{"gallery", dir + "/no/g"}, 1, "cannot write " + dir + "/no/g: the folder " + dir + "/no does not exist"},
      {{"render", "pellum", "-o", dir + "/out.xyz"}, 2, "cannot tell what to write"},
      {{"gallery", dir + "/g", "--plugins", dir}, 1, "OxaFGPellum1.so not found in " + dir},
      // A name that fits several plug-ins names them.
      {{"info", "l"}, 2,
       "plug-in name 'l' is ambiguous: it matches OxaFGCaldor1, OxaFGGralden1, OxaFGLumbra1, OxaFGOrvial1, "
       "OxaFGPellum1, OxaFGSolvane1 in " + std::string(FLUXGRAIN_PLUGIN_DIR) + "; give more of the name"},
  };
  for (const FailingRun& c : cases) {
    // Standard input is /dev/null so no case, the --raw one among them, waits for input.
    const ToolRun run = runTool(c.fArgs, "/dev/null");
    const std::string line = c.fArgs[0] + " " + c.fArgs[1];
    EXPECT_EQ(run.fStatus, c.fStatus) << line << ": " << run.fErr;
    // rfind from position 0 checks that the message starts with the tool's name.
    EXPECT_EQ(run.fErr.rfind("fluxgrain: ", 0), 0u) << line << ": " << run.fErr;
    EXPECT_NE(run.fErr.find(c.fMessage), std::string::npos) << line << ": " << run.fErr;
    // Exactly one line break: the whole complaint is one line.
    EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << line << ": " << run.fErr;
  }
  EXPECT_FALSE(fileExists(out)) << "a failed run left an output behind";
  // Only the three files written above remain, so no failing case left a partial output, an .mkv
  // included.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3) << "stray files in " << dir;
}

// Numbered PNGs out are numbered from where numbered PNGs in start, the frames in order.
TEST(Render, NumberedOutputStartsWhereTheNumberedInputStarts) {
  const std::string dir = scratchDir("render-numbered");
  for (std::uint32_t i = 1; i <= 3; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/in-%04u.png", unsigned(i));
    // in-0001 to in-0003, each with a different pattern so a mix-up of frames is seen.
    tool::writePng(dir + name, testPattern(20, 16, 3, i * 7));
  }
  const ToolRun run = runTool({"render", "caldor", "-i", dir + "/in-%04d.png", "-o", dir + "/out-%04d.png", "-q"});
  ASSERT_EQ(run.fStatus, 0) << run.fErr;
  EXPECT_FALSE(fileExists(dir + "/out-0000.png"));
  // The output numbering follows the input's start at 1, so there is neither a 0000 nor a frame
  // past the last.
  EXPECT_FALSE(fileExists(dir + "/out-0004.png"));
  // out-000N is the frame of in-000N: the run cut after N frames ends with it.
  for (const char* frames : {"1", "2", "3"}) {
    const ToolRun last = runTool({"render", "caldor", "-i", dir + "/in-%04d.png", "-o", dir + "/last.png", "-q",
                                  "--frames", frames});
    ASSERT_EQ(last.fStatus, 0) << last.fErr;
    // A run cut after N frames writes frame N to last.png, and it must equal out-000N. Splicing
    // the digit into the name works only while N stays below 10.
    EXPECT_EQ(tool::readPng(dir + "/out-000" + frames + ".png", 3).fPixels, tool::readPng(dir + "/last.png", 3).fPixels)
        << "out-000" << frames << ".png";
  }
}

// An FFGL plug-in is named as one, with what runs it, wherever the tool is given one.
TEST(Render, FfglPluginsAreNamedAsSuch) {
  // Built only where the GL headers are, so elsewhere the test is skipped instead of failed.
  if (!FLUXGRAIN_HAVE_FFGL) GTEST_SKIP() << "this build has no FFGL plug-ins (they need the GL headers)";
  const std::string ffgl = std::string(FLUXGRAIN_FFGL_DIR) + "/FluxgrainPellum.so";
  const std::string message = ffgl + " is an FFGL plug-in (Pellum, FFGL 2.1), which FFGL hosts such as Resolume run; "
                              "this tool runs FreeFrame 1.0 plug-ins, and a Fluxgrain effect's GPU walk with "
                              "'fluxgrain play pellum --gpu'";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", ffgl}, {"render", ffgl, "-o", "-", "--frames", "1"}, {"play", ffgl}}) {
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.fStatus, 1) << args[0] << ": " << run.fErr;
    EXPECT_EQ(run.fErr, "fluxgrain: " + message + "\n") << args[0];
  }

  const ToolRun onlyFfgl = runTool({"list", FLUXGRAIN_FFGL_DIR});
  // A folder of FFGL plug-ins only still lists them on standard output but exits with 1. The
  // complaint gives their count, 8.
  EXPECT_EQ(onlyFfgl.fStatus, 1);
  EXPECT_NE(onlyFfgl.fOut.find("FluxgrainPellum.so   FgPe  Pellum           (an FFGL 2.1 plug-in, for FFGL hosts; "
                               "see play --gpu)\n"),
            std::string::npos)
      << onlyFfgl.fOut;
  EXPECT_EQ(onlyFfgl.fErr, "fluxgrain: no FreeFrame 1.0 plug-ins in " + std::string(FLUXGRAIN_FFGL_DIR) +
                               ": the 8 FFGL plug-ins there are for FFGL hosts ('fluxgrain play EFFECT --gpu' runs a "
                               "Fluxgrain effect's GPU walk); give the folder of the FreeFrame plug-ins\n");

  // Beside FreeFrame plug-ins they are listed as what they are, and the folder is usable.
  const std::string dir = scratchDir("list-ffgl");
  // Beside one FreeFrame plug-in, the same folder lists both kinds and exits with 0.
  std::filesystem::copy_file(ffgl, dir + "/FluxgrainPellum.so");
  std::filesystem::copy_file(pluginPath("OxaFGPellum1"), dir + "/OxaFGPellum1.so");
  const ToolRun mixed = runTool({"list", dir});
  EXPECT_EQ(mixed.fStatus, 0) << mixed.fErr;
  EXPECT_NE(mixed.fOut.find("FluxgrainPellum.so   FgPe  Pellum           (an FFGL 2.1 plug-in"), std::string::npos)
      << mixed.fOut;
  EXPECT_NE(mixed.fOut.find("OxaFGPellum1.so      qv"), std::string::npos) << mixed.fOut;
}

// list shows foreign plug-ins and says why a file is not usable, without giving up on the folder.
TEST(Render, ListShowsEveryFileOfAFolder) {
  const std::string dir = scratchDir("list");
  std::filesystem::copy_file(FLUXGRAIN_REFUSING_PLUGIN, dir + "/Refuser.so");
  std::filesystem::copy_file(FLUXGRAIN_NOT_A_PLUGIN, dir + "/notAPlugin.so");
  std::filesystem::copy_file(pluginPath("OxaFGSolvane1"), dir + "/OxaFGSolvane1.so");
  const ToolRun run = runTool({"list", dir});
  EXPECT_EQ(run.fStatus, 0) << run.fErr;
  EXPECT_NE(run.fOut.find("OxaFGSolvane1.so     qv10  OxaFGSolvane1    3.938        8  Input turned"), std::string::npos)
      << run.fOut;
  // A plug-in that refuses instances is still listed from what it reports without an instance.
  EXPECT_NE(run.fOut.find("Refuser.so           RFSE  Refuser          -            0"), std::string::npos) << run.fOut;
  EXPECT_NE(run.fOut.find("notAPlugin.so        (not usable: "), std::string::npos) << run.fOut;

  std::filesystem::remove(dir + "/Refuser.so");
  std::filesystem::remove(dir + "/OxaFGSolvane1.so");
  // Only the unusable file is left, so the folder has no FreeFrame plug-ins and list exits with 1.
  const ToolRun none = runTool({"list", dir});
  EXPECT_EQ(none.fStatus, 1);
  EXPECT_NE(none.fErr.find("no FreeFrame plug-ins in " + dir), std::string::npos) << none.fErr;
}

TEST(Gallery, WritesAStillAndAClipOfEachEffectAndTheContactSheet) {
  // The out folder does not exist yet, while its parent does. A missing parent is a failure in the
  // cases above.
  const std::string dir = scratchDir("gallery") + "/out";  // made by the command
  const ToolRun run = runTool({"gallery", dir, "--size", "32x24", "--frames", "3", "-q"});
  ASSERT_EQ(run.fStatus, 0) << run.fErr;
  for (const PluginCase& c : kPlugins) {
    EXPECT_EQ(tool::readPng(dir + "/" + c.fName + ".png", 3).fWidth, 32u) << c.fName;
    EXPECT_EQ(tool::videoFormat(*tool::openVideo(dir + "/" + c.fName + ".mp4")).fFrameCount, 3u) << c.fName;
  }
  const tool::Image sheet = tool::readPng(dir + "/contact-sheet.png", 3);
  // Four columns of 32-pixel stills with 6-pixel gaps on every side: 4 * (32 + 6) + 6 = 158.
  EXPECT_EQ(sheet.fWidth, 4u * (32 + 6) + 6);
  EXPECT_EQ(tool::readPng(dir + "/pattern.png", 3).fPixels, testPattern(32, 24, 3, 0).fPixels);
  // A still and a clip for each of the 8 effects, plus the contact sheet and the pattern: 18
  // files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 8 * 2 + 2) << "stray files in " << dir;
}

// The project's one version, the one the packages carry; the plug-ins keep their own.
TEST(Version, IsTheProjectVersion) {
  const ToolRun run = runTool({"--version"});
  EXPECT_EQ(run.fStatus, 0);
  EXPECT_EQ(run.fOut, std::string("fluxgrain ") + FLUXGRAIN_VERSION + "\n");
  EXPECT_EQ(run.fErr, "");
  // After a command it is an option that command does not take.
  EXPECT_EQ(runTool({"render", "--version"}).fStatus, 2);
}

TEST(Render, HelpGoesToStandardOutput) {
  for (const char* command : {"list", "info", "render", "gallery"}) {
    const ToolRun run = runTool({command, "--help"});
    EXPECT_EQ(run.fStatus, 0);
    // Help begins with the usage line, on standard output with status 0 rather than on the error
    // stream.
    EXPECT_EQ(run.fOut.rfind(std::string("usage: fluxgrain ") + command, 0), 0u) << run.fOut;
  }
  // No arguments at all is a usage mistake, with status 2.
  const ToolRun run = runTool({});
  EXPECT_EQ(run.fStatus, 2);
  EXPECT_NE(run.fErr.find("no command given"), std::string::npos);
}

}  // namespace
}  // namespace fluxgrain::test
