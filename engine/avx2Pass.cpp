// The AVX2 walk: eight columns at a time, from the column quotients to the blended pixels, in
// vector registers. The two lookups of a pixel (its table cell, then its feedback pixel) are
// hardware gathers, so no index or pixel goes through memory on its way, and the block copies of
// a frame call are stored straight from the registers that hold the input and the output.
//
// Facts that keep it exact:
// - an int32 quotient n / w (w > 0), truncated toward zero, is trunc((n + copysign(0.5, n)) * r)
//   with r the double nearest 1 / w: the true value (n +- 0.5) / w lies at least 0.5 / w inside
//   the integer interval of n / w, and the two roundings move it by under |n / w| * 2^-52, far
//   less. A multiplication instead of a double division, the slowest instruction of the walk;
// - mullo keeps the low 32 bits of a product and the vector adds wrap: the int32 wrap of the
//   algorithm in every lane;
// - every cell index and source index is clamped before its gather, so no lane reads outside
//   the table or the feedback frame, also in the unused lanes of a row's last group;
// - the blend a + floor((b - a) * c / 256) for 0 <= c <= 256 is a + pmulhw((b - a) << 7, c << 1):
//   both factors fit 16 bits and their product over 2^16 is (b - a) * c / 256, rounded down.
#include "engine/passKernels.h"

#if FLUXGRAIN_X86_KERNELS

#include <immintrin.h>

#include <cstring>

#define FLUXGRAIN_AVX2 __attribute__((target("avx2")))

namespace fluxgrain {

namespace {

constexpr std::int32_t kLanes = 8;

FLUXGRAIN_AVX2 inline __m128i quotients4(__m128i num, __m256d r) {
  const __m256d n = _mm256_cvtepi32_pd(num);
  const __m256d half = _mm256_or_pd(_mm256_and_pd(n, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
  return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(n, half), r));
}

// The truncated quotients of eight numerators by the width, given r = 1 / width.
FLUXGRAIN_AVX2 inline __m256i quotients8(__m256i num, __m256d r) {
  return _mm256_set_m128i(quotients4(_mm256_extracti128_si256(num, 1), r),
                          quotients4(_mm256_castsi256_si128(num), r));
}

// The walk position at the eight columns of a group, from the position before the group and the
// group's quotients (the steps after each column): an exclusive prefix sum. `next` receives the
// position after the group in every lane.
FLUXGRAIN_AVX2 inline __m256i positions8(__m256i before, __m256i q, __m256i& next) {
  __m256i sum = _mm256_add_epi32(q, _mm256_slli_si256(q, 4));
  sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 8));
  // Carry the low half's total into every lane of the high half.
  const __m256i lowTotal = _mm256_shuffle_epi32(sum, 0xFF);
  sum = _mm256_add_epi32(sum, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
  next = _mm256_add_epi32(before, _mm256_permutevar8x32_epi32(sum, _mm256_set1_epi32(7)));
  return _mm256_add_epi32(before, _mm256_sub_epi32(sum, q));
}

FLUXGRAIN_AVX2 inline __m256i clamp8(__m256i v, __m256i last) {
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), last);
}

// Eight pixels of kBpp bytes, packed, in the low 8 * kBpp bytes of a vector; nothing is read or
// written past them.
template <int kBpp>
FLUXGRAIN_AVX2 inline __m256i loadPixels(const std::uint8_t* from) {
  if constexpr (kBpp == 4) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  } else {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 16));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  }
}

template <int kBpp>
FLUXGRAIN_AVX2 inline void storePixels(std::uint8_t* to, __m256i v) {
  if constexpr (kBpp == 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(v));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm256_extracti128_si256(v, 1));
  }
}

// The feedback pixels at eight source indices, packed like loadPixels. A 24-bit pixel is
// gathered as a 4-byte word whose last byte belongs to the next pixel (the feedback buffers have
// kFeedbackSlack bytes after the frame for the last one) and dropped when the words are packed.
template <int kBpp>
FLUXGRAIN_AVX2 inline __m256i gatherPixels(const std::uint8_t* feedback, __m256i src) {
  const int* base = reinterpret_cast<const int*>(feedback);
  if constexpr (kBpp == 4) {
    return _mm256_i32gather_epi32(base, src, 4);
  } else {
    const __m256i words =
        _mm256_i32gather_epi32(base, _mm256_add_epi32(src, _mm256_add_epi32(src, src)), 1);
    const __m256i packLanes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1,
                                               -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1,
                                               -1, -1);
    return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, packLanes),
                                       _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  }
}

