// Memory held by one instance: the bytes each buffer should take, computed from the frame size
// and the plug-in's profile, next to the heap growth that mallinfo2 sees across FF_INSTANTIATE
// and the first FF_PROCESSFRAME (which allocates nothing: slot images exist only once a code-16
// caller has handed over its descriptor). The time column of these rows means nothing.
#include <string>
#include <vector>

#include "benchSupport.h"
#include "engine/tables/dirTable.h"
#include "engine/cpu/feedbackPass.h"
#include "engine/tables/offsetCells.h"

namespace fluxgrain::bench {

namespace {

void memoryBench(benchmark::State& state, const PluginDef* def, FrameSize size) {
  using benchmark::Counter;
  const double pixels = double(size.fWidth) * double(size.fHeight);
  const double k = def->fProfile.fTableFactor;
  // fFeedback and fLastOutput, with the bytes after the frame that the 24-bit gathers read.
  const double frameBuffers = 2.0 * (double(size.bytes()) + kFeedbackSlack);
  // A table of K*W x K*H cells of 8 or 16 bits, with the padding the gathers read past its end,
  // up to a 4-byte word.
  auto tableBytes = [&](double cellBytes) {
    return (k * k * pixels + 4.0 / cellBytes - 1.0) * cellBytes;
  };
  // 8-bit cells for displacements in frames that take them, else 16 (every cell of these frame
  // sizes fits).
  const bool byteCells = byteCellsForFrame(std::size_t(size.fWidth), std::size_t(size.fHeight));
  const double waveTable = tableBytes(!def->fProfile.fOrbit && byteCells ? 1.0 : 2.0);
  // The pixel offset of every angle code, where the table has as many cells as there are codes;
  // the direction table itself is one per process, not the instance's.
  const double codeOffsets = def->fProfile.fOrbit && k * k * pixels >= double(kDirEntries)
                                 ? double(sizeof(std::int32_t)) * kDirEntries
                                 : 0.0;
  // Gralden's and Solvane's offset cells: a second table, of displacements (8 or 16 bits a cell
  // as above), where there are code offsets to make them from.
  const double offsetCells =
      def->fProfile.fOffsetCells && codeOffsets > 0.0 &&
              size.fWidth <= (byteCells ? kByteCellMaxWidth : kOffsetCellsMaxWidth)
          ? tableBytes(byteCells ? 1.0 : 2.0)
          : 0.0;
  const double records = double(sizeof(PlugObj) + sizeof(MultiFrame) + 32 * sizeof(FrameSlot));
  const double computed = frameBuffers + waveTable + codeOffsets + offsetCells + records;

  // Measured by the instantiate benchmark if it ran, else here.
  const std::string key = benchName("", *def, size);
  auto found = measuredGrowth().find(key);
  HeapGrowth growth;
  if (found != measuredGrowth().end()) growth = found->second;
  for (auto _ : state) {
    if (found != measuredGrowth().end()) continue;
    releaseSharedInstance();
    // Start the parallel runtime first, so that its own allocations are not counted.
    deleteInstance(*def, newInstance(*def, {16, 16}));
    std::vector<std::uint8_t> frame = makeFrame(size);
    const double before = heapInUse();
    PlugObj* obj = newInstance(*def, size);
    if (obj == nullptr) {
      state.SkipWithError("FF_INSTANTIATE failed");
      break;
    }
    growth.fInstantiate = heapInUse() - before;
    processFrame(*def, obj, frame.data());
    growth.fFirstFrame = heapInUse() - before;
    deleteInstance(*def, obj);
  }

  auto bytes = [](double v) { return Counter(v, Counter::kDefaults, Counter::kIs1024); };
  state.counters["frameBufs"] = bytes(frameBuffers);
  state.counters["WaveTable"] = bytes(waveTable);
  state.counters["codeOffsets"] = bytes(codeOffsets);
  state.counters["offsetCells"] = bytes(offsetCells);
  state.counters["computed"] = bytes(computed);
  state.counters["heap@inst"] = bytes(growth.fInstantiate);
  state.counters["heap@frame1"] = bytes(growth.fFirstFrame);
  state.counters["heap-computed"] = growth.fFirstFrame - computed;
}

const bool kRegistered = [] {
  for (const FrameSize& size : kSizes)
    for (const PluginDef* def : kEffectRecords)
      benchmark::RegisterBenchmark(benchName("InstanceMemory", *def, size).c_str(), memoryBench,
                                   def, size)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  return true;
}();

}  // namespace

}  // namespace fluxgrain::bench
