// Fennix: a four-fold table of arms that twist around an origin near its top-left corner.
#include <cmath>

#include "effects/effects.h"
#include "engine/angles.h"
#include "engine/tables/boundedTrig.h"
#include "engine/tables/waveTable.h"

namespace fluxgrain {

namespace {
constexpr double kTableAmplitude = 5.5;
constexpr double kOriginFactor = 0.5;
constexpr double kTurnDivisor = 3.0;
constexpr double kArmTwist = 24.0;
constexpr double kWobbleAmplitude = 10.0;
constexpr double kWobbleHalfTurn = 180.0;
constexpr auto kParams = makeParamTable(0.12f, 0.1f, 0.7f, 0.65f);
constexpr EngineProfile kProfile = {.fTableFactor = 4};

// A row's or a column's offset from the origin, and its square.
struct Axis {
  double v, v2;
};

// The cell with the math library's sine, cosine and atan2.
Displacement libraryCell(const Axis& row, const Axis& col, double h) {
  const double r = std::sqrt(col.v2 + row.v2);
  const double theta = std::atan2(col.v, row.v);
  const double a = ((kTwoPi * r) / (h / kTurnDivisor) + ((r / h) * kArmTwist) * theta) +
                   kWobbleAmplitude * std::sin((kPi * r) / kWobbleHalfTurn);
  return displacement(kTableAmplitude * std::sin(a), kTableAmplitude * std::cos(a));
}

// Each cell of a run of a row's cells by the bounded sine, cosine and atan2, and whether its dx
// and dy are certain to be the library cell's (settled). The bounded theta and wobble sine lie
// within 2^-48 of the library's (which lie within a few units of 2^-53 of the true values), so
// with twist = r/h * 24 this a lies within (twist + 10) * 2^-47 plus four roundings of values up
// to |a| + 11 of the library's a, and 5.5 times its sine and cosine within
// (twist + |a| + 16) * 2^-43: an eighth of the reach the check allows. A cell on an axis (atan2
// of a zero) or with |a| beyond the reduction's range is not settled. Every loop runs in vector
// lanes.
[[gnu::always_inline]] inline void boundedRun(const Axis& row, const Axis* columns,
                                              std::int32_t count, double h,
                                              std::int32_t* __restrict dxs,
                                              std::int32_t* __restrict dys,
                                              std::int32_t* __restrict settled) {
  double thetas[kCellBatch], rs[kCellBatch], wobbles[kCellBatch], sizes[kCellBatch];
  double sines[kCellBatch], cosines[kCellBatch];
  for (std::int32_t n = 0; n < count; ++n) {
    thetas[n] = columns[n].v;
    rs[n] = columns[n].v2;
  }
  boundedPolarRun(thetas, rs, row.v, row.v2, count);
  for (std::int32_t n = 0; n < count; ++n) wobbles[n] = (kPi * rs[n]) / kWobbleHalfTurn;
  boundedSinCosRun(wobbles, count, cosines);
  for (std::int32_t n = 0; n < count; ++n) {
    const double r = rs[n];
    sines[n] = ((kTwoPi * r) / (h / kTurnDivisor) + ((r / h) * kArmTwist) * thetas[n]) +
               kWobbleAmplitude * wobbles[n];
    sizes[n] = std::fabs(sines[n]);
  }
  boundedSinCosRun(sines, count, cosines);
  for (std::int32_t n = 0; n < count; ++n) {
    const double size = sizes[n];
    const double dx = kTableAmplitude * sines[n], dy = kTableAmplitude * cosines[n];
    const double reach = ((rs[n] / h) * kArmTwist + size + 16.0) * 0x1p-40;
    // Settled values lie within [-6, 6]: clamped (a NaN to the lowest), any value converts.
    const double dxIn = !(dx >= -8.0) ? -8.0 : (dx > 8.0 ? 8.0 : dx);
    const double dyIn = !(dy >= -8.0) ? -8.0 : (dy > 8.0 ? 8.0 : dy);
    dxs[n] = std::int32_t(dxIn);
    dys[n] = std::int32_t(dyIn);
    settled[n] = std::int32_t((columns[n].v != 0.0) & (row.v != 0.0) &
                              (size <= kBoundedTrigMaxArg) & truncationSettled(dx, reach) &
                              truncationSettled(dy, reach));
  }
}

// The bounded part for each vector width.
using BoundedRun = void (*)(const Axis&, const Axis*, std::int32_t, double, std::int32_t*,
                            std::int32_t*, std::int32_t*);
void boundedRunPlain(const Axis& row, const Axis* columns, std::int32_t count, double h,
                     std::int32_t* dxs, std::int32_t* dys, std::int32_t* settled) {
  boundedRun(row, columns, count, h, dxs, dys, settled);
}
#if defined(__x86_64__) || defined(__i386__)
FLUXGRAIN_AVX2_CODE void boundedRunAvx2(const Axis& row, const Axis* columns, std::int32_t count,
                                        double h, std::int32_t* dxs, std::int32_t* dys,
                                        std::int32_t* settled) {
  boundedRun(row, columns, count, h, dxs, dys, settled);
}
FLUXGRAIN_AVX512_CODE void boundedRunAvx512(const Axis& row, const Axis* columns,
                                            std::int32_t count, double h, std::int32_t* dxs,
                                            std::int32_t* dys, std::int32_t* settled) {
  boundedRun(row, columns, count, h, dxs, dys, settled);
}
#endif
BoundedRun pickBoundedRun() {
  switch (boundedTrigVectorCode()) {
#if defined(__x86_64__) || defined(__i386__)
    case VectorCode::kAvx512:
      return boundedRunAvx512;
    case VectorCode::kAvx2:
      return boundedRunAvx2;
#endif
    default:
      return boundedRunPlain;
  }
}

// A run of a row's cells: the bounded values where settled, the library's cell elsewhere.
void fennixRun(const Axis& row, const Axis* columns, std::int32_t count, double h,
               BoundedRun bounded, Displacement* out) {
  std::int32_t dxs[kCellBatch], dys[kCellBatch];
  std::int32_t settled[kCellBatch];
  bounded(row, columns, count, h, dxs, dys, settled);
  for (std::int32_t n = 0; n < count; ++n)
    out[n] = settled[n] != 0 ? Displacement{dxs[n], dys[n]} : libraryCell(row, columns[n], h);
}
}  // namespace

bool buildFennixTable(PlugObj& obj) {
  const double w = obj.fWidth, h = obj.fHeight;
  auto axis = [](double n, double size) {
    const double v = n - size * kOriginFactor;
    return Axis{v, v * v};
  };
  return buildWaveTable(
      obj, kProfile, [&](std::int32_t j) { return axis(j, h); },
      [&](std::int32_t i) { return axis(i, w); },
      [&, bounded = pickBoundedRun()](const Axis& row, const Axis* columns, std::int32_t count,
                                      Displacement* out) {
        fennixRun(row, columns, count, h, bounded, out);
      });
}

const PluginDef kFennix = {.fUniqueId = kFennixIdentity.fId, .fName = kFennixIdentity.fName, .fMinorVersion = 941,
    .fDescription = kFennixIdentity.fDescription, .fAbout = kFennixIdentity.fAbout,
    .fNumParams = 7, .fParamTable = kParams.data(), .fProfile = kProfile, .fBuildTable = buildFennixTable};
FLUXGRAIN_PLUGIN(kFennix)

}  // namespace fluxgrain
