/*
 * Launches the built program through the shell with popen, each argument single-quoted, and
 * collects its standard output from the pipe and its standard error through a temporary file that
 * is read and removed afterwards. runPlay sets SDL and sanitizer environment variables, then hands
 * over to runTool.
 */
#include "tests/tool/toolRunner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fluxgrain::test {

namespace {

// Wraps text in single quotes; each embedded quote becomes '\'' (close, escaped quote, reopen), so
// it's turns into 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Removes what an earlier run left before recreating the folder, so it starts empty.
std::string scratchDir(const std::string& name) {
  // In the build tree: two builds on one machine may run their tests at the same time.
  const auto dir = std::filesystem::path(FLUXGRAIN_TOOL_SCRATCH) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

ToolRun runTool(const std::vector<std::string>& args, const std::string& stdinPath) {
  // CTest runs tests in parallel processes: each run gets a file of its own for standard error.
  std::string errPath = (std::filesystem::temp_directory_path() / "fluxgrain-stderr-XXXXXX").string();
  // mkstemp rewrites the XXXXXX in place, hence the writable buffer; only the unique name is kept,
  // as the descriptor is closed at once.
  const int errFd = mkstemp(errPath.data());
  if (errFd < 0) return {};
  close(errFd);
  std::string command = shellQuoted(FLUXGRAIN_TOOL);
  for (const std::string& arg : args) command.append(" ").append(shellQuoted(arg));
  command.append(" 2>").append(shellQuoted(errPath));
  if (!stdinPath.empty()) command.append(" <").append(shellQuoted(stdinPath));

  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.fOut.append(buffer, n);
  const int status = pclose(pipe);
  // A run that did not exit normally, as when killed by a signal, reports -1.
  run.fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.fErr = readFile(errPath);
  std::filesystem::remove(errPath);
  return run;
}

ToolRun runPlay(std::vector<std::string> args, const char* driver) {
  if (driver != nullptr)
    setenv("SDL_VIDEODRIVER", driver, 1);
  else
    unsetenv("SDL_VIDEODRIVER");
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Appends to any existing options rather than replacing them.
  setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
  args.insert(args.begin(), "play");
  return runTool(args, "/dev/null");
}

}  // namespace fluxgrain::test
