// `fluxgrain play`: an effect's output live in a window, from a camera, a video, a picture or the
// test pattern, with keys to switch effects and turn their parameters.
#pragma once

#include <string>

#include "tools/fluxgrain/commands/options.h"

namespace fluxgrain::tool {

// Plays the effect the command names (or the first Fluxgrain effect in `pluginDir`) until the
// window closes, a quit key or the --frames count.
void runPlay(const Options& options, const std::string& pluginDir);

}  // namespace fluxgrain::tool
