// What the table builders share: the row loop and the choice of each instance's one table
// representation, the narrowest of the forms of cellFormats.h that every cell fits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "engine/tables/cellFormats.h"
#include "engine/tables/dirTable.h"
#include "engine/profile.h"
#include "platform/fpEnvironment.h"
#include "shell/heap.h"
#include "shell/plugObj.h"

namespace fluxgrain {

// Tables narrower than this are not worth a parallel team.
constexpr std::int32_t kParallelMinCells = 16;

// The most cells of a row a batched cell function computes in one call.
constexpr std::int32_t kCellBatch = 64;

// Whether a cell function computes a batch of a row's cells at a time:
// cell(row, columns, count, out) writes the values of `count` consecutive cells of the row,
// from columns[0] on, to out[0..count).
template <class Cell, class Row, class Column>
constexpr bool kBatchedCells =
    std::is_invocable_v<Cell&, const Row&, const Column*, std::int32_t, Displacement*>;

// Fills a K*W x K*H table of T cells: row j's cells share makeRow(j) (computed once per row and
// thread), cell (i, j) is cell(makeRow(j), column[i]), or comes from a batched cell function
// (kBatchedCells) called on runs of up to kCellBatch columns. Each row's columns (or runs) are
// split among the threads in static blocks; every cell depends only on its position, so the
// thread count changes nothing. A narrow fill gives up (false) on a cell without a form of T's
// width, seen at the cell or, for 16-bit cells, at the end of its row: the threads skip the rows
// after they see that, and the caller builds a wider form instead.
template <class T, class Column, class MakeRow, class Cell>
bool fillTable(T* table, std::int32_t cols, std::int32_t rows, bool angleCodes,
               std::int32_t width, const Column* column, MakeRow& makeRow, Cell& cell) {
  using Row = decltype(makeRow(0));
  constexpr bool kNarrow = sizeof(T) < 4;
  constexpr bool kBatched = kBatchedCells<Cell, Row, Column>;
  const CellCoder<T> coder(angleCodes, width);
  std::atomic<bool> misfit{false};
  const bool parallel = cols >= kParallelMinCells;
  // One team for the whole table: a team per row costs more than the row when other programs
  // compete for the cores. Every thread meets every row's loop (all of a team must), skipping
  // the cells of rows after a misfit.
#pragma omp parallel if (parallel)
  {
    // The team's threads keep whatever state they were started in (the host's own OpenMP code
    // shares them): each computes under the default one.
    const DefaultFloatingPoint defaultState;
    for (std::int32_t j = 0; j < rows; ++j) {
      const bool skip = kNarrow && misfit.load(std::memory_order_relaxed);
      const auto row = makeRow(skip ? 0 : j);
      T* out = table + std::size_t(j) * std::size_t(cols);
      bool fits = true;
      std::int32_t lowest = INT32_MAX, highest = INT32_MIN;  // of this thread's 16-bit cells
      auto put = [&](std::int32_t i, auto value) {
        if constexpr (sizeof(T) == 2) {
          // A 16-bit cell is its value's low half, and the values fit where the row's lowest and
          // highest do: one check a row instead of one a cell.
          const std::int32_t v = coder.value(value);
          lowest = v < lowest ? v : lowest;
          highest = v > highest ? v : highest;
          out[i] = T(v);
        } else {
          T form{};
          const bool encoded = coder.encode(value, form);
          if constexpr (kNarrow) fits = fits && encoded;
          out[i] = form;
        }
      };
      // The same bounds for every thread, as a worksharing loop must have; skipped cells in the
      // body.
      if constexpr (kBatched) {
        const std::int32_t runs = (cols + kCellBatch - 1) / kCellBatch;
        Displacement values[kCellBatch];
#pragma omp for schedule(static) nowait
        for (std::int32_t run = 0; run < runs; ++run) {
          if (skip) continue;
          const std::int32_t first = run * kCellBatch;
          const std::int32_t count = cols - first < kCellBatch ? cols - first : kCellBatch;
          cell(row, column + first, count, values);
          for (std::int32_t n = 0; n < count; ++n) put(first + n, values[n]);
        }
      } else {
#pragma omp for schedule(static) nowait
        for (std::int32_t i = 0; i < cols; ++i) {
          if (skip) continue;
          put(i, cell(row, column[i]));
        }
      }
      if constexpr (sizeof(T) == 2)
        fits = lowest > highest ||  // no cells here
               (fitsCompactCell(lowest, angleCodes) && fitsCompactCell(highest, angleCodes));
      if (!fits) misfit.store(true, std::memory_order_relaxed);
    }
  }
  return !misfit.load();
}

// One attempt of buildWaveTable: a table of T cells in `slot`, or none (slot left null) when out
// of memory or when a cell has no form of T's width.
enum class TableBuild { kBuilt, kMisfit, kOutOfMemory };
template <class T, class Column, class MakeRow, class Cell>
TableBuild buildTableOf(T*& slot, std::size_t cells, std::int32_t cols, std::int32_t rows,
                        bool angleCodes, std::int32_t width, const Column* column,
                        MakeRow& makeRow, Cell& cell) {
  T* table = allocTableCells<T>(cells);
  if (table == nullptr) return TableBuild::kOutOfMemory;
  if (!fillTable(table, cols, rows, angleCodes, width, column, makeRow, cell)) {
    std::free(table);
    return TableBuild::kMisfit;
  }
  slot = table;
  return TableBuild::kBuilt;
}

// Builds the instance's table in the narrowest form every cell fits (cellFormats.h): 8 bits for
// displacements that fit, in frames of at least kByteTableMinPixels pixels; else 16 bits; else
// int32. makeColumn(i) computes what column i's cells share, once per table; makeRow(j) what row
// j's cells share; cell(row, column) the value of one cell, or a batched cell function (see
// fillTable) the values of a run of a row's cells. Every libm call that depends on the
// column alone thus runs K*W times, not K*W*K*H times. False if out of memory.
template <class MakeRow, class MakeColumn, class Cell>
bool buildWaveTable(PlugObj& obj, std::int32_t k, CellKind kind, MakeRow makeRow,
                    MakeColumn makeColumn, Cell cell) {
  using Column = decltype(makeColumn(0));
  const std::int32_t cols = k * obj.fWidth, rows = k * obj.fHeight, w = obj.fWidth;
  const std::size_t cells = waveTableCells(obj, k);
  const bool angleCodes = kind == CellKind::kAngleCodes;
  auto* column = static_cast<Column*>(allocBytes(std::size_t(cols) * sizeof(Column)));
  if (column == nullptr) return false;
#pragma omp parallel if (cols >= kParallelMinCells)
  {
    const DefaultFloatingPoint defaultState;  // as in fillTable
#pragma omp for schedule(static)
    for (std::int32_t i = 0; i < cols; ++i) column[i] = makeColumn(i);
  }
  // A narrower form is tried first; running out of memory ends the build.
  TableBuild result = TableBuild::kMisfit;
  if (!angleCodes && byteCellsForFrame(std::size_t(obj.fWidth), std::size_t(obj.fHeight)))
    result = buildTableOf(obj.fByteTable, cells, cols, rows, angleCodes, w, column, makeRow, cell);
  if (result == TableBuild::kMisfit)
    result =
        buildTableOf(obj.fCompactTable, cells, cols, rows, angleCodes, w, column, makeRow, cell);
  if (result == TableBuild::kMisfit)
    result = buildTableOf(obj.fWaveTable, cells, cols, rows, angleCodes, w, column, makeRow, cell);
  std::free(column);
  return result == TableBuild::kBuilt;
}

// The tables of a plug-in with this profile: the WaveTable of K from the profile, of angle codes
// where the plug-in orbits, with the direction table that turns them into displacements (dirTable.h),
// and of pixel displacements elsewhere. False if out of memory.
template <class MakeRow, class MakeColumn, class Cell>
bool buildWaveTable(PlugObj& obj, const EngineProfile& profile, MakeRow makeRow,
                    MakeColumn makeColumn, Cell cell) {
  if (!profile.fOrbit)
    return buildWaveTable(obj, profile.fTableFactor, CellKind::kDisplacements, makeRow,
                          makeColumn, cell);
  return buildWaveTable(obj, profile.fTableFactor, CellKind::kAngleCodes, makeRow, makeColumn,
                        cell) &&
         buildDirTable(obj, profile.fTableFactor);
}

// Frees the instance's table, whichever form it has.
inline void releaseWaveTable(PlugObj& obj) {
  std::free(obj.fByteTable);
  std::free(obj.fCompactTable);
  std::free(obj.fWaveTable);
  obj.fByteTable = nullptr;
  obj.fCompactTable = nullptr;
  obj.fWaveTable = nullptr;
}

// The value of table cell i, whichever representation the instance has.
inline std::int32_t waveTableCell(const PlugObj& obj, bool angleCodes, std::size_t i) {
  if (obj.fByteTable != nullptr) return byteCellValue(obj.fByteTable[i], obj.fWidth);
  return obj.fWaveTable != nullptr ? obj.fWaveTable[i]
                                   : compactCellValue(obj.fCompactTable[i], angleCodes);
}

}  // namespace fluxgrain
