// Solvane: angle codes of the vector (sin + cos of the column, sin + cos of the row); tiles of
// about 100 cells without Gralden's mirror symmetry, over all 65536 directions.
#include <cmath>

#include "effects/effects.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {

namespace {
constexpr double kTableStep = 0.0625;
constexpr auto kParams = makeParamTable(0.28f, 0.2f, 0.7f, 0.65f, 0.2f);
constexpr EngineProfile kProfile = {.fTableFactor = 2, .fOrbit = true, .fCornerFactor = 0.5,
    .fAngMulScale = 512.0f, .fDirMask = 0xFFFF, .fBlendScale = 256.0, .fOffsetCells = true};
}  // namespace

bool buildSolvaneTable(PlugObj& obj) {
  const double w = obj.fWidth, h = obj.fHeight;
  return buildWaveTable(
      obj, kProfile,
      [&](std::int32_t j) {
        const double v = (double(j) - h) * kTableStep;
        return std::sin(v) + std::cos(v);
      },
      [&](std::int32_t i) {
        const double u = (double(i) - w) * kTableStep;
        return std::cos(u) + std::sin(u);
      },
      [&](double gy, double gx) { return angleCode(std::atan2(gy, gx)); });
}

const PluginDef kSolvane = {.fUniqueId = kSolvaneIdentity.fId, .fName = kSolvaneIdentity.fName, .fMinorVersion = 938,
    .fDescription = kSolvaneIdentity.fDescription, .fAbout = kSolvaneIdentity.fAbout,
    .fNumParams = 8, .fParamTable = kParams.data(), .fProfile = kProfile, .fBuildTable = buildSolvaneTable};
FLUXGRAIN_PLUGIN(kSolvane)

}  // namespace fluxgrain
