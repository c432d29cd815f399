/*
 * Puts caller-given int32 cells into the instance's one table, trying 8-bit, then 16-bit, then
 * int32 cells. tableOf checks that every cell encodes before it allocates, so a misfit costs no
 * memory, and a null result with `failed` false tells the caller to try a wider form.
 */
#include "engine/tables/compactTable.h"

#include <cstdlib>

#include "engine/tables/offsetCells.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {

namespace {

// `cells` in T cells, if every one has a form of T's width; null otherwise or when out of memory
// (`failed` then tells which).
template <class T>
T* tableOf(const std::int32_t* cells, std::size_t n, bool angleCodes, std::int32_t width,
           bool& failed) {
  const CellCoder<T> coder(angleCodes, width);
  T form{};
  // The first pass only checks. A misfit returns before allocating and leaves `failed` false.
  for (std::size_t i = 0; i < n; ++i)
    if (!coder.encode(cells[i], form)) return nullptr;
  T* table = allocTableCells<T>(n);
  failed = table == nullptr;
  if (table != nullptr)
    for (std::size_t i = 0; i < n; ++i) coder.encode(cells[i], table[i]);
  return table;
}

}  // namespace

bool replaceWaveTable(PlugObj& obj, const EngineProfile& profile, const std::int32_t* cells,
                      bool allowNarrow) {
  const std::size_t n = waveTableCells(obj, profile.fTableFactor);
  const bool codes = profile.fOrbit;
  bool failed = false;
  std::uint8_t* bytes = nullptr;
  std::uint16_t* narrow = nullptr;
  std::int32_t* wide = nullptr;
  // Without allowNarrow only int32 is tried, and every value fits it.
  if (allowNarrow) bytes = tableOf<std::uint8_t>(cells, n, codes, obj.fWidth, failed);
  if (allowNarrow && bytes == nullptr && !failed)
    narrow = tableOf<std::uint16_t>(cells, n, codes, obj.fWidth, failed);
  if (bytes == nullptr && narrow == nullptr && !failed)
    wide = tableOf<std::int32_t>(cells, n, codes, obj.fWidth, failed);
  if (failed) return false;
  // The old table is freed only once the new one exists, so running out of memory leaves it in
  // place.
  releaseWaveTable(obj);
  obj.fByteTable = bytes;
  obj.fCompactTable = narrow;
  obj.fWaveTable = wide;
  // Offset cells made from the old codes must be made again.
  forgetOffsetCells(obj);
  return true;
}

}  // namespace fluxgrain
