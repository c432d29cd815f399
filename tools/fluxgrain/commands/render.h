// `fluxgrain render`: frames through one plug-in, from an input to an output.
#pragma once

#include <cstdint>
#include <string>

#include "tools/fluxgrain/commands/options.h"

namespace fluxgrain::tool {

// The value of a parameter change at frame `index` of `total`: FROM on the first frame, TO on
// the last, linear between.
float changeValue(const ParamChange& change, std::uint64_t index, std::uint64_t total);

// Renders through the plug-in the command names (a file, or a name looked up in `pluginDir`).
void runRender(const Options& options, const std::string& pluginDir);

}  // namespace fluxgrain::tool
