// render --gpu: the GPU walk in the tool's own GL context gives the bytes of render without it,
// every effect, with parameters set and swept; what it cannot run ends with one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tool/toolRunner.h"

namespace fluxgrain::test {
namespace {

// Each case is run twice with the same arguments, first without and then with --gpu, and the two
// outputs are compared byte for byte.
TEST(RenderGpu, GivesTheBytesOfTheCpuWalk) {
  // The parameter names are spelled in mixed case ("step val", "ANG MUL", "Ang Mul"), and --set
  // and --sweep are combined, so both runs have to accept the same spellings and sweeps.
  const std::vector<std::vector<std::string>> cases = {
      {"pellum"},
      {"caldor", "--sweep", "Dist Mul=0:1", "--set", "step val=0.9"},
      {"fennix", "--set", "Blend=1"},
      {"gralden", "--set", "ANG MUL=0.9", "--sweep", "Scale XY3=0.1:0.9"},
      {"orvial", "--sweep", "Blend=1:0"},
      {"zentrik", "--set", "Scale XY1=0"},
      {"lumbra", "--sweep", "Ang Mul=0:1"},
      {"solvane", "--set", "Step Val=0.1"},
  };
  for (const std::vector<std::string>& c : cases) {
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.begin(), c.end());
    // With -o - the frames end up in fOut, and an odd 41x29 size over 7 frames at 4 bytes per
    // pixel gives 41*29*4*7 = 33292 bytes.
    args.insert(args.end(), {"-o", "-", "-q", "--size", "41x29", "--frames", "7"});
    const ToolRun cpu = runTool(args);
    // --gpu is added last, so the two runs differ in that one argument only.
    args.push_back("--gpu");
    const ToolRun gpu = runTool(args);
    REQUIRE_TOOL_GPU(gpu);
    ASSERT_EQ(cpu.fStatus, 0) << c[0] << ": " << cpu.fErr;
    ASSERT_EQ(gpu.fStatus, 0) << c[0] << " --gpu: " << gpu.fErr;
    EXPECT_EQ(gpu.fOut.size(), std::size_t(41 * 29 * 4 * 7)) << c[0];
    // Comparing with == inside EXPECT_TRUE prints only the effect name on a mismatch, not both 33
    // KB outputs.
    EXPECT_TRUE(gpu.fOut == cpu.fOut) << c[0] << ": render --gpu differs from render";
  }
}

TEST(RenderGpu, WhatItCannotRunEndsWithOneLine) {
  const std::string dir = scratchDir("render-gpu-errors");
  const std::string out = dir + "/out.png";
  const FailingRun cases[] = {
      {{"render", "pellum", "-o", out, "--gpu", "--depth", "24"}, 2, "--gpu takes 32-bit frames only"},
      {{"render", "pellum", "-o", out, "--gpu", "--copy"}, 2, "--gpu and --copy"},
      {{"render", FLUXGRAIN_REFUSING_PLUGIN, "-o", out, "--gpu", "--size", "8x8"}, 1,
       "--gpu runs the Fluxgrain effects only; Refuser is not one of them"},
  };
  for (const FailingRun& c : cases) {
    const ToolRun run = runTool(c.fArgs, "/dev/null");
    // Only the status-1 plug-in refusal goes through REQUIRE_TOOL_GPU; the status-2 cases are
    // refused on their arguments alone.
    if (c.fStatus == 1) REQUIRE_TOOL_GPU(run);
    EXPECT_EQ(run.fStatus, c.fStatus) << run.fErr;
    EXPECT_NE(run.fErr.find(c.fMessage), std::string::npos) << run.fErr;
    // Exactly one newline in stderr means the refusal is a single line.
    EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << run.fErr;
  }
  // Every case writes to the same path, so this one check after the loop covers all the runs.
  EXPECT_FALSE(fileExists(out)) << "a failed run left an output behind";
}

// A system without a GL 4.1 core context, made here by hiding EGL's drivers or by capping the
// version Mesa offers: one line that says so, status 1, no output.
TEST(RenderGpu, WithoutAGl41ContextEndsWithOneLine) {
  // A plain --gpu run comes first, and the broken environments are only tried after it has passed
  // REQUIRE_TOOL_GPU.
  const ToolRun usual = runTool({"render", "pellum", "-o", "-", "-q", "--size", "8x8", "--frames", "1", "--gpu"});
  REQUIRE_TOOL_GPU(usual);
  const std::string out = scratchDir("render-gpu-no-context") + "/out.png";
  struct Case {
    const char* fVariable;
    const char* fValue;
    std::string fReason;
  };
  const Case cases[] = {
      {"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json", "EGL: no surfaceless platform display"},
      {"MESA_GL_VERSION_OVERRIDE", "3.3", "EGL: no OpenGL 4.1 core context"},
  };
  for (const Case& c : cases) {
    // The variable is set just for this run and removed straight after, so the next case and later
    // tests run without it.
    setenv(c.fVariable, c.fValue, 1);
    const ToolRun run = runTool({"render", "pellum", "-o", out, "--size", "8x8", "--gpu"});
    unsetenv(c.fVariable);
    EXPECT_EQ(run.fStatus, 1) << c.fVariable << ": " << run.fErr;
    // rfind(..., 0) == 0 checks that stderr begins with the fixed prefix followed by this case's
    // reason.
    EXPECT_EQ(run.fErr.rfind("fluxgrain: --gpu needs an OpenGL 4.1 core context: " + c.fReason, 0), 0u)
        << c.fVariable << ": " << run.fErr;
    EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << run.fErr;
    EXPECT_FALSE(fileExists(out)) << c.fVariable << ": a failed run left an output behind";
  }
}

}  // namespace
}  // namespace fluxgrain::test
