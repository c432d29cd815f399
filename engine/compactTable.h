// The WaveTable in 16 bits a cell, which the vector walks read in place of the int32 cells. The
// pass reads the table along lines that cross table rows at almost every pixel, so its cells
// arrive a cache line at a time for one or two cells each; half the bytes a cell is half those
// lines. Angle codes (0 to 65535) always fit; displacements of a few rows fit int16 for frames up
// to about 6000 pixels wide, and a wider frame's table is read in int32.
#pragma once

#include <cstdint>

#include "engine/profile.h"
#include "shell/plugObj.h"

namespace fluxgrain {

// Makes obj.fCompactTable from obj.fWaveTable: displacements as int16, angle codes as uint16 (the
// bits of both read as uint16). A table with a cell that does not fit gets none (null), and the
// walk reads the int32 cells. Builds anew after a change to the WaveTable; false if out of memory.
bool buildCompactTable(PlugObj& obj, const EngineProfile& profile);

// The value a compact cell stands for.
constexpr std::int32_t compactCellValue(std::uint16_t cell, bool angleCodes) {
  return angleCodes ? std::int32_t(cell) : std::int32_t(std::int16_t(cell));
}

}  // namespace fluxgrain
