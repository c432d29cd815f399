// The AVX-512 kernels (F, BW, VL, DQ): the vector walk sixteen columns a group, its lookups by
// hardware gather or, in the lane walk, by sixteen scalar loads each. Comparisons give lane
// masks, and a row's last columns are loaded and stored under a byte mask.
#include "engine/cpu/passKernels.h"

#if FLUXGRAIN_X86_KERNELS

// GCC 12 takes the undefined pass-through operand inside several AVX-512 intrinsics for an
// uninitialised variable; nothing of ours is.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>

#define FLUXGRAIN_VECTOR_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))

#include "engine/cpu/laneLoads.h"

namespace fluxgrain {

namespace {

// kLaneLoads: the lookups as scalar loads into the lanes instead of hardware gathers.
template <bool kLaneLoads>
struct Avx512 {
  using Int = __m512i;
  using Real = __m512d;
  static constexpr std::int32_t kLanes = 16;

  FLUXGRAIN_VECTOR_TARGET static Int set1(std::int32_t v) { return _mm512_set1_epi32(v); }
  FLUXGRAIN_VECTOR_TARGET static Real setReal(double v) { return _mm512_set1_pd(v); }
  FLUXGRAIN_VECTOR_TARGET static Int lanes() {
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  }
  FLUXGRAIN_VECTOR_TARGET static Int add(Int a, Int b) { return _mm512_add_epi32(a, b); }
  FLUXGRAIN_VECTOR_TARGET static Int sub(Int a, Int b) { return _mm512_sub_epi32(a, b); }
  FLUXGRAIN_VECTOR_TARGET static Int mul(Int a, Int b) { return _mm512_mullo_epi32(a, b); }
  FLUXGRAIN_VECTOR_TARGET static Int bitAnd(Int a, Int b) { return _mm512_and_si512(a, b); }
  template <int kBits>
  FLUXGRAIN_VECTOR_TARGET static Int shiftRight(Int a) {  // arithmetic
    return _mm512_srai_epi32(a, kBits);
  }
  template <int kBits>
  FLUXGRAIN_VECTOR_TARGET static Int shiftLeft(Int a) {
    return _mm512_slli_epi32(a, kBits);
  }
  FLUXGRAIN_VECTOR_TARGET static Int clamp(Int v, Int last) {
    return _mm512_min_epi32(_mm512_max_epi32(v, _mm512_setzero_si512()), last);
  }
  // Lane k gets the 4-byte word at base + kScale * index[k], from one gather or sixteen loads.
  template <int kScale>
  FLUXGRAIN_VECTOR_TARGET static Int gather(const void* base, Int index) {
    if constexpr (kLaneLoads) {
      const auto* bytes = static_cast<const std::uint8_t*>(base);
      return _mm512_inserti64x4(
          _mm512_castsi256_si512(loadEight<kScale>(bytes, _mm512_castsi512_si256(index))),
          loadEight<kScale>(bytes, _mm512_extracti64x4_epi64(index, 1)), 1);
    } else {
      return _mm512_i32gather_epi32(index, base, kScale);
    }
  }
  FLUXGRAIN_VECTOR_TARGET static bool anyAbove16Bits(Int v) {
    return _mm512_test_epi32_mask(v, _mm512_set1_epi32(~0xFFFF)) != 0;
  }

