// The transposed walk of the AVX2 and AVX-512 kernels: the table positions of a band of
// Isa::kLanes rows are worked out with one row in each vector lane, a column at a time, and the
// cell indices transposed into row order before the lookups and pixels, which go as in the vector
// walk.
//
// In the vector walk a group's lanes are the columns of one row, so its positions are sums of
// the column quotients across the lanes (a prefix sum of several shuffles and adds in each
// coordinate). With the rows in the lanes, a column's step is one quotient per row: each lane
// moves its position on by its own row's quotient, one vector add, and its quotient on by its
// row's span, with the same integer steps (floor, remainder and carry) as the vector walk's.
// What the lanes' order costs instead is a transpose of kLanes x kLanes indices through
// registers for every kLanes columns of the band.
//
// The caller's kernel source includes vectorWalk.h first; its Isa has transpose (kLanes
// vectors, in place) and loadInts (kLanes int32 values from memory).
#pragma once

namespace fluxgrain {

namespace {

// Columns of a band whose cell indices are made before its rows' pixels: the indices of two
// blocks (kLanes rows each: the one walked and the next) stay in L2 on the stack, and each row's
// runs of lookups read them.
constexpr std::int32_t kTransposedColumns = 512;

// The walk state of a band's rows, lane k for row r0 + k: positions and the quotient steps of
// each coordinate, as Quotients holds for a row's columns, but one row a lane.
template <class Isa>
struct BandLanes {
  typename Isa::Int fX, fY;
  Quotients<Isa> fQx, fQy;
};

// Floor quotient and remainder (0 <= rem < w) of n / w.
inline void floorDivide(std::int64_t n, std::int32_t w, std::int32_t& floor, std::int32_t& rem) {
  std::int64_t f = n / w;
  if (n % w < 0) --f;
  floor = std::int32_t(f);
  rem = std::int32_t(n - f * w);
}

// The cell index of every row at the current column; moves every lane one column on.
template <class Isa, bool kExact>
FLUXGRAIN_VECTOR_TARGET inline typename Isa::Int columnCells(const Frame<Isa>& f,
                                                             BandLanes<Isa>& b) {
  const auto cell = Isa::clamp(Isa::add(Isa::mul(Isa::template shiftRight<8>(b.fY), f.fTableWidth),
                                        Isa::template shiftRight<8>(b.fX)),
                               f.fLastCell);
  b.fX = Isa::add(b.fX, nextQuotients<Isa, kExact>(b.fQx, f));
  b.fY = Isa::add(b.fY, nextQuotients<Isa, kExact>(b.fQy, f));
  return cell;
}

// The cell indices of columns c0 .. c0 + columns - 1 (rounded up to whole kLanes) of the band,
// row k's at cells + k * kTransposedColumns.
template <class Isa, bool kExact>
FLUXGRAIN_VECTOR_TARGET void bandCells(const Frame<Isa>& f, BandLanes<Isa>& b,
                                       std::int32_t columns, std::int32_t* cells) {
  BandLanes<Isa> lanes = b;
  typename Isa::Int block[Isa::kLanes];
  for (std::int32_t c = 0; c < columns; c += Isa::kLanes) {
    for (std::int32_t k = 0; k < Isa::kLanes; ++k) block[k] = columnCells<Isa, kExact>(f, lanes);
    Isa::transpose(block);
    for (std::int32_t k = 0; k < Isa::kLanes; ++k)
      Isa::storeInts(cells + k * kTransposedColumns + c, block[k]);
  }
  b = lanes;
}

// Whether the words cellWords makes are the cells' pixel offsets themselves: those of 16-bit
// angle codes, where the frame's code offsets are filled, are looked up with the codes.
template <bool kAngleCodes, int kCellBytes>
inline bool offsetWords(const PassContext& ctx) {
  return kAngleCodes && kCellBytes == 2 && ctx.fCodeOffsets != nullptr;
}

// The cells at cells[0 .. count - 1] (count a multiple of kLanes), each widened to an int32
// word (its high part whatever wordOffsets ignores), or, where offsetWords holds, their pixel
// offsets. Cells of 8 and 16 bits go into a group's lanes by inserts, the indices read from
// memory, and are widened at once, where loads of single cells would store a word each for the
// group to load back: frames take up to a fifth less time (docs/speed.md). int32 cells are
// loaded and stored one by one.
template <class Isa, bool kAngleCodes, int kCellBytes>
FLUXGRAIN_VECTOR_TARGET inline void cellWords(const PassContext& ctx, const std::int32_t* cells,
                                              std::int32_t count, std::int32_t* words) {
  const void* table = cellTable<kCellBytes>(ctx);
  if constexpr (kCellBytes == 4) {
    for (std::int32_t i = 0; i < count; ++i)
      words[i] = static_cast<const std::int32_t*>(table)[cells[i]];
  } else if (offsetWords<kAngleCodes, kCellBytes>(ctx)) {
    const auto* codes = static_cast<const std::uint16_t*>(table);
    for (std::int32_t i = 0; i < count; i += Isa::kLanes)
      Isa::storeInts(words + i, Isa::laneCodeOffsets(codes, ctx.fCodeOffsets, cells + i));
  } else {
    for (std::int32_t i = 0; i < count; i += Isa::kLanes)
      Isa::storeInts(words + i, Isa::template laneCells<kCellBytes>(table, cells + i));
  }
}

// The pixel offsets of a group from its words.
template <class Isa, bool kAngleCodes, int kCellBytes>
FLUXGRAIN_VECTOR_TARGET inline typename Isa::Int groupWordOffsets(const PassContext& ctx,
                                                                  const Frame<Isa>& f,
                                                                  const std::int32_t* words) {
  const auto v = Isa::loadInts(words);
  if (offsetWords<kAngleCodes, kCellBytes>(ctx)) return v;
  return wordOffsets<Isa, kAngleCodes, kCellBytes>(ctx, f, v);
}

// Columns c .. end - 1 of one row from its cell indices (cells[0] that of column c): as walkSpan,
// runs of lookups then their pixels, and the row's last columns through partial loads and stores.
// Always inlined: where three walks share one instance of it, GCC keeps it a function of its
// own, called for every row of every tile with the frame's constants in memory, and inlined the
// prefetching walk takes a tenth to a quarter less time a frame (docs/speed.md).
template <class Isa, int kBpp, bool kAngleCodes, int kCellBytes>
FLUXGRAIN_VECTOR_TARGET __attribute__((always_inline)) inline void rowFromCells(
    const PassContext& ctx, const Frame<Isa>& f, const std::int32_t* cells, std::size_t at,
    std::int32_t pixel, std::int32_t c, std::int32_t end) {
  RowLanes<Isa> row;
  row.fPixel = Isa::add(Isa::set1(pixel), Isa::lanes());
  const std::int32_t run = kBpp == 4 ? kMaxLookupGroups : 1;
  alignas(64) std::int32_t words[kMaxLookupGroups * Isa::kLanes];
  while (end - c >= Isa::kLanes) {
    const std::int32_t whole = (end - c) / Isa::kLanes;
    const std::int32_t groups = whole < run ? whole : run;
    cellWords<Isa, kAngleCodes, kCellBytes>(ctx, cells, groups * Isa::kLanes, words);
    for (std::int32_t g = 0; g < groups; ++g, c += Isa::kLanes, at += Isa::kLanes * kBpp) {
      const auto offset =
          groupWordOffsets<Isa, kAngleCodes, kCellBytes>(ctx, f, words + g * Isa::kLanes);
      const auto in = Isa::template loadGroup<kBpp>(ctx.fInput + at);
      const auto out = groupPixels<Isa, kBpp>(ctx, f, row, in, offset);
      storeGroupCopies<Isa, kBpp>(ctx, at, in, out);
    }
    cells += groups * Isa::kLanes;
  }
  if (const std::size_t bytes = std::size_t(end - c) * kBpp; bytes > 0) {
    cellWords<Isa, kAngleCodes, kCellBytes>(ctx, cells, Isa::kLanes, words);
    const auto in = Isa::loadPart(ctx.fInput + at, bytes);
    const auto offset = groupWordOffsets<Isa, kAngleCodes, kCellBytes>(ctx, f, words);
    const auto out = groupPixels<Isa, kBpp>(ctx, f, row, in, offset);
    storePartCopies<Isa>(ctx, at, bytes, in, out);
  }
}

// A band of rows at its first column: its lanes (lanes past the frame's last row walk a row of
// zero steps whose cells are never read), and whether all its rows keep exact numerators, so
// that its quotients step by integers; a band with a wrapping row divides in every lane.
template <class Isa>
struct Band {
  BandLanes<Isa> fLanes;
  std::int32_t fFirstRow, fRows;
  bool fExact;
};

// The band from row r0 on, up to row `last` at most; (rowX, rowY), the position at row r0's
// first column, moves on to the next band's first row.
template <class Isa>
FLUXGRAIN_VECTOR_TARGET Band<Isa> startBand(const WarpQuad& q, std::int32_t w, std::int32_t h,
                                            std::int32_t r0, std::int32_t last,
                                            std::int32_t& rowX, std::int32_t& rowY) {
  constexpr std::int32_t n = Isa::kLanes;
  Band<Isa> band;
  band.fFirstRow = r0;
  band.fRows = last - r0 < n ? last - r0 : n;
  band.fExact = true;
  // Lane values: start position, and per coordinate the numerator, floor and remainder at
  // column 0 and their steps per column.
  alignas(64) std::int32_t v[14][n] = {};
  for (std::int32_t k = 0; k < band.fRows; ++k) {
    const std::int32_t r = r0 + k;
    const RowSpans s = rowSpans(q, w, h, r);
    v[0][k] = rowX;
    v[1][k] = rowY;
    const std::int32_t spans[2] = {s.fSpanX, s.fSpanY}, bases[2] = {s.fBaseX, s.fBaseY};
    for (int d = 0; d < 2; ++d) {
      std::int32_t* at = &v[2 + 6 * d][0];
      at[0 * n + k] = bases[d];
      floorDivide(bases[d], w, at[1 * n + k], at[2 * n + k]);
      at[3 * n + k] = spans[d];
      floorDivide(spans[d], w, at[4 * n + k], at[5 * n + k]);
      band.fExact = band.fExact && numeratorsExact(spans[d], bases[d], w);
    }
    rowX = wrapAdd(rowX, edgeStep(h, q.fLeftStepX, q.fRightStepX, r));
    rowY = wrapAdd(rowY, edgeStep(h, q.fLeftStepY, q.fRightStepY, r));
  }
  BandLanes<Isa>& b = band.fLanes;
  typename Isa::Int* lanes[14] = {&b.fX,          &b.fY,           &b.fQx.fNum,
                                  &b.fQx.fFloor,  &b.fQx.fRem,     &b.fQx.fNumStep,
                                  &b.fQx.fFloorStep, &b.fQx.fRemStep, &b.fQy.fNum,
                                  &b.fQy.fFloor,  &b.fQy.fRem,     &b.fQy.fNumStep,
                                  &b.fQy.fFloorStep, &b.fQy.fRemStep};
  for (int i = 0; i < 14; ++i) *lanes[i] = Isa::loadInts(v[i]);
  return band;
}

// The prefetching walk asks for the table line of every kPrefetchStride-th cell of each row of
// a block while the block before it is walked, so that the block's lookups mostly find their
// lines in the caches. Where the walk runs along the table's rows, eight cells rarely span more
// than one line; where it crosses them, the band's neighbouring rows pass through the lines a
// row skips. One prefetch in eight cells costs little where the lines are in cache anyway.
constexpr std::int32_t kPrefetchStride = 8;

// The cell indices of the next `columns` columns of `band`, and with kPrefetch their table lines
// on their way to the core.
template <class Isa, bool kPrefetch, int kCellBytes>
FLUXGRAIN_VECTOR_TARGET void blockCells(const PassContext& ctx, const Frame<Isa>& f,
                                        Band<Isa>& band, std::int32_t columns,
                                        std::int32_t* cells) {
  band.fExact ? bandCells<Isa, true>(f, band.fLanes, columns, cells)
              : bandCells<Isa, false>(f, band.fLanes, columns, cells);
  // The prefetches go with the stores of the indices: a function of prefetches alone has no
  // effect a compiler must keep, and GCC drops calls to one.
  if constexpr (kPrefetch) {
    const auto* table = static_cast<const std::uint8_t*>(cellTable<kCellBytes>(ctx));
    for (std::int32_t k = 0; k < band.fRows; ++k, cells += kTransposedColumns)
      for (std::int32_t i = 0; i < columns; i += kPrefetchStride)
        __builtin_prefetch(table + std::size_t(cells[i]) * kCellBytes, 0, 3);
  }
}

// The feedback rows the prefetching walks ask for ahead, into L2, while a band is walked: the
// rows the next band reads and this one does not. A cell of 8 bits moves a pixel's read by at
// most kFeedbackReach rows (one more at a row's ends); wider cells mostly stay as close. Those
// rows were written a frame before and have mostly left the nearer caches: asked for ahead,
// they cost most plug-ins a tenth to a quarter of their frame's time less (docs/speed.md).
constexpr std::int32_t kFeedbackReach = 8;
constexpr std::size_t kCacheLine = 64;

// Columns of a block that the tiled walk takes through all the block's rows before the next:
// a tile of kLanes rows x 128 columns reads its feedback pixels from the 140 columns of the rows
// up to a table's reach above and below it, which stay in L1 through the tile (16 KiB in
// 32-bit frames). Where a table's displacements change from one pixel to the next, the rows of
// a whole block read their feedback from the lines of a window too wide for L1, most reads then
// going to L2; where they change slowly, the long rows stream better, and the walk in whole
// block rows is the faster one: the picker measures both.
constexpr std::int32_t kNarrowTileColumns = 128;

// The frame in bands of kLanes rows, each in blocks of kTransposedColumns columns: a block's
// cell indices (blockCells), then its rows (rowFromCells), in tiles of kTileColumns columns,
// each tile's rows one after another. The indices of the next block, in this band or the first
// of the next, are made before the rows of the current one, so that its table lines, with
// kPrefetch, arrive while those rows are walked.
template <class Isa, int kBpp, bool kAngleCodes, int kCellBytes, bool kPrefetch,
          std::int32_t kTileColumns>
FLUXGRAIN_VECTOR_TARGET void transposedWalk(const PassContext& ctx, const WarpQuad& q) {
  static_assert(kTileColumns % Isa::kLanes == 0 && kTransposedColumns % kTileColumns == 0);
  constexpr std::int32_t n = Isa::kLanes;
  const std::int32_t w = ctx.fWidth, h = ctx.fHeight;
  const Frame<Isa> f = frameConstants<Isa>(ctx);
  alignas(64) std::int32_t cells[2][n * kTransposedColumns];
  const auto blockEnd = [w](std::int32_t c0) {
    return w - c0 <= kTransposedColumns ? w : c0 + kTransposedColumns;
  };
  const RowStart start = rowStart(q, h, ctx.fFirstRow);
  std::int32_t rowX = start.fX, rowY = start.fY;
  const std::int32_t last = endRow(ctx);
  if (ctx.fFirstRow >= last) return;
  Band<Isa> band = startBand<Isa>(q, w, h, ctx.fFirstRow, last, rowX, rowY), next = band;
  int at = 0;
  blockCells<Isa, kPrefetch, kCellBytes>(ctx, f, band, blockEnd(0), cells[at]);
  while (true) {
    for (std::int32_t c0 = 0; c0 < w; c0 = blockEnd(c0), at ^= 1) {
      const std::int32_t end = blockEnd(c0);
      if (end < w) {
        blockCells<Isa, kPrefetch, kCellBytes>(ctx, f, band, blockEnd(end) - end, cells[at ^ 1]);
      } else if (band.fFirstRow + n < last) {
        next = startBand<Isa>(q, w, h, band.fFirstRow + n, last, rowX, rowY);
        blockCells<Isa, kPrefetch, kCellBytes>(ctx, f, next, blockEnd(0), cells[at ^ 1]);
      }
      for (std::int32_t t0 = c0; t0 < end; t0 += kTileColumns) {
        const std::int32_t tileEnd = end - t0 <= kTileColumns ? end : t0 + kTileColumns;
        for (std::int32_t k = 0; k < band.fRows; ++k) {
          const std::int32_t pixel = (band.fFirstRow + k) * w + t0;
          // The feedback rows the next band reads first: with dy in [-8, 7], the rows of a band
          // read its own rows and kFeedbackReach around them, so row k of this one asks for
          // the row kFeedbackReach past the next band's row k, in this tile's columns.
          if (const std::int32_t ahead = band.fFirstRow + n + kFeedbackReach + k;
              kPrefetch && ahead < h) {
            const std::uint8_t* line = ctx.fFeedback + (std::size_t(ahead) * w + t0) * kBpp;
            const std::size_t bytes = std::size_t(tileEnd - t0) * kBpp;
            for (std::size_t b = 0; b < bytes; b += kCacheLine) __builtin_prefetch(line + b, 0, 2);
          }
          rowFromCells<Isa, kBpp, kAngleCodes, kCellBytes>(
              ctx, f, cells[at] + k * kTransposedColumns + (t0 - c0), std::size_t(pixel) * kBpp,
              pixel, t0, tileEnd);
        }
      }
    }
    if (band.fFirstRow + n >= last) return;
    band = next;
  }
}

// The transposed walk, as walkPass takes a walk.
template <bool kPrefetch, std::int32_t kTileColumns>
struct TransposedWalk {
  template <class Isa, int kBpp, bool kAngleCodes, int kCellBytes>
  static void run(const PassContext& ctx, const WarpQuad& q) {
    transposedWalk<Isa, kBpp, kAngleCodes, kCellBytes, kPrefetch, kTileColumns>(ctx, q);
  }
};

template <class Isa, bool kPrefetch, std::int32_t kTileColumns = kTransposedColumns>
void transposedPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                    bool angleCodes) {
  walkPass<Isa, TransposedWalk<kPrefetch, kTileColumns>>(ctx, q, bytesPerPixel, angleCodes);
}

}  // namespace

}  // namespace fluxgrain
