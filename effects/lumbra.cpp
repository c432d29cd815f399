// Lumbra: a four-fold table of the plain polar angle around a point near its top-left corner,
// read with a four times higher angle multiplier.
#include <cmath>

#include "effects/effects.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {

namespace {
constexpr double kCentreFactor = 0.5;
constexpr auto kParams = makeParamTable(0.28f, 0.2f, 0.7f, 0.65f, 0.2f);
constexpr EngineProfile kProfile = {.fTableFactor = 4, .fOrbit = true, .fCornerFactor = 1.0,
    .fAngMulScale = 2048.0f, .fDirMask = 0xFFFF, .fBlendScale = 256.0};
}  // namespace

bool buildLumbraTable(PlugObj& obj) {
  const double cx = double(obj.fWidth) * kCentreFactor;
  const double cy = double(obj.fHeight) * kCentreFactor;
  return buildWaveTable(
      obj, kProfile, [&](std::int32_t j) { return double(j) - cy; },
      [&](std::int32_t i) { return double(i) - cx; },
      [&](double dy, double dx) { return angleCode(std::atan2(dx, dy)); });
}

const PluginDef kLumbra = {.fUniqueId = kLumbraIdentity.fId, .fName = kLumbraIdentity.fName, .fMinorVersion = 945,
    .fDescription = kLumbraIdentity.fDescription, .fAbout = kLumbraIdentity.fAbout,
    .fNumParams = 8, .fParamTable = kParams.data(), .fProfile = kProfile, .fBuildTable = buildLumbraTable};
FLUXGRAIN_PLUGIN(kLumbra)

}  // namespace fluxgrain
