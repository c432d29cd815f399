// `fluxgrain list`: the plug-ins of a folder, one line each, as a host sees them before it runs
// them.
#pragma once

#include <string>

#include "tools/fluxgrain/commands/options.h"

namespace fluxgrain::tool {

// Prints one line per plug-in in the folder the command names (`pluginDir` when it names none);
// files that do not load as plug-ins are listed with the reason. Fails when the folder holds no
// plug-in at all.
void runList(const Options& options, const std::string& pluginDir);

}  // namespace fluxgrain::tool