  FLUXGRAIN_VECTOR_TARGET static __m256i truncQuotients8(__m256i num, Real r) {
    const Real n = _mm512_cvtepi32_pd(num);
    const Real half = _mm512_or_pd(_mm512_and_pd(n, _mm512_set1_pd(-0.0)), _mm512_set1_pd(0.5));
    return _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_add_pd(n, half), r));
  }
  FLUXGRAIN_VECTOR_TARGET static Int truncQuotients(Int num, Real r) {
    return _mm512_inserti64x4(
        _mm512_castsi256_si512(truncQuotients8(_mm512_castsi512_si256(num), r)),
        truncQuotients8(_mm512_extracti64x4_epi64(num, 1), r), 1);
  }
  // A truncated quotient and its remainder made the floor quotient and a remainder in [0, W).
  FLUXGRAIN_VECTOR_TARGET static void floorFromTrunc(Int& quotient, Int& rem, Int width) {
    const __mmask16 negative = _mm512_cmplt_epi32_mask(rem, _mm512_setzero_si512());
    quotient = _mm512_mask_sub_epi32(quotient, negative, quotient, _mm512_set1_epi32(1));
    rem = _mm512_mask_add_epi32(rem, negative, rem, width);
  }
  FLUXGRAIN_VECTOR_TARGET static Int truncFromFloor(Int floor, Int num, Int rem) {
    const Int zero = _mm512_setzero_si512();
    const __mmask16 roundUp =
        _mm512_cmplt_epi32_mask(num, zero) & _mm512_cmpneq_epi32_mask(rem, zero);
    return _mm512_mask_add_epi32(floor, roundUp, floor, _mm512_set1_epi32(1));
  }
  // A remainder that reached W carries one into the floor quotient.
  FLUXGRAIN_VECTOR_TARGET static void carry(Int& floor, Int& rem, Int width) {
    const __mmask16 carried = _mm512_cmpge_epi32_mask(rem, width);
    rem = _mm512_mask_sub_epi32(rem, carried, rem, width);
    floor = _mm512_mask_add_epi32(floor, carried, floor, _mm512_set1_epi32(1));
  }

