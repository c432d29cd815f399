// The offset cells of Gralden and Solvane: the pixel offset of every table cell, for the current
// "Ang Mul". A walk over them reads one table word per pixel, as the displacement plug-ins do,
// instead of the cell's code and then the code's offset, a second read scattered over the 65536
// offsets (docs/speed.md has what it costs). They are displacements of at most four rows and columns, kept in
// 16 bits a cell, or in 8 (cellFormats.h) in frames of kByteTableMinPixels and more, as the
// displacement plug-ins keep their tables. They cost a byte or two a cell, so only the plug-ins
// with tables of factor 2 keep them (EngineProfile::fOffsetCells).
//
// An instance makes them when it is made, for its first multiplier. After that, a host that moves
// the multiplier every frame pays nothing for cells it would never read: they are made again only
// once the multiplier has held still for kSteadyFrames frames, and then kChunkCells a frame, a
// small part of a frame's time; until they are whole the walk reads the codes. A new
// multiplier, direction table or WaveTable starts them again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cpu/passContext.h"
#include "shell/plugObj.h"

namespace fluxgrain {

// Four rows and four columns of a frame this wide still fit an int16 offset.
constexpr std::int32_t kOffsetCellsMaxWidth = 8190;
constexpr std::int32_t kSteadyFrames = 8;
constexpr std::size_t kChunkCells = std::size_t(1) << 19;

// Allocates the offset cells, in 8 bits a cell (obj.fOffsetByteCells) if `bytes`, else in 16
// (obj.fOffsetCells), for a K*W x K*H table of angle codes that has code offsets, when the frame
// is narrow enough; frees any the instance had. False if out of memory.
bool allocOffsetCells(PlugObj& obj, std::int32_t tableFactor, bool bytes);

// Makes the next part of the offset cells for this frame's multiplier once it has held still,
// from ctx's table and code offsets; true when they are whole, so that this frame's walk can read
// them as displacements (obj.fOffsetCells or obj.fOffsetByteCells).
bool useOffsetCells(PlugObj& obj, const PassContext& ctx);

// Makes all the offset cells at once for ctx's multiplier, on the threads of the table builders:
// what an instance does when it is made, so that its frames read displacements from the first on
// unless the multiplier changes before then.
void makeOffsetCellsAtOnce(PlugObj& obj, const PassContext& ctx);

// Frees the offset cells, whichever form the instance has, and forgets what they held.
void releaseOffsetCells(PlugObj& obj);

// Starts the offset cells again, for a table whose cells have been replaced.
inline void forgetOffsetCells(PlugObj& obj) {
  obj.fOffsetCellsDir = nullptr;
  obj.fOffsetCellsDone = 0;
}

}  // namespace fluxgrain
