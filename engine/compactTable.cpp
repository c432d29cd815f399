/*
 * Replaces an instance's wave table with the given cells, kept as 16-bit cells when compaction is
 * allowed and every cell passes fitsCompactCell, otherwise as int32. The new storage is allocated
 * before the old is freed, so a failed allocation leaves the instance unchanged.
 */
#include "engine/compactTable.h"

#include <cstdlib>
#include <cstring>

#include "engine/offsetCells.h"
#include "engine/waveTable.h"

namespace fluxgrain {

bool replaceWaveTable(PlugObj& obj, const EngineProfile& profile, const std::int32_t* cells,
                      bool allowCompact) {
  const std::size_t n = waveTableCells(obj, profile.fTableFactor);
  bool compact = allowCompact;
  // Stops at the first failing cell; with allowCompact false, no cell is checked.
  for (std::size_t i = 0; i < n && compact; ++i)
    compact = fitsCompactCell(cells[i], profile.fOrbit);
  std::uint16_t* narrow = nullptr;
  std::int32_t* wide = nullptr;
  if (compact) {
    narrow = allocTableCells<std::uint16_t>(n);
    if (narrow == nullptr) return false;
    for (std::size_t i = 0; i < n; ++i) narrow[i] = std::uint16_t(cells[i]);
  } else {
    wide = allocTableCells<std::int32_t>(n);
    if (wide == nullptr) return false;
    std::memcpy(wide, cells, n * sizeof(std::int32_t));
  }
  // At most one of these is set, and freeing a null pointer does nothing.
  std::free(obj.fCompactTable);
  std::free(obj.fWaveTable);
  obj.fCompactTable = narrow;
  obj.fWaveTable = wide;
  forgetOffsetCells(obj);
  return true;
}

}  // namespace fluxgrain
