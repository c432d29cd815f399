// Sine, cosine and atan2 in plain double arithmetic, each with a stated bound on its error, for
// table builders that truncate the results. A builder takes the cheap value where its truncation
// lies farther from an integer than the error bound (plus the last-bit differences of any math
// library) can reach, and the math library's own value elsewhere, so its cells are exactly those
// of the math library.
//
// The bounds come from Taylor series whose terms alternate in sign and shrink, so each series'
// error is below its first omitted term, plus the rounding of a few operations on values below 1
// (a few units of 2^-53 each). They hold in every rounding of intermediate results the compilers
// may choose (with or without fused multiply-adds) and need round-to-nearest, the state every
// table builder runs in.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/angles.h"

namespace fluxgrain {

// |boundedAtan2(y, x) - atan2(y, x)| < 2^-48 for finite y and x, both nonzero.
constexpr double kBoundedAtan2Error = 0x1p-48;
// |s - sin a| and |c - cos a| < 2^-48 from boundedSinCos for |a| <= kBoundedTrigMaxArg.
constexpr double kBoundedSinCosError = 0x1p-48;
constexpr double kBoundedTrigMaxArg = 0x1p20;

namespace boundedTrigDetail {

// atan(k/8) for k = 0..8, each the double nearest to it.
constexpr double kAtanEighths[9] = {0.0,
                                    0.12435499454676144,
                                    0.24497866312686414,
                                    0.35877067027057225,
                                    0.4636476090008061,
                                    0.5585993153435624,
                                    0.6435011087932844,
                                    0.7188299996216245,
                                    0.7853981633974483};
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoOverPi = 0.6366197723675814;
// pi/2 = kHalfPiHigh + kHalfPiLow within 4e-27; kHalfPiHigh has 31 significant bits, so k times
// it is exact for |k| < 2^22, and k times kHalfPiLow is off by less than 2^-53 * 2^-12.
constexpr double kHalfPiHigh = 0x1.921fb544p+0;
constexpr double kHalfPiLow = 0x1.0b4611a626331p-34;

// atan z for |z| <= 1/16 + 2^-50: the series through z^11, whose first omitted term is below
// 2^-51 * |z|.
inline double atanSmall(double z) {
  const double z2 = z * z;
  const double p =
      -(1.0 / 3.0) +
      z2 * ((1.0 / 5.0) + z2 * (-(1.0 / 7.0) + z2 * ((1.0 / 9.0) + z2 * -(1.0 / 11.0))));
  return z + z * (z2 * p);
}

// sin r and cos r for |r| <= 0.8: the series through r^15 and r^16, whose first omitted terms
// are below 2^-53.
inline double sinSmall(double r) {
  const double r2 = r * r;
  const double p =
      -(1.0 / 6.0) +
      r2 * ((1.0 / 120.0) +
            r2 * (-(1.0 / 5040.0) +
                  r2 * ((1.0 / 362880.0) +
                        r2 * (-(1.0 / 39916800.0) +
                              r2 * ((1.0 / 6227020800.0) + r2 * -(1.0 / 1307674368000.0))))));
  return r + r * (r2 * p);
}
inline double cosSmall(double r) {
  const double r2 = r * r;
  const double p =
      (1.0 / 24.0) +
      r2 * (-(1.0 / 720.0) +
            r2 * ((1.0 / 40320.0) +
                  r2 * (-(1.0 / 3628800.0) +
                        r2 * ((1.0 / 479001600.0) +
                              r2 * (-(1.0 / 87178291200.0) + r2 * (1.0 / 20922789888000.0))))));
  return (1.0 - 0.5 * r2) + r2 * (r2 * p);
}

}  // namespace boundedTrigDetail

// atan2(y, x) for y and x both nonzero (a value in [-pi, pi] otherwise). With t = min/max of
// |y| and |x| and k the integer nearest 8t, atan t = atan(k/8) + atan z with
// z = (t - k/8) / (1 + t*k/8), |z| <= 1/16, the latter found in one division from |y| and |x|
// themselves; then the octant's symmetries. Every alternative is computed and then chosen, with
// no arithmetic inside a choice, so that a compiler can run cells side by side in vector lanes.
inline double boundedAtan2(double y, double x) {
  using namespace boundedTrigDetail;
  const double ay = std::fabs(y), ax = std::fabs(x);
  const bool steep = ay > ax;
  const double lo = steep ? ax : ay, hi = steep ? ay : ax;
  // Both zero: any c will do.
  const double divisor = hi > 0.0 ? hi : 1.0;
  const double t8 = (lo / divisor) * 8.0;
  // c = k/8 with k the integer nearest t8, and atan c, by choices rather than indexing, which
  // vector lanes lack.
  double k = 0.0, base = kAtanEighths[0];
  for (std::int32_t m = 1; m < 9; ++m) {
    const bool past = t8 >= double(m) - 0.5;
    k = past ? double(m) : k;
    base = past ? kAtanEighths[m] : base;
  }
  const double c = k * 0.125;
  // Both zero: z = 0 rather than 0/0.
  const double zDivisor = hi > 0.0 ? hi + c * lo : 1.0;
  const double z = (lo - c * hi) / zDivisor;
  const double inOctant = base + atanSmall(z);
  const double fromSteep = kHalfPi - inOctant;
  const double inQuadrant = steep ? fromSteep : inOctant;
  const double fromLeft = kPi - inQuadrant;
  const double inHalf = x < 0.0 ? fromLeft : inQuadrant;
  const double below = -inHalf;
  return y < 0.0 ? below : inHalf;
}

// sin a and cos a for |a| <= kBoundedTrigMaxArg (values in [-1, 1] for other finite a, NaN for a
// NaN, always with a defined conversion to the quadrant's integer): a is
// reduced by the nearest multiple k of pi/2, with pi/2 in two parts (Cody and Waite) so that the
// remainder r, |r| < pi/4 + 2^-31, is off by no more than two roundings of a value below 1; then
// the quadrant k mod 4 picks and signs the series of r. Choices as in boundedAtan2.
inline void boundedSinCos(double a, double& s, double& c) {
  using namespace boundedTrigDetail;
  // Beyond the range, any k that converts will do; a NaN takes the lowest.
  const double p = a * kTwoOverPi;
  const double q = !(p >= -0x1p21) ? -0x1p21 : (p > 0x1p21 ? 0x1p21 : p);
  const double half = q < 0.0 ? -0.5 : 0.5;
  const std::int32_t k = std::int32_t(q + half);
  const double kd = double(k);
  const double r = (a - kd * kHalfPiHigh) - kd * kHalfPiLow;
  const double sr = sinSmall(r), cr = cosSmall(r);
  const std::int32_t quadrant = k & 3;
  const double sinBase = (quadrant & 1) != 0 ? cr : sr;
  const double cosBase = (quadrant & 1) != 0 ? sr : cr;
  const double sinNegated = -sinBase, cosNegated = -cosBase;
  s = (quadrant & 2) != 0 ? sinNegated : sinBase;
  c = ((quadrant + 1) & 2) != 0 ? cosNegated : cosBase;
}

// Whether every value within `reach` of x truncates toward zero as x does (reach well above the
// rounding of x +- reach), for x up to 2^30 in size (larger ones: false or true; NaN: false).
inline bool truncationSettled(double x, double reach) {
  const double below = x - reach, above = x + reach;
  const double lo = !(below >= -0x1p30) ? -0x1p30 : (below > 0x1p30 ? 0x1p30 : below);
  const double hi = !(above <= 0x1p30) ? 0x1p30 : (above < -0x1p30 ? -0x1p30 : above);
  return std::int32_t(lo) == std::int32_t(hi);
}

// The same over runs of values, in place, in vector lanes where the processor has them. For
// n < count: the polar form of the point (u[n], v) of a table row, whose squares are u2[n] and
// v2: u[n] becomes boundedAtan2(u[n], v) and u2[n] the square root of u2[n] + v2 (the correctly
// rounded one, as std::sqrt's); and values[n] becomes boundedSinCos's sine of values[n], with
// the cosine in c[n].
void boundedPolarRun(double* u, double* u2, double v, double v2, std::int32_t count);
// The widest vector code these runs take on this processor, for the callers' own loops around
// them (x86: functions with the target attributes below).
enum class VectorCode { kPlain, kAvx2, kAvx512 };
VectorCode boundedTrigVectorCode();
#if defined(__x86_64__) || defined(__i386__)
#define FLUXGRAIN_AVX2_CODE __attribute__((target("avx2")))
#define FLUXGRAIN_AVX512_CODE __attribute__((target("avx512f,avx512dq,avx512vl")))
#endif
void boundedSinCosRun(double* values, std::int32_t count, double* c);

}  // namespace fluxgrain
