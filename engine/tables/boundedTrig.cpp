// The runs of bounded sines, cosines and atan2s, compiled for each vector width. This file is
// compiled without trapping floating-point semantics: the functions compute every alternative and
// choose, which a compiler turns into lane selects only if it may compute values it then drops;
// and without errno from the math library, so that a square root is the instruction alone. The
// values are the same either way.
#include "engine/tables/boundedTrig.h"

#include <cmath>

namespace fluxgrain {

namespace {

[[gnu::always_inline]] inline void polarRun(double* u, double* u2, double v, double v2,
                                            std::int32_t count) {
  for (std::int32_t n = 0; n < count; ++n) {
    const double theta = boundedAtan2(u[n], v);
    u2[n] = std::sqrt(u2[n] + v2);
    u[n] = theta;
  }
}
[[gnu::always_inline]] inline void sinCosRun(double* values, std::int32_t count, double* c) {
  for (std::int32_t n = 0; n < count; ++n) {
    double s = 0.0;
    boundedSinCos(values[n], s, c[n]);
    values[n] = s;
  }
}

void polarRunPlain(double* u, double* u2, double v, double v2, std::int32_t count) {
  polarRun(u, u2, v, v2, count);
}
void sinCosRunPlain(double* values, std::int32_t count, double* c) {
  sinCosRun(values, count, c);
}

#if defined(__x86_64__) || defined(__i386__)
FLUXGRAIN_AVX2_CODE void polarRunAvx2(double* u, double* u2, double v, double v2,
                                  std::int32_t count) {
  polarRun(u, u2, v, v2, count);
}
FLUXGRAIN_AVX2_CODE void sinCosRunAvx2(double* values, std::int32_t count, double* c) {
  sinCosRun(values, count, c);
}
FLUXGRAIN_AVX512_CODE void polarRunAvx512(double* u, double* u2, double v, double v2,
                                      std::int32_t count) {
  polarRun(u, u2, v, v2, count);
}
FLUXGRAIN_AVX512_CODE void sinCosRunAvx512(double* values, std::int32_t count, double* c) {
  sinCosRun(values, count, c);
}
#endif

struct Runs {
  void (*fPolar)(double*, double*, double, double, std::int32_t);
  void (*fSinCos)(double*, std::int32_t, double*);
};

VectorCode pickVectorCode() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl"))
    return VectorCode::kAvx512;
  if (__builtin_cpu_supports("avx2")) return VectorCode::kAvx2;
#endif
  return VectorCode::kPlain;
}

// The widest the processor has; every width gives the same values.
Runs pickRuns() {
  switch (boundedTrigVectorCode()) {
#if defined(__x86_64__) || defined(__i386__)
    case VectorCode::kAvx512:
      return {polarRunAvx512, sinCosRunAvx512};
    case VectorCode::kAvx2:
      return {polarRunAvx2, sinCosRunAvx2};
#endif
    default:
      return {polarRunPlain, sinCosRunPlain};
  }
}

const Runs& runs() {
  static const Runs kRuns = pickRuns();
  return kRuns;
}

}  // namespace

VectorCode boundedTrigVectorCode() {
  static const VectorCode kCode = pickVectorCode();
  return kCode;
}

void boundedPolarRun(double* u, double* u2, double v, double v2, std::int32_t count) {
  runs().fPolar(u, u2, v, v2, count);
}
void boundedSinCosRun(double* values, std::int32_t count, double* c) {
  runs().fSinCos(values, count, c);
}

}  // namespace fluxgrain
