// The one table representation of an instance: the narrowest form every cell the builder makes
// fits (8-bit displacements, 16-bit cells, int32), never two; and tables given from outside (the
// table-swap tool, tests) in the same choice.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "engine/tables/compactTable.h"
#include "engine/tables/waveTable.h"
#include "shell/instance.h"

namespace fluxgrain {
namespace {

PlugObj* newInstance(const PluginDef& def, std::uint32_t w, std::uint32_t h) {
  const VideoInfoStruct info{w, h, FF_DEPTH_32, 1};
  return instantiate(def, &info);
}

enum class Form { kBytes, k16Bits, k32Bits };

const char* formName(Form f) {
  return f == Form::kBytes ? "8-bit" : f == Form::k16Bits ? "16-bit" : "int32";
}

// The form the instance has, checking that it has exactly one.
Form formOf(const PlugObj& obj) {
  const int forms = (obj.fByteTable != nullptr) + (obj.fCompactTable != nullptr) +
                    (obj.fWaveTable != nullptr);
  EXPECT_EQ(forms, 1) << "an instance keeps exactly one table";
  return obj.fByteTable != nullptr ? Form::kBytes
         : obj.fCompactTable != nullptr ? Form::k16Bits
                                        : Form::k32Bits;
}

// Every 8-bit cell gives back the displacement it was made from; for widths of 16 and more
// exactly the 256 values dx + W*dy with dx and dy in [-8, 7] have one, so none is refused that a
// cell can hold. Widths of every kind: below 16, where several pairs give one value, wide frames
// whose W*dy leaves int16, and the widest with 8-bit cells; a wider one has none.
TEST(TableRepresentation, ByteCellsHoldExactlyTheSmallDisplacements) {
  for (std::int32_t w : {1, 5, 15, 16, 17, 1920, 6600, 32767, 32768}) {
    SCOPED_TRACE("width " + std::to_string(w));
    std::set<std::int32_t> expected;
    for (std::int32_t dy = -8; dy <= 7; ++dy)
      for (std::int32_t dx = -8; dx <= 7; ++dx) expected.insert(wrapAdd(dx, wrapMul(w, dy)));
    std::set<std::int32_t> candidates = expected;
    for (std::int32_t v : expected)
      for (std::int32_t d : {-1, 1}) candidates.insert(wrapAdd(v, d));
    for (std::int32_t v : {INT32_MIN, -32768, 0, 32767, INT32_MAX}) candidates.insert(v);
    if (w > kByteCellMaxWidth) expected.clear();
    for (std::int32_t v : candidates) {
      if (!fitsByteCell(v, w)) {
        EXPECT_TRUE(w < 16 || expected.count(v) == 0) << v << " refused";
        continue;
      }
      EXPECT_EQ(byteCellValue(byteCell(v, w), w), v);
      EXPECT_EQ(expected.count(v), 1u) << v << " has no pair in [-8, 7]";
    }
  }
}

// The builders hand their displacements to the coder as (dx, dy) pairs, which an 8-bit cell
// takes as they are where it can: every pair must get the very cell (and the same refusal) that
// its value dx + W*dy gets, at widths below 16 (where several pairs share a value), from 16 on,
// and past the widest with 8-bit cells; pairs just outside [-8, 7] and far outside included.
TEST(TableRepresentation, DisplacementPairsGetTheCellOfTheirValue) {
  for (std::int32_t w : {1, 5, 15, 16, 17, 3840, 32767, 32768}) {
    SCOPED_TRACE("width " + std::to_string(w));
    const CellCoder<std::uint8_t> bytes(false, w);
    const CellCoder<std::uint16_t> words(false, w);
    std::vector<std::int32_t> components;
    for (std::int32_t d = -10; d <= 9; ++d) components.push_back(d);
    for (std::int32_t d : {-70000, -33000, 20000, INT32_MIN, INT32_MAX}) components.push_back(d);
    for (std::int32_t dy : components)
      for (std::int32_t dx : components) {
        const Displacement d{dx, dy};
        const std::int32_t v = displacementValue(d, w);
        std::uint8_t byPair = 0, byValue = 0;
        ASSERT_EQ(bytes.encode(d, byPair), bytes.encode(v, byValue)) << dx << ", " << dy;
        if (fitsByteCell(v, w)) {
          EXPECT_EQ(byPair, byValue) << dx << ", " << dy;
        }
        std::uint16_t wordByPair = 0, wordByValue = 0;
        ASSERT_EQ(words.encode(d, wordByPair), words.encode(v, wordByValue));
        EXPECT_EQ(wordByPair, wordByValue);
      }
  }
}

// Built tables: displacements of a few pixels fit 8 bits at any useful width, also where W * dy
// leaves int16 (Fennix's dy reaches 5), but the builders choose 8 bits only for frames of at
// least kByteTableMinPixels pixels. A smaller frame of Fennix's takes 16 bits where 5 * W + 5
// fits int16 (W = 6500) and int32 where not (W = 6600); angle codes always fit 16. (The
// builders' cells, whatever the form, are checked against the plain formulas in
// tableBuilders_test.cpp.)
TEST(TableRepresentation, ChosenPerInstanceByTheCells) {
  struct Case {
    const PluginDef* def;
    std::uint32_t width, height;
    Form form;
  };
  const Case cases[] = {{&kPellum, 3840, 2160, Form::kBytes},  {&kFennix, 6500, 1, Form::k16Bits},
                        {&kFennix, 6600, 1, Form::k32Bits},   {&kPellum, 320, 240, Form::k16Bits},
                        {&kLumbra, 9000, 1, Form::k16Bits},   {&kSolvane, 16000, 1, Form::k16Bits}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def->fName) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    PlugObj* obj = newInstance(*c.def, c.width, c.height);
    ASSERT_NE(obj, nullptr);
    const Form form = formOf(*obj);
    EXPECT_EQ(form, c.form) << formName(form);
    EXPECT_EQ(std::size_t(c.width) * c.height >= kByteTableMinPixels, c.form == Form::kBytes);
    deInstantiate(obj);
  }
}

// A built table whose cells all lie in a narrow form's range but one, set to a value at either
// end of the 16-bit ranges or just past one, at the first cell, in the middle of a row (another
// thread's columns where the build runs on several) or at the last cell: a single misfit on
// either side must give the whole table the wider form, with every cell's value kept.
TEST(TableRepresentation, BuiltTablesWidenForOneCellPastEitherEnd) {
  struct Case {
    CellKind kind;
    std::int32_t value;
    Form form;
  };
  const Case cases[] = {
      {CellKind::kDisplacements, -32768, Form::k16Bits}, {CellKind::kDisplacements, 32767, Form::k16Bits},
      {CellKind::kDisplacements, -32769, Form::k32Bits}, {CellKind::kDisplacements, 32768, Form::k32Bits},
      {CellKind::kAngleCodes, 0, Form::k16Bits},         {CellKind::kAngleCodes, 65535, Form::k16Bits},
      {CellKind::kAngleCodes, -1, Form::k32Bits},        {CellKind::kAngleCodes, 65536, Form::k32Bits},
  };
  constexpr std::int32_t kCols = 64, kRows = 5;
  for (const Case& c : cases)
    for (std::int32_t at : {0, kCols * 2 + kCols / 2 + 3, kCols * kRows - 1}) {
      SCOPED_TRACE("cell " + std::to_string(at) + " = " + std::to_string(c.value));
      PlugObj obj{};
      obj.fWidth = kCols;
      obj.fHeight = kRows;
      auto plain = [&](std::int32_t i, std::int32_t j) {
        return j * kCols + i == at ? c.value : (i + j) % 7;
      };
      ASSERT_TRUE(buildWaveTable(
          obj, 1, c.kind, [](std::int32_t j) { return j; }, [](std::int32_t i) { return i; },
          [&](std::int32_t j, std::int32_t i) { return plain(i, j); }));
      const Form form = formOf(obj);
      EXPECT_EQ(form, c.form) << formName(form);
      const bool angleCodes = c.kind == CellKind::kAngleCodes;
      for (std::int32_t j = 0; j < kRows; ++j)
        for (std::int32_t i = 0; i < kCols; ++i)
          ASSERT_EQ(waveTableCell(obj, angleCodes, std::size_t(j) * kCols + i), plain(i, j));
      releaseWaveTable(obj);
    }
}

// One cell set to each value in turn, in a 20 x 3 frame: the ends of the 8-bit range (dx and dy
// in [-8, 7]), of the 16-bit ranges of displacements (int16) and angle codes (uint16, never 8
// bits), and the zero padding after a narrow table that the gathers read.
TEST(TableRepresentation, ReplacedTablesTakeTheNarrowestFormEveryCellFits) {
  struct Case {
    const PluginDef* def;
    std::int32_t value;
    Form form;
  };
  const Case cases[] = {
      {&kPellum, -8, Form::kBytes},         {&kPellum, 8, Form::k16Bits},
      {&kPellum, 7 + 20 * 7, Form::kBytes}, {&kPellum, 8 + 20 * 7, Form::k16Bits},
      {&kPellum, -8 - 20 * 8, Form::kBytes}, {&kPellum, -9 - 20 * 8, Form::k16Bits},
      {&kPellum, -32768, Form::k16Bits},    {&kPellum, 32767, Form::k16Bits},
      {&kPellum, -32769, Form::k32Bits},    {&kPellum, 32768, Form::k32Bits},
      {&kGralden, 0, Form::k16Bits},        {&kGralden, 65535, Form::k16Bits},
      {&kGralden, -1, Form::k32Bits},       {&kGralden, 65536, Form::k32Bits},
      {&kLumbra, INT32_MIN, Form::k32Bits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def->fName) + " cell " + std::to_string(c.value));
    PlugObj* obj = newInstance(*c.def, 20, 3);
    ASSERT_NE(obj, nullptr);
    const bool codes = c.def->fProfile.fOrbit;
    std::vector<std::int32_t> cells(waveTableCells(*obj, c.def->fProfile.fTableFactor), 7);
    cells.back() = c.value;
    ASSERT_TRUE(replaceWaveTable(*obj, c.def->fProfile, cells.data()));
    ASSERT_EQ(formOf(*obj), c.form);
    for (std::size_t i = 0; i < cells.size(); ++i) ASSERT_EQ(waveTableCell(*obj, codes, i), cells[i]);
    if (c.form == Form::kBytes) {
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(obj->fByteTable[cells.size() + i], 0);
    } else if (c.form == Form::k16Bits) {
      EXPECT_EQ(obj->fCompactTable[cells.size()], 0);
    }
    // Asked for int32, it gets int32 whatever the cells.
    ASSERT_TRUE(replaceWaveTable(*obj, c.def->fProfile, cells.data(), false));
    ASSERT_EQ(formOf(*obj), Form::k32Bits);
    EXPECT_EQ(obj->fWaveTable[cells.size() - 1], c.value);
    deInstantiate(obj);
  }
}

}  // namespace
}  // namespace fluxgrain
