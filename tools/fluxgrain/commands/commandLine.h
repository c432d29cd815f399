// The command line of `fluxgrain`, read into an options record without touching any file, so
// that every mistake is found before work starts. What each command and option is lives in the
// command table (commandTable.h).
#pragma once

#include <string>
#include <vector>

#include "tools/fluxgrain/commands/options.h"

namespace fluxgrain::tool {

struct ParsedArgs {
  Options fOptions;
  std::string fError;  // empty when the command line is sound
};

// `args` is the command line without the program name.
ParsedArgs parseArgs(const std::vector<std::string>& args);

}  // namespace fluxgrain::tool
