// One feedback pass described by a fuzz input, and the check that every fast kernel this build
// and CPU have writes the bytes the reference pass writes: output, frame copies, the guard bytes
// around them, and nothing in the input or the feedback frame; and so does the frame walked in
// bands of rows, each by another walk, as the walk picker measures them.
//
// Input layout (fuzzBytes.h reading rules; PassFields below in order), then free bytes that the
// byte table reads as cells and that are XORed into the input frame and then the feedback frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables/dirTable.h"
#include "engine/motion.h"
#include "engine/cpu/passKernels.h"
#include "tests/fuzz/fuzzBytes.h"

namespace fluxgrain::fuzz {

constexpr std::int32_t kMaxSide = 384, kSmallSide = 48;
constexpr std::int64_t kMaxPixels = 256 * 256;
constexpr std::int64_t kMaxCells = 1 << 18;  // the table factor drops until the table fits
constexpr int kOverrides = 8;

// Where the table's cells come from (the low two bits of fTable; bits 2-4 name the plug-in).
enum TableSource : std::uint8_t {
  kPluginTable,  // the plug-in's own builder at this frame size (its factor and cell kind)
  kPaletteTable, // a few values, each spread by some random low bits (or any int32)
  kEdgeTable,    // cells at both edges of what 16 bits hold, and a few just beyond
  kByteTable,    // the free bytes as int32 cells, over and over
};

// Shape bits.
// kNoCodeOffsets: angle codes looked up in the direction table, as small instances do.
constexpr std::uint8_t kWidePixels = 1, kAngleCodes = 2, kInputCopy = 4, kOutputCopy = 8,
                       kInPlace = 16, kNoCodeOffsets = 32;

// The raw fields of the input, in their order.
struct PassFields {
  std::uint8_t fShape = 0;
  std::uint16_t fWidth = 0, fHeight = 0;  // frameSide()
  std::uint8_t fTableFactor = 0;          // 1 + value % 4
  std::uint8_t fMisalign = 0;             // start offset of every buffer, value % 32
  std::uint16_t fWeight = 0;              // value % 257
  std::uint32_t fAngMul = 0;
  std::uint16_t fDirMask = 0;
  std::uint8_t fQuadShift[10] = {};  // each quad value is int32(word) >> (shift % 32)
  std::uint32_t fQuad[10] = {};      // start X, Y; top, bottom, left, right steps X, Y
  std::uint8_t fTable = 0;
  std::uint32_t fTableSeed = 0;
  std::uint8_t fSpreadBits = 0;  // palette: value % 33 random low bits; 32: any int32
  std::uint8_t fOutliers = 0;    // edge table: value % 4 cells just beyond 16 bits
  std::uint8_t fPaletteSize = 0;  // 1 + value % 8
  std::uint32_t fPalette[8] = {};
  std::uint8_t fRampPixels = 0;   // odd: input bytes are the column, feedback bytes the row
  std::uint32_t fPixelSeed = 0;
  std::uint8_t fCellOverrides = 0;  // value % 9 of these cells then take these values
  std::uint32_t fCellAt[kOverrides] = {}, fCellValue[kOverrides] = {};
  std::uint8_t fDirOverrides = 0;  // angle codes: value % 9 direction entries replaced
  std::uint16_t fDirAt[kOverrides] = {};
  std::uint32_t fDirCos[kOverrides] = {}, fDirSin[kOverrides] = {};
};

// Reads or writes every field in input order through io(field).
template <class Io>
void transfer(Io& io, PassFields& s) {
  io(s.fShape), io(s.fWidth), io(s.fHeight), io(s.fTableFactor), io(s.fMisalign), io(s.fWeight);
  io(s.fAngMul), io(s.fDirMask);
  for (int i = 0; i < 10; ++i) io(s.fQuadShift[i]), io(s.fQuad[i]);
  io(s.fTable), io(s.fTableSeed), io(s.fSpreadBits), io(s.fOutliers), io(s.fPaletteSize);
  for (std::uint32_t& v : s.fPalette) io(v);
  io(s.fRampPixels), io(s.fPixelSeed), io(s.fCellOverrides);
  for (int i = 0; i < kOverrides; ++i) io(s.fCellAt[i]), io(s.fCellValue[i]);
  io(s.fDirOverrides);
  for (int i = 0; i < kOverrides; ++i) io(s.fDirAt[i]), io(s.fDirCos[i]), io(s.fDirSin[i]);
}

// A frame side from its field: mostly small, so that the fuzzer runs many cases a second, and
// up to kMaxSide when the top bit is set. sideValue is the field of a side.
std::int32_t frameSide(std::uint16_t value);
std::uint16_t sideValue(std::int32_t side);

PassFields readPassFields(Reader& in);
// The fields' bytes followed by `free` (the free bytes).
std::vector<std::uint8_t> fieldBytes(PassFields fields, const std::vector<std::uint8_t>& free = {});

// A kernel under test.
struct FastKernel {
  const char* fName;
  PassEntry fRun;
};
// Every fast kernel of this build that this CPU can run.
std::vector<FastKernel> fastKernels();

// Decodes the input and holds every fast kernel, and the frame walked in bands, to the reference
// on it; on any difference, prints what differs and aborts (a finding).
void checkPass(const std::uint8_t* data, std::size_t size);

}  // namespace fluxgrain::fuzz