  // The exclusive prefix sum of the steps q added to `before`; `next` gets the position after
  // the group in every lane. alignr(v, 0, 16 - k) moves every lane k lanes up.
  FLUXGRAIN_VECTOR_TARGET static Int positions(Int before, Int q, Int& next) {
    const Int zero = _mm512_setzero_si512();
    Int sum = _mm512_add_epi32(q, _mm512_alignr_epi32(q, zero, 15));
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 14));
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 12));
    sum = _mm512_add_epi32(sum, _mm512_alignr_epi32(sum, zero, 8));
    next = _mm512_add_epi32(before, _mm512_permutexvar_epi32(_mm512_set1_epi32(15), sum));
    return _mm512_add_epi32(before, _mm512_sub_epi32(sum, q));
  }

  // The feedback pixels at the source indices (0 to lastPixel), packed. A 24-bit pixel is
  // gathered as a 4-byte word (the feedback buffers have kFeedbackSlack bytes after the frame for
  // the last one) whose fourth byte is dropped when the words are packed. The lane walks take
  // 32-bit pixels that all lie within one window of 32 from two loads and a permute.
  template <int kBpp>
  FLUXGRAIN_VECTOR_TARGET static Int gatherPixels(const std::uint8_t* feedback, Int src,
                                                  std::int32_t lastPixel) {
    if constexpr (kBpp == 4) {
      Int pixels;
      if (kLaneLoads && windowPixels(feedback, src, lastPixel, pixels)) return pixels;
      return gather<4>(feedback, src);
    } else {
      const Int words = gather<1>(feedback, _mm512_add_epi32(src, _mm512_add_epi32(src, src)));
      const Int packLanes = _mm512_broadcast_i32x4(
          _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
      const Int packWords =
          _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15);
      return _mm512_permutexvar_epi32(packWords, _mm512_shuffle_epi8(words, packLanes));
    }
  }

  // Where a table's displacements change slowly, the sixteen feedback pixels of a group mostly
  // lie within a few pixels of a run of sixteen: then the window of 32 pixels from eight before
  // the first lane's on (moved to lie within the frame) holds them all, and two loads and a
  // two-source permute fetch them, where lane loads take sixteen loads and as many inserts. False,
  // and `pixels` untouched, where a lane's pixel lies outside the window.
  static constexpr std::int32_t kWindowLead = 8;
  FLUXGRAIN_VECTOR_TARGET static bool windowPixels(const std::uint8_t* feedback, Int src,
                                                   std::int32_t lastPixel, Int& pixels) {
    constexpr std::int32_t kWindow = 2 * kLanes;
    if (lastPixel < kWindow - 1) return false;
    std::int32_t base = _mm_cvtsi128_si32(_mm512_castsi512_si128(src)) - kWindowLead;
    base = base > lastPixel - (kWindow - 1) ? lastPixel - (kWindow - 1) : base;
    base = base < 0 ? 0 : base;
    const Int at = _mm512_sub_epi32(src, _mm512_set1_epi32(base));
    if (_mm512_cmplt_epu32_mask(at, _mm512_set1_epi32(kWindow)) != 0xFFFF) return false;
    const std::uint8_t* window = feedback + std::size_t(base) * 4;
    pixels = _mm512_permutex2var_epi32(_mm512_loadu_si512(window), at,
                                       _mm512_loadu_si512(window + kLanes * 4));
    return true;
  }

  FLUXGRAIN_VECTOR_TARGET static Int blend(Int a, Int b, Int weight) {
    const Int zero = _mm512_setzero_si512();
    const Int aLo = _mm512_unpacklo_epi8(a, zero), aHi = _mm512_unpackhi_epi8(a, zero);
    const Int dLo = _mm512_slli_epi16(_mm512_sub_epi16(_mm512_unpacklo_epi8(b, zero), aLo), 7);
    const Int dHi = _mm512_slli_epi16(_mm512_sub_epi16(_mm512_unpackhi_epi8(b, zero), aHi), 7);
    return _mm512_packus_epi16(_mm512_add_epi16(aLo, _mm512_mulhi_epi16(dLo, weight)),
                               _mm512_add_epi16(aHi, _mm512_mulhi_epi16(dHi, weight)));
  }

  // As in the AVX2 kernel.
  FLUXGRAIN_VECTOR_TARGET static Int byteCellOffsets(Int words, Int unitAndWidth, Int) {
    const Int copies = _mm512_shuffle_epi8(
        words, _mm512_broadcast_i32x4(
                   _mm_setr_epi8(-1, 0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12)));
    const Int halves =
        _mm512_srai_epi16(_mm512_mullo_epi16(copies, _mm512_set1_epi32(0x00010010)), 12);
    return _mm512_madd_epi16(halves, unitAndWidth);
  }

  static constexpr bool kPairBlend = true;
  template <bool kTwoPairs>
  FLUXGRAIN_VECTOR_TARGET static Int blendPairs(Int a, Int b, Int pairs1, Int pairs2) {
    const Int lo = _mm512_unpacklo_epi8(a, b), hi = _mm512_unpackhi_epi8(a, b);
    if constexpr (kTwoPairs) {
      return _mm512_packus_epi16(
          _mm512_srli_epi16(_mm512_add_epi16(_mm512_maddubs_epi16(lo, pairs1),
                                             _mm512_maddubs_epi16(lo, pairs2)), 8),
          _mm512_srli_epi16(_mm512_add_epi16(_mm512_maddubs_epi16(hi, pairs1),
                                             _mm512_maddubs_epi16(hi, pairs2)), 8));
    } else {
      return _mm512_packus_epi16(_mm512_srli_epi16(_mm512_maddubs_epi16(lo, pairs1), 7),
                                 _mm512_srli_epi16(_mm512_maddubs_epi16(hi, pairs1), 7));
    }
  }

  // The 8- or 16-bit cells at table[index[k]], zero-extended, the indices read from memory.
  template <int kCellBytes>
  FLUXGRAIN_VECTOR_TARGET static Int laneCells(const void* table, const std::int32_t* index) {
    if constexpr (kCellBytes == 1) {
      const auto* bytes = static_cast<const std::uint8_t*>(table);
      return _mm512_cvtepu8_epi32(loadCells<kLanes>(bytes, index));
    }
    const auto* words = static_cast<const std::uint16_t*>(table);
    return _mm512_cvtepu16_epi32(
        _mm256_set_m128i(loadCells<8>(words, index + 8), loadCells<8>(words, index)));
  }
  // The code offsets of the 16-bit angle codes at codes[index[k]].
  FLUXGRAIN_VECTOR_TARGET static Int laneCodeOffsets(const std::uint16_t* codes,
                                                     const std::int32_t* offsets,
                                                     const std::int32_t* index) {
    const __m256i low = _mm256_set_m128i(loadCodeOffsets(codes, offsets, index + 4),
                                         loadCodeOffsets(codes, offsets, index));
    const __m256i high = _mm256_set_m128i(loadCodeOffsets(codes, offsets, index + 12),
                                          loadCodeOffsets(codes, offsets, index + 8));
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
  }
  FLUXGRAIN_VECTOR_TARGET static Int loadInts(const std::int32_t* from) {
    return _mm512_loadu_si512(from);
  }
  FLUXGRAIN_VECTOR_TARGET static void storeInts(std::int32_t* to, Int v) {
    _mm512_storeu_si512(to, v);
  }
  // v[i] lane j and v[j] lane i trade places: blocks of b lanes off the diagonal swap, for
  // b = 8, 4, 2, 1, two two-source permutes a pair of vectors.
  FLUXGRAIN_VECTOR_TARGET static void transpose(Int (&v)[kLanes]) {
    transposeStep<8>(v);
    transposeStep<4>(v);
    transposeStep<2>(v);
    transposeStep<1>(v);
  }
  template <int kBlock>
  FLUXGRAIN_VECTOR_TARGET static void transposeStep(Int (&v)[kLanes]) {
    alignas(64) std::int32_t low[kLanes], high[kLanes];
    for (int j = 0; j < kLanes; ++j) {
      low[j] = (j & kBlock) != 0 ? kLanes + j - kBlock : j;
      high[j] = (j & kBlock) != 0 ? kLanes + j : j + kBlock;
    }
    const Int lowIndex = _mm512_load_si512(low), highIndex = _mm512_load_si512(high);
    for (int i = 0; i < kLanes; ++i) {
      if ((i & kBlock) != 0) continue;
      const Int a = v[i], b = v[i + kBlock];
      v[i] = _mm512_permutex2var_epi32(a, lowIndex, b);
      v[i + kBlock] = _mm512_permutex2var_epi32(a, highIndex, b);
    }
  }

  // The first `bytes` bytes (at most 64) under a mask: nothing read or written past them.
  FLUXGRAIN_VECTOR_TARGET static Int loadPart(const std::uint8_t* from, std::size_t bytes) {
    return _mm512_maskz_loadu_epi8(~__mmask64(0) >> (64 - bytes), from);
  }
  FLUXGRAIN_VECTOR_TARGET static void storePart(std::uint8_t* to, std::size_t bytes, Int v) {
    _mm512_mask_storeu_epi8(to, ~__mmask64(0) >> (64 - bytes), v);
  }
  template <int kBpp>
  FLUXGRAIN_VECTOR_TARGET static Int loadGroup(const std::uint8_t* from) {
    if constexpr (kBpp == 4) return _mm512_loadu_si512(from);
    return loadPart(from, kLanes * kBpp);
  }
  template <int kBpp>
  FLUXGRAIN_VECTOR_TARGET static void storeGroup(std::uint8_t* to, Int v) {
    if constexpr (kBpp == 4) {
      _mm512_storeu_si512(to, v);
    } else {
      storePart(to, kLanes * kBpp, v);
    }
  }
};

}  // namespace

}  // namespace fluxgrain

