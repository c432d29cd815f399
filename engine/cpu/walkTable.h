// The walks of the feedback pass, one row each. The enum PassKernel, the walks' names, which of
// them this CPU runs, the entry point a frame calls, and the walks the kernel tests, the pass
// fuzzer and the benchmarks go through all come from this table: a new walk is a row here and
// its entry point in passKernels.h.
//
// FLUXGRAIN_WALKS(WALK) expands WALK(id, name, instructions, entry, fallback) once per walk, in
// the order of the instructions they need (a picker's tie keeps the walk of fewer):
//   id            its PassKernel
//   name          what FLUXGRAIN_WALK and the benchmarks call it (in any case)
//   instructions  the instruction set it needs (WalkIsa), which says what the CPU must have
//   entry         its entry point (passKernels.h); FLUXGRAIN_X86 and FLUXGRAIN_NEON make it null
//                 in builds for other processors
//   fallback      whether a CPU whose widest instructions these are runs it before its picker has
//                 measured anything: of the walks of those instructions, the one that measured
//                 fastest on most plug-ins and CPUs (docs/speed.md)
// NEON is ARM's own; the "lane" walks look up by scalar loads into the lanes where the others
// gather, in tiles or (the "lane row" walks) in row order; the transposed walks work out the
// positions with a row in each lane.
#pragma once

#include <cstdint>

#define FLUXGRAIN_WALKS(WALK)                                                                  \
  WALK(kReference, "scalar", kPlain, referencePass, true)                                      \
  WALK(kSse2, "SSE2", kSse2, FLUXGRAIN_X86(sse2Pass), true)                                    \
  WALK(kAvx2, "AVX2", kAvx2, FLUXGRAIN_X86(avx2Pass), false)                                    \
  WALK(kAvx2Lanes, "AVX2-lanes", kAvx2, FLUXGRAIN_X86(avx2LanePass), false)                    \
  WALK(kAvx2LaneRows, "AVX2-lanes-rows", kAvx2, FLUXGRAIN_X86(avx2LaneRowPass), false)         \
  WALK(kAvx2Transposed, "AVX2-transposed", kAvx2, FLUXGRAIN_X86(avx2TransposedPass), false)    \
  WALK(kAvx2TransposedPrefetch, "AVX2-transposed-prefetch", kAvx2,                             \
       FLUXGRAIN_X86(avx2TransposedPrefetchPass), true)                                       \
  WALK(kAvx2TransposedTiles, "AVX2-transposed-tiles", kAvx2,                                   \
       FLUXGRAIN_X86(avx2TransposedTilePass), false)                                           \
  WALK(kAvx512, "AVX-512", kAvx512, FLUXGRAIN_X86(avx512Pass), false)                           \
  WALK(kAvx512Lanes, "AVX-512-lanes", kAvx512, FLUXGRAIN_X86(avx512LanePass), false)           \
  WALK(kAvx512LaneRows, "AVX-512-lanes-rows", kAvx512, FLUXGRAIN_X86(avx512LaneRowPass),       \
       false)                                                                                  \
  WALK(kAvx512Transposed, "AVX-512-transposed", kAvx512, FLUXGRAIN_X86(avx512TransposedPass),  \
       false)                                                                                  \
  WALK(kAvx512TransposedPrefetch, "AVX-512-transposed-prefetch", kAvx512,                      \
       FLUXGRAIN_X86(avx512TransposedPrefetchPass), true)                                     \
  WALK(kAvx512TransposedTiles, "AVX-512-transposed-tiles", kAvx512,                            \
       FLUXGRAIN_X86(avx512TransposedTilePass), false)                                         \
  WALK(kNeon, "NEON", kNeon, FLUXGRAIN_NEON(neonPass), true)

namespace fluxgrain {

// The instruction sets of the walks, and what a CPU must have to run each.
enum class WalkIsa : std::uint8_t {
  kPlain,   // nothing: every CPU
  kSse2,    // x86 SSE2
  kAvx2,    // x86 AVX2
  kAvx512,  // x86 AVX-512 F, BW, VL and DQ
  kNeon     // ARM NEON: every 64-bit ARM processor; on 32-bit ARM, where the system says so
};

#define FLUXGRAIN_WALK_ID(id, name, isa, entry, fallback) id,
enum class PassKernel : std::uint8_t { FLUXGRAIN_WALKS(FLUXGRAIN_WALK_ID) };
#undef FLUXGRAIN_WALK_ID

// A walk's row without its entry point (passKernels.h has those).
struct WalkRow {
  const char* fName;
  WalkIsa fIsa;
  bool fFallback;
};
#define FLUXGRAIN_WALK_ROW(id, name, isa, entry, fallback) {name, WalkIsa::isa, fallback},
inline constexpr WalkRow kWalkRows[] = {FLUXGRAIN_WALKS(FLUXGRAIN_WALK_ROW)};
#undef FLUXGRAIN_WALK_ROW
constexpr std::int32_t kPassKernelCount = std::int32_t(sizeof kWalkRows / sizeof kWalkRows[0]);

}  // namespace fluxgrain
