#include "engine/tables/offsetCells.h"

#include <cstdlib>

#include "engine/tables/hugePages.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {

namespace {
// fOffsetCellsDone after an offset without a form of the cells' width (possible only with a
// direction table of other steps): the walk reads the codes until the multiplier or the tables
// change.
constexpr std::size_t kMisfit = SIZE_MAX;

// Cells [done, end) of T cells; the end reached, or kMisfit.
template <class T>
std::size_t makeCells(T* out, const PassContext& ctx, std::size_t done, std::size_t end) {
  const CellCoder<T> coder(false, ctx.fWidth);
  for (; done < end; ++done) {
    const std::int32_t code =
        ctx.fTable != nullptr ? ctx.fTable[done] : std::int32_t(ctx.fCompactTable[done]);
    const std::int32_t offset = std::uint32_t(code) < std::uint32_t(kDirEntries)
                                    ? ctx.fCodeOffsets[code]
                                    : codeOffset(ctx, code);
    if (!coder.encode(offset, out[done])) return kMisfit;
  }
  return done;
}
}  // namespace

void releaseOffsetCells(PlugObj& obj) {
  std::free(obj.fOffsetCells);
  std::free(obj.fOffsetByteCells);
  obj.fOffsetCells = nullptr;
  obj.fOffsetByteCells = nullptr;
  forgetOffsetCells(obj);
}

bool allocOffsetCells(PlugObj& obj, std::int32_t tableFactor, bool bytes) {
  releaseOffsetCells(obj);
  const std::int32_t widest = bytes ? kByteCellMaxWidth : kOffsetCellsMaxWidth;
  if (obj.fCodeOffsets == nullptr || obj.fWidth > widest) return true;
  const std::size_t cells = waveTableCells(obj, tableFactor);
  if (bytes) {
    obj.fOffsetByteCells = allocTableCells<std::uint8_t>(cells);
    return obj.fOffsetByteCells != nullptr;
  }
  obj.fOffsetCells = allocTableCells<std::uint16_t>(cells);
  return obj.fOffsetCells != nullptr;
}

void makeOffsetCellsAtOnce(PlugObj& obj, const PassContext& ctx) {
  const bool bytes = obj.fOffsetByteCells != nullptr;
  if ((obj.fOffsetCells == nullptr && !bytes) || ctx.fCodeOffsets == nullptr) return;
  const std::size_t cells = std::size_t(ctx.fLastCell) + 1;
  const auto parts = std::int64_t((cells + kChunkCells - 1) / kChunkCells);
  bool misfit = false;
#pragma omp parallel for schedule(static) reduction(|| : misfit)
  for (std::int64_t part = 0; part < parts; ++part) {
    const std::size_t from = std::size_t(part) * kChunkCells;
    const std::size_t to = cells - from > kChunkCells ? from + kChunkCells : cells;
    misfit = misfit || (bytes ? makeCells(obj.fOffsetByteCells, ctx, from, to)
                              : makeCells(obj.fOffsetCells, ctx, from, to)) == kMisfit;
  }
  obj.fOffsetCellsAngMul = ctx.fAngMul;
  obj.fOffsetCellsDir = ctx.fDirTable;
  obj.fOffsetCellsDone = misfit ? kMisfit : cells;
  obj.fSteadyFrames = kSteadyFrames;
}

bool useOffsetCells(PlugObj& obj, const PassContext& ctx) {
  const bool bytes = obj.fOffsetByteCells != nullptr;
  if ((obj.fOffsetCells == nullptr && !bytes) || ctx.fCodeOffsets == nullptr) return false;
  const std::size_t cells = std::size_t(ctx.fLastCell) + 1;
  if (ctx.fAngMul != obj.fOffsetCellsAngMul || ctx.fDirTable != obj.fOffsetCellsDir) {
    // The first fast frame (or the first after a new WaveTable) takes the cells' pages, as it
    // takes those of the feedback buffers: the frames that make the cells then meet no page
    // faults, and the instance's resident memory does not grow later in a show. A store to each
    // page takes it; the system clears it.
    if (obj.fOffsetCellsDir == nullptr) {
      takePages(bytes ? static_cast<void*>(obj.fOffsetByteCells) : obj.fOffsetCells,
                cells * (bytes ? 1 : sizeof(std::uint16_t)));
    }
    obj.fOffsetCellsAngMul = ctx.fAngMul;
    obj.fOffsetCellsDir = ctx.fDirTable;
    obj.fOffsetCellsDone = 0;
    obj.fSteadyFrames = 0;
    return false;
  }
  const std::size_t done = obj.fOffsetCellsDone;
  if (done == cells) return true;
  if (done > cells) return false;
  if (obj.fSteadyFrames < kSteadyFrames) {
    ++obj.fSteadyFrames;
    return false;
  }
  const std::size_t end = cells - done > kChunkCells ? done + kChunkCells : cells;
  obj.fOffsetCellsDone = bytes ? makeCells(obj.fOffsetByteCells, ctx, done, end)
                               : makeCells(obj.fOffsetCells, ctx, done, end);
  return obj.fOffsetCellsDone == cells;
}

}  // namespace fluxgrain
