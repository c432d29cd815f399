// What every implementation of the feedback pass shares: the frame's buffers and constants, and
// the integer steps of the walk.
#pragma once

#include <cstdint>

#include "engine/tables/dirTable.h"
#include "engine/cpu/feedbackPass.h"
#include "engine/intMath.h"
#include "engine/motion.h"
#include "engine/tables/cellFormats.h"

namespace fluxgrain {

struct PassContext {
  const std::uint8_t* fInput;
  const std::uint8_t* fFeedback;
  std::uint8_t* fOutput;
  // The instance's one table: exactly one of the three is set (see cellFormats.h).
  const std::int32_t* fTable;          // int32 cells
  const std::uint16_t* fCompactTable;  // 16-bit cells: int16 displacements or uint16 angle codes
  const std::uint8_t* fByteTable;      // 8-bit cells: displacements as two 4-bit halves
  const DirEntry* fDirTable;
  const std::int32_t* fCodeOffsets;  // filled for this frame for the fast angle-code walk
  std::int32_t fWidth, fHeight, fTableWidth, fLastCell, fLastPixel;
  std::int32_t fWeight, fAngMul, fDirMask;
  PassCopies fCopies;
  PassTiles fTiles;  // the vector walks' tiles
  // The rows walked: fFirstRow up to fEndRow or the frame's last row. A frame walked in bands
  // (runFeedbackPass measures walks so) gives the bytes of the whole frame walked at once.
  std::int32_t fFirstRow = 0;
  std::int32_t fEndRow = INT32_MAX;
};

// The end of the rows a walk covers.
inline std::int32_t endRow(const PassContext& ctx) {
  return ctx.fEndRow < ctx.fHeight ? ctx.fEndRow : ctx.fHeight;
}

// The pixel offset an angle code stands for under this frame's multiplier: the reference's
// p + row * W + column less p, which int32 wrap leaves the same when regrouped.
inline std::int32_t codeOffset(const PassContext& ctx, std::int32_t code) {
  const DirEntry d = ctx.fDirTable[(wrapMul(code, ctx.fAngMul) >> 8) & ctx.fDirMask];
  return wrapAdd(wrapMul(d.fCos >> kDirShift, ctx.fWidth), d.fSin >> kDirShift);
}

// The value of table cell idx, from whichever representation the instance has.
template <bool kAngleCodes>
inline std::int32_t tableCell(const PassContext& ctx, std::int32_t idx) {
  if (ctx.fByteTable != nullptr) return byteCellValue(ctx.fByteTable[idx], ctx.fWidth);
  return ctx.fTable != nullptr ? ctx.fTable[idx]
                               : compactCellValue(ctx.fCompactTable[idx], kAngleCodes);
}

// The step of one edge at row r of H, interpolated between two edge steps; truncating division.
inline std::int32_t edgeStep(std::int32_t h, std::int32_t from, std::int32_t to, std::int32_t r) {
  return wrapAdd(wrapMul(h, from), wrapMul(r, wrapSub(to, from))) / h;
}

constexpr std::int32_t clampIndex(std::int32_t i, std::int32_t last) {
  return i < 0 ? 0 : i > last ? last : i;
}

// The column steps of row r: column c moves the table position on by
// (span * c + base) / W in each coordinate, with int32 wrap and truncating division.
struct RowSpans {
  std::int32_t fSpanX, fBaseX, fSpanY, fBaseY;
};

// The table position at row r's first column: the quad's start moved on by the left edge's
// step of each row above.
struct RowStart {
  std::int32_t fX, fY;
};
inline RowStart rowStart(const WarpQuad& q, std::int32_t h, std::int32_t r) {
  RowStart s{q.fStartX, q.fStartY};
  for (std::int32_t i = 0; i < r; ++i) {
    s.fX = wrapAdd(s.fX, edgeStep(h, q.fLeftStepX, q.fRightStepX, i));
    s.fY = wrapAdd(s.fY, edgeStep(h, q.fLeftStepY, q.fRightStepY, i));
  }
  return s;
}

inline RowSpans rowSpans(const WarpQuad& q, std::int32_t w, std::int32_t h, std::int32_t r) {
  const std::int32_t aX = edgeStep(h, q.fTopStepX, q.fBottomStepX, r);
  const std::int32_t bX = edgeStep(h, q.fBottomStepX, q.fTopStepX, r);
  const std::int32_t aY = edgeStep(h, q.fTopStepY, q.fBottomStepY, r);
  const std::int32_t bY = edgeStep(h, q.fBottomStepY, q.fTopStepY, r);
  return {wrapSub(bX, aX), wrapMul(w, aX), wrapSub(bY, aY), wrapMul(w, aY)};
}

}  // namespace fluxgrain
