// The AVX2 kernels: the vector walk eight columns a group, its lookups by hardware gather or, in
// the lane walk, by eight scalar loads each (the faster of the two on CPUs whose gathers are
// slow), and the transposed walk with eight rows a band. A row's last columns go through a
// group's worth of buffer on the stack, of which only theirs are copied back.
#include "engine/cpu/passKernels.h"

#if FLUXGRAIN_X86_KERNELS

#include <immintrin.h>

#include <cstring>

#define FLUXGRAIN_VECTOR_TARGET __attribute__((target("avx2")))

#include "engine/cpu/laneLoads.h"

namespace fluxgrain {

namespace {

// kLaneLoads: the lookups as scalar loads into the lanes instead of hardware gathers.
template <bool kLaneLoads>
struct Avx2 {
  using Int = __m256i;
  using Real = __m256d;
  static constexpr std::int32_t kLanes = 8;

  FLUXGRAIN_VECTOR_TARGET static Int set1(std::int32_t v) { return _mm256_set1_epi32(v); }
  FLUXGRAIN_VECTOR_TARGET static Real setReal(double v) { return _mm256_set1_pd(v); }
  FLUXGRAIN_VECTOR_TARGET static Int lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  FLUXGRAIN_VECTOR_TARGET static Int add(Int a, Int b) { return _mm256_add_epi32(a, b); }
  FLUXGRAIN_VECTOR_TARGET static Int sub(Int a, Int b) { return _mm256_sub_epi32(a, b); }
  FLUXGRAIN_VECTOR_TARGET static Int mul(Int a, Int b) { return _mm256_mullo_epi32(a, b); }
  FLUXGRAIN_VECTOR_TARGET static Int bitAnd(Int a, Int b) { return _mm256_and_si256(a, b); }
  template <int kBits>
  FLUXGRAIN_VECTOR_TARGET static Int shiftRight(Int a) {  // arithmetic
    return _mm256_srai_epi32(a, kBits);
  }
  template <int kBits>
  FLUXGRAIN_VECTOR_TARGET static Int shiftLeft(Int a) {
    return _mm256_slli_epi32(a, kBits);
  }
  FLUXGRAIN_VECTOR_TARGET static Int clamp(Int v, Int last) {
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), last);
  }
  // Lane k gets the 4-byte word at base + kScale * index[k], from one gather or eight loads.
  template <int kScale>
  FLUXGRAIN_VECTOR_TARGET static Int gather(const void* base, Int index) {
    if constexpr (kLaneLoads) {
      return loadEight<kScale>(static_cast<const std::uint8_t*>(base), index);
    } else {
      return _mm256_i32gather_epi32(static_cast<const int*>(base), index, kScale);
    }
  }
  FLUXGRAIN_VECTOR_TARGET static bool anyAbove16Bits(Int v) {
    const Int high = _mm256_srli_epi32(v, 16);
    return !_mm256_testz_si256(high, high);
  }

  FLUXGRAIN_VECTOR_TARGET static __m128i truncQuotients4(__m128i num, Real r) {
    const Real n = _mm256_cvtepi32_pd(num);
    const Real half = _mm256_or_pd(_mm256_and_pd(n, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
    return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(n, half), r));
  }
  FLUXGRAIN_VECTOR_TARGET static Int truncQuotients(Int num, Real r) {
    return _mm256_set_m128i(truncQuotients4(_mm256_extracti128_si256(num, 1), r),
                            truncQuotients4(_mm256_castsi256_si128(num), r));
  }
  // A truncated quotient and its remainder made the floor quotient and a remainder in [0, W).
  FLUXGRAIN_VECTOR_TARGET static void floorFromTrunc(Int& quotient, Int& rem, Int width) {
    const Int negative = _mm256_cmpgt_epi32(_mm256_setzero_si256(), rem);
    quotient = _mm256_add_epi32(quotient, negative);
    rem = _mm256_add_epi32(rem, _mm256_and_si256(negative, width));
  }
  FLUXGRAIN_VECTOR_TARGET static Int truncFromFloor(Int floor, Int num, Int rem) {
    const Int zero = _mm256_setzero_si256();
    return _mm256_sub_epi32(floor, _mm256_andnot_si256(_mm256_cmpeq_epi32(rem, zero),
                                                       _mm256_cmpgt_epi32(zero, num)));
  }
  // A remainder that reached W carries one into the floor quotient.
  FLUXGRAIN_VECTOR_TARGET static void carry(Int& floor, Int& rem, Int width) {
    const Int carried = _mm256_cmpgt_epi32(rem, _mm256_sub_epi32(width, _mm256_set1_epi32(1)));
    rem = _mm256_sub_epi32(rem, _mm256_and_si256(carried, width));
    floor = _mm256_sub_epi32(floor, carried);
  }

