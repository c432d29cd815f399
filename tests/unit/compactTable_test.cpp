// The 16-bit copy of the WaveTable that the vector walks read: it stands for every cell the
// builders make, and a table with a cell that 16 bits cannot hold gets none. Instances get one
// where the CPU runs a vector walk.
#include <gtest/gtest.h>

#include <string>

#include "effects/effects.h"
#include "engine/compactTable.h"
#include "engine/waveTable.h"
#include "engine/feedbackPass.h"
#include "shell/instance.h"

namespace fluxgrain {
namespace {

const PluginDef* const kAll[] = {&kPellum, &kCaldor, &kFennix, &kGralden,
                                 &kOrvial, &kZentrik, &kLumbra, &kSolvane};

PlugObj* newInstance(const PluginDef& def, std::uint32_t w, std::uint32_t h) {
  const VideoInfoStruct info{w, h, FF_DEPTH_32, 1};
  return instantiate(def, &info);
}

TEST(CompactTable, MadeWhereTheWalkReadsIt) {
  PlugObj* obj = newInstance(kSolvane, 16, 9);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->fCompactTable != nullptr, passReadsCompactTable());
  deInstantiate(obj);
}

TEST(CompactTable, HoldsEveryCellTheBuildersMake) {
  for (const PluginDef* def : kAll) {
    SCOPED_TRACE(def->fName);
    PlugObj* obj = newInstance(*def, 97, 41);
    ASSERT_NE(obj, nullptr);
    ASSERT_TRUE(buildCompactTable(*obj, def->fProfile));
    ASSERT_NE(obj->fCompactTable, nullptr);
    const bool codes = def->fProfile.fOrbit;
    for (std::size_t i = 0; i < waveTableCells(*obj, def->fProfile.fTableFactor); ++i)
      ASSERT_EQ(compactCellValue(obj->fCompactTable[i], codes), obj->fWaveTable[i]) << "cell " << i;
    deInstantiate(obj);
  }
}

// One cell set to each value in turn, the table built anew: the 16-bit ranges of displacements
// (int16) and angle codes (uint16), both ends.
TEST(CompactTable, OnlyForCellsThatFit) {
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
    const std::size_t last = waveTableCells(*obj, c.def->fProfile.fTableFactor) - 1;
    obj->fWaveTable[last] = c.value;
    ASSERT_TRUE(buildCompactTable(*obj, c.def->fProfile));
    ASSERT_EQ(obj->fCompactTable != nullptr, c.fits);
    if (c.fits) {
      EXPECT_EQ(compactCellValue(obj->fCompactTable[last], c.def->fProfile.fOrbit), c.value);
    }
    deInstantiate(obj);
  }
}

}  // namespace
}  // namespace fluxgrain