// a + floor((b - a) * c / 256) in every byte; `weight` holds c << 1 in every 16-bit lane. The
// unpacks and the pack work within each 128-bit lane alike, so bytes keep their order.
FLUXGRAIN_AVX2 inline __m256i blend32(__m256i a, __m256i b, __m256i weight) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i aLo = _mm256_unpacklo_epi8(a, zero), aHi = _mm256_unpackhi_epi8(a, zero);
  const __m256i dLo = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), aLo), 7);
  const __m256i dHi = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), aHi), 7);
  return _mm256_packus_epi16(_mm256_add_epi16(aLo, _mm256_mulhi_epi16(dLo, weight)),
                             _mm256_add_epi16(aHi, _mm256_mulhi_epi16(dHi, weight)));
}

// What stays the same for a whole frame.
struct Frame {
  __m256d fInvWidth;
  __m256i fWidth, fTableWidth, fLastCell, fLastPixel, fWeight;
};

// The truncated quotients (span * c + base) / W of one coordinate over a row's columns, eight
// columns a group. The numerators move on by 8 * span a group. Where none of a row's numerators
// leaves the int32 range, the quotients move on with them by integer steps: the floor quotient
// and the remainder (0 <= rem < W) by those of 8 * span, with a carry when the remainder reaches
// W; truncation is the floor plus one for a negative numerator that W does not divide. Otherwise
// (numerators that wrap) each group divides, through the reciprocal.
struct Quotients {
  __m256i fNum, fFloor, fRem;
  __m256i fNumStep, fFloorStep, fRemStep;
};

// Whether every numerator of the row is span * c + base itself, not a wrapped value.
inline bool numeratorsExact(std::int32_t span, std::int32_t base, std::int32_t w) {
  const std::int64_t last = std::int64_t(span) * (w - 1) + base;
  return last >= INT32_MIN && last <= INT32_MAX;
}

FLUXGRAIN_AVX2 inline Quotients startQuotients(std::int32_t span, std::int32_t base,
                                               std::int32_t w, const Frame& f) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i num =
      _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(span), lane), _mm256_set1_epi32(base));
  const __m256i trunc = quotients8(num, f.fInvWidth);
  const __m256i rem = _mm256_sub_epi32(num, _mm256_mullo_epi32(trunc, f.fWidth));
  const __m256i negative = _mm256_cmpgt_epi32(_mm256_setzero_si256(), rem);
  const std::int64_t step = std::int64_t(span) * kLanes;
  const std::int64_t floorStep = step / w - (step % w < 0 ? 1 : 0);
  // Used only by rows with exact numerators, where both steps fit int32 (and by none when W is 8
  // or less: such a row is one group).
  return {num,
          _mm256_add_epi32(trunc, negative),
          _mm256_add_epi32(rem, _mm256_and_si256(negative, f.fWidth)),
          _mm256_set1_epi32(wrapMul(span, kLanes)),
          _mm256_set1_epi32(std::int32_t(floorStep)),
          _mm256_set1_epi32(std::int32_t(step - floorStep * w))};
}

template <bool kExact>
FLUXGRAIN_AVX2 inline __m256i nextQuotients(Quotients& q, const Frame& f) {
  __m256i result;
  if constexpr (kExact) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i roundUp = _mm256_andnot_si256(_mm256_cmpeq_epi32(q.fRem, zero),
                                                _mm256_cmpgt_epi32(zero, q.fNum));
    result = _mm256_sub_epi32(q.fFloor, roundUp);
    // The remainders stay below 2W < 2^31: instantiate keeps W below 2^29.
    const __m256i rem = _mm256_add_epi32(q.fRem, q.fRemStep);
    const __m256i carry = _mm256_cmpgt_epi32(rem, _mm256_sub_epi32(f.fWidth, _mm256_set1_epi32(1)));
    q.fRem = _mm256_sub_epi32(rem, _mm256_and_si256(carry, f.fWidth));
    q.fFloor = _mm256_sub_epi32(_mm256_add_epi32(q.fFloor, q.fFloorStep), carry);
  } else {
    result = quotients8(q.fNum, f.fInvWidth);
  }
  q.fNum = _mm256_add_epi32(q.fNum, q.fNumStep);
  return result;
}

