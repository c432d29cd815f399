// `fluxgrain info`: one plug-in's identity, capabilities and parameters, as a host learns them.
#pragma once

#include <string>

#include "tools/fluxgrain/commands/options.h"

namespace fluxgrain::tool {

// Prints the identity, capabilities and parameters of the plug-in the command names (a file, or
// a name looked up in `pluginDir`).
void runInfo(const Options& options, const std::string& pluginDir);

}  // namespace fluxgrain::tool
