// fluxgrain: a FreeFrame 1.0 host for the command line. Lists and describes plug-ins, renders
// video through them, plays them live and makes the gallery of the Fluxgrain effects; what each
// command is and runs lives in the command table (commands/commandTable.h).
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/fluxgrain/commands/commandLine.h"
#include "tools/fluxgrain/commands/commandTable.h"
#include "tools/fluxgrain/host/locate.h"
#include "tools/fluxgrain/problem.h"

using namespace fluxgrain::tool;

int main(int argc, char** argv) {
  // A closed pipe on standard output then shows as a write error with a message, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  const ParsedArgs parsed = parseArgs(std::vector<std::string>(argv + 1, argv + argc));
  const Options& o = parsed.fOptions;
  if (!parsed.fError.empty()) {
    std::fprintf(stderr, "fluxgrain: %s\n", parsed.fError.c_str());
    return kExitUsage;
  }
  if (o.fVersion) {
    std::printf("fluxgrain %s\n", FLUXGRAIN_VERSION);
    return 0;
  }
  if (o.fHelp) {
    std::fputs(usageText(o.fCommand).c_str(), stdout);
    return 0;
  }
  try {
    commandDef(o.fCommand).fRun(o, o.fPluginDir.empty() ? defaultPluginDir() : o.fPluginDir);
  } catch (const Problem& problem) {
    std::fflush(stdout);
    std::fprintf(stderr, "fluxgrain: %s\n", problem.fMessage.c_str());
    return problem.fStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fluxgrain: %s\n", e.what());
    return kExitFailure;
  }
  return 0;
}
