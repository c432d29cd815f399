// The AVX-512 walk: the AVX2 walk's steps, sixteen columns at a time. Comparisons give lane masks,
// so a row's last, partial group is loaded, blended and stored under a byte mask, with no
// buffer of its own. The facts that keep the AVX2 walk exact hold lane for lane here.
#include "engine/passKernels.h"

#if FLUXGRAIN_X86_KERNELS

// GCC 12 takes the undefined pass-through operand inside several AVX-512 intrinsics for an
// uninitialised variable; nothing of ours is.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#define FLUXGRAIN_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))

namespace fluxgrain {

namespace {

constexpr std::int32_t kLanes = 16;

FLUXGRAIN_AVX512 inline __m512i laneIndex() {
  return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

FLUXGRAIN_AVX512 inline __m256i quotients8(__m256i num, __m512d r) {
  const __m512d n = _mm512_cvtepi32_pd(num);
  const __m512d half = _mm512_or_pd(_mm512_and_pd(n, _mm512_set1_pd(-0.0)), _mm512_set1_pd(0.5));
  return _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_add_pd(n, half), r));
}

// The truncated quotients of sixteen numerators by the width, given r = 1 / width: the
// numerators moved half a unit away from zero and multiplied by r.
FLUXGRAIN_AVX512 inline __m512i quotients16(__m512i num, __m512d r) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(quotients8(_mm512_castsi512_si256(num), r)),
                            quotients8(_mm512_extracti64x4_epi64(num, 1), r), 1);
}

// The walk position at the sixteen columns of a group (an exclusive prefix sum of the steps
// after each column), and in `next` the position after the group in every lane.
FLUXGRAIN_AVX512 inline __m512i positions16(__m512i before, __m512i q, __m512i& next) {
  const __m512i zero = _mm512_setzero_si512();
  __m512i sum = _mm512_add_epi32(q, _mm512_alignr_epi32(q, zero, 15));
  sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 14));
  sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 12));
  sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 8));
  next = _mm512_add_epi32(before, _mm512_permutexvar_epi32(_mm512_set1_epi32(15), sum));
  return _mm512_add_epi32(before, _mm512_sub_epi32(sum, q));
}

FLUXGRAIN_AVX512 inline __m512i clamp16(__m512i v, __m512i last) {
  return _mm512_min_epi32(_mm512_max_epi32(v, _mm512_setzero_si512()), last);
}

// The feedback pixels at sixteen source indices, packed. A 24-bit pixel is gathered as a 4-byte
// word (the feedback buffers have kFeedbackSlack bytes after the frame for the last one) whose
// fourth byte is dropped when the words are packed.
template <int kBpp>
FLUXGRAIN_AVX512 inline __m512i gatherPixels(const std::uint8_t* feedback, __m512i src) {
  if constexpr (kBpp == 4) {
    return _mm512_i32gather_epi32(src, feedback, 4);
  } else {
    const __m512i words =
        _mm512_i32gather_epi32(_mm512_add_epi32(src, _mm512_add_epi32(src, src)), feedback, 1);
    const __m512i packLanes = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m512i packWords =
        _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15);
    return _mm512_permutexvar_epi32(packWords, _mm512_shuffle_epi8(words, packLanes));
  }
}

// a + floor((b - a) * c / 256) in every byte; `weight` holds c << 1 in every 16-bit lane.
FLUXGRAIN_AVX512 inline __m512i blend64(__m512i a, __m512i b, __m512i weight) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i aLo = _mm512_unpacklo_epi8(a, zero), aHi = _mm512_unpackhi_epi8(a, zero);
  const __m512i dLo = _mm512_slli_epi16(_mm512_sub_epi16(_mm512_unpacklo_epi8(b, zero), aLo), 7);
  const __m512i dHi = _mm512_slli_epi16(_mm512_sub_epi16(_mm512_unpackhi_epi8(b, zero), aHi), 7);
  return _mm512_packus_epi16(_mm512_add_epi16(aLo, _mm512_mulhi_epi16(dLo, weight)),
                             _mm512_add_epi16(aHi, _mm512_mulhi_epi16(dHi, weight)));
}

// What stays the same for a whole frame.
struct Frame {
  __m512d fInvWidth;
  __m512i fWidth, fTableWidth, fLastCell, fLastPixel, fWeight;
};

// The quotients of one coordinate over a row's columns, as in the AVX2 walk: by integer steps
// (floor quotient, remainder, carry) where no numerator of the row wraps, else by the reciprocal.
struct Quotients {
  __m512i fNum, fFloor, fRem;
  __m512i fNumStep, fFloorStep, fRemStep;
};

inline bool numeratorsExact(std::int32_t span, std::int32_t base, std::int32_t w) {
  const std::int64_t last = std::int64_t(span) * (w - 1) + base;
  return last >= INT32_MIN && last <= INT32_MAX;
}

