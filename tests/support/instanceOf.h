// An instance made by instantiate for a frame format, released with its owner.
#pragma once

#include <cstdint>

#include "shell/instance.h"

namespace fluxgrain {

struct Instance {
  PlugObj* fObj;
  Instance(const PluginDef& def, std::int32_t w, std::int32_t h, std::int32_t bpp) {
    const VideoInfoStruct info{FFUInt32(w), FFUInt32(h), bpp == 4 ? FF_DEPTH_32 : FF_DEPTH_24, 1};
    fObj = instantiate(def, &info);
  }
  ~Instance() {
    if (fObj != nullptr) deInstantiate(fObj);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
};

}  // namespace fluxgrain
