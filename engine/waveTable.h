// What the table builders share: the row loop, the cell formats, and the choice of each
// instance's one table representation.
//
// The pass reads the table along lines that cross table rows at almost every pixel, so its cells
// arrive a cache line at a time for one or two cells each: half the bytes a cell is half those
// lines, and half the memory. A table is therefore kept in 16 bits a cell (obj.fCompactTable)
// whenever every one of its cells fits, and in int32 (obj.fWaveTable) only when one does not;
// an instance has exactly one of the two. Angle codes (0 to 65535) always fit uint16;
// displacements dx + W*dy of a few rows fit int16 for frames up to about 6000 pixels wide.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/hugePages.h"
#include "engine/intMath.h"
#include "shell/heap.h"
#include "shell/plugObj.h"

namespace fluxgrain {

// Tables narrower than this are not worth a parallel team.
constexpr std::int32_t kParallelMinCells = 16;

// What the cells of a table stand for: pixel displacements (int16 when compact) or angle codes
// (uint16 when compact).
enum class CellKind { kDisplacements, kAngleCodes };

// The number of cells of the instance's K*W x K*H WaveTable.
inline std::size_t waveTableCells(const PlugObj& obj, std::int32_t k) {
  return std::size_t(k) * std::size_t(k) * std::size_t(obj.fWidth) * std::size_t(obj.fHeight);
}

// Whether a cell value has a 16-bit form, and the value a 16-bit cell stands for.
constexpr bool fitsCompactCell(std::int32_t v, bool angleCodes) {
  return angleCodes ? v >= 0 && v <= UINT16_MAX : v >= INT16_MIN && v <= INT16_MAX;
}
constexpr std::int32_t compactCellValue(std::uint16_t cell, bool angleCodes) {
  return angleCodes ? std::int32_t(cell) : std::int32_t(std::int16_t(cell));
}

// The value a cell of either representation stands for.
template <bool kAngleCodes, class T>
constexpr std::int32_t cellValue(T cell) {
  if constexpr (sizeof(T) == 2) return compactCellValue(cell, kAngleCodes);
  return cell;
}

// A table block of `cells` cells of type T, with huge pages advised. A 16-bit table has one more
// cell, zero: the vector walks gather a cell as the low half of a 4-byte word.
template <class T>
T* allocTableCells(std::size_t cells) {
  constexpr std::size_t kPadding = sizeof(T) == 2 ? 1 : 0;
  const std::size_t bytes = (cells + kPadding) * sizeof(T);
  auto* table = static_cast<T*>(allocBytes(bytes));
  if (table == nullptr) return nullptr;
  if (kPadding != 0) table[cells] = 0;
  adviseHugePages(table, bytes);
  return table;
}

// Fills a K*W x K*H table of T cells: row j's cells share makeRow(j) (computed once per row and
// thread), cell (i, j) is cell(makeRow(j), column[i]). Each row's columns are split among the
// threads in static blocks; every cell depends only on its position, so the thread count changes
// nothing. A 16-bit fill gives up (false) at a cell without a 16-bit form: the threads skip the
// rows after they see that, and the caller builds int32 cells instead.
template <class T, class Column, class MakeRow, class Cell>
bool fillTable(T* table, std::int32_t cols, std::int32_t rows, bool angleCodes,
               const Column* column, MakeRow& makeRow, Cell& cell) {
  constexpr bool kCompact = sizeof(T) == 2;
  std::atomic<bool> misfit{false};
  const bool parallel = cols >= kParallelMinCells;
  // One team for the whole table: a team per row costs more than the row when other programs
  // compete for the cores. Every thread meets every row's loop (all of a team must), skipping
  // the cells of rows after a misfit.
#pragma omp parallel if (parallel)
  for (std::int32_t j = 0; j < rows; ++j) {
    const bool skip = kCompact && misfit.load(std::memory_order_relaxed);
    const auto row = makeRow(skip ? 0 : j);
    T* out = table + std::size_t(j) * std::size_t(cols);
    bool fits = true;
    // The same bounds for every thread, as a worksharing loop must have; skipped cells in the body.
#pragma omp for schedule(static) nowait
    for (std::int32_t i = 0; i < cols; ++i) {
      if (skip) continue;
      const std::int32_t v = cell(row, column[i]);
      if constexpr (kCompact) fits = fits && fitsCompactCell(v, angleCodes);
      out[i] = T(v);
    }
    if (!fits) misfit.store(true, std::memory_order_relaxed);
  }
  return !misfit.load();
}

// Builds the instance's table: obj.fCompactTable if every cell has a 16-bit form, else
// obj.fWaveTable. makeColumn(i) computes what column i's cells share, once per table; makeRow(j)
// what row j's cells share; cell(row, column) the value of one cell. Every libm call that depends
// on the column alone thus runs K*W times, not K*W*K*H times. False if out of memory.
template <class MakeRow, class MakeColumn, class Cell>
bool buildWaveTable(PlugObj& obj, std::int32_t k, CellKind kind, MakeRow makeRow,
                    MakeColumn makeColumn, Cell cell) {
  using Column = decltype(makeColumn(0));
  const std::int32_t cols = k * obj.fWidth, rows = k * obj.fHeight;
  const std::size_t cells = waveTableCells(obj, k);
  const bool angleCodes = kind == CellKind::kAngleCodes;
  auto* column = static_cast<Column*>(allocBytes(std::size_t(cols) * sizeof(Column)));
  if (column == nullptr) return false;
#pragma omp parallel for schedule(static) if (cols >= kParallelMinCells)
  for (std::int32_t i = 0; i < cols; ++i) column[i] = makeColumn(i);
  bool built = false;
  if (auto* compact = allocTableCells<std::uint16_t>(cells)) {
    built = fillTable(compact, cols, rows, angleCodes, column, makeRow, cell);
    if (built) {
      obj.fCompactTable = compact;
    } else {
      std::free(compact);
      obj.fWaveTable = allocTableCells<std::int32_t>(cells);
      built = obj.fWaveTable != nullptr &&
              fillTable(obj.fWaveTable, cols, rows, angleCodes, column, makeRow, cell);
    }
  }
  std::free(column);
  return built;
}

// A displacement cell: dx + W*dy, each component truncated toward zero.
inline std::int32_t pixelOffset(double dx, double dy, std::int32_t width) {
  return wrapAdd(truncToInt32(dx), wrapMul(width, truncToInt32(dy)));
}

// The value of table cell i, whichever representation the instance has.
inline std::int32_t waveTableCell(const PlugObj& obj, bool angleCodes, std::size_t i) {
  return obj.fWaveTable != nullptr ? obj.fWaveTable[i]
                                   : compactCellValue(obj.fCompactTable[i], angleCodes);
}

}  // namespace fluxgrain
