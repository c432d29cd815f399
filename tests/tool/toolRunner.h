// Runs the built fluxgrain program as a user does and collects what it says.
#pragma once

#include <string>
#include <vector>

// In a test of --gpu: skips where this build has no GPU walk, or where the system has no GL 4.1
// core context (which the tool's run then names as its reason).
#define REQUIRE_TOOL_GPU(run)                                                              \
  do {                                                                                     \
    if (!FLUXGRAIN_TOOL_GPU) GTEST_SKIP() << "this build has no GPU walk";                 \
    if ((run).fErr.find("needs an OpenGL 4.1 core context") != std::string::npos)          \
      GTEST_SKIP() << (run).fErr;                                                          \
  } while (false)

namespace fluxgrain::test {

struct ToolRun {
  int fStatus = -1;  // the exit status
  std::string fOut;  // standard output, bytes as written
  std::string fErr;  // standard error
};

// A run that must end early: its arguments, its exit status and a part of the one line it writes
// to standard error.
struct FailingRun {
  std::vector<std::string> fArgs;
  int fStatus;
  std::string fMessage;
};

// `args` go to the program one by one (quoted for the shell); `stdinPath` becomes its standard
// input when not empty.
ToolRun runTool(const std::vector<std::string>& args, const std::string& stdinPath = "");

// A fresh empty folder for one test's files; each test gives a name of its own.
std::string scratchDir(const std::string& name);

// Runs `fluxgrain play ARGS` with the given SDL video driver (null: none chosen). In a sanitized
// build, leaks are not looked for here: SDL and the X and GL libraries it loads keep blocks until
// the process ends (render's tests look for the tool's own).
ToolRun runPlay(std::vector<std::string> args, const char* driver = "offscreen");

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

}  // namespace fluxgrain::test
