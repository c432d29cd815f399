// The runs of bounded sines, cosines and atan2s, compiled for each vector width. This file is
// compiled without trapping floating-point semantics: the functions compute every alternative and
// choose, which a compiler turns into lane selects only if it may compute values it then drops.
// The values are the same either way.
#include "engine/boundedTrig.h"

namespace fluxgrain {

namespace {

[[gnu::always_inline]] inline void atan2Run(double* values, double x, std::int32_t count) {
  for (std::int32_t n = 0; n < count; ++n) values[n] = boundedAtan2(values[n], x);
}
[[gnu::always_inline]] inline void sinCosRun(double* values, std::int32_t count, double* c) {
  for (std::int32_t n = 0; n < count; ++n) {
    double s = 0.0;
    boundedSinCos(values[n], s, c[n]);
    values[n] = s;
  }
}

void atan2RunPlain(double* values, double x, std::int32_t count) {
  atan2Run(values, x, count);
}
void sinCosRunPlain(double* values, std::int32_t count, double* c) {
  sinCosRun(values, count, c);
}

#if defined(__x86_64__) || defined(__i386__)
#define FLUXGRAIN_AVX2 __attribute__((target("avx2")))
#define FLUXGRAIN_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl")))
FLUXGRAIN_AVX2 void atan2RunAvx2(double* values, double x, std::int32_t count) {
  atan2Run(values, x, count);
}
FLUXGRAIN_AVX2 void sinCosRunAvx2(double* values, std::int32_t count, double* c) {
  sinCosRun(values, count, c);
}
FLUXGRAIN_AVX512 void atan2RunAvx512(double* values, double x, std::int32_t count) {
  atan2Run(values, x, count);
}
FLUXGRAIN_AVX512 void sinCosRunAvx512(double* values, std::int32_t count, double* c) {
  sinCosRun(values, count, c);
}
#endif

struct Runs {
  void (*fAtan2)(double*, double, std::int32_t);
  void (*fSinCos)(double*, std::int32_t, double*);
};

// The widest the processor has; every width gives the same values.
Runs pickRuns() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl"))
    return {atan2RunAvx512, sinCosRunAvx512};
  if (__builtin_cpu_supports("avx2")) return {atan2RunAvx2, sinCosRunAvx2};
#endif
  return {atan2RunPlain, sinCosRunPlain};
}

const Runs& runs() {
  static const Runs kRuns = pickRuns();
  return kRuns;
}

}  // namespace

void boundedAtan2Run(double* values, double x, std::int32_t count) {
  runs().fAtan2(values, x, count);
}
void boundedSinCosRun(double* values, std::int32_t count, double* c) {
  runs().fSinCos(values, count, c);
}

}  // namespace fluxgrain
