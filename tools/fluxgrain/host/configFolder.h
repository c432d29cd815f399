// Where the tool keeps what a user makes live and wants again next time (presets, the learned
// MIDI map): $XDG_CONFIG_HOME/fluxgrain, or ~/.config/fluxgrain without it.
#pragma once

#include <string>

namespace fluxgrain::tool {

// The folder, whether or not it exists yet; fails when neither XDG_CONFIG_HOME nor HOME is set.
std::string configFolder();

// configFolder()/NAME, the folder made when it is missing; fails with one line when it cannot be.
std::string configFile(const std::string& name);

}  // namespace fluxgrain::tool
