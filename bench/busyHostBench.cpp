// The frame loop of a busy host, counted from the first frame of a new instance: each plug-in in a
// process of its own (so that nothing it learnt in the process before helps it), FF_PROCESSFRAME
// in place on a fresh input each call, and between two frame calls the work a host does between
// effects: frei0r's vertigo on a frame of its own, then a copy of kOtherCopyBytes, which together
// go through well over 48 MiB, so the plug-in's table, feedback and frames meet cold caches every
// frame as they do in a host. vertigo's time in the same loop is the reference.
//
//   fluxgrain_busy_host [--size WxH] [--frames N] [--depth 24|32] [--trace] [EFFECT ...]
//
// EFFECT is an effect's name (Pellum ...); --trace prints each frame of the first instance.
//
// Per plug-in it prints the median time of its frames and of vertigo's, their ratio, the frame
// from which the walk stood chosen, the slowest frame while it was chosen (the first 30 frames at
// least) over the median of the frames after, and the same two figures for a second instance of
// the same plug-in and size in the same process. Figures for reading: nothing here passes or
// fails on them.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "benchSupport.h"
#include "engine/cpu/feedbackPass.h"
#include "shell/plugObj.h"
#include "testkit/frei0rLibrary.h"

namespace fluxgrain::bench {

namespace {

constexpr std::size_t kOtherCopyBytes = std::size_t(48) << 20;
// The frames in which the walk must be chosen without a slow frame.
constexpr int kChoiceFrames = 30;

struct Options {
  FrameSize fSize{1920, 1080};
  int fFrames = kQuadTurnFrames;
  std::vector<int> fEffects;  // indices into kEffectRecords
  bool fTrace = false;         // each frame's time of the first instance, to stderr
};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The CPU as /proc/cpuinfo names it, with its family and model.
std::string cpuLine() {
  std::ifstream info("/proc/cpuinfo");
  std::string line, name = "unknown CPU", family = "?", model = "?";
  auto value = [](const std::string& l) { return l.substr(l.find(':') + 2); };
  while (std::getline(info, line)) {
    if (line.rfind("model name", 0) == 0) name = value(line);
    else if (line.rfind("cpu family", 0) == 0) family = value(line);
    else if (line.rfind("model\t", 0) == 0) model = value(line);
    else if (line.empty() && name != "unknown CPU") break;
  }
  return name + " (family " + family + ", model " + model + ")";
}

// vertigo from the system's frei0r plug-ins, with frames of its own.
struct Vertigo {
  Frei0rLibrary fLibrary;
  f0r_instance_t fInstance = nullptr;
  std::vector<std::uint32_t> fIn, fOut;
  double fTime = 0.0;
};

bool openVertigo(Vertigo& v, const FrameSize& size) {
  for (const char* dir : {"/usr/lib/frei0r-1", "/usr/lib/x86_64-linux-gnu/frei0r-1",
                          "/usr/local/lib/frei0r-1", "/usr/lib64/frei0r-1"}) {
    if (v.fLibrary.open(std::string(dir) + "/vertigo.so") && v.fLibrary.fInit() != 0) break;
    v.fLibrary.close();
  }
  if (v.fLibrary.fHandle == nullptr) return false;
  v.fInstance = v.fLibrary.fConstruct(unsigned(size.fWidth), unsigned(size.fHeight));
  const std::size_t pixels = std::size_t(size.fWidth) * std::size_t(size.fHeight);
  v.fIn.resize(pixels);
  v.fOut.resize(pixels);
  return v.fInstance != nullptr;
}

// The frames of one instance, the plug-in's and vertigo's beside them, and when its walk stood.
struct Run {
  std::vector<double> fEffect, fVertigo;
  int fChosenAt = -1;
  std::string fWalk;
};

Run runInstance(const PluginDef& def, const Options& o, int frames, Vertigo& vertigo,
                const std::vector<std::vector<std::uint8_t>>& pool,
                std::vector<std::uint8_t>& otherFrom, std::vector<std::uint8_t>& otherTo) {
  Run run;
  PlugObj* obj = newInstance(def, o.fSize);
  if (obj == nullptr) return run;
  std::vector<std::uint8_t> frame(o.fSize.bytes());
  for (int i = 0; i < frames; ++i) {
    const std::vector<std::uint8_t>& fresh = pool[std::size_t(i) % pool.size()];
    std::memcpy(frame.data(), fresh.data(), frame.size());
    auto start = std::chrono::steady_clock::now();
    processFrame(def, obj, frame.data());
    run.fEffect.push_back(millisecondsSince(start));
    if (run.fChosenAt < 0 && !walkStillPicked(*obj)) run.fChosenAt = i + 1;
    // The host's other work: vertigo on a frame of its own, then a copy.
    const std::vector<std::uint8_t>& other = pool[std::size_t(i + 1) % pool.size()];
    std::memcpy(vertigo.fIn.data(), other.data(),
                std::min(other.size(), vertigo.fIn.size() * sizeof(std::uint32_t)));
    start = std::chrono::steady_clock::now();
    vertigo.fLibrary.fUpdate(vertigo.fInstance, vertigo.fTime, vertigo.fIn.data(),
                             vertigo.fOut.data());
    run.fVertigo.push_back(millisecondsSince(start));
    vertigo.fTime += 1.0 / 30.0;
    std::memcpy(otherTo.data(), otherFrom.data(), otherTo.size());
    benchmark::DoNotOptimize(frame.data());
    benchmark::DoNotOptimize(otherTo.data());
  }
  run.fWalk = passKernelName(obj->fLastWalk);
  deleteInstance(def, obj);
  return run;
}

// The slowest frame before the walk stood (the first kChoiceFrames at least) over the median of
// the frames after.
double choiceRatio(const Run& run) {
  const int until = std::max(kChoiceFrames, run.fChosenAt);
  if (int(run.fEffect.size()) <= until) return 0.0;
  const double slowest = *std::max_element(run.fEffect.begin(), run.fEffect.begin() + until);
  return slowest / median({run.fEffect.begin() + until, run.fEffect.end()});
}

// One plug-in in this process: a first instance over o.fFrames frames, then a second.
int measureEffect(int effect, const Options& o) {
  const PluginDef& def = *kEffectRecords[effect];
  Vertigo vertigo;
  if (!openVertigo(vertigo, o.fSize)) {
    std::fprintf(stderr, "busy host: frei0r vertigo.so not found (Debian package frei0r-plugins)\n");
    return 1;
  }
  std::vector<std::vector<std::uint8_t>> pool;
  for (std::uint32_t i = 0; i < 3; ++i) pool.push_back(patternBytes(o.fSize.bytes(), 2 + i));
  std::vector<std::uint8_t> otherFrom = patternBytes(kOtherCopyBytes, 9), otherTo(kOtherCopyBytes);
  const Run first = runInstance(def, o, o.fFrames, vertigo, pool, otherFrom, otherTo);
  const Run second =
      runInstance(def, o, 2 * kChoiceFrames + 1, vertigo, pool, otherFrom, otherTo);
  if (first.fEffect.empty() || second.fEffect.empty()) {
    std::fprintf(stderr, "busy host: FF_INSTANTIATE failed for %s\n", def.fName);
    return 1;
  }
  if (o.fTrace)
    for (std::size_t i = 0; i < first.fEffect.size(); ++i)
      std::fprintf(stderr, "%s frame %zu: %.2f ms, vertigo %.2f ms\n",
                   kEffectIdentities[effect]->fWord, i, first.fEffect[i], first.fVertigo[i]);
  const double ms = median(first.fEffect), reference = median(first.fVertigo);
  std::printf("%-8s %-28s %8.2f %8.2f %6.2f %6d %6.2f %6d %6.2f\n",
              kEffectIdentities[effect]->fWord,
              first.fWalk.c_str(), ms, reference, ms / reference, first.fChosenAt,
              choiceRatio(first), second.fChosenAt, choiceRatio(second));
  std::fflush(stdout);
  vertigo.fLibrary.fDestruct(vertigo.fInstance);
  return 0;
}

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--size" && next != nullptr &&
        std::sscanf(next, "%dx%d", &o.fSize.fWidth, &o.fSize.fHeight) == 2 &&
        o.fSize.fWidth > 0 && o.fSize.fHeight > 0) {
      ++i;
    } else if (a == "--frames" && next != nullptr && std::atoi(next) > 0) {
      o.fFrames = std::atoi(next);
      ++i;
    } else if (a == "--depth" && next != nullptr && (std::strcmp(next, "24") == 0 ||
                                                     std::strcmp(next, "32") == 0)) {
      o.fSize.fBytesPerPixel = std::atoi(next) / 8;
      ++i;
    } else if (a == "--trace") {
      o.fTrace = true;
    } else {
      int found = -1;
      for (int e = 0; e < int(std::size(kEffectIdentities)); ++e)
        if (strcasecmp(kEffectIdentities[e]->fWord, a.c_str()) == 0) found = e;
      if (found < 0) {
        std::fprintf(stderr, "busy host: unknown option or effect: %s\n"
                     "usage: fluxgrain_busy_host [--size WxH] [--frames N] [--depth 24|32] "
                     "[--trace] [EFFECT ...]\n", a.c_str());
        return false;
      }
      o.fEffects.push_back(found);
    }
  }
  if (o.fEffects.empty())
    for (int e = 0; e < int(std::size(kEffectIdentities)); ++e) o.fEffects.push_back(e);
  return true;
}

}  // namespace

}  // namespace fluxgrain::bench

int main(int argc, char** argv) {
  using namespace fluxgrain::bench;
  Options o;
  if (!parseOptions(argc, argv, o)) return 2;
  std::printf("busy host: %s; %dx%d, %d-bit frames, %d frames from a new instance; between frames "
              "vertigo and a %zu MiB copy; load average %s",
              cpuLine().c_str(), o.fSize.fWidth, o.fSize.fHeight, 8 * o.fSize.fBytesPerPixel,
              o.fFrames, kOtherCopyBytes >> 20,
              [] {
                static char load[64] = "?\n";
                if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                  if (std::fgets(load, sizeof load, f) == nullptr) std::strcpy(load, "?\n");
                  std::fclose(f);
                }
                return load;
              }());
  std::printf("%-8s %-28s %8s %8s %6s %6s %6s %6s %6s\n", "effect", "walk", "ms", "vertigo",
              "ratio", "chosen", "worst", "2nd", "worst");
  std::fflush(stdout);
  int failures = 0;
  // Each plug-in in a process of its own.
  for (const int effect : o.fEffects) {
    const pid_t child = fork();
    if (child == 0) std::_Exit(measureEffect(effect, o));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      ++failures;
  }
  return failures == 0 ? 0 : 1;
}
