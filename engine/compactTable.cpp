#include "engine/compactTable.h"

#include <cstdlib>

#include "engine/hugePages.h"
#include "engine/waveTable.h"
#include "shell/heap.h"

namespace fluxgrain {

bool buildCompactTable(PlugObj& obj, const EngineProfile& profile) {
  std::free(obj.fCompactTable);
  obj.fCompactTable = nullptr;
  const std::int64_t cells = std::int64_t(waveTableCells(obj, profile.fTableFactor));
  const bool angleCodes = profile.fOrbit;
  const std::int32_t lowest = angleCodes ? 0 : INT16_MIN;
  const std::int32_t highest = angleCodes ? UINT16_MAX : INT16_MAX;
  // One more cell: the walk gathers a cell as the low half of a 4-byte word.
  const std::size_t bytes = (std::size_t(cells) + 1) * sizeof(std::uint16_t);
  auto* compact = static_cast<std::uint16_t*>(allocBytes(bytes));
  if (compact == nullptr) return false;
  adviseHugePages(compact, bytes);
  const std::int32_t* table = obj.fWaveTable;
  bool fits = true;
#pragma omp parallel for schedule(static) reduction(&& : fits)
  for (std::int64_t i = 0; i < cells; ++i) {
    const std::int32_t v = table[i];
    fits = fits && v >= lowest && v <= highest;
    compact[i] = std::uint16_t(v);
  }
  compact[cells] = 0;
  if (fits) {
    obj.fCompactTable = compact;
  } else {
    std::free(compact);
  }
  return true;
}

}  // namespace fluxgrain