#include "engine/cpu/vectorWalk.h"
#include "engine/cpu/transposedWalk.h"

namespace fluxgrain {

void avx512Pass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                bool angleCodes) {
  vectorPass<Avx512<false>>(ctx, q, bytesPerPixel, angleCodes);
}

void avx512LanePass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                    bool angleCodes) {
  vectorPass<Avx512<true>>(ctx, q, bytesPerPixel, angleCodes);
}

void avx512LaneRowPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                       bool angleCodes) {
  PassContext rows = ctx;
  rows.fTiles = kRowTiles;
  vectorPass<Avx512<true>>(rows, q, bytesPerPixel, angleCodes);
}

void avx512TransposedPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                          bool angleCodes) {
  transposedPass<Avx512<true>, false>(ctx, q, bytesPerPixel, angleCodes);
}

void avx512TransposedPrefetchPass(const PassContext& ctx, const WarpQuad& q,
                                  std::int32_t bytesPerPixel, bool angleCodes) {
  transposedPass<Avx512<true>, true>(ctx, q, bytesPerPixel, angleCodes);
}

void avx512TransposedTilePass(const PassContext& ctx, const WarpQuad& q,
                              std::int32_t bytesPerPixel, bool angleCodes) {
  transposedPass<Avx512<true>, true, kNarrowTileColumns>(ctx, q, bytesPerPixel, angleCodes);
}

}  // namespace fluxgrain

#endif
