// The page without the GPU walk (a build without the Khronos GL header): every session runs on
// the CPU walk, and a request for the GPU walk says why it cannot.
#include "web/glWalk.h"

namespace fluxgrain::web {

struct GpuPart {};

GpuPart* openGpuPart(const PluginDef&, const PlugObj&, std::uint32_t, std::uint32_t,
                     std::string& problem) {
  problem = "this build of the page has no GPU walk";
  return nullptr;
}

bool runGpuPart(GpuPart&, const PluginDef&, PlugObj&, const std::uint8_t*, std::uint8_t*,
                std::string& problem) {
  problem = "this build of the page has no GPU walk";
  return false;
}

void releaseGpuPart(GpuPart*) {}

}  // namespace fluxgrain::web