// One row's walk state at the group about to be visited.
struct RowLanes {
  Quotients fQx, fQy;  // the steps after each column
  __m256i fX, fY;      // walk position before the group, in every lane
  __m256i fPixel;      // pixel index of each column
};

// The pixel offset of eight angle codes: the code offsets this frame filled for the codes the
// builders make, or for a group holding any other value, the direction table itself.
FLUXGRAIN_AVX2 inline __m256i angleOffsets(const PassContext& ctx, __m256i code) {
  const __m256i outside = _mm256_srli_epi32(code, 16);
  if (_mm256_testz_si256(outside, outside)) return _mm256_i32gather_epi32(ctx.fCodeOffsets, code, 4);
  const __m256i e = _mm256_and_si256(
      _mm256_srai_epi32(_mm256_mullo_epi32(code, _mm256_set1_epi32(ctx.fAngMul)), 8),
      _mm256_set1_epi32(ctx.fDirMask));
  const int* dir = reinterpret_cast<const int*>(ctx.fDirTable);
  const __m256i entry = _mm256_add_epi32(e, e);
  const __m256i rowOffset = _mm256_srai_epi32(_mm256_i32gather_epi32(dir, entry, 4), kDirShift);
  const __m256i column = _mm256_srai_epi32(_mm256_i32gather_epi32(dir + 1, entry, 4), kDirShift);
  return _mm256_add_epi32(_mm256_mullo_epi32(rowOffset, _mm256_set1_epi32(ctx.fWidth)), column);
}

// The pixel offsets of eight table cells: their displacements, or the offsets of their angle
// codes. A 16-bit cell is gathered as the low half of a 4-byte word.
template <bool kAngleCodes, bool kCompact>
FLUXGRAIN_AVX2 inline __m256i cellOffsets(const PassContext& ctx, __m256i cell) {
  if constexpr (kCompact) {
    const __m256i words =
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(ctx.fCompactTable), cell, 2);
    if constexpr (kAngleCodes)
      return _mm256_i32gather_epi32(ctx.fCodeOffsets,
                                    _mm256_and_si256(words, _mm256_set1_epi32(0xFFFF)), 4);
    return _mm256_srai_epi32(_mm256_slli_epi32(words, 16), 16);
  } else {
    const __m256i cells = _mm256_i32gather_epi32(ctx.fTable, cell, 4);
    if constexpr (kAngleCodes) return angleOffsets(ctx, cells);
    return cells;
  }
}

// One group of eight columns: moves the row state on and returns the blended pixels of the
// group, packed, for the input pixels `in`.
template <int kBpp, bool kAngleCodes, bool kCompact, bool kExact>
FLUXGRAIN_AVX2 inline __m256i group(const PassContext& ctx, const Frame& f, RowLanes& row,
                                    __m256i in) {
  __m256i nextX, nextY;
  const __m256i x = positions8(row.fX, nextQuotients<kExact>(row.fQx, f), nextX);
  const __m256i y = positions8(row.fY, nextQuotients<kExact>(row.fQy, f), nextY);
  const __m256i cell = clamp8(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(y, 8),
                                                                  f.fTableWidth),
                                               _mm256_srai_epi32(x, 8)),
                              f.fLastCell);
  const __m256i offset = cellOffsets<kAngleCodes, kCompact>(ctx, cell);
  const __m256i src = clamp8(_mm256_add_epi32(row.fPixel, offset), f.fLastPixel);
  const __m256i out = blend32(in, gatherPixels<kBpp>(ctx.fFeedback, src), f.fWeight);
  row.fX = nextX;
  row.fY = nextY;
  row.fPixel = _mm256_add_epi32(row.fPixel, _mm256_set1_epi32(kLanes));
  return out;
}

template <int kBpp>
FLUXGRAIN_AVX2 inline void storeOutputs(const PassContext& ctx, std::size_t at, __m256i in,
                                        __m256i out) {
  if (ctx.fCopies.fInputCopy != nullptr) storePixels<kBpp>(ctx.fCopies.fInputCopy + at, in);
  storePixels<kBpp>(ctx.fOutput + at, out);
  for (std::uint8_t* to : ctx.fCopies.fOutputCopies)
    if (to != nullptr) storePixels<kBpp>(to + at, out);
}

