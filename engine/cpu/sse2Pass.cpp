// SSE2 block operations of the blocked walk, for x86 processors without AVX2 (every x86-64 one
// has SSE2). The functions carry their target attribute, so the file also builds for 32-bit
// x86, where runFeedbackPass checks the CPU first.
//
// Two facts keep them exact:
// - an int32 quotient n / w (w > 0), truncated toward zero, is trunc((n + copysign(0.5, n)) * r)
//   with r the double nearest 1 / w (why: Quotients in vectorWalk.h). A multiplication instead
//   of a double division, the slowest instruction of the walk;
// - the blend a + floor((b - a) * c / 256) for 0 <= c <= 256 is a + pmulhw((b - a) << 7, c << 1):
//   both factors fit 16 bits and their product over 2^16 is (b - a) * c / 256, rounded down.
#include "engine/cpu/blockedPass.h"

#if FLUXGRAIN_X86_KERNELS

#include <immintrin.h>

namespace fluxgrain {

namespace {

#define FLUXGRAIN_SSE2 __attribute__((target("sse2")))

// The numerators of columns c0 .. c0 + 3: span * c + base with int32 wrap.
FLUXGRAIN_SSE2 inline __m128i numerators4(std::int32_t span, std::int32_t base, std::int32_t c0) {
  return _mm_setr_epi32(wrapAdd(wrapMul(span, c0), base), wrapAdd(wrapMul(span, c0 + 1), base),
                        wrapAdd(wrapMul(span, c0 + 2), base), wrapAdd(wrapMul(span, c0 + 3), base));
}

// The truncated quotients of the two numerators in the low lanes of `num`, given r = 1 / w.
FLUXGRAIN_SSE2 inline __m128i quotients2(__m128i num, __m128d r) {
  const __m128d n = _mm_cvtepi32_pd(num);
  const __m128d half = _mm_or_pd(_mm_and_pd(n, _mm_set1_pd(-0.0)), _mm_set1_pd(0.5));
  return _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(n, half), r));
}

FLUXGRAIN_SSE2 inline __m128i quotients4(__m128i num, __m128d r) {
  return _mm_unpacklo_epi64(quotients2(num, r), quotients2(_mm_shuffle_epi32(num, 0xEE), r));
}

struct Sse2 {
  FLUXGRAIN_SSE2 static void cells(RowWalk& row, std::int32_t c0, std::int32_t n,
                                   std::int32_t* cell) {
    // Whole groups of four; the arrays have room for the last group's extra lanes.
    alignas(16) std::int32_t qx[kBlockColumns], qy[kBlockColumns];
    const __m128d r = _mm_set1_pd(1.0 / double(row.fWidth));
    __m128i numX = numerators4(row.fSpans.fSpanX, row.fSpans.fBaseX, c0);
    __m128i numY = numerators4(row.fSpans.fSpanY, row.fSpans.fBaseY, c0);
    const __m128i stepX = _mm_set1_epi32(wrapMul(row.fSpans.fSpanX, 4));
    const __m128i stepY = _mm_set1_epi32(wrapMul(row.fSpans.fSpanY, 4));
    for (std::int32_t k = 0; k < n; k += 4) {
      _mm_store_si128(reinterpret_cast<__m128i*>(qx + k), quotients4(numX, r));
      _mm_store_si128(reinterpret_cast<__m128i*>(qy + k), quotients4(numY, r));
      numX = _mm_add_epi32(numX, stepX);
      numY = _mm_add_epi32(numY, stepY);
    }
    cellsFromQuotients(row, qx, qy, n, cell);
  }

  FLUXGRAIN_SSE2 static void blend(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                                   std::size_t bytes, std::int32_t c) {
    const __m128i zero = _mm_setzero_si128(), weight = _mm_set1_epi16(std::int16_t(c << 1));
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const __m128i aLo = _mm_unpacklo_epi8(va, zero), aHi = _mm_unpackhi_epi8(va, zero);
      const __m128i dLo = _mm_slli_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(vb, zero), aLo), 7);
      const __m128i dHi = _mm_slli_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(vb, zero), aHi), 7);
      const __m128i lo = _mm_add_epi16(aLo, _mm_mulhi_epi16(dLo, weight));
      const __m128i hi = _mm_add_epi16(aHi, _mm_mulhi_epi16(dHi, weight));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < bytes; ++i) out[i] = blendByte(a[i], b[i], c);
  }
};

}  // namespace

void sse2Pass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
              bool angleCodes) {
  blockedPass<Sse2>(ctx, q, bytesPerPixel, angleCodes);
}

}  // namespace fluxgrain

#endif
