// The cell formats of the pattern table and of the offset cells, and the layout of a table block.
//
// The pass reads the table along lines that cross table rows at almost every pixel, so its cells
// arrive a cache line at a time for one or two cells each: the fewer bytes a cell takes, the
// fewer of those lines a frame fetches, and the less memory the table holds. An instance keeps
// its table in exactly one of three forms:
// - 8 bits a cell (obj.fByteTable): displacements dx + W*dy with dx and dy in [-8, 7], as two
//   signed 4-bit halves. Every built displacement table fits (its displacements are a few
//   pixels); the builders choose this form for large frames (kByteTableMinPixels);
// - 16 bits a cell (obj.fCompactTable): angle codes (0 to 65535), or displacements that fit int16
//   (up to a few rows in frames up to about 6000 pixels wide);
// - int32 (obj.fWaveTable) only where a cell fits neither.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/tables/hugePages.h"
#include "engine/intMath.h"
#include "shell/heap.h"
#include "shell/plugObj.h"

namespace fluxgrain {

// The fewest pixels of a frame whose built table takes 8-bit cells: those of 1920x1080. A frame
// walks about as many cells as it has pixels (times the square of the corner scale), whatever
// the table factor, along lines that cross table rows. From this size on the 16-bit table and
// the frames together no longer fit the last-level cache of a common server CPU (32 MiB), so the
// walk's table lines come more and more from memory, and half the bytes a cell is half of those
// lines. In smaller frames the lines stay in cache and the two more instructions an 8-bit cell
// takes to decode are not repaid.
constexpr std::size_t kByteTableMinPixels = std::size_t(1920) * std::size_t(1080);
// Whether the tables of a frame this size take 8-bit cells where they fit (the WaveTable of
// displacements, Gralden's and Solvane's offset cells).
constexpr bool byteCellsForFrame(std::size_t width, std::size_t height) {
  return width * height >= kByteTableMinPixels;
}

// What the cells of a table stand for: pixel displacements (int16 when compact) or angle codes
// (uint16 when compact).
enum class CellKind { kDisplacements, kAngleCodes };

// The number of cells of the instance's K*W x K*H WaveTable.
inline std::size_t waveTableCells(const PlugObj& obj, std::int32_t k) {
  return std::size_t(k) * std::size_t(k) * std::size_t(obj.fWidth) * std::size_t(obj.fHeight);
}

// Whether a cell value has a 16-bit form, and the value a 16-bit cell stands for.
constexpr bool fitsCompactCell(std::int32_t v, bool angleCodes) {
  return angleCodes ? v >= 0 && v <= UINT16_MAX : v >= INT16_MIN && v <= INT16_MAX;
}
constexpr std::int32_t compactCellValue(std::uint16_t cell, bool angleCodes) {
  return angleCodes ? std::int32_t(cell) : std::int32_t(std::int16_t(cell));
}

// An 8-bit cell: dy in the high four bits, dx in the low four, each two's complement. The
// displacement v of width W is written with dy = floor((v + 8) / W), the one dy that leaves dx =
// v - W*dy in [-8, W - 9]; v has an 8-bit form when that dx and dy both lie in [-8, 7] and W
// fits int16 (the vector walks multiply dy by W in 16-bit lanes).
constexpr std::int32_t kByteCellMin = -8, kByteCellMax = 7;
constexpr std::int32_t kByteCellMaxWidth = INT16_MAX;

// A displacement cell as the builders make it: dx and dy, each truncated toward zero, standing
// for dx + W*dy. The pair goes to the table's coder as it is, so that an 8-bit cell takes dx and
// dy themselves instead of finding them again in dx + W*dy.
struct Displacement {
  std::int32_t fDx, fDy;
};
inline Displacement displacement(double dx, double dy) {
  return {truncToInt32(dx), truncToInt32(dy)};
}
inline std::int32_t displacementValue(Displacement d, std::int32_t width) {
  return wrapAdd(d.fDx, wrapMul(width, d.fDy));
}

// Writes values in cells of T, for one width and kind of cell. The 8-bit form takes no division
// per cell, where a table build writes tens of millions: n = v + 8 + 8W lies in [0, 16W + 15]
// below 2^19, and floor(n / W) = (n * M) >> 40 with M = ceil(2^40 / W), since n * M / 2^40 exceeds
// n / W by less than n / 2^40 < 1 / W.
template <class T>
struct CellCoder {
  bool fAngleCodes;
  std::int32_t fWidth;
  std::uint64_t fReciprocal;  // M
  bool fPairCells;  // 8-bit cells of displacements in a frame at least 16 columns wide