FLUXGRAIN_AVX512 inline Quotients startQuotients(std::int32_t span, std::int32_t base,
                                                 std::int32_t w, const Frame& f) {
  const __m512i num = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_set1_epi32(span), laneIndex()),
                                       _mm512_set1_epi32(base));
  const __m512i trunc = quotients16(num, f.fInvWidth);
  const __m512i rem = _mm512_sub_epi32(num, _mm512_mullo_epi32(trunc, f.fWidth));
  const __mmask16 negative = _mm512_cmplt_epi32_mask(rem, _mm512_setzero_si512());
  const std::int64_t step = std::int64_t(span) * kLanes;
  const std::int64_t floorStep = step / w - (step % w < 0 ? 1 : 0);
  // Used only by rows with exact numerators, where both steps fit int32 (and by none when W is 16
  // or less: such a row is one group).
  return {num,
          _mm512_mask_sub_epi32(trunc, negative, trunc, _mm512_set1_epi32(1)),
          _mm512_mask_add_epi32(rem, negative, rem, f.fWidth),
          _mm512_set1_epi32(wrapMul(span, kLanes)),
          _mm512_set1_epi32(std::int32_t(floorStep)),
          _mm512_set1_epi32(std::int32_t(step - floorStep * w))};
}

template <bool kExact>
FLUXGRAIN_AVX512 inline __m512i nextQuotients(Quotients& q, const Frame& f) {
  __m512i result;
  if constexpr (kExact) {
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
    const __mmask16 roundUp =
        _mm512_cmplt_epi32_mask(q.fNum, zero) & _mm512_cmpneq_epi32_mask(q.fRem, zero);
    result = _mm512_mask_add_epi32(q.fFloor, roundUp, q.fFloor, one);
    // The remainders stay below 2W < 2^31: instantiate keeps W below 2^29.
    const __m512i rem = _mm512_add_epi32(q.fRem, q.fRemStep);
    const __mmask16 carry = _mm512_cmpge_epi32_mask(rem, f.fWidth);
    q.fRem = _mm512_mask_sub_epi32(rem, carry, rem, f.fWidth);
    const __m512i floor = _mm512_add_epi32(q.fFloor, q.fFloorStep);
    q.fFloor = _mm512_mask_add_epi32(floor, carry, floor, one);
  } else {
    result = quotients16(q.fNum, f.fInvWidth);
  }
  q.fNum = _mm512_add_epi32(q.fNum, q.fNumStep);
  return result;
}

// One row's walk state at the group about to be visited.
struct RowLanes {
  Quotients fQx, fQy;  // the steps after each column
  __m512i fX, fY;      // walk position before the group, in every lane
  __m512i fPixel;      // pixel index of each column
};

// The pixel offset of sixteen angle codes: the code offsets this frame filled for the codes the
// builders make, or for a group holding any other value, the direction table itself.
FLUXGRAIN_AVX512 inline __m512i angleOffsets(const PassContext& ctx, __m512i code) {
  if (_mm512_test_epi32_mask(code, _mm512_set1_epi32(~0xFFFF)) == 0)
    return _mm512_i32gather_epi32(code, ctx.fCodeOffsets, 4);
  const __m512i e = _mm512_and_si512(
      _mm512_srai_epi32(_mm512_mullo_epi32(code, _mm512_set1_epi32(ctx.fAngMul)), 8),
      _mm512_set1_epi32(ctx.fDirMask));
  const int* dir = reinterpret_cast<const int*>(ctx.fDirTable);
  const __m512i entry = _mm512_add_epi32(e, e);
  const __m512i rowOffset = _mm512_srai_epi32(_mm512_i32gather_epi32(entry, dir, 4), kDirShift);
  const __m512i column = _mm512_srai_epi32(_mm512_i32gather_epi32(entry, dir + 1, 4), kDirShift);
  return _mm512_add_epi32(_mm512_mullo_epi32(rowOffset, _mm512_set1_epi32(ctx.fWidth)), column);
}

// The pixel offsets of sixteen table cells: their displacements, or the offsets of their angle
// codes. A 16-bit cell is gathered as the low half of a 4-byte word.
template <bool kAngleCodes, bool kCompact>
FLUXGRAIN_AVX512 inline __m512i cellOffsets(const PassContext& ctx, __m512i cell) {
  if constexpr (kCompact) {
    const __m512i words = _mm512_i32gather_epi32(cell, ctx.fCompactTable, 2);
    if constexpr (kAngleCodes)
      return _mm512_i32gather_epi32(_mm512_and_si512(words, _mm512_set1_epi32(0xFFFF)),
                                    ctx.fCodeOffsets, 4);
    return _mm512_srai_epi32(_mm512_slli_epi32(words, 16), 16);
  } else {
    const __m512i cells = _mm512_i32gather_epi32(cell, ctx.fTable, 4);
    if constexpr (kAngleCodes) return angleOffsets(ctx, cells);
    return cells;
  }
}

