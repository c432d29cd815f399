// Giving an instance a table made elsewhere (another build's, or a test's cells), in one
// representation: the narrowest its cells fit, as the builders choose it, but 8-bit cells at any
// frame size, so that tests reach that walk in small frames too.
#pragma once

#include <cstdint>

#include "engine/profile.h"
#include "shell/plugObj.h"

namespace fluxgrain {

// Replaces the instance's table by `cells` (K*W x K*H int32 values): in the narrowest form every
// cell fits (8 or 16 bits) if `allowNarrow`, else in int32. False if out of memory (the instance
// then keeps its table).
bool replaceWaveTable(PlugObj& obj, const EngineProfile& profile, const std::int32_t* cells,
                      bool allowNarrow = true);

}  // namespace fluxgrain
