// Per-frame cost: FF_PROCESSFRAME through dispatch for every plug-in at both pixel sizes, beside
// two references (memcpy of one frame, frei0r's vertigo); and for one plug-in of each family the
// engine step alone, without the copies into the slots and the host's frame that the frame call
// makes block by block on the way, so that the whole frame call can be split into the two.
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "benchSupport.h"
#include "engine/cpu/feedbackPass.h"
#include "engine/motion.h"
#include "engine/tables/offsetCells.h"
#include "engine/tables/waveTable.h"
#include "pipeline/frameStep.h"
#if FLUXGRAIN_BENCH_FREI0R
#include "frei0r/frei0rFace.h"
#endif
#include "shell/params.h"

namespace fluxgrain::bench {

namespace {

// The instance for a frame benchmark, in the state a performer's instance reaches within a second
// or two: its walk picked (a frame per walk, in a few rounds) and, in Gralden and Solvane, the
// offset cells made (a part a frame once "Ang Mul" holds still: about 25 frames at 1920x1080, 75
// at 3840x2160). nullptr after a failure, which is reported.
PlugObj* readyInstance(benchmark::State& state, const PluginDef& def, const FrameSize& size,
                       std::vector<std::uint8_t>& frame) {
  PlugObj* obj = sharedInstance(def, size);
  if (obj == nullptr) {
    state.SkipWithError("FF_INSTANTIATE failed");
    return nullptr;
  }
  const std::size_t cells = waveTableCells(*obj, def.fProfile.fTableFactor);
  const int picking = 2 * kPickerFrames;  // the angle codes' picker, then the offset cells'
  const int mostFrames = 1 + kSteadyFrames + int(cells / kChunkCells) + 1 + picking;
  auto cellsPending = [&] {
    return (obj->fOffsetCells != nullptr || obj->fOffsetByteCells != nullptr) &&
           obj->fOffsetCellsDone < cells;
  };
  int frames = 0;
  do {
    if (!processFrame(def, obj, frame.data())) {
      state.SkipWithError("FF_PROCESSFRAME failed");
      return nullptr;
    }
  } while (++frames < mostFrames && (cellsPending() || walkStillPicked(*obj)));
  return obj;
}

// The walk the instance's last frame ran, as the row's label.
void labelWalk(benchmark::State& state, const PlugObj& obj) {
  state.SetLabel(std::string("walk ") + passKernelName(obj.fLastWalk));
}

// FF_PROCESSFRAME in place, as a host calls it, each call on a new input frame.
void processFrameBench(benchmark::State& state, const PluginDef* def, FrameSize size) {
  std::vector<std::uint8_t> frame = makeFrame(size);
  PlugObj* obj = readyInstance(state, *def, size, frame);
  if (obj == nullptr) return;
  FramePool pool(size);
  FrameClock clock;
  for (auto _ : state) {
    pool.next(state, frame.data());
    clock.start();
    processFrame(*def, obj, frame.data());
    clock.stop();
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, size, clock.milliseconds());
  labelWalk(state, *obj);
}

// FF_PROCESSFRAMECOPY from one frame into another, as a host with separate frames calls it.
void processFrameCopyBench(benchmark::State& state, const PluginDef* def, FrameSize size) {
  std::vector<std::uint8_t> input = makeFrame(size), output(size.bytes());
  PlugObj* obj = readyInstance(state, *def, size, output);
  if (obj == nullptr) return;
  void* inputs[1] = {input.data()};
  const ProcessFrameCopyStruct copy{1, inputs, output.data()};
  FramePool pool(size);
  FrameClock clock;
  for (auto _ : state) {
    pool.next(state, input.data());
    clock.start();
    dispatch(*def, FF_PROCESSFRAMECOPY, mixedPointer(&copy), obj);
    clock.stop();
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, size, clock.milliseconds());
  labelWalk(state, *obj);
}

#if FLUXGRAIN_BENCH_FREI0R
// f0r_update of the frei0r face: FF_PROCESSFRAMECOPY behind the adapter, so it must cost the
// same as the row above (no frame copy of its own). Its own stream, made by f0r_construct.
void frei0rUpdateBench(benchmark::State& state, const PluginDef* def, FrameSize size) {
  releaseSharedInstance();
  f0r_instance_t inst = frei0rConstruct(*def, unsigned(size.fWidth), unsigned(size.fHeight));
  if (inst == nullptr) {
    state.SkipWithError("f0r_construct failed");
    return;
  }
  const std::size_t pixels = std::size_t(size.fWidth) * std::size_t(size.fHeight);
  const std::vector<std::uint8_t> bytes = makeFrame(size);
  std::vector<std::uint32_t> input(pixels), output(pixels);
  std::memcpy(input.data(), bytes.data(), bytes.size());
  // Frames one after another at 25 per second, each the next of its stream, as one thread of
  // a host hands them over: the frame order's bookkeeping is part of the cost.
  double time = 0.0;
  frei0rUpdate(*def, inst, time, input.data(), output.data());  // the slot images now exist
  FramePool pool(size);
  FrameClock clock;
  for (auto _ : state) {
    pool.next(state, reinterpret_cast<std::uint8_t*>(input.data()));
    time += 0.04;
    clock.start();
    frei0rUpdate(*def, inst, time, input.data(), output.data());
    clock.stop();
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, size, clock.milliseconds());
  frei0rDestruct(*def, inst);
}
#endif

// The engine step of a frame with the kernel named (a kernel the CPU lacks is skipped), or with
// none named the walk the instance's picker chose: phase advance, warp quad and the pass over the
// input frame. Alone, none of the frame copies; as a frame call, what FF_PROCESSFRAME in place
// does before any code-16 hand-over (limit the parameters, swap the buffers, run the pass writing
// into the frame), for the figures of a CPU whose picker chooses that kernel.
void passBench(benchmark::State& state, const PluginDef* def, FrameSize size,
               std::optional<PassKernel> named, bool frameCall) {
  if (named && !passKernelAvailable(*named)) {
    state.SkipWithError("this CPU lacks the kernel's instructions");
    return;
  }
  std::vector<std::uint8_t> frame = makeFrame(size);
  PlugObj* obj = readyInstance(state, *def, size, frame);
  if (obj == nullptr) return;
  const PassKernel kernel = named ? *named : obj->fLastWalk;
  const FrameSlot input = imageSlot(size.fBytesPerPixel, frame.data(), size.fWidth, size.fHeight);
  PassCopies copies;
  if (frameCall) copies.fOutputCopies[0] = frame.data();
  const EngineProfile& profile = def->fProfile;
  FramePool pool(size);
  FrameClock clock;
  for (auto _ : state) {
    pool.next(state, frame.data());
    clock.start();
    WarpQuad quad;
    if (frameCall) {
      quad = stepFrame(*def, *obj).fQuad;
    } else {
      advancePhases(*obj, profile);
      quad = computeWarpQuad(*obj, profile);
    }
    runFeedbackPassWith(kernel, *obj, quad, profile, input, copies);
    clock.stop();
    benchmark::DoNotOptimize(obj->fLastOutput);
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, size, clock.milliseconds());
  labelWalk(state, *obj);
}

// memcpy of one frame: the floor under any per-frame work.
void memcpyBench(benchmark::State& state, FrameSize size) {
  std::vector<std::uint8_t> from = makeFrame(size), to(size.bytes(), 0);
  const LoopClock clock;
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, size, clock.milliseconds());
}

// At the default "Step Val" the quad turns once in kQuadTurnFrames (183) frames, and the orbit of
// the eight-parameter plug-ins goes round once in twice as many. A frame's cost depends on the angle at which
// the walk crosses the table (by up to half), so every plug-in's frame benchmark runs this many
// frames: its average then covers every angle, whatever angle the animation starts at.
constexpr benchmark::IterationCount kFramesPerTurn = 2 * kQuadTurnFrames;

// Frames of one benchmark of a size: a whole turn, but at 3840 x 2160 a third of one (the first
// 122 angles), which keeps a run of every benchmark within an hour on a busy machine.
benchmark::IterationCount framesOf(const FrameSize& size) {
  return size.fWidth >= 3840 ? kFramesPerTurn / 3 : kFramesPerTurn;
}

// One plug-in of each family for the split of the frame call into pass and copies.
bool splitEffect(const PluginDef* def) { return def == &kPellum || def == &kGralden; }

template <class... Args>
benchmark::internal::Benchmark* registerFrameBench(const std::string& name, Args&&... args) {
  return benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// Each size in turn: the two references, every plug-in's frame call at 32 and then 24 bits per
// pixel, the pass alone right after the frame call of the two split plug-ins (sharing their
// instance), at 32 bits their FF_PROCESSFRAMECOPY and f0r_update, every plug-in's 32-bit frame
// call with the AVX2 walk beside the one this CPU picks (at 1920 x 1080 and above), and the pass
// of the two split plug-ins with each kernel.
const bool kRegistered = [] {
  for (const FrameSize& size : kSizes) {
    registerFrameBench("Memcpy/" + sizeName(size), memcpyBench, size);
    registerFrameBench("Vertigo/" + sizeName(size), vertigoBench, size)->Iterations(framesOf(size));
    for (std::int32_t bpp : {4, 3}) {
      const FrameSize format = withDepth(size, bpp);
      for (const PluginDef* def : kEffectRecords) {
        registerFrameBench(benchName("ProcessFrame", *def, format), processFrameBench, def, format)
            ->Iterations(framesOf(size));
        if (splitEffect(def))
          registerFrameBench(benchName("PassOnly", *def, format), passBench, def, format,
                             std::nullopt, false)
              ->Iterations(framesOf(size));
        if (bpp == 4 && size.fWidth >= 1920)
          registerFrameBench(benchName("ProcessFrame", *def, format) + "/AVX2",
                             passBench, def, format, std::optional(PassKernel::kAvx2), true)
              ->Iterations(framesOf(size));
        if (bpp != 4 || !splitEffect(def)) continue;
        // The frame call of the two faces with separate frames: FreeFrame's and frei0r's.
        registerFrameBench(benchName("ProcessFrameCopy", *def, format), processFrameCopyBench,
                           def, format)
            ->Iterations(framesOf(size));
#if FLUXGRAIN_BENCH_FREI0R
        registerFrameBench(benchName("Frei0rUpdate", *def, format), frei0rUpdateBench, def,
                           format)
            ->Iterations(framesOf(size));
#endif
      }
    }
    // Every kernel's pass at 32 bits per pixel, the plain scalar one included.
    for (const PluginDef* def : kEffectRecords) {
      if (!splitEffect(def)) continue;
      for (std::int32_t i = 0; i < kPassKernelCount; ++i) {
        const PassKernel kernel = PassKernel(i);
        registerFrameBench(benchName("PassOnly", *def, size) + "/" + passKernelName(kernel),
                           passBench, def, size, std::optional(kernel), false)
            ->Iterations(framesOf(size));
      }
    }
  }
  return true;
}();

}  // namespace

}  // namespace fluxgrain::bench