  // The exclusive prefix sum of the steps q added to `before`; `next` gets the position after
  // the group in every lane.
  FLUXGRAIN_VECTOR_TARGET static Int positions(Int before, Int q, Int& next) {
    Int sum = _mm256_add_epi32(q, _mm256_slli_si256(q, 4));
    sum = _mm256_add_epi32(sum, _mm256_slli_si256(sum, 8));
    // Carry the low half's total into every lane of the high half.
    const Int lowTotal = _mm256_shuffle_epi32(sum, 0xFF);
    sum = _mm256_add_epi32(sum, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
    next = _mm256_add_epi32(before, _mm256_permutevar8x32_epi32(sum, _mm256_set1_epi32(7)));
    return _mm256_add_epi32(before, _mm256_sub_epi32(sum, q));
  }

  // The feedback pixels at the source indices, packed. A 24-bit pixel is gathered as a 4-byte
  // word (the feedback buffers have kFeedbackSlack bytes after the frame for the last one) whose
  // fourth byte is dropped when the words are packed.
  template <int kBpp>
  FLUXGRAIN_VECTOR_TARGET static Int gatherPixels(const std::uint8_t* feedback, Int src,
                                                   std::int32_t /*lastPixel*/) {
    if constexpr (kBpp == 4) {
      return gather<4>(feedback, src);
    } else {
      const Int words = gather<1>(feedback, _mm256_add_epi32(src, _mm256_add_epi32(src, src)));
      const Int packLanes = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1,
                                             -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1,
                                             -1, -1);
      return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, packLanes),
                                         _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    }
  }

  // The unpacks and the pack work within each 128-bit lane alike, so bytes keep their order.
  FLUXGRAIN_VECTOR_TARGET static Int blend(Int a, Int b, Int weight) {
    const Int zero = _mm256_setzero_si256();
    const Int aLo = _mm256_unpacklo_epi8(a, zero), aHi = _mm256_unpackhi_epi8(a, zero);
    const Int dLo = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(b, zero), aLo), 7);
    const Int dHi = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(b, zero), aHi), 7);
    return _mm256_packus_epi16(_mm256_add_epi16(aLo, _mm256_mulhi_epi16(dLo, weight)),
                               _mm256_add_epi16(aHi, _mm256_mulhi_epi16(dHi, weight)));
  }

  // The displacements dx + W*dy of 8-bit cells, each cell the low byte of a word: the byte is
  // copied into the high byte of both 16-bit halves and the low half's copy moved up a nibble,
  // so that arithmetic shifts by 12 give dx (low half) and dy (high half), and the multiply-add
  // of the halves with unitAndWidth = (1, W) gives dx + W*dy.
  FLUXGRAIN_VECTOR_TARGET static Int byteCellOffsets(Int words, Int unitAndWidth, Int) {
    const Int copies = _mm256_shuffle_epi8(
        words, _mm256_setr_epi8(-1, 0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1, 0, -1,
                                0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12));
    const Int halves =
        _mm256_srai_epi16(_mm256_mullo_epi16(copies, _mm256_set1_epi32(0x00010010)), 12);
    return _mm256_madd_epi16(halves, unitAndWidth);
  }

  static constexpr bool kPairBlend = true;
  template <bool kTwoPairs>
  FLUXGRAIN_VECTOR_TARGET static Int blendPairs(Int a, Int b, Int pairs1, Int pairs2) {
    const Int lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
    if constexpr (kTwoPairs) {
      return _mm256_packus_epi16(
          _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(lo, pairs1),
                                             _mm256_maddubs_epi16(lo, pairs2)), 8),
          _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(hi, pairs1),
                                             _mm256_maddubs_epi16(hi, pairs2)), 8));
    } else {
      return _mm256_packus_epi16(_mm256_srli_epi16(_mm256_maddubs_epi16(lo, pairs1), 7),
                                 _mm256_srli_epi16(_mm256_maddubs_epi16(hi, pairs1), 7));
    }
  }

  // A group's pixels, packed in the low 8 * kBpp bytes; nothing read or written past them.
  template <int kBpp>
  FLUXGRAIN_VECTOR_TARGET static Int loadGroup(const std::uint8_t* from) {
    if constexpr (kBpp == 4) {
      return _mm256_loadu_si256(reinterpret_cast<const Int*>(from));
    } else {
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 16));
      return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    }
  }
  template <int kBpp>
  FLUXGRAIN_VECTOR_TARGET static void storeGroup(std::uint8_t* to, Int v) {
    if constexpr (kBpp == 4) {
      _mm256_storeu_si256(reinterpret_cast<Int*>(to), v);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(v));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 16), _mm256_extracti128_si256(v, 1));
    }
  }
  // The 8- or 16-bit cells at table[index[k]], zero-extended, the indices read from memory.
  template <int kCellBytes>
  FLUXGRAIN_VECTOR_TARGET static Int laneCells(const void* table, const std::int32_t* index) {
    if constexpr (kCellBytes == 1) {
      const auto* bytes = static_cast<const std::uint8_t*>(table);
      return _mm256_cvtepu8_epi32(loadCells<kLanes>(bytes, index));
    }
    return _mm256_cvtepu16_epi32(loadCells<8>(static_cast<const std::uint16_t*>(table), index));
  }
  // The code offsets of the 16-bit angle codes at codes[index[k]].
  FLUXGRAIN_VECTOR_TARGET static Int laneCodeOffsets(const std::uint16_t* codes,
                                                     const std::int32_t* offsets,
                                                     const std::int32_t* index) {
    return _mm256_set_m128i(loadCodeOffsets(codes, offsets, index + 4),
                            loadCodeOffsets(codes, offsets, index));
  }
  FLUXGRAIN_VECTOR_TARGET static Int loadInts(const std::int32_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const Int*>(from));
  }
  FLUXGRAIN_VECTOR_TARGET static void storeInts(std::int32_t* to, Int v) {
    _mm256_storeu_si256(reinterpret_cast<Int*>(to), v);
  }
  // v[i] lane j and v[j] lane i trade places, in three rounds over pairs of vectors: the 32-bit
  // lanes interleaved (v[i] with v[i + 1]), then the 64-bit pairs (v[i] with v[i + 2]), each
  // within its 128-bit half, then the halves (v[i] with v[i + 4]).
  FLUXGRAIN_VECTOR_TARGET static void transpose(Int (&v)[kLanes]) {
    for (int i = 0; i < kLanes; i += 2) {
      const Int a = v[i], b = v[i + 1];
      v[i] = _mm256_unpacklo_epi32(a, b);
      v[i + 1] = _mm256_unpackhi_epi32(a, b);
    }
    // v[i] now holds rows i and i + 1 at columns 0, 1 (4, 5 in the high half), v[i + 1] at 2, 3.
    for (int i : {0, 1, 4, 5}) {
      const Int a = v[i], b = v[i + 2];
      v[i] = _mm256_unpacklo_epi64(a, b);
      v[i + 2] = _mm256_unpackhi_epi64(a, b);
    }
    // v[0], v[2], v[1], v[3] hold columns 0 (4), 1 (5), 2 (6), 3 (7) of rows 0 to 3; v[4] to
    // v[7] those of rows 4 to 7.
    const Int c[kLanes] = {v[0], v[2], v[1], v[3], v[4], v[6], v[5], v[7]};
    for (int i = 0; i < 4; ++i) {
      v[i] = _mm256_permute2x128_si256(c[i], c[i + 4], 0x20);
      v[i + 4] = _mm256_permute2x128_si256(c[i], c[i + 4], 0x31);
    }
  }
  FLUXGRAIN_VECTOR_TARGET static Int loadPart(const std::uint8_t* from, std::size_t bytes) {
    alignas(32) std::uint8_t buffer[32] = {};
    std::memcpy(buffer, from, bytes);
    return _mm256_load_si256(reinterpret_cast<const Int*>(buffer));
  }
  FLUXGRAIN_VECTOR_TARGET static void storePart(std::uint8_t* to, std::size_t bytes, Int v) {
    alignas(32) std::uint8_t buffer[32];
    _mm256_store_si256(reinterpret_cast<Int*>(buffer), v);
    std::memcpy(to, buffer, bytes);
  }
};

}  // namespace

}  // namespace fluxgrain

