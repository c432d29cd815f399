#include "engine/offsetCells.h"

#include "engine/waveTable.h"

namespace fluxgrain {

namespace {
// fOffsetCellsDone after an offset that does not fit 16 bits (possible only with a direction
// table of other steps): the walk reads the codes until the multiplier or the tables change.
constexpr std::size_t kMisfit = SIZE_MAX;
constexpr std::size_t kPageBytes = 4096;  // the smallest page of the systems we run on
}  // namespace

bool allocOffsetCells(PlugObj& obj, std::int32_t tableFactor) {
  if (obj.fCodeOffsets == nullptr || obj.fWidth > kOffsetCellsMaxWidth) return true;
  const std::size_t cells = waveTableCells(obj, tableFactor);
  obj.fOffsetCells = allocTableCells<std::uint16_t>(cells);
  forgetOffsetCells(obj);
  return obj.fOffsetCells != nullptr;
}

bool useOffsetCells(PlugObj& obj, const PassContext& ctx) {
  if (obj.fOffsetCells == nullptr || ctx.fCodeOffsets == nullptr) return false;
  const std::size_t cells = std::size_t(ctx.fLastCell) + 1;
  if (ctx.fAngMul != obj.fOffsetCellsAngMul || ctx.fDirTable != obj.fOffsetCellsDir) {
    // The first fast frame (or the first after a new WaveTable) takes the cells' pages, as it
    // takes those of the feedback buffers: the frames that make the cells then meet no page
    // faults, and the instance's resident memory does not grow later in a show. A store to each
    // page takes it; the system clears it.
    if (obj.fOffsetCellsDir == nullptr) {
      auto* bytes = reinterpret_cast<volatile std::uint8_t*>(obj.fOffsetCells);
      for (std::size_t at = 0; at < cells * sizeof(std::uint16_t); at += kPageBytes) bytes[at] = 0;
    }
    obj.fOffsetCellsAngMul = ctx.fAngMul;
    obj.fOffsetCellsDir = ctx.fDirTable;
    obj.fOffsetCellsDone = 0;
    obj.fSteadyFrames = 0;
    return false;
  }
  std::size_t done = obj.fOffsetCellsDone;
  if (done == cells) return true;
  if (done > cells) return false;
  if (obj.fSteadyFrames < kSteadyFrames) {
    ++obj.fSteadyFrames;
    return false;
  }
  const std::size_t end = cells - done > kChunkCells ? done + kChunkCells : cells;
  for (; done < end; ++done) {
    const std::int32_t code =
        ctx.fTable != nullptr ? ctx.fTable[done] : std::int32_t(ctx.fCompactTable[done]);
    const std::int32_t offset = std::uint32_t(code) < std::uint32_t(kDirEntries)
                                    ? ctx.fCodeOffsets[code]
                                    : codeOffset(ctx, code);
    if (offset < INT16_MIN || offset > INT16_MAX) {
      obj.fOffsetCellsDone = kMisfit;
      return false;
    }
    obj.fOffsetCells[done] = std::uint16_t(offset);
  }
  obj.fOffsetCellsDone = done;
  return done == cells;
}

}  // namespace fluxgrain
