// The implementations of the feedback pass that runFeedbackPass chooses from, and each walk's
// entry point in the order of the walks' table (walkTable.h).
#pragma once

#include <cstdint>

#include "engine/cpu/passContext.h"
#include "engine/cpu/walkTable.h"

namespace fluxgrain {

// One pixel and one byte at a time, as the algorithm reads.
void referencePass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                   bool angleCodes);

#if defined(__x86_64__) || defined(__i386__)
#define FLUXGRAIN_X86_KERNELS 1
// SSE2: a row at a time in blocks of columns, the column quotients in double lanes, the table
// lookups per pixel, the blend in 16-bit lanes. AVX2: eight columns at a time wholly in vector
// registers, the lookups by hardware gather; the AVX2 lane walk the same with the lookups as
// scalar loads into the lanes (laneLoads.h). AVX-512 (F, BW, VL, DQ): the AVX2 walks sixteen
// columns at a time. The caller checks that the CPU has the instructions.
void sse2Pass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
              bool angleCodes);
void avx2Pass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
              bool angleCodes);
void avx2LanePass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                  bool angleCodes);
void avx512Pass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                bool angleCodes);
void avx512LanePass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                    bool angleCodes);
// The two lane walks in row order, whatever the context's tiles (kRowTiles).
void avx2LaneRowPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                     bool angleCodes);
void avx512LaneRowPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                       bool angleCodes);
// The AVX2 and AVX-512 lane walks with their positions worked out a row a lane, eight and
// sixteen rows a band (transposedWalk.h); the same walks fetching the table lines of each
// block ahead by software prefetch; the prefetching walks in narrow tiles; and the prefetching
// AVX-512 walk fetching scattered 32-bit feedback pixels by masked loads.
void avx2TransposedPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                        bool angleCodes);
void avx2TransposedPrefetchPass(const PassContext& ctx, const WarpQuad& q,
                                std::int32_t bytesPerPixel, bool angleCodes);
void avx2TransposedTilePass(const PassContext& ctx, const WarpQuad& q,
                            std::int32_t bytesPerPixel, bool angleCodes);
void avx512TransposedPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                          bool angleCodes);
void avx512TransposedPrefetchPass(const PassContext& ctx, const WarpQuad& q,
                                  std::int32_t bytesPerPixel, bool angleCodes);
void avx512TransposedTilePass(const PassContext& ctx, const WarpQuad& q,
                              std::int32_t bytesPerPixel, bool angleCodes);
#endif

#if defined(__aarch64__) || (defined(__arm__) && defined(__linux__) && !defined(__SOFTFP__))
#define FLUXGRAIN_NEON_KERNEL 1
// NEON: the vector walk four columns at a time, its two lookups (table cell, feedback pixel) as
// four scalar loads into the lanes, as NEON has no gather. Every 64-bit ARM processor has NEON;
// on 32-bit ARM the caller checks that this one does.
void neonPass(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
              bool angleCodes);
#endif

#if FLUXGRAIN_X86_KERNELS
#define FLUXGRAIN_X86(entry) entry
#else
#define FLUXGRAIN_X86(entry) nullptr
#endif
#if FLUXGRAIN_NEON_KERNEL
#define FLUXGRAIN_NEON(entry) entry
#else
#define FLUXGRAIN_NEON(entry) nullptr
#endif

// Each walk's entry point, by PassKernel; null for a walk this build has not.
using PassEntry = void (*)(const PassContext& ctx, const WarpQuad& q, std::int32_t bytesPerPixel,
                           bool angleCodes);
#define FLUXGRAIN_WALK_ENTRY(id, name, isa, entry, fallback) entry,
inline constexpr PassEntry kPassEntries[kPassKernelCount] = {FLUXGRAIN_WALKS(FLUXGRAIN_WALK_ENTRY)};
#undef FLUXGRAIN_WALK_ENTRY

}  // namespace fluxgrain
