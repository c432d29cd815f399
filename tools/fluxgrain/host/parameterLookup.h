// Finding a plug-in's parameter by what a user types: its name or its index.
#pragma once

#include <string>
#include <vector>

#include "tools/fluxgrain/host/loader.h"

namespace fluxgrain::tool {

// The index of the parameter a --set or --sweep names: its index, or its name as the plug-in
// reports it, in any case, ignoring surrounding blanks. A usage error names the choices.
FFUInt32 resolveParameter(const std::string& key, const std::vector<ParamInfo>& params,
                          const std::string& pluginName);

}  // namespace fluxgrain::tool
