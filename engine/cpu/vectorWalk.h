// The vector walk of the AVX2, AVX-512 and NEON kernels: a row at a time, Isa::kLanes columns a
// group, from the column quotients to the blended pixels in vector registers. The two lookups of
// a pixel (its table cell, then its feedback pixel) are hardware gathers on x86 and scalar loads
// into their lanes on NEON, which has no gather; the copies of a frame call are stored straight
// from the registers that hold the input and the output.
//
// A kernel's source defines FLUXGRAIN_VECTOR_TARGET (the target attribute of its instruction
// set) and a record Isa of operations on its vectors, then includes this file and calls
// vectorPass<Isa>. Everything here is compiled for that target, so that the operations inline.
//
// What keeps the walk exact:
// - column quotients: see Quotients below;
// - the vector multiplies keep the low 32 bits of a product and the adds wrap: the int32 wrap of
//   the algorithm in every lane;
// - every cell index and source index is clamped before its gather, so no lane reads outside
//   the table or the feedback frame, also in the unused lanes of a row's last group;
// - the blend a + floor((b - a) * c / 256) for 0 <= c <= 256 is a + pmulhw((b - a) << 7, c << 1):
//   both factors fit 16 bits and their product over 2^16 is (b - a) * c / 256, rounded down;
// - where the instruction set has pmaddubsw and 2 <= c <= 254, it is also floor((a * (256 - c) +
//   b * c) / 256), the same number since 256 * a is a multiple of 256: with c = h1 + h2 and byte
//   weights (128 - h, h), 1 <= h <= 127, each multiply-add of an (a, b) pair gives
//   a * (128 - h) + b * h <= 255 * 128, no saturation, and the two (or, for even c, twice one)
//   add up to at most 65280 in an unsigned 16-bit lane.
#pragma once

#include "engine/cpu/passKernels.h"

