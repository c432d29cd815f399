// The per-instance record; its address is the FreeFrame instance identifier.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/cpu/walkPicker.h"
#include "pipeline/frameSlots.h"
#include "shell/params.h"

namespace fluxgrain {

struct DirEntry;

struct PlugObj {
  bool fMultiReady;  // the descriptor and its slots exist; frame calls refuse to work otherwise
  MultiFrame* fMulti;
  ParamRec fParams[kMaxParams];
  std::uint8_t* fFeedback;    // the previous output during a pass (swapped with fLastOutput)
  std::uint8_t* fLastOutput;  // written by the pass; the next frame's history
  // The animation's two phases, moved on each frame at the speed "Step Val" sets (advancePhases)
  // and made into angles by computeWarpQuad.
  double fPhaseA;  // drives the orbit of the warp quad's centre (eight-parameter plug-ins)
  double fPhaseB;  // drives the turn of the warp quad about its centre
  double fPhasesBefore[2];  // fPhaseA and fPhaseB before the last frame moved them on
  // Added to the scale of each corner of the warp quad (clockwise from the top left) that
  // "Scale XY1" .. "Scale XY4" and "Dist Mul" give; instantiate sets each to 1.0.
  double fCornerOffset[4];
  std::int32_t fWidth;
  std::int32_t fHeight;
  std::int32_t fBitDepth;
  std::int32_t fOrientation;  // recorded only: rows are always processed in memory order
  // The WaveTable: displacements, or angle codes in the eight-parameter plug-ins. Exactly one of
  // the three is set: the narrowest form every cell fits (waveTable.h).
  std::int32_t* fWaveTable;
  const DirEntry* fDirTable;  // eight-parameter plug-ins only: the shared direction table
  std::uint16_t* fCompactTable;
  std::uint8_t* fByteTable;
  // Eight-parameter plug-ins with tables of at least 65536 cells: the pixel offset of each of the
  // 65536 angle codes under the multiplier fCodeOffsetsAngMul, filled by the fast pass when
  // "Ang Mul" gives another one (the direction table and the width never change). Null for
  // smaller tables, whose walk reads the direction table.
  std::int32_t* fCodeOffsets;
  bool fCodeOffsetsFilled;
  std::int32_t fCodeOffsetsAngMul;
  // Gralden and Solvane (offsetCells.h): each table cell's pixel offset in 16 bits, or in 8 from
  // 1920x1080 on (at most one of the two is set), for the multiplier fOffsetCellsAngMul and the
  // direction table fOffsetCellsDir; made a part per frame once the multiplier holds still, and
  // read in place of the codes once whole. Null where the plug-in keeps none or the table has no
  // code offsets.
  std::uint16_t* fOffsetCells;
  std::uint8_t* fOffsetByteCells;
  std::size_t fOffsetCellsDone;  // cells made so far; above the table's count after a misfit
  std::int32_t fOffsetCellsAngMul;
  const DirEntry* fOffsetCellsDir;
  std::int32_t fSteadyFrames;  // frames in a row with that multiplier, counted up to the start
  // The walk of the pass, chosen by measurement (walkPicker.h): one picker for walks that read
  // displacements (offset cells included), one for walks that read angle codes.
  WalkPicker fWalkPickers[2];
  PassKernel fLastWalk;      // the walk of the last frame
  std::uint8_t fLastPicker;  // the picker that chose it (index into fWalkPickers)
  // The 32 slot records made at instantiate. A code-16 call may point fMulti at the caller's
  // records instead; these are still ours to release.
  FrameSlot* fOwnSlots;
  // A code-16 caller has handed over its descriptor: fMulti names the caller's slot records, and
  // the frame calls fill their images. Until then no caller can see a slot, and the frame calls
  // leave the own slots empty.
  bool fCallerDescriptor;
};

// Bytes per pixel of a FreeFrame bit-depth code.
constexpr std::int32_t bytesPerPixel(std::int32_t bitDepth) {
  return bitDepth == 2 ? 4 : bitDepth == 1 ? 3 : 2;
}

}  // namespace fluxgrain
