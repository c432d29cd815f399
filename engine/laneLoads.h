// Lookups as scalar loads into the lanes of a vector, for the lane walks of the x86 kernels: on
// CPUs whose hardware gathers are slow, the loads of many groups are in flight at once where
// the gathers' are not. Each lane gets the 4-byte word a hardware gather with the same scale
// would read, so the two walks read the same bytes.
//
// A kernel's source includes this file after it defines FLUXGRAIN_VECTOR_TARGET (AVX2 or more).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fluxgrain {

// Unnamed: every kernel's source compiles a copy of its own, for its own target.
namespace {

// The 4-byte word at bytes + kScale * i in the low lane.
template <int kScale>
FLUXGRAIN_VECTOR_TARGET inline __m128i laneWord(const std::uint8_t* bytes, std::int32_t i) {
  std::int32_t v;
  std::memcpy(&v, bytes + std::size_t(std::uint32_t(i)) * kScale, sizeof v);
  return _mm_cvtsi32_si128(v);
}

// Lane k (0 to 3) gets the word at index[k]; the indices are non-negative (clamped).
template <int kScale>
FLUXGRAIN_VECTOR_TARGET inline __m128i loadFour(const std::uint8_t* bytes, __m128i index) {
  const __m128i w0 = laneWord<kScale>(bytes, _mm_cvtsi128_si32(index));
  const __m128i w1 = laneWord<kScale>(bytes, _mm_extract_epi32(index, 1));
  const __m128i w2 = laneWord<kScale>(bytes, _mm_extract_epi32(index, 2));
  const __m128i w3 = laneWord<kScale>(bytes, _mm_extract_epi32(index, 3));
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(w0, w1), _mm_unpacklo_epi32(w2, w3));
}

// The same for eight lanes.
template <int kScale>
FLUXGRAIN_VECTOR_TARGET inline __m256i loadEight(const std::uint8_t* bytes, __m256i index) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(loadFour<kScale>(bytes, _mm256_castsi256_si128(index))),
      loadFour<kScale>(bytes, _mm256_extracti128_si256(index, 1)), 1);
}

}  // namespace

}  // namespace fluxgrain