// One group of sixteen columns: moves the row state on and returns the blended pixels of the
// group, packed, for the input pixels `in`.
template <int kBpp, bool kAngleCodes, bool kCompact, bool kExact>
FLUXGRAIN_AVX512 inline __m512i group(const PassContext& ctx, const Frame& f, RowLanes& row,
                                      __m512i in) {
  __m512i nextX, nextY;
  const __m512i x = positions16(row.fX, nextQuotients<kExact>(row.fQx, f), nextX);
  const __m512i y = positions16(row.fY, nextQuotients<kExact>(row.fQy, f), nextY);
  const __m512i cell = clamp16(_mm512_add_epi32(_mm512_mullo_epi32(_mm512_srai_epi32(y, 8),
                                                                   f.fTableWidth),
                                                _mm512_srai_epi32(x, 8)),
                               f.fLastCell);
  const __m512i offset = cellOffsets<kAngleCodes, kCompact>(ctx, cell);
  const __m512i src = clamp16(_mm512_add_epi32(row.fPixel, offset), f.fLastPixel);
  const __m512i out = blend64(in, gatherPixels<kBpp>(ctx.fFeedback, src), f.fWeight);
  row.fX = nextX;
  row.fY = nextY;
  row.fPixel = _mm512_add_epi32(row.fPixel, _mm512_set1_epi32(kLanes));
  return out;
}

// Loads and stores of `mask` bytes: a whole group of 24-bit pixels or a row's last columns.
FLUXGRAIN_AVX512 inline __m512i loadBytes(const std::uint8_t* from, __mmask64 mask) {
  return _mm512_maskz_loadu_epi8(mask, from);
}

FLUXGRAIN_AVX512 inline void storeBytes(std::uint8_t* to, __mmask64 mask, __m512i v) {
  _mm512_mask_storeu_epi8(to, mask, v);
}

FLUXGRAIN_AVX512 inline void storeOutputs(const PassContext& ctx, std::size_t at, __mmask64 mask,
                                          __m512i in, __m512i out) {
  if (ctx.fCopies.fInputCopy != nullptr) storeBytes(ctx.fCopies.fInputCopy + at, mask, in);
  storeBytes(ctx.fOutput + at, mask, out);
  for (std::uint8_t* to : ctx.fCopies.fOutputCopies)
    if (to != nullptr) storeBytes(to + at, mask, out);
}

// One row, from its first group to its last column.
template <int kBpp, bool kAngleCodes, bool kCompact, bool kExact>
FLUXGRAIN_AVX512 void walkRow(const PassContext& ctx, const Frame& f, RowLanes& row,
                              std::size_t at) {
  const std::int32_t w = ctx.fWidth;
  constexpr __mmask64 kGroupBytes = ~__mmask64(0) >> (64 - kLanes * kBpp);
  for (std::int32_t c = kLanes; c <= w; c += kLanes, at += kLanes * kBpp) {
    const __m512i in = loadBytes(ctx.fInput + at, kGroupBytes);
    storeOutputs(ctx, at, kGroupBytes, in,
                 group<kBpp, kAngleCodes, kCompact, kExact>(ctx, f, row, in));
  }
  if (const std::int32_t tail = w % kLanes; tail > 0) {
    const __mmask64 bytes = ~__mmask64(0) >> (64 - tail * kBpp);
    const __m512i in = loadBytes(ctx.fInput + at, bytes);
    storeOutputs(ctx, at, bytes, in, group<kBpp, kAngleCodes, kCompact, kExact>(ctx, f, row, in));
  }
}

template <int kBpp, bool kAngleCodes, bool kCompact>
FLUXGRAIN_AVX512 void walk(const PassContext& ctx, const WarpQuad& q) {
  const std::int32_t w = ctx.fWidth, h = ctx.fHeight;
  const Frame f{_mm512_set1_pd(1.0 / double(w)), _mm512_set1_epi32(w),
                _mm512_set1_epi32(ctx.fTableWidth), _mm512_set1_epi32(ctx.fLastCell),
                _mm512_set1_epi32(ctx.fLastPixel),
                _mm512_set1_epi16(std::int16_t(ctx.fWeight << 1))};
  std::int32_t rowX = q.fStartX, rowY = q.fStartY;
  for (std::int32_t r = 0; r < h; ++r) {
    const RowSpans s = rowSpans(q, w, h, r);
    const std::int32_t rowStart = r * w;
    RowLanes row{startQuotients(s.fSpanX, s.fBaseX, w, f), startQuotients(s.fSpanY, s.fBaseY, w, f),
                 _mm512_set1_epi32(rowX), _mm512_set1_epi32(rowY),
                 _mm512_add_epi32(_mm512_set1_epi32(rowStart), laneIndex())};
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

void avx512Pass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                bool angleCodes) {
  bytesPerPixel == 4 ? walkCells<4>(ctx, q, angleCodes) : walkCells<3>(ctx, q, angleCodes);
}

}  // namespace fluxgrain

#endif
