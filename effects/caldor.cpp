// Caldor: displacements pointing away from the centre, curled with the distance into arms.
#include <cmath>

#include "effects/effects.h"
#include "engine/angles.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {

namespace {
// Each index's distance from h (rows) or w (columns) is scaled by this, so an index 8 away gives v
// = 2.
constexpr double kTableStep = 0.25;
constexpr double kTableAmplitude = 2.5;
constexpr double kTurnDivisor = 3.0;
constexpr double kWobbleAmplitude = 10.0;
constexpr double kWobbleHalfTurn = 180.0;
constexpr auto kParams = makeParamTable(0.12f, 0.1f, 0.1f, 0.1f);
constexpr EngineProfile kProfile = {.fTableFactor = 2, .fDistMulScalesCorners = true};
}  // namespace

bool buildCaldorTable(PlugObj& obj) {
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
        // The column offset is atan2's first argument, so theta is measured from the row-offset
        // axis.
        const double theta = std::atan2(u, row.v);
        // One extra turn per h/3 of distance curls the rays into arms: at h = 480, r = 160 adds
        // 2π; the wobble term adds up to ±10 radians more.
        const double a = (theta + (kTwoPi * r) / (h / kTurnDivisor)) +
                         kWobbleAmplitude * std::sin((kPi * r) / kWobbleHalfTurn);
        // A displacement of fixed length 2.5 pointing along a, its x from the sine and its y from
        // the cosine.
        return displacement(kTableAmplitude * std::sin(a), kTableAmplitude * std::cos(a));
      });
}

const PluginDef kCaldor = {.fUniqueId = kCaldorIdentity.fId, .fName = kCaldorIdentity.fName, .fMinorVersion = 939,
    .fDescription = kCaldorIdentity.fDescription, .fAbout = kCaldorIdentity.fAbout,
    .fNumParams = 7, .fParamTable = kParams.data(), .fProfile = kProfile, .fBuildTable = buildCaldorTable};
FLUXGRAIN_PLUGIN(kCaldor)

}  // namespace fluxgrain