  CellCoder(bool angleCodes, std::int32_t width)
      : fAngleCodes(angleCodes),
        fWidth(width),
        fReciprocal(width > 0 ? ((std::uint64_t(1) << 40) + std::uint64_t(width) - 1) /
                                    std::uint64_t(width)
                              : 0),
        fPairCells(sizeof(T) == 1 && !angleCodes && width >= 16 && width <= kByteCellMaxWidth) {}

  // The form of a displacement. An 8-bit cell of a frame at least 16 columns wide holds a dx and
  // a dy in [-8, 7] as they are: they are the very halves encode(dx + W*dy) finds, since
  // dx + 8 < W makes floor((dx + W*dy + 8) / W) = dy. A build of tens of millions of cells saves
  // finding them again in every one. Any other pair is coded by its value.
  bool encode(Displacement d, T& cell) const {
    if (fPairCells && std::uint32_t(d.fDx) + 8u < 16u && std::uint32_t(d.fDy) + 8u < 16u) {
      cell = T((std::uint32_t(d.fDy) << 4) | (std::uint32_t(d.fDx) & 0xFu));
      return true;
    }
    return encode(displacementValue(d, fWidth), cell);
  }

  // The value a cell stands for.
  static std::int32_t value(std::int32_t v) { return v; }
  std::int32_t value(Displacement d) const { return displacementValue(d, fWidth); }

  // The form of v in `cell`; false (cell unspecified) if v has none.
  bool encode(std::int32_t v, T& cell) const {
    if constexpr (sizeof(T) == 4) {
      cell = v;
      return true;
    } else if constexpr (sizeof(T) == 2) {
      cell = T(v);
      return fitsCompactCell(v, fAngleCodes);
    } else {
      const std::int64_t n = std::int64_t(v) - kByteCellMin * (std::int64_t(fWidth) + 1);
      if (fAngleCodes || fWidth < 1 || fWidth > kByteCellMaxWidth || n < 0 ||
          n > 16 * std::int64_t(fWidth) + 15)
        return false;
      const std::int32_t dy = std::int32_t((std::uint64_t(n) * fReciprocal) >> 40) + kByteCellMin;
      const std::int32_t dx = v - dy * fWidth;  // in [-8, W - 9]
      if (dy > kByteCellMax || dx > kByteCellMax) return false;
      cell = T((std::uint32_t(dy) << 4) | (std::uint32_t(dx) & 0xFu));
      return true;
    }
  }
};

inline bool fitsByteCell(std::int32_t v, std::int32_t width) {
  std::uint8_t cell = 0;
  return CellCoder<std::uint8_t>(false, width).encode(v, cell);
}
// The 8-bit form of a value that has one.
inline std::uint8_t byteCell(std::int32_t v, std::int32_t width) {
  std::uint8_t cell = 0;
  CellCoder<std::uint8_t>(false, width).encode(v, cell);
  return cell;
}
constexpr std::int32_t byteCellValue(std::uint8_t cell, std::int32_t width) {
  const std::int32_t dx = std::int32_t(std::int8_t(std::uint8_t(cell << 4))) >> 4;
  const std::int32_t dy = std::int32_t(std::int8_t(cell)) >> 4;
  return wrapAdd(dx, wrapMul(width, dy));
}

// The value a cell of any representation stands for (an 8-bit one is a displacement).
template <bool kAngleCodes, class T>
constexpr std::int32_t cellValue(T cell, std::int32_t width) {
  if constexpr (sizeof(T) == 1) return byteCellValue(cell, width);
  if constexpr (sizeof(T) == 2) return compactCellValue(cell, kAngleCodes);
  return cell;
}

// A table block of `cells` cells of type T, with huge pages advised. A narrow table has zeros
// after its last cell up to a 4-byte word: the vector walks gather a cell as the low part of one.
template <class T>
T* allocTableCells(std::size_t cells) {
  constexpr std::size_t kPadding = sizeof(T) < 4 ? 4 / sizeof(T) - 1 : 0;
  const std::size_t bytes = (cells + kPadding) * sizeof(T);
  auto* table = static_cast<T*>(allocBytes(bytes));
  if (table == nullptr) return nullptr;
  for (std::size_t i = 0; i < kPadding; ++i) table[cells + i] = 0;
  adviseHugePages(table, bytes);
  return table;
}

}  // namespace fluxgrain
