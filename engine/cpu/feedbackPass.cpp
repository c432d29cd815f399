#include "engine/cpu/feedbackPass.h"

#include <cstdio>
#include <cstdlib>

#include "engine/tables/offsetCells.h"
#include "engine/cpu/passKernels.h"
#include "platform/threadClock.h"

#if FLUXGRAIN_NEON_KERNEL && !defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace fluxgrain {

namespace {

constexpr float kBlendHalf = 0.5f;

// The walks this CPU has the instructions of, and the first of its widest instructions.
struct CpuWalks {
  bool fHas[kPassKernelCount];
  PassKernel fFirst;
};

// Whether this CPU has the instructions of a walk.
bool cpuHas(WalkIsa isa) {
  switch (isa) {
    case WalkIsa::kPlain:
      return true;
#if FLUXGRAIN_X86_KERNELS
    case WalkIsa::kSse2:
      return __builtin_cpu_supports("sse2");
    case WalkIsa::kAvx2:
      return __builtin_cpu_supports("avx2");
    case WalkIsa::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
#elif FLUXGRAIN_NEON_KERNEL && defined(__aarch64__)
    case WalkIsa::kNeon:
      return true;  // part of every 64-bit ARM processor
#elif FLUXGRAIN_NEON_KERNEL
    case WalkIsa::kNeon:
      // Optional on 32-bit ARM (some Cortex-A9 and Cortex-A5 chips lack it): ask the system.
      return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
    default:
      return false;
  }
}

// The walks of the table that this build has and this CPU can run; the first walk is the last
// fallback among them (the table goes from the fewest instructions to the most).
CpuWalks detectWalks() {
#if FLUXGRAIN_X86_KERNELS
  __builtin_cpu_init();
#endif
  CpuWalks walks{};
  walks.fFirst = PassKernel::kReference;
  for (std::int32_t i = 0; i < kPassKernelCount; ++i) {
    walks.fHas[i] = kPassEntries[i] != nullptr && cpuHas(kWalkRows[i].fIsa);
    if (walks.fHas[i] && kWalkRows[i].fFallback) walks.fFirst = PassKernel(i);
  }
  return walks;
}

const CpuWalks& cpuWalks() {
  static const CpuWalks walks = detectWalks();
  return walks;
}

WalkCandidates findCandidates() {
  const CpuWalks& cpu = cpuWalks();
  const char* forced = std::getenv("FLUXGRAIN_WALK");
  PassKernel kernel = PassKernel::kReference;
  if (forced != nullptr && *forced != '\0') {
    if (walkNamed(forced, kernel) && cpu.fHas[std::int32_t(kernel)])
      return {{kernel}, 1, kernel};
    std::fprintf(stderr, "fluxgrain: FLUXGRAIN_WALK=%s names no walk this CPU has; the walks "
                 "are measured\n", forced);
  }
  WalkCandidates c{{}, 0, cpu.fFirst};
  for (std::int32_t i = 0; i < kPassKernelCount; ++i)
    if (PassKernel(i) != PassKernel::kReference && cpu.fHas[i]) c.fKernels[c.fCount++] = PassKernel(i);
  if (c.fCount == 0) c.fKernels[c.fCount++] = PassKernel::kReference;
  return c;
}

// The pixel offset every angle code stands for under this frame's multiplier, so that the walk
// looks up one word per pixel instead of scaling the code and reading its direction entry.
void fillCodeOffsets(std::int32_t* offsets, const PassContext& ctx) {
  for (std::int32_t code = 0; code < kDirEntries; ++code) offsets[code] = codeOffset(ctx, code);
}

// A frame's pass made ready for a walk: its context, and whether it reads angle codes. fFast is
// false where only the reference may run it.
struct PreparedPass {
  PassContext fCtx;
  std::int32_t fBytesPerPixel;
  bool fAngleCodes;
  bool fFast;
};

// The pass of this frame for a vector walk (fast) or the reference; false for an empty frame.
// A fast one fills the code offsets for the frame's multiplier and makes the next part of the
// offset cells, reading them once they are whole.
bool preparePass(bool fast, PlugObj& obj, const EngineProfile& profile, const FrameSlot& input,
                 const PassCopies& copies, PassTiles tiles, PreparedPass& pass) {
  const std::int32_t w = obj.fWidth, h = obj.fHeight, k = profile.fTableFactor;
  if (w <= 0 || h <= 0) return false;
  // Both products fit int32: instantiate refuses larger frames.
  PassContext& ctx = pass.fCtx;
  ctx = PassContext{.fInput = static_cast<const std::uint8_t*>(input.fImage),
                    .fFeedback = obj.fFeedback,
                    .fOutput = obj.fLastOutput,
                    .fTable = obj.fWaveTable,
                    .fCompactTable = obj.fCompactTable,
                    .fByteTable = obj.fByteTable,
                    .fDirTable = obj.fDirTable,
                    .fCodeOffsets = nullptr,
                    .fWidth = w,
                    .fHeight = h,
                    .fTableWidth = k * w,
                    .fLastCell = k * k * w * h - 1,
                    .fLastPixel = w * h - 1,
                    .fWeight = blendWeight(obj, profile),
                    .fAngMul = profile.fOrbit ? angleMultiplier(obj, profile) : 0,
                    .fDirMask = profile.fDirMask,
                    .fCopies = copies,
                    .fTiles = tiles};
  pass.fBytesPerPixel = input.fBytesPerPixel;
  pass.fAngleCodes = profile.fOrbit;
  // The 16-bit blend lanes hold weights 0 to 256, all that a limited "Blend" gives.
  pass.fFast = fast && ctx.fWeight >= 0 && ctx.fWeight <= 256;
  if (!pass.fFast) return true;
  if (obj.fCodeOffsets != nullptr) {
    if (!obj.fCodeOffsetsFilled || obj.fCodeOffsetsAngMul != ctx.fAngMul) {
      fillCodeOffsets(obj.fCodeOffsets, ctx);
      obj.fCodeOffsetsFilled = true;
      obj.fCodeOffsetsAngMul = ctx.fAngMul;
    }
    ctx.fCodeOffsets = obj.fCodeOffsets;
  }
  // Whole offset cells are a table of displacements: the walk of the seven-parameter plug-ins.
  if (useOffsetCells(obj, ctx)) {
    ctx.fTable = nullptr;
    ctx.fCompactTable = obj.fOffsetCells;
    ctx.fByteTable = obj.fOffsetByteCells;
    pass.fAngleCodes = false;
  }
  return true;
}

void runPrepared(PassKernel kernel, const PreparedPass& pass, const WarpQuad& quad) {
  const PassEntry entry = pass.fFast ? kPassEntries[std::int32_t(kernel)] : referencePass;
  (entry != nullptr ? entry : referencePass)(pass.fCtx, quad, pass.fBytesPerPixel, pass.fAngleCodes);
}

// The bytes a cell of the table the walk reads takes.
std::int32_t tableForm(const PassContext& ctx) {
  return ctx.fByteTable != nullptr ? 1 : ctx.fCompactTable != nullptr ? 2 : 4;
}

}  // namespace

