// Giving an instance a table made elsewhere (another build's, or a test's cells), in the one
// representation the builders would choose for it.
#pragma once

#include <cstdint>

#include "engine/profile.h"
#include "shell/plugObj.h"

namespace fluxgrain {

// Replaces the instance's table by `cells` (K*W x K*H int32 values): in 16 bits a cell if every
// cell has a 16-bit form and `allowCompact`, else in int32. False if out of memory (the instance
// then keeps its table).
bool replaceWaveTable(PlugObj& obj, const EngineProfile& profile, const std::int32_t* cells,
                      bool allowCompact = true);

}  // namespace fluxgrain
