// What a run of the tool uses where neither the command line nor the input says: the size of the
// test pattern's frames, how long an endless input (the pattern, a still picture) runs, and its
// frame rate. The --help texts quote these values from here.
#pragma once

#include <cstdint>

namespace fluxgrain::tool {

constexpr std::uint32_t kDefaultWidth = 320;
constexpr std::uint32_t kDefaultHeight = 240;
constexpr std::uint32_t kDefaultFrames = 120;
constexpr double kDefaultFps = 30;

}  // namespace fluxgrain::tool