std::int32_t blendWeight(const PlugObj& obj, const EngineProfile& profile) {
  const float keep = 1.0f - obj.fParams[kBlend].fValue * kBlendHalf;
  return truncToInt32(double(keep) * profile.fBlendScale);
}

void prepareOffsetCells(PlugObj& obj, const EngineProfile& profile) {
  if (walkCandidates().fKernels[0] == PassKernel::kReference) return;  // no walk reads them
  PreparedPass pass;
  const FrameSlot none = imageSlot(bytesPerPixel(obj.fBitDepth), nullptr, obj.fWidth, obj.fHeight);
  if (preparePass(true, obj, profile, none, {}, kPassTiles, pass) && pass.fFast && pass.fAngleCodes)
    makeOffsetCellsAtOnce(obj, pass.fCtx);
}

PassKernel firstPassKernel() { return cpuWalks().fFirst; }

bool passKernelAvailable(PassKernel kernel) {
  const auto i = std::int32_t(kernel);
  return i >= 0 && i < kPassKernelCount && cpuWalks().fHas[i];
}

const WalkCandidates& walkCandidates() {
  static const WalkCandidates candidates = findCandidates();
  return candidates;
}

bool walkStillPicked(const PlugObj& obj) {
  return walkCandidates().fCount > 1 && walkPickerMeasuring(obj.fWalkPickers[obj.fLastPicker]);
}

void runFeedbackPassWith(PassKernel kernel, PlugObj& obj, const WarpQuad& quad,
                         const EngineProfile& profile, const FrameSlot& input,
                         const PassCopies& copies, PassTiles tiles) {
  PreparedPass pass;
  if (!passKernelAvailable(kernel)) kernel = PassKernel::kReference;
  if (!preparePass(kernel != PassKernel::kReference, obj, profile, input, copies, tiles, pass))
    return;
  runPrepared(kernel, pass, quad);
  obj.fLastWalk = pass.fFast ? kernel : PassKernel::kReference;
}

void runFeedbackPass(PlugObj& obj, const WarpQuad& quad, const EngineProfile& profile,
                     const FrameSlot& input, const PassCopies& copies) {
  const WalkCandidates& candidates = walkCandidates();
  PreparedPass pass;
  if (!preparePass(candidates.fKernels[0] != PassKernel::kReference, obj, profile, input, copies,
                   kPassTiles, pass))
    return;
  if (!pass.fFast) {
    runPrepared(PassKernel::kReference, pass, quad);
    obj.fLastWalk = PassKernel::kReference;
    return;
  }
  obj.fLastPicker = pass.fAngleCodes ? 1 : 0;
  WalkPicker& picker = obj.fWalkPickers[obj.fLastPicker];
  const std::uint64_t key = walkPickerKey(&profile, obj.fWidth, obj.fHeight, pass.fBytesPerPixel,
                                          tableForm(pass.fCtx), pass.fAngleCodes);
  const FramePlan plan = planFrame(picker, candidates, key, obj.fHeight);
  obj.fLastWalk = plan.fWalks[0];
  if (!plan.fMeasured) return runPrepared(plan.fWalks[0], pass, quad);
  // A measured frame: each band by its walk, timed.
  std::int64_t times[kMaxPlanBands];
  for (std::int32_t i = 0; i < plan.fBands; ++i) {
    pass.fCtx.fFirstRow = plan.fFirstRows[i];
    pass.fCtx.fEndRow = plan.fFirstRows[i + 1];
    const std::int64_t start = threadTicks();
    runPrepared(plan.fWalks[i], pass, quad);
    times[i] = threadTicks() - start;
  }
  bandsMeasured(picker, plan, times);
}

}  // namespace fluxgrain
