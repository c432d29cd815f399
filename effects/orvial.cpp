// Orvial: displacements toward the centre, growing with the distance: a still, swelling lens.
#include <cmath>

#include "effects/effects.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {

namespace {
constexpr double kTableStep = 0.0625;
constexpr double kTableAmplitude = 3.5;
// Keeps both divisions finite at the centre cell, where r is 0.
constexpr double kCoreEpsilon = 0.0001;
constexpr double kBulgeNumerator = 0.2;
constexpr double kBulgeBase = 1.5;
constexpr double kBulgeGain = -3.0;
constexpr auto kParams = makeParamTable(0.12f, 0.3f, 0.7f, 0.65f);
constexpr EngineProfile kProfile = {.fTableFactor = 2, .fAdvancePhases = false};
}  // namespace

bool buildOrvialTable(PlugObj& obj) {
  const double w = obj.fWidth, h = obj.fHeight;
  struct Axis { double v, v2; };
  auto axis = [](double n, double half) {
    const double v = (n - half) * kTableStep;
    return Axis{v, v * v};
  };
  return buildWaveTable(
      obj, kProfile, [&](std::int32_t j) { return axis(j, h); },
      [&](std::int32_t i) { return axis(i, w); },
      [&](const Axis& row, const Axis& col) {
        const double u = col.v;
        const double r = std::sqrt(col.v2 + row.v2);
        // t shrinks with distance toward 1.5: r = 1 gives 0.2/1.0001 + 1.5 ≈ 1.7, while r = 0
        // gives about 2001.5.
        const double t = kBulgeNumerator / (r + kCoreEpsilon) + kBulgeBase;
        // sqrt(t² + t²) is t√2, so r = 1 gives m ≈ -3/2.40 ≈ -1.25 and far cells approach -3/2.12
        // ≈ -1.41; near the centre m nears 0, and its negative sign turns the outward direction
        // inward.
        const double m = kBulgeGain / (std::sqrt(t * t + t * t) + kCoreEpsilon);
        const double theta = std::atan2(u, row.v);
        // The length is 3.5 times |m|, so displacements grow from almost nothing at the centre to
        // about 4.95 far out.
        return displacement((kTableAmplitude * std::sin(theta)) * m,
                            (kTableAmplitude * std::cos(theta)) * m);
      });
}

const PluginDef kOrvial = {.fUniqueId = kOrvialIdentity.fId, .fName = kOrvialIdentity.fName, .fMinorVersion = 940,
    .fDescription = kOrvialIdentity.fDescription, .fAbout = kOrvialIdentity.fAbout,
    .fNumParams = 7, .fParamTable = kParams.data(), .fProfile = kProfile, .fBuildTable = buildOrvialTable};
FLUXGRAIN_PLUGIN(kOrvial)

}  // namespace fluxgrain
