// The frei0r reference: the system's vertigo plug-in (a feedback zoom-and-rotate without a
// table), loaded with dlopen and driven through frei0r's C interface at the same frame sizes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "benchSupport.h"

#if __has_include(<frei0r.h>)
#include "testkit/frei0rLibrary.h"
#define FLUXGRAIN_HAVE_FREI0R 1
#endif

namespace fluxgrain::bench {

#if FLUXGRAIN_HAVE_FREI0R

namespace {

struct Frei0rPlugin {
  Frei0rLibrary fLibrary;
  std::string fPath;
};

// The first vertigo.so on FREI0R_PATH or in the usual plug-in folders, initialised once for the
// program's lifetime; fLibrary.fHandle stays null if there is none.
const Frei0rPlugin& vertigo() {
  static const Frei0rPlugin plugin = [] {
    Frei0rPlugin p;
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("FREI0R_PATH")) dirs.emplace_back(env);
    for (const char* d : {"/usr/lib/frei0r-1", "/usr/lib/x86_64-linux-gnu/frei0r-1",
                          "/usr/local/lib/frei0r-1", "/usr/lib64/frei0r-1"})
      dirs.emplace_back(d);
    for (const std::string& dir : dirs) {
      p.fPath = dir + "/vertigo.so";
      if (p.fLibrary.open(p.fPath) && p.fLibrary.fInit() != 0) break;
      p.fLibrary.close();
    }
    return p;
  }();
  return plugin;
}

}  // namespace

const Frei0rLibrary* systemVertigo() {
  const Frei0rLibrary& library = vertigo().fLibrary;
  return library.fHandle != nullptr ? &library : nullptr;
}

void vertigoBench(benchmark::State& state, FrameSize size) {
  const Frei0rPlugin& plugin = vertigo();
  const Frei0rLibrary& p = plugin.fLibrary;
  if (p.fHandle == nullptr) {
    state.SkipWithError("frei0r vertigo.so not found (Debian package frei0r-plugins)");
    return;
  }
  f0r_instance_t inst = p.fConstruct(unsigned(size.fWidth), unsigned(size.fHeight));
  if (inst == nullptr) {
    state.SkipWithError("f0r_construct failed");
    return;
  }
  state.SetLabel(plugin.fPath);
  const std::size_t pixels = std::size_t(size.fWidth) * std::size_t(size.fHeight);
  std::vector<std::uint8_t> bytes = makeFrame(size);
  std::vector<std::uint32_t> in(pixels), out(pixels);
  std::memcpy(in.data(), bytes.data(), bytes.size());
  double time = 0.0;
  FramePool pool(size);
  FrameClock clock;
  for (auto _ : state) {
    pool.next(state, reinterpret_cast<std::uint8_t*>(in.data()));
    clock.start();
    p.fUpdate(inst, time, in.data(), out.data());
    clock.stop();
    time += 1.0 / 30.0;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  setFrameCounters(state, size, clock.milliseconds());
  p.fDestruct(inst);
}

#else

void vertigoBench(benchmark::State& state, FrameSize) {
  state.SkipWithError("built without frei0r.h (Debian package frei0r-plugins-dev)");
}

#endif

}  // namespace fluxgrain::bench
