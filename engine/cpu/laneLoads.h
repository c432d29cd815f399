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
#include <utility>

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

// The 8- or 16-bit cells table[index[k]], k < kCount (up to 16 bytes or 8 words), in the low
// lanes of an SSE register: the cells of a group, their indices read from memory.
template <class Cell, std::size_t... kLane>
FLUXGRAIN_VECTOR_TARGET inline __m128i loadCellLanes(const Cell* table, const std::int32_t* index,
                                                     std::index_sequence<kLane...>) {
  static_assert(sizeof(Cell) <= 2, "cells of one or two bytes");
  __m128i v = _mm_setzero_si128();
  if constexpr (sizeof(Cell) == 1)
    ((v = _mm_insert_epi8(v, table[std::uint32_t(index[kLane])], int(kLane))), ...);
  else
    ((v = _mm_insert_epi16(v, table[std::uint32_t(index[kLane])], int(kLane))), ...);
  return v;
}
template <int kCount, class Cell>
FLUXGRAIN_VECTOR_TARGET inline __m128i loadCells(const Cell* table, const std::int32_t* index) {
  return loadCellLanes(table, index, std::make_index_sequence<kCount>());
}

// offsets[codes[index[k]]], k < 4: the pixel offsets of four 16-bit angle codes, each code
// read from the table and its offset from the frame's code offsets as scalars.
FLUXGRAIN_VECTOR_TARGET inline __m128i loadCodeOffsets(const std::uint16_t* codes,
                                                       const std::int32_t* offsets,
                                                       const std::int32_t* index) {
  __m128i v = _mm_cvtsi32_si128(offsets[codes[std::uint32_t(index[0])]]);
  v = _mm_insert_epi32(v, offsets[codes[std::uint32_t(index[1])]], 1);
  v = _mm_insert_epi32(v, offsets[codes[std::uint32_t(index[2])]], 2);
  return _mm_insert_epi32(v, offsets[codes[std::uint32_t(index[3])]], 3);
}

}  // namespace

}  // namespace fluxgrain
