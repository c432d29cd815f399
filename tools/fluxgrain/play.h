// `fluxgrain play`: an effect's output live in a window, from a camera, a video, a picture or the
// test pattern, with keys to switch effects and turn their parameters.
#pragma once

#include <string>

#include "tools/fluxgrain/args.h"

namespace fluxgrain::tool {

// The --help text of play, keys included.
const char* playUsage();

void runPlay(const Options& options, const std::string& pluginDir);

}  // namespace fluxgrain::tool