#include "engine/cpu/vectorWalk.h"
#include "engine/cpu/transposedWalk.h"

namespace fluxgrain {

void avx2Pass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
              bool angleCodes) {
  vectorPass<Avx2<false>>(ctx, q, bytesPerPixel, angleCodes);
}

void avx2LanePass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                  bool angleCodes) {
  vectorPass<Avx2<true>>(ctx, q, bytesPerPixel, angleCodes);
}

void avx2LaneRowPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                     bool angleCodes) {
  PassContext rows = ctx;
  rows.fTiles = kRowTiles;
  vectorPass<Avx2<true>>(rows, q, bytesPerPixel, angleCodes);
}

void avx2TransposedPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                        bool angleCodes) {
  transposedPass<Avx2<true>, false>(ctx, q, bytesPerPixel, angleCodes);
}

void avx2TransposedPrefetchPass(const PassContext& ctx, const WarpQuad& q,
                                std::int32_t bytesPerPixel, bool angleCodes) {
  transposedPass<Avx2<true>, true>(ctx, q, bytesPerPixel, angleCodes);
}

void avx2TransposedTilePass(const PassContext& ctx, const WarpQuad& q,
                            std::int32_t bytesPerPixel, bool angleCodes) {
  transposedPass<Avx2<true>, true, kNarrowTileColumns>(ctx, q, bytesPerPixel, angleCodes);
}

}  // namespace fluxgrain

#endif
