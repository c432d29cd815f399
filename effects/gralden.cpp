// Gralden: angle codes of a vector whose components are nested cosines of the column and of the
// row; tiles of about 100 cells, mirrored about the table's centre row and column.
#include <cmath>

#include "effects/effects.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {

namespace {
constexpr double kTableStep = 0.0625;
constexpr auto kParams = makeParamTable(0.28f, 0.2f, 0.7f, 0.65f, 0.2f);
constexpr EngineProfile kProfile = {.fTableFactor = 2, .fOrbit = true, .fCornerFactor = 0.5,
    .fAngMulScale = 512.0f, .fDirMask = 0x7FFF, .fBlendScale = 256.0, .fOffsetCells = true};
}  // namespace

bool buildGraldenTable(PlugObj& obj) {
  const double w = obj.fWidth, h = obj.fHeight;
  auto wave = [](double n, double half) {
    const double v = (n - half) * kTableStep;
    return std::cos(std::sin(v) + v);
  };
  return buildWaveTable(
      obj, kProfile, [&](std::int32_t j) { return wave(j, h); },
      [&](std::int32_t i) { return wave(i, w); },
      [&](double gy, double gx) { return angleCode(std::atan2(gx, gy)); });
}

const PluginDef kGralden = {.fUniqueId = kGraldenIdentity.fId, .fName = kGraldenIdentity.fName, .fMinorVersion = 954,
    .fDescription = kGraldenIdentity.fDescription, .fAbout = kGraldenIdentity.fAbout,
    .fNumParams = 8, .fParamTable = kParams.data(), .fProfile = kProfile, .fBuildTable = buildGraldenTable};
FLUXGRAIN_PLUGIN(kGralden)

}  // namespace fluxgrain
