#include "engine/feedbackPass.h"

#include "engine/offsetCells.h"
#include "engine/passKernels.h"

#if FLUXGRAIN_NEON_KERNEL && !defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace fluxgrain {

namespace {

constexpr float kBlendHalf = 0.5f;

PassKernel detectBestKernel() {
#if FLUXGRAIN_X86_KERNELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
    return PassKernel::kAvx512;
  if (__builtin_cpu_supports("avx2")) return PassKernel::kAvx2;
  if (__builtin_cpu_supports("sse2")) return PassKernel::kSse2;
#elif FLUXGRAIN_NEON_KERNEL && defined(__aarch64__)
  return PassKernel::kNeon;  // part of every 64-bit ARM processor
#elif FLUXGRAIN_NEON_KERNEL
  // Optional on 32-bit ARM (some Cortex-A9 and Cortex-A5 chips lack it): ask the system.
  if ((getauxval(AT_HWCAP) & HWCAP_NEON) != 0) return PassKernel::kNeon;
#endif
  return PassKernel::kReference;
}

// The pixel offset every angle code stands for under this frame's multiplier, so that the walk
// looks up one word per pixel instead of scaling the code and reading its direction entry.
void fillCodeOffsets(std::int32_t* offsets, const PassContext& ctx) {
  for (std::int32_t code = 0; code < kDirEntries; ++code) offsets[code] = codeOffset(ctx, code);
}

}  // namespace

std::int32_t blendWeight(const PlugObj& obj, const EngineProfile& profile) {
  const float keep = 1.0f - obj.fParams[kBlend].fValue * kBlendHalf;
  return truncToInt32(double(keep) * profile.fBlendScale);
}

PassKernel bestPassKernel() {
  static const PassKernel best = detectBestKernel();
  return best;
}

const char* passKernelName(PassKernel kernel) {
  switch (kernel) {
    case PassKernel::kSse2:
      return "SSE2";
    case PassKernel::kAvx2:
      return "AVX2";
    case PassKernel::kAvx512:
      return "AVX-512";
    case PassKernel::kNeon:
      return "NEON";
    default:
      return "scalar";
  }
}

// The x86 kernels form a ladder (each CPU that has one has those below it); NEON stands alone.
bool passKernelAvailable(PassKernel kernel) {
  const PassKernel best = bestPassKernel();
  if (best == PassKernel::kNeon) return kernel == best || kernel == PassKernel::kReference;
  return kernel <= best;
}

void runFeedbackPassWith(PassKernel kernel, PlugObj& obj, const WarpQuad& quad,
                         const EngineProfile& profile, const FrameSlot& input,
                         const PassCopies& copies, PassTiles tiles) {
  const std::int32_t w = obj.fWidth, h = obj.fHeight, k = profile.fTableFactor;
  if (w <= 0 || h <= 0) return;
  // Both products fit int32: instantiate refuses larger frames.
  PassContext ctx{static_cast<const std::uint8_t*>(input.fImage),
                        obj.fFeedback,
                        obj.fLastOutput,
                        obj.fWaveTable,
                        obj.fCompactTable,
                        obj.fByteTable,
                        obj.fDirTable,
                        nullptr,
                        w,
                        h,
                        k * w,
                        k * k * w * h - 1,
                        w * h - 1,
                        blendWeight(obj, profile),
                        profile.fOrbit ? angleMultiplier(obj, profile) : 0,
                        profile.fDirMask,
                        copies,
                        tiles};
  const std::int32_t bpp = input.fBytesPerPixel;
  // The 16-bit blend lanes hold weights 0 to 256, all that a limited "Blend" gives.
  if (ctx.fWeight < 0 || ctx.fWeight > 256 || !passKernelAvailable(kernel))
    kernel = PassKernel::kReference;
  if (kernel != PassKernel::kReference && obj.fCodeOffsets != nullptr) {
    if (!obj.fCodeOffsetsFilled || obj.fCodeOffsetsAngMul != ctx.fAngMul) {
      fillCodeOffsets(obj.fCodeOffsets, ctx);
      obj.fCodeOffsetsFilled = true;
      obj.fCodeOffsetsAngMul = ctx.fAngMul;
    }
    ctx.fCodeOffsets = obj.fCodeOffsets;
  }
  // Whole offset cells are a table of displacements: the walk of the seven-parameter plug-ins.
  bool angleCodes = profile.fOrbit;
  if (kernel != PassKernel::kReference && useOffsetCells(obj, ctx)) {
    ctx.fTable = nullptr;
    ctx.fCompactTable = obj.fOffsetCells;
    ctx.fByteTable = obj.fOffsetByteCells;
    angleCodes = false;
  }
  switch (kernel) {
#if FLUXGRAIN_X86_KERNELS
    case PassKernel::kAvx512:
      return avx512Pass(ctx, quad, bpp, angleCodes);
    case PassKernel::kAvx2:
      return avx2Pass(ctx, quad, bpp, angleCodes);
    case PassKernel::kSse2:
      return sse2Pass(ctx, quad, bpp, angleCodes);
#endif
#if FLUXGRAIN_NEON_KERNEL
    case PassKernel::kNeon:
      return neonPass(ctx, quad, bpp, angleCodes);
#endif
    default:
      return referencePass(ctx, quad, bpp, profile.fOrbit);
  }
}

void runFeedbackPass(PlugObj& obj, const WarpQuad& quad, const EngineProfile& profile,
                     const FrameSlot& input, const PassCopies& copies) {
  runFeedbackPassWith(bestPassKernel(), obj, quad, profile, input, copies);
}

}  // namespace fluxgrain
