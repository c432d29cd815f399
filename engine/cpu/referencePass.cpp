// The feedback pass written as plainly as the algorithm reads, one pixel and one byte at a time.
// The fast kernels must give the same bytes; the tests hold them to this one.
#include "engine/cpu/passKernels.h"

#include <cstring>

namespace fluxgrain {

namespace {

template <int kBpp, bool kAngleCodes>
void walk(const PassContext& ctx, const WarpQuad& q) {
  const std::int32_t w = ctx.fWidth, h = ctx.fHeight;
  // A band walked from fFirstRow starts where the whole-frame walk would reach that row, since
  // rowStart adds up the left edge's step of each row above it.
  const RowStart start = rowStart(q, h, ctx.fFirstRow);
  std::int32_t rowX = start.fX, rowY = start.fY;
  for (std::int32_t r = ctx.fFirstRow; r < endRow(ctx); ++r) {
    const RowSpans s = rowSpans(q, w, h, r);
    std::int32_t x = rowX, y = rowY;
    const std::int32_t rowStart = r * w;
    for (std::int32_t c = 0; c < w; ++c) {
      // Dropping the low 8 bits of y and x gives the cell's row and column; an index outside the
      // table clamps to its first or last cell.
      const std::int32_t idx =
          clampIndex(wrapAdd(wrapMul(y >> 8, ctx.fTableWidth), x >> 8), ctx.fLastCell);
      const std::int32_t p = rowStart + c;
      std::int32_t src;
      if constexpr (kAngleCodes) {
        const std::int32_t e = (wrapMul(tableCell<true>(ctx, idx), ctx.fAngMul) >> 8) & ctx.fDirMask;
        const DirEntry d = ctx.fDirTable[e];
        src = wrapAdd(wrapAdd(p, wrapMul(d.fCos >> kDirShift, w)), d.fSin >> kDirShift);
      } else {
        src = wrapAdd(p, tableCell<false>(ctx, idx));
      }
      // A feedback offset that runs off either end of the frame reads its first or last pixel.
      src = clampIndex(src, ctx.fLastPixel);
      const std::uint8_t* a = ctx.fInput + std::size_t(p) * kBpp;
      const std::uint8_t* b = ctx.fFeedback + std::size_t(src) * kBpp;
      std::uint8_t* out = ctx.fOutput + std::size_t(p) * kBpp;
      for (int k = 0; k < kBpp; ++k) out[k] = blendByte(a[k], b[k], ctx.fWeight);
      // The step grows with c: with span 0 and base 256 * w, each column moves x on by 256, one
      // whole cell.
      x = wrapAdd(x, wrapAdd(wrapMul(s.fSpanX, c), s.fBaseX) / w);
      y = wrapAdd(y, wrapAdd(wrapMul(s.fSpanY, c), s.fBaseY) / w);
    }
    rowX = wrapAdd(rowX, edgeStep(h, q.fLeftStepX, q.fRightStepX, r));
    rowY = wrapAdd(rowY, edgeStep(h, q.fLeftStepY, q.fRightStepY, r));
  }
}

}  // namespace

void referencePass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                   bool angleCodes) {
  const std::size_t rowBytes = std::size_t(bytesPerPixel) * std::size_t(ctx.fWidth);
  const std::size_t at = std::size_t(ctx.fFirstRow) * rowBytes;
  // An empty band (fFirstRow at or past its end) copies nothing.
  const std::size_t n = ctx.fFirstRow < endRow(ctx) ? std::size_t(endRow(ctx) - ctx.fFirstRow) * rowBytes : 0;
  // The copies cover only this band's rows, at the same byte offset as in the frame.
  if (ctx.fCopies.fInputCopy != nullptr) std::memcpy(ctx.fCopies.fInputCopy + at, ctx.fInput + at, n);
  const bool wide = bytesPerPixel == 4;
  if (angleCodes) {
    wide ? walk<4, true>(ctx, q) : walk<3, true>(ctx, q);
  } else {
    wide ? walk<4, false>(ctx, q) : walk<3, false>(ctx, q);
  }
  // The output copies are taken only after the walk has written every row of the band.
  for (std::uint8_t* to : ctx.fCopies.fOutputCopies)
    if (to != nullptr) std::memcpy(to + at, ctx.fOutput + at, n);
}

}  // namespace fluxgrain
