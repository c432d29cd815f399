// A host thread left in another floating-point state: every plug-in gives the bytes of the
// default state, and the caller's state is as it was after each call. The state is set on the
// calling thread and on the OpenMP team's threads too, which the host's own parallel code shares
// with the table builders.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "tests/robust/inProcessHost.h"

namespace fluxgrain::robust {
namespace {

constexpr FFUInt32 kW = 96, kH = 72;
constexpr int kFrames = 40;

// The control bits of the thread's floating-point state (not its exception flags).
std::uint64_t controlState() {
#if defined(__i386__) || defined(__x86_64__)
  std::uint16_t x87;
  __asm__ volatile("fnstcw %0" : "=m"(x87));
  return (std::uint64_t(x87) << 32) | (_mm_getcsr() & ~0x3Fu);
#elif defined(__aarch64__)
  std::uint64_t fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
#else
  return std::uint64_t(std::fegetround());
#endif
}

struct FpState {
  const char* fName;
  void (*fSet)();  // applied to a thread in the default state
};

#if defined(__i386__) || defined(__x86_64__)
void setFlushToZero() { _mm_setcsr(_mm_getcsr() | 0x8040); }  // FTZ and DAZ
#elif defined(__aarch64__)
void setFlushToZero() {
  std::uint64_t fpcr;
  __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
  __asm__ volatile("msr fpcr, %0" : : "r"(fpcr | (1u << 24)));
}
#endif

#if defined(__i386__)
// The x87 unit at single precision, as Direct3D 9 programs leave it.
void setX87Single() {
  std::uint16_t control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = std::uint16_t(control & ~0x300u);
  __asm__ volatile("fldcw %0" : : "m"(control));
}
#endif

const FpState kStates[] = {
    {"upward", [] { std::fesetround(FE_UPWARD); }},
    {"downward", [] { std::fesetround(FE_DOWNWARD); }},
    {"toward zero", [] { std::fesetround(FE_TOWARDZERO); }},
#if defined(__i386__) || defined(__x86_64__) || defined(__aarch64__)
    {"flush to zero", setFlushToZero},
#endif
#if defined(__i386__)
    {"x87 single precision", setX87Single},
    {"x87 single precision, toward zero", [] { setX87Single(); std::fesetround(FE_TOWARDZERO); }},
#endif
};

// What a session gives: the output bytes of its frames, through all three frame codes, with the
// parameters swept, and the display text of a value whose last printed digit depends on the
// rounding. Every call must leave the thread's control state as it found it.
struct Session {
  std::uint64_t fHash = 0;
  std::string fDisplay;
  int fStateChanges = 0;
  bool fOk = true;
};

Session runSession(const PluginDef& def, FFUInt32 depth) {
  Session s;
  const std::uint64_t state = controlState();
  auto check = [&] { s.fStateChanges += controlState() != state; };
  PlugObj* obj = instantiateWith(def, kW, kH, depth);
  check();
  if (obj == nullptr) return {0, "", s.fStateChanges, false};
  const std::size_t bytes = std::size_t(kW) * kH * (depth == FF_DEPTH_32 ? 4 : 3);
  s.fHash = fnv1a(nullptr, 0);
  std::vector<std::uint8_t> out(bytes);
  for (int f = 0; f < kFrames; ++f) {
    // Sixteenths (up to 1.375) are exact in every rounding mode: the test's own arithmetic
    // must not depend on the state either.
    for (int i = 1; i < def.fNumParams; ++i)
      s.fOk &= setParameter(def, obj, FFUInt32(i), float((f * 7 + i * 3) % 23) * 0.0625f) == FF_SUCCESS;
    std::vector<std::uint8_t> frame = patternBytes(bytes, std::uint32_t(f));
    if (f % 2 == 0) {
      s.fOk &= call32(def, FF_PROCESSFRAME, frame.data(), obj) == FF_SUCCESS;
      s.fHash = fnv1a(frame.data(), bytes, s.fHash);
    } else {
      s.fOk &= processCopy(def, obj, frame.data(), out.data()) == FF_SUCCESS;
      s.fHash = fnv1a(out.data(), bytes, s.fHash);
    }
    check();
  }
  s.fOk &= setParameter(def, obj, kBlend, 0.1234565f) == FF_SUCCESS;
  const FFMixed display = dispatch(def, FF_GETPARAMETERDISPLAY, mixedWord(kBlend), obj);
  check();
  s.fDisplay = isFail(display) ? "" : static_cast<const char*>(display.PointerValue);
  s.fOk &= deinstantiate(def, obj) == FF_SUCCESS;
  check();
  return s;
}

// The state on this thread and on every thread of its OpenMP team; then back to the default.
void applyEverywhere(void (*set)()) {
#pragma omp parallel
  set();
}
void resetEverywhere() {
#pragma omp parallel
  std::fesetenv(FE_DFL_ENV);
}

TEST(FloatingPointState, TheHostsStateChangesNoByteAndIsGivenBack) {
  for (const PluginDef* def : kEffectRecords) {
    for (FFUInt32 depth : {FF_DEPTH_32, FF_DEPTH_24}) {
      resetEverywhere();
      const Session reference = runSession(*def, depth);
      ASSERT_TRUE(reference.fOk) << def->fName;
      for (const FpState& state : kStates) {
        SCOPED_TRACE(std::string(def->fName) + ", " + state.fName + ", " +
                     (depth == FF_DEPTH_32 ? "32" : "24") + "-bit");
        applyEverywhere(state.fSet);
        const Session s = runSession(*def, depth);
        resetEverywhere();
        EXPECT_TRUE(s.fOk);
        EXPECT_EQ(s.fHash, reference.fHash);
        EXPECT_EQ(s.fDisplay, reference.fDisplay);
        EXPECT_EQ(s.fStateChanges, 0) << "calls that left the caller's state changed";
      }
    }
  }
}

}  // namespace
}  // namespace fluxgrain::robust