namespace fluxgrain {

// Unnamed: every kernel's source compiles a copy of its own, for its own target.
namespace {

// What stays the same for a whole frame.
template <class Isa>
struct Frame {
  typename Isa::Real fInvWidth;  // 1 / W
  typename Isa::Int fWidth, fTableWidth, fLastCell, fLastPixel;
  typename Isa::Int fUnitAndWidth;  // 1 and W in the 16-bit halves (byteCellOffsets)
  typename Isa::Int fWeight;  // c << 1 in every 16-bit lane
  // The weights of the pair blend (blendGroup), and how many of them it adds: 0 where the
  // instruction set has no pair blend or c lies outside [2, 254].
  typename Isa::Int fPairs1, fPairs2;
  std::int32_t fPairCount;
};

// The weight pairs (128 - h, h) of c = h1 + h2, h1 = c / 2: 1 <= h <= 127 for 2 <= c <= 254.
template <class Isa>
FLUXGRAIN_VECTOR_TARGET inline Frame<Isa> frameConstants(const PassContext& ctx) {
  const std::int32_t c = ctx.fWeight, h1 = c / 2, h2 = c - h1;
  const bool pairs = Isa::kPairBlend && c >= 2 && c <= 254;
  auto pair = [](std::int32_t h) { return std::int32_t(((h << 8) | (128 - h)) * 0x10001); };
  return {Isa::setReal(1.0 / double(ctx.fWidth)),
          Isa::set1(ctx.fWidth),
          Isa::set1(ctx.fTableWidth),
          Isa::set1(ctx.fLastCell),
          Isa::set1(ctx.fLastPixel),
          Isa::set1(std::int32_t((std::uint32_t(ctx.fWidth) << 16) | 1u)),
          Isa::set1(c * 0x20002),
          Isa::set1(pair(pairs ? h1 : 0)),
          Isa::set1(pair(pairs ? h2 : 0)),
          !pairs ? 0 : h1 == h2 ? 1 : 2};
}

// The blended pixels of a group: a + floor((b - a) * c / 256) in every byte.
template <class Isa>
FLUXGRAIN_VECTOR_TARGET inline typename Isa::Int blendGroup(const Frame<Isa>& f,
                                                            typename Isa::Int a,
                                                            typename Isa::Int b) {
  if constexpr (Isa::kPairBlend) {
    if (f.fPairCount == 1) return Isa::template blendPairs<false>(a, b, f.fPairs1, f.fPairs2);
    if (f.fPairCount == 2) return Isa::template blendPairs<true>(a, b, f.fPairs1, f.fPairs2);
  }
  return Isa::blend(a, b, f.fWeight);
}

// The truncated quotients (span * c + base) / W of one coordinate over a row's columns, a group
// at a time; the numerators move on by kLanes * span a group. Where none of a row's numerators
// leaves the int32 range, the quotients move on with them by integer steps: the floor quotient
// and the remainder (0 <= rem < W) by those of kLanes * span, with a carry when the remainder
// reaches W; truncation is the floor plus one for a negative numerator that W does not divide.
// Otherwise (numerators that wrap) each group divides. Every CPU walk divides so, and this is why
// it is exact: an int32 quotient n / w (w > 0), truncated toward zero, is
// trunc((n + copysign(0.5, n)) * r) with r the double nearest 1 / w, since the true value
// (n +- 0.5) / w lies at least 0.5 / w inside the integer interval of n / w and the two roundings
// move it by under |n / w| * 2^-52 <= 2^-21 / w, far less.
template <class Isa>
struct Quotients {
  typename Isa::Int fNum, fFloor, fRem;
  typename Isa::Int fNumStep, fFloorStep, fRemStep;
};

// Whether every numerator of the row is span * c + base itself, not a wrapped value.
inline bool numeratorsExact(std::int32_t span, std::int32_t base, std::int32_t w) {
  const std::int64_t last = std::int64_t(span) * (w - 1) + base;
  return last >= INT32_MIN && last <= INT32_MAX;
}

template <class Isa>
FLUXGRAIN_VECTOR_TARGET inline Quotients<Isa> startQuotients(std::int32_t span, std::int32_t base,
                                                             std::int32_t w,
                                                             const Frame<Isa>& f) {
  const auto num = Isa::add(Isa::mul(Isa::set1(span), Isa::lanes()), Isa::set1(base));
  auto floor = Isa::truncQuotients(num, f.fInvWidth);
  auto rem = Isa::sub(num, Isa::mul(floor, f.fWidth));
  Isa::floorFromTrunc(floor, rem, f.fWidth);
  const std::int64_t step = std::int64_t(span) * Isa::kLanes;
  const std::int64_t floorStep = step / w - (step % w < 0 ? 1 : 0);
  // Used only by rows with exact numerators, where both steps fit int32 (and by none when the
  // row is a single group).
  return {num,
          floor,
          rem,
          Isa::set1(wrapMul(span, Isa::kLanes)),
          Isa::set1(std::int32_t(floorStep)),
          Isa::set1(std::int32_t(step - floorStep * w))};
}

template <class Isa, bool kExact>
FLUXGRAIN_VECTOR_TARGET inline typename Isa::Int nextQuotients(Quotients<Isa>& q,
                                                               const Frame<Isa>& f) {
  typename Isa::Int result;
  if constexpr (kExact) {
    result = Isa::truncFromFloor(q.fFloor, q.fNum, q.fRem);
    q.fFloor = Isa::add(q.fFloor, q.fFloorStep);
    // The remainders stay below 2W < 2^31: instantiate keeps W below 2^29.
    q.fRem = Isa::add(q.fRem, q.fRemStep);
    Isa::carry(q.fFloor, q.fRem, f.fWidth);
  } else {
    result = Isa::truncQuotients(q.fNum, f.fInvWidth);
  }
  q.fNum = Isa::add(q.fNum, q.fNumStep);
  return result;
}

// One row's walk state at the group about to be visited.
template <class Isa>
struct RowLanes {
  Quotients<Isa> fQx, fQy;     // the steps after each column
  typename Isa::Int fX, fY;    // walk position before the group, in every lane
  typename Isa::Int fPixel;    // pixel index of each column
};

// The pixel offsets of angle codes: the code offsets this frame filled for the codes the
// builders make, or for a small table or a group holding any other value, the direction table
// itself.
template <class Isa>
FLUXGRAIN_VECTOR_TARGET inline typename Isa::Int angleOffsets(const PassContext& ctx,
                                                              typename Isa::Int code) {
  if (ctx.fCodeOffsets != nullptr && !Isa::anyAbove16Bits(code))
    return Isa::template gather<4>(ctx.fCodeOffsets, code);
  const auto e = Isa::bitAnd(Isa::template shiftRight<8>(Isa::mul(code, Isa::set1(ctx.fAngMul))),
                             Isa::set1(ctx.fDirMask));
  const auto* dir = reinterpret_cast<const std::int32_t*>(ctx.fDirTable);
  const auto entry = Isa::add(e, e);
  const auto rowOffset = Isa::template shiftRight<kDirShift>(Isa::template gather<4>(dir, entry));
  const auto column = Isa::template shiftRight<kDirShift>(Isa::template gather<4>(dir + 1, entry));
  return Isa::add(Isa::mul(rowOffset, Isa::set1(ctx.fWidth)), column);
}

// The pixel offsets of table cells of kCellBytes bytes from their words (each cell the low part
// of a 4-byte word, whatever lies above it): their displacements, or the offsets of their angle
// codes. A 16-bit cell is sign- or zero-extended, an 8-bit one decoded by the instruction set
// (its two signed nibbles dx and dy of dx + W*dy; W fits int16 wherever cells are 8-bit).
template <class Isa, bool kAngleCodes, int kCellBytes>
FLUXGRAIN_VECTOR_TARGET inline typename Isa::Int wordOffsets(const PassContext& ctx,
                                                             const Frame<Isa>& f,
                                                             typename Isa::Int words) {
  if constexpr (kCellBytes == 1) {
    static_assert(!kAngleCodes, "8-bit cells hold displacements only");
    return Isa::byteCellOffsets(words, f.fUnitAndWidth, f.fWidth);
  } else if constexpr (kCellBytes == 2) {
    if constexpr (kAngleCodes) {
      const auto codes = Isa::bitAnd(words, Isa::set1(0xFFFF));
      return ctx.fCodeOffsets != nullptr ? Isa::template gather<4>(ctx.fCodeOffsets, codes)
                                         : angleOffsets<Isa>(ctx, codes);
    }
    return Isa::template shiftRight<16>(Isa::template shiftLeft<16>(words));
  } else {
    if constexpr (kAngleCodes) return angleOffsets<Isa>(ctx, words);
    return words;
  }
}

// The table of kCellBytes cells the context holds.
template <int kCellBytes>
inline const void* cellTable(const PassContext& ctx) {
  if constexpr (kCellBytes == 1) return ctx.fByteTable;
  if constexpr (kCellBytes == 2) return ctx.fCompactTable;
  return ctx.fTable;
}

// The pixel offsets of the cells at the indices `cell`, gathered as the low parts of words.
template <class Isa, bool kAngleCodes, int kCellBytes>
FLUXGRAIN_VECTOR_TARGET inline typename Isa::Int cellOffsets(const PassContext& ctx,
                                                             const Frame<Isa>& f,
                                                             typename Isa::Int cell) {
  return wordOffsets<Isa, kAngleCodes, kCellBytes>(
      ctx, f, Isa::template gather<kCellBytes>(cellTable<kCellBytes>(ctx), cell));
}

// The table lookups of one group of columns: moves the row's position on and returns the pixel
// offsets of the group's cells.
template <class Isa, bool kAngleCodes, int kCellBytes, bool kExact>
FLUXGRAIN_VECTOR_TARGET inline typename Isa::Int groupOffsets(const PassContext& ctx,
                                                              const Frame<Isa>& f,
                                                              RowLanes<Isa>& row) {
  typename Isa::Int nextX, nextY;
  const auto x = Isa::positions(row.fX, nextQuotients<Isa, kExact>(row.fQx, f), nextX);
  const auto y = Isa::positions(row.fY, nextQuotients<Isa, kExact>(row.fQy, f), nextY);
  const auto cell = Isa::clamp(Isa::add(Isa::mul(Isa::template shiftRight<8>(y), f.fTableWidth),
                                        Isa::template shiftRight<8>(x)),
                               f.fLastCell);
  row.fX = nextX;
  row.fY = nextY;
  return cellOffsets<Isa, kAngleCodes, kCellBytes>(ctx, f, cell);
}

// The rest of the group: the blended pixels, packed, of the input pixels `in` with the feedback
// pixels their cells' offsets point at; moves the row's pixel index on.
template <class Isa, int kBpp>
FLUXGRAIN_VECTOR_TARGET inline typename Isa::Int groupPixels(const PassContext& ctx,
                                                             const Frame<Isa>& f,
                                                             RowLanes<Isa>& row,
                                                             typename Isa::Int in,
                                                             typename Isa::Int offset) {
  const auto src = Isa::clamp(Isa::add(row.fPixel, offset), f.fLastPixel);
  const auto out =
      blendGroup<Isa>(f, in, Isa::template gatherPixels<kBpp>(ctx.fFeedback, src, ctx.fLastPixel));
  row.fPixel = Isa::add(row.fPixel, Isa::set1(Isa::kLanes));
  return out;
}

// A group's bytes at byte offset `at` of the frames: the input pixels `in` to the input copy,
// if the frame call makes one, and the blended `out` to the output and its copies.
template <class Isa, int kBpp>
FLUXGRAIN_VECTOR_TARGET inline void storeGroupCopies(const PassContext& ctx, std::size_t at,
                                                     typename Isa::Int in,
                                                     typename Isa::Int out) {
  const PassCopies& copies = ctx.fCopies;
  if (copies.fInputCopy != nullptr) Isa::template storeGroup<kBpp>(copies.fInputCopy + at, in);
  Isa::template storeGroup<kBpp>(ctx.fOutput + at, out);
  for (std::uint8_t* to : copies.fOutputCopies)
    if (to != nullptr) Isa::template storeGroup<kBpp>(to + at, out);
}

// The same for a row's last columns: their first `bytes` bytes, nothing past them.
template <class Isa>
FLUXGRAIN_VECTOR_TARGET inline void storePartCopies(const PassContext& ctx, std::size_t at,
                                                    std::size_t bytes, typename Isa::Int in,
                                                    typename Isa::Int out) {
  const PassCopies& copies = ctx.fCopies;
  if (copies.fInputCopy != nullptr) Isa::storePart(copies.fInputCopy + at, bytes, in);
  Isa::storePart(ctx.fOutput + at, bytes, out);
  for (std::uint8_t* to : copies.fOutputCopies)
    if (to != nullptr) Isa::storePart(to + at, bytes, out);
}

// The most groups whose table lookups run ahead of their pixels (see walkSpan): the tiles' fRun
// in 32-bit frames. 24-bit frames take one group at a time: their packing shuffles keep the core
// busy while a group's lookups wait, so runs of lookups gain them nothing (docs/speed.md).
template <int kBpp>
inline std::int32_t lookupGroups(const PassTiles& tiles) {
  if (kBpp != 4 || tiles.fRun < 1) return 1;
  return tiles.fRun < kMaxLookupGroups ? tiles.fRun : kMaxLookupGroups;
}

// Columns c .. end - 1 of one row (c a multiple of kLanes; end too, unless it is the row's end):
// whole groups, then, at the row's end, the remaining columns through the instruction set's
// partial loads and stores. The row state moves on exactly as one call over the whole row would.
//
// The whole groups go in runs of up to lookupGroups: first the table lookups of the run, then
// its pixels. A group's cells lie on table lines far apart, in large frames most of them outside
// the caches. With each group's blend between its lookup and the next one, the core could hold
// the misses of only two or three groups at a time; back to back, the lookups of a run have the
// misses of many groups in flight together. The positions and offsets are the same numbers in either order.
template <class Isa, int kBpp, bool kAngleCodes, int kCellBytes, bool kExact>
FLUXGRAIN_VECTOR_TARGET void walkSpan(const PassContext& ctx, const Frame<Isa>& f,
                                      RowLanes<Isa>& rowState, std::size_t at, std::int32_t c,
                                      std::int32_t end) {
  // A copy of the row's state for the span, written back at its end: the byte stores of the
  // frames may alias any memory, so a state that stayed in the band's array would be stored and
  // loaded again around each of them instead of staying in registers.
  RowLanes<Isa> row = rowState;
  const std::int32_t run = lookupGroups<kBpp>(ctx.fTiles);
  typename Isa::Int offsets[kMaxLookupGroups];
  while (end - c >= Isa::kLanes) {
    const std::int32_t whole = (end - c) / Isa::kLanes;
    const std::int32_t groups = whole < run ? whole : run;
    for (std::int32_t g = 0; g < groups; ++g)
      offsets[g] = groupOffsets<Isa, kAngleCodes, kCellBytes, kExact>(ctx, f, row);
    for (std::int32_t g = 0; g < groups; ++g, c += Isa::kLanes, at += Isa::kLanes * kBpp) {
      const auto in = Isa::template loadGroup<kBpp>(ctx.fInput + at);
      const auto out = groupPixels<Isa, kBpp>(ctx, f, row, in, offsets[g]);
      storeGroupCopies<Isa, kBpp>(ctx, at, in, out);
    }
  }
  if (const std::size_t bytes = std::size_t(end - c) * kBpp; bytes > 0) {
    const auto in = Isa::loadPart(ctx.fInput + at, bytes);
    const auto offset = groupOffsets<Isa, kAngleCodes, kCellBytes, kExact>(ctx, f, row);
    const auto out = groupPixels<Isa, kBpp>(ctx, f, row, in, offset);
    storePartCopies<Isa>(ctx, at, bytes, in, out);
  }
  rowState = row;
}

// A row of a band: its walk state at the next column to visit, and whether its column numerators
// stay exact (see Quotients).
template <class Isa>
struct BandRow {
  RowLanes<Isa> fLanes;
  std::size_t fAt;  // byte offset of the row's first pixel
  bool fExact;
};

// The most rows a band holds; their states stay in L1 beside the table lines of a block.
constexpr std::int32_t kMaxBandRows = 32;

// The frame in tiles: bands of ctx.fTiles.fRows rows and, within a band, blocks of
// ctx.fTiles.fColumns columns (whole groups), each row carrying its walk state from one block to
// the next. The rows of a band cross the table along neighbouring lines, so the table lines under
// one block, fetched by its first row, are still in cache for the rows after it. Every group
// covers the columns it covers in row order and every row's state moves on group by group as in
// row order, so each pixel gets the position, quotients and clamps the row order gives it.
template <class Isa, int kBpp, bool kAngleCodes, int kCellBytes>
FLUXGRAIN_VECTOR_TARGET void walk(const PassContext& ctx, const WarpQuad& q) {
  const std::int32_t w = ctx.fWidth, h = ctx.fHeight;
  const Frame<Isa> f = frameConstants<Isa>(ctx);
  const std::int32_t bandRows = ctx.fTiles.fRows < 1              ? 1
                                : ctx.fTiles.fRows > kMaxBandRows ? kMaxBandRows
                                                                  : ctx.fTiles.fRows;
  const std::int32_t groups = ctx.fTiles.fColumns / Isa::kLanes;
  const std::int32_t blockColumns = groups < 1 ? Isa::kLanes : groups * Isa::kLanes;
  BandRow<Isa> band[kMaxBandRows];
  const RowStart start = rowStart(q, h, ctx.fFirstRow);
  std::int32_t rowX = start.fX, rowY = start.fY;
  const std::int32_t last = endRow(ctx);
  for (std::int32_t r0 = ctx.fFirstRow; r0 < last; r0 += bandRows) {
    const std::int32_t rows = last - r0 < bandRows ? last - r0 : bandRows;
    for (std::int32_t i = 0; i < rows; ++i) {
      const std::int32_t r = r0 + i;
      const RowSpans s = rowSpans(q, w, h, r);
      const std::int32_t rowStart = r * w;
      band[i] = {{startQuotients<Isa>(s.fSpanX, s.fBaseX, w, f),
                  startQuotients<Isa>(s.fSpanY, s.fBaseY, w, f), Isa::set1(rowX), Isa::set1(rowY),
                  Isa::add(Isa::set1(rowStart), Isa::lanes())},
                 std::size_t(rowStart) * kBpp,
                 numeratorsExact(s.fSpanX, s.fBaseX, w) && numeratorsExact(s.fSpanY, s.fBaseY, w)};
      rowX = wrapAdd(rowX, edgeStep(h, q.fLeftStepX, q.fRightStepX, r));
      rowY = wrapAdd(rowY, edgeStep(h, q.fLeftStepY, q.fRightStepY, r));
    }
    for (std::int32_t c0 = 0; c0 < w; c0 += blockColumns) {
      const std::int32_t end = w - c0 <= blockColumns ? w : c0 + blockColumns;
      for (std::int32_t i = 0; i < rows; ++i) {
        BandRow<Isa>& row = band[i];
        const std::size_t at = row.fAt + std::size_t(c0) * kBpp;
        if (row.fExact) {
          walkSpan<Isa, kBpp, kAngleCodes, kCellBytes, true>(ctx, f, row.fLanes, at, c0, end);
        } else {
          walkSpan<Isa, kBpp, kAngleCodes, kCellBytes, false>(ctx, f, row.fLanes, at, c0, end);
        }
      }
    }
  }
}

// A walk's instance for the frame's pixel size and table form: Walk::run<Isa, kBpp, kAngleCodes,
// kCellBytes>, for angle codes in 16 or 32 bits or displacements in 8, 16 or 32.
template <class Isa, class Walk, int kBpp>
void walkCells(const PassContext& ctx, const WarpQuad& q, bool angleCodes) {
  const bool compact = ctx.fCompactTable != nullptr;
  if (angleCodes) {
    compact ? Walk::template run<Isa, kBpp, true, 2>(ctx, q)
            : Walk::template run<Isa, kBpp, true, 4>(ctx, q);
  } else if (ctx.fByteTable != nullptr) {
    Walk::template run<Isa, kBpp, false, 1>(ctx, q);
  } else {
    compact ? Walk::template run<Isa, kBpp, false, 2>(ctx, q)
            : Walk::template run<Isa, kBpp, false, 4>(ctx, q);
  }
}

template <class Isa, class Walk>
void walkPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
              bool angleCodes) {
  bytesPerPixel == 4 ? walkCells<Isa, Walk, 4>(ctx, q, angleCodes)
                     : walkCells<Isa, Walk, 3>(ctx, q, angleCodes);
}

// The tiled walk above, as walkPass takes a walk.
struct TiledWalk {
  template <class Isa, int kBpp, bool kAngleCodes, int kCellBytes>
  static void run(const PassContext& ctx, const WarpQuad& q) {
    walk<Isa, kBpp, kAngleCodes, kCellBytes>(ctx, q);
  }
};

template <class Isa>
void vectorPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                bool angleCodes) {
  walkPass<Isa, TiledWalk>(ctx, q, bytesPerPixel, angleCodes);
}

}  // namespace

}  // namespace fluxgrain
