// The direction table of the eight-parameter plug-ins: angle codes, times "Ang Mul", select one
// of 65536 displacement directions.
#pragma once

#include <cstdint>

#include "engine/profile.h"
#include "shell/plugObj.h"

namespace fluxgrain {

constexpr std::int32_t kDirEntries = 65536;
constexpr std::int32_t kDirShift = 14;  // from 16 fractional bits to whole pixels

struct DirEntry {
  std::int32_t fCos;  // row component, 16 fractional bits
  std::int32_t fSin;  // column component, 16 fractional bits
};
static_assert(sizeof(DirEntry) == 8);

// The code of an angle in radians: 65536 codes to half a turn, so a and a + pi share a code.
std::int32_t angleCode(double angle);

// Computes the kDirEntries entries of the direction table, five full turns, on an OpenMP team.
void computeDirectionTable(DirEntry* entries);

// The direction table. It depends on nothing but the index, so one constant copy per process
// serves every instance; computed at the first call.
const DirEntry* directionTable();

// Points obj.fDirTable at the direction table and, where the K*W x K*H table of angle codes has
// at least as many cells as there are codes, allocates obj.fCodeOffsets (one entry per code,
// filled by the first fast pass). A smaller table would fill more offsets than its frames use:
// its walk reads the direction table itself. False if out of memory.
bool buildDirTable(PlugObj& obj, std::int32_t tableFactor);

// Frees what buildDirTable and allocOffsetCells allocated.
void releaseDirTable(PlugObj& obj);

// AM, the integer multiplier of this frame's angle codes.
std::int32_t angleMultiplier(const PlugObj& obj, const EngineProfile& profile);

}  // namespace fluxgrain
