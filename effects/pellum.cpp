// Pellum: short displacements whose direction follows a nested sine pattern of the position.
#include <cmath>

#include "effects/effects.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {

namespace {
// Each table index moves the sine argument by 1/16: the index equal to the centre value gives 0,
// and sixteen indices further give 1.0.
constexpr double kTableStep = 0.0625;
// Every displacement has this length, since the sine and cosine of one angle are scaled alike.
constexpr double kTableAmplitude = 3.5;
constexpr auto kParams = makeParamTable(0.12f, 0.4f, 0.7f, 0.65f);
constexpr EngineProfile kProfile = {.fTableFactor = 2};
}  // namespace

bool buildPellumTable(PlugObj& obj) {
  const double w = obj.fWidth, h = obj.fHeight;
  struct Axis { double v, sinV; };
  auto axis = [](double n, double half) {
    const double v = (n - half) * kTableStep;
    return Axis{v, std::sin(v)};
  };
  return buildWaveTable(
      obj, kProfile, [&](std::int32_t j) { return axis(j, h); },
      [&](std::int32_t i) { return axis(i, w); },
      [&](const Axis& row, const Axis& col) {
        // Both atan2 arguments lie in [-1, 1]. At the centre (row.v = col.v = 0) both cosines are
        // 1, so a = pi/4 and the displacement is about (2.47, 2.47).
        const double a = std::atan2(std::cos(col.sinV * row.v), std::cos(col.v * row.sinV));
        return displacement(kTableAmplitude * std::sin(a), kTableAmplitude * std::cos(a));
      });
}

const PluginDef kPellum = {.fUniqueId = kPellumIdentity.fId, .fName = kPellumIdentity.fName, .fMinorVersion = 944,
    .fDescription = kPellumIdentity.fDescription, .fAbout = kPellumIdentity.fAbout,
    .fNumParams = 7, .fParamTable = kParams.data(), .fProfile = kProfile, .fBuildTable = buildPellumTable};
FLUXGRAIN_PLUGIN(kPellum)

}  // namespace fluxgrain
