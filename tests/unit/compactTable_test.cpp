// The one table representation of an instance: 16 bits a cell where every cell the builder makes
// fits, int32 where one does not, never both; and tables given from outside (the table-swap
// tool, tests) in the same choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effects.h"
#include "engine/compactTable.h"
#include "engine/dirTable.h"
#include "engine/waveTable.h"
#include "shell/instance.h"

namespace fluxgrain {
namespace {

PlugObj* newInstance(const PluginDef& def, std::uint32_t w, std::uint32_t h) {
  const VideoInfoStruct info{w, h, FF_DEPTH_32, 1};
  return instantiate(def, &info);
}

// Displacements reach W * dy, so a wide enough frame has cells beyond int16; angle codes always
// fit. Fennix's dy reaches 5, also in a frame one row high: 5 * 6500 + 5 still fits, 5 * 6600
// does not. Each wide table is checked cell by cell against a build in int32 (the
// tables of frames one row high build in a moment).
TEST(TableRepresentation, ChosenPerInstanceByTheCells) {
  struct Case {
    const PluginDef* def;
    std::uint32_t width;
    bool compact;
  };
  const Case cases[] = {{&kFennix, 6500, true},
                        {&kFennix, 6600, false},
                        {&kLumbra, 9000, true},
                        {&kSolvane, 16000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def->fName) + " width " + std::to_string(c.width));
    PlugObj* obj = newInstance(*c.def, c.width, 1);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->fCompactTable != nullptr, c.compact);
    EXPECT_EQ(obj->fWaveTable != nullptr, !c.compact);
    const bool codes = c.def->fProfile.fOrbit;
    const std::size_t cells = waveTableCells(*obj, c.def->fProfile.fTableFactor);
    // The builder's cells in int32, straight from its cell function.
    PlugObj wide{};
    wide.fWidth = obj->fWidth;
    wide.fHeight = obj->fHeight;
    ASSERT_TRUE(c.def->fBuildTable(wide));
    bool fits = true;
    for (std::size_t i = 0; i < cells; ++i) {
      const std::int32_t want = waveTableCell(wide, codes, i);
      fits = fits && fitsCompactCell(want, codes);
      ASSERT_EQ(waveTableCell(*obj, codes, i), want) << "cell " << i;
    }
    EXPECT_EQ(fits, c.compact);
    std::free(wide.fWaveTable);
    std::free(wide.fCompactTable);
    releaseDirTable(wide);
    deInstantiate(obj);
  }
}

// One cell set to each value in turn: the 16-bit ranges of displacements (int16) and angle codes
// (uint16), both ends, and the pad cell after a 16-bit table that the gathers read.
TEST(TableRepresentation, ReplacedTablesOnlyCompactWhereEveryCellFits) {
  struct Case {
    const PluginDef* def;
    std::int32_t value;
    bool fits;
  };
  const Case cases[] = {
      {&kPellum, -32768, true}, {&kPellum, 32767, true},   {&kPellum, -32769, false},
      {&kPellum, 32768, false}, {&kPellum, 65535, false},  {&kGralden, 0, true},
      {&kGralden, 65535, true}, {&kGralden, -1, false},    {&kGralden, 65536, false},
      {&kLumbra, INT32_MIN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.def->fName) + " cell " + std::to_string(c.value));
    PlugObj* obj = newInstance(*c.def, 5, 3);
    ASSERT_NE(obj, nullptr);
    const bool codes = c.def->fProfile.fOrbit;
    std::vector<std::int32_t> cells(waveTableCells(*obj, c.def->fProfile.fTableFactor), 7);
    cells.back() = c.value;
    ASSERT_TRUE(replaceWaveTable(*obj, c.def->fProfile, cells.data()));
    ASSERT_EQ(obj->fCompactTable != nullptr, c.fits);
    ASSERT_EQ(obj->fWaveTable != nullptr, !c.fits);
    for (std::size_t i = 0; i < cells.size(); ++i) ASSERT_EQ(waveTableCell(*obj, codes, i), cells[i]);
    if (c.fits) {
      EXPECT_EQ(obj->fCompactTable[cells.size()], 0);
    }
    // Asked for int32, it gets int32 whatever the cells.
    ASSERT_TRUE(replaceWaveTable(*obj, c.def->fProfile, cells.data(), false));
    EXPECT_EQ(obj->fCompactTable, nullptr);
    ASSERT_NE(obj->fWaveTable, nullptr);
    EXPECT_EQ(obj->fWaveTable[cells.size() - 1], c.value);
    deInstantiate(obj);
  }
}

}  // namespace
}  // namespace fluxgrain
