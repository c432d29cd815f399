// The fixed cost of a plugMain call that takes an instance: the check of the ID against the live
// instances (with one, or with 64 alive and the one asked for made last), and for the codes that
// compute, switching the thread to the default floating-point state and back. Beside the frame
// benchmarks: a frame call of 640x480 takes hundreds of microseconds.
#include <string>
#include <utility>
#include <vector>

#include "benchSupport.h"

namespace fluxgrain::bench {

namespace {

void instanceCallBench(benchmark::State& state, FFUInt32 code, int liveInstances) {
  releaseSharedInstance();
  std::vector<PlugObj*> instances;
  for (int i = 0; i < liveInstances; ++i) instances.push_back(newInstance(kPellum, {8, 8}));
  PlugObj* asked = instances.back();
  if (asked == nullptr) state.SkipWithError("FF_INSTANTIATE failed");
  for (auto _ : state) {
    if (asked == nullptr) break;
    const FFMixed r = dispatch(kPellum, code, mixedWord(kBlend), asked);
    benchmark::DoNotOptimize(r);
  }
  for (PlugObj* obj : instances)
    if (obj != nullptr) deleteInstance(kPellum, obj);
}

const bool kRegistered = [] {
  for (int live : {1, 64}) {
    for (const auto& [code, name] : {std::pair{FF_GETPARAMETER, "FF_GETPARAMETER"},
                                     std::pair{FF_GETPARAMETERDISPLAY, "FF_GETPARAMETERDISPLAY"}}) {
      std::string title = "Call/";
      title.append(name).append("/").append(std::to_string(live)).append("-live");
      benchmark::RegisterBenchmark(title.c_str(), instanceCallBench, code, live);
    }
  }
  return true;
}();

}  // namespace

}  // namespace fluxgrain::bench