// One row, from its first group to its last column.
template <int kBpp, bool kAngleCodes, bool kCompact, bool kExact>
FLUXGRAIN_AVX2 void walkRow(const PassContext& ctx, const Frame& f, RowLanes& row,
                            std::size_t at) {
  const std::int32_t w = ctx.fWidth;
  for (std::int32_t c = kLanes; c <= w; c += kLanes, at += kLanes * kBpp) {
    const __m256i in = loadPixels<kBpp>(ctx.fInput + at);
    storeOutputs<kBpp>(ctx, at, in, group<kBpp, kAngleCodes, kCompact, kExact>(ctx, f, row, in));
  }
  if (const std::int32_t tail = w % kLanes; tail > 0) {
    // The last columns go through a whole group's buffers; only theirs are copied back.
    const std::size_t bytes = std::size_t(tail) * kBpp;
    alignas(32) std::uint8_t in[32] = {}, out[32];
    std::memcpy(in, ctx.fInput + at, bytes);
    const __m256i vin = loadPixels<kBpp>(in);
    storePixels<kBpp>(out, group<kBpp, kAngleCodes, kCompact, kExact>(ctx, f, row, vin));
    if (ctx.fCopies.fInputCopy != nullptr) std::memcpy(ctx.fCopies.fInputCopy + at, in, bytes);
    std::memcpy(ctx.fOutput + at, out, bytes);
    for (std::uint8_t* to : ctx.fCopies.fOutputCopies)
      if (to != nullptr) std::memcpy(to + at, out, bytes);
  }
}

template <int kBpp, bool kAngleCodes, bool kCompact>
FLUXGRAIN_AVX2 void walk(const PassContext& ctx, const WarpQuad& q) {
  const std::int32_t w = ctx.fWidth, h = ctx.fHeight;
  const Frame f{_mm256_set1_pd(1.0 / double(w)), _mm256_set1_epi32(w),
                _mm256_set1_epi32(ctx.fTableWidth), _mm256_set1_epi32(ctx.fLastCell),
                _mm256_set1_epi32(ctx.fLastPixel),
                _mm256_set1_epi16(std::int16_t(ctx.fWeight << 1))};
  std::int32_t rowX = q.fStartX, rowY = q.fStartY;
  for (std::int32_t r = 0; r < h; ++r) {
    const RowSpans s = rowSpans(q, w, h, r);
    const std::int32_t rowStart = r * w;
    RowLanes row{startQuotients(s.fSpanX, s.fBaseX, w, f), startQuotients(s.fSpanY, s.fBaseY, w, f),
                 _mm256_set1_epi32(rowX), _mm256_set1_epi32(rowY),
                 _mm256_add_epi32(_mm256_set1_epi32(rowStart),
                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))};
    const std::size_t at = std::size_t(rowStart) * kBpp;
    if (numeratorsExact(s.fSpanX, s.fBaseX, w) && numeratorsExact(s.fSpanY, s.fBaseY, w)) {
      walkRow<kBpp, kAngleCodes, kCompact, true>(ctx, f, row, at);
    } else {
      walkRow<kBpp, kAngleCodes, kCompact, false>(ctx, f, row, at);
    }
    rowX = wrapAdd(rowX, edgeStep(h, q.fLeftStepX, q.fRightStepX, r));
    rowY = wrapAdd(rowY, edgeStep(h, q.fLeftStepY, q.fRightStepY, r));
  }
}

template <int kBpp>
void walkCells(const PassContext& ctx, const WarpQuad& q, bool angleCodes) {
  const bool compact = ctx.fCompactTable != nullptr;
  if (angleCodes) {
    compact ? walk<kBpp, true, true>(ctx, q) : walk<kBpp, true, false>(ctx, q);
  } else {
    compact ? walk<kBpp, false, true>(ctx, q) : walk<kBpp, false, false>(ctx, q);
  }
}

}  // namespace

void avx2Pass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
              bool angleCodes) {
  bytesPerPixel == 4 ? walkCells<4>(ctx, q, angleCodes) : walkCells<3>(ctx, q, angleCodes);
}

}  // namespace fluxgrain

#endif
