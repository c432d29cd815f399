// The frame loop of a busy host, counted from the first frame of a new instance: each plug-in in a
// process of its own (so that nothing it learnt in the process before helps it), FF_PROCESSFRAME
// in place on a fresh input each call, and between two frame calls the work a host does between
// effects: frei0r's vertigo on a frame of its own, then a copy of kOtherCopyBytes, which together
// go through well over 48 MiB, so the plug-in's table, feedback and frames meet cold caches every
// frame as they do in a host. vertigo's time in the same loop is the reference.
//
//   fluxgrain_busy_host [--size WxH] [--frames N] [--depth 24|32] [--runs N] [--trace] [EFFECT ...]
//
// EFFECT is an effect's name (Pellum ...); --trace prints each frame of the first instance.
//
// Per plug-in it prints the median wall-clock time of its frames and of vertigo's, their ratio,
// the frame from which the walk stood chosen (`chosen`), the slowest frame while it was chosen
// (the first 30 frames at least) over the median of the frames after (`worst`), the same figure
// for the chosen walk alone from the start, in another process (`alone`: how far single frames
// move by themselves), the first frames' time over that run's same frames (`cost`), all by the
// thread's running time, and the first two figures for a second instance of the same plug-in and
// size in the same process (`2nd`, `worst`). With --runs N each plug-in runs N times, each time
// with the picker and then alone, and the figures are of the frames' medians over the runs: a
// frame that met a busy moment in one run then counts no more than the noise it is.
// Figures for reading: nothing here passes or fails on them.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchSupport.h"
#include "engine/cpu/feedbackPass.h"
#include "shell/plugObj.h"
#include "platform/threadClock.h"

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
  int fRuns = 1;               // runs of each plug-in, with the picker and alone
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
  const Frei0rLibrary* fLibrary = nullptr;
  f0r_instance_t fInstance = nullptr;
  std::vector<std::uint32_t> fIn, fOut;
  double fTime = 0.0;
};

bool openVertigo(Vertigo& v, const FrameSize& size) {
  v.fLibrary = systemVertigo();
  if (v.fLibrary == nullptr) return false;
  v.fInstance = v.fLibrary->fConstruct(unsigned(size.fWidth), unsigned(size.fHeight));
  const std::size_t pixels = std::size_t(size.fWidth) * std::size_t(size.fHeight);
  v.fIn.resize(pixels);
  v.fOut.resize(pixels);
  return v.fInstance != nullptr;
}

// The frames of one instance, the plug-in's and vertigo's beside them, and when its walk stood.
struct Run {
  std::vector<double> fEffect, fVertigo;  // wall-clock milliseconds
  std::vector<double> fEffectCpu;         // the thread's running time, milliseconds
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
    const std::int64_t ticks = threadTicks();
    processFrame(def, obj, frame.data());
    run.fEffectCpu.push_back(double(threadTicks() - ticks) / 1e6);
    run.fEffect.push_back(millisecondsSince(start));
    if (run.fChosenAt < 0 && !walkStillPicked(*obj)) run.fChosenAt = i + 1;
    // The host's other work: vertigo on a frame of its own, then a copy.
    const std::vector<std::uint8_t>& other = pool[std::size_t(i + 1) % pool.size()];
    std::memcpy(vertigo.fIn.data(), other.data(),
                std::min(other.size(), vertigo.fIn.size() * sizeof(std::uint32_t)));
    start = std::chrono::steady_clock::now();
    vertigo.fLibrary->fUpdate(vertigo.fInstance, vertigo.fTime, vertigo.fIn.data(),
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

// The first frames: those before the walk stood, the first kChoiceFrames at least.
int choiceFrames(int chosenAt) { return std::max(kChoiceFrames, chosenAt); }

// The slowest of the first `until` frames over the median of the frames after, in the thread's
// running time: a frame that waited while another program ran is not the picker's doing.
double choiceRatio(const std::vector<double>& t, int until) {
  if (int(t.size()) <= until) return 0.0;
  const double slowest = *std::max_element(t.begin(), t.begin() + until);
  return slowest / median({t.begin() + until, t.end()});
}

// What the first `until` frames cost over the same frames run by the walk chosen, alone from the
// start in another process: their total running time over that run's. A single frame's time
// moves by a fifth or more from run to run on a shared machine, with or without a picker (`alone`
// shows it), so the frames are taken together.
double costOfChoosing(const std::vector<double>& picked, const std::vector<double>& alone,
                      int until) {
  const std::size_t n = std::min({std::size_t(until), picked.size(), alone.size()});
  double withPicker = 0.0, chosenAlone = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    withPicker += picked[i];
    chosenAlone += alone[i];
  }
  return chosenAlone > 0.0 ? withPicker / chosenAlone : 0.0;
}

// Frame by frame, the median over the runs of one series.
std::vector<double> frameMedians(const std::vector<const std::vector<double>*>& runs) {
  std::vector<double> medians;
  for (std::size_t i = 0;; ++i) {
    std::vector<double> values;
    for (const std::vector<double>* run : runs)
      if (i < run->size()) values.push_back((*run)[i]);
    if (values.size() < runs.size()) return medians;
    medians.push_back(median(values));
  }
}

// A child's figures, as text through a pipe: a line of fields, then one line per series.
void sendRun(int fd, const Run& first, const Run& second) {
  std::string text = first.fWalk + " " + std::to_string(first.fChosenAt) + " " +
                     std::to_string(second.fChosenAt) + " " +
                     std::to_string(choiceRatio(second.fEffectCpu, choiceFrames(second.fChosenAt))) +
                     "\n";
  for (const std::vector<double>* series : {&first.fEffect, &first.fVertigo, &first.fEffectCpu}) {
    for (double v : *series) text += std::to_string(v) + " ";
    text += "\n";
  }
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n <= 0) return;
    at += std::size_t(n);
  }
}

struct Received {
  Run fFirst;
  int fSecondChosenAt = -1;
  double fSecondRatio = 0.0;
};

bool receiveRun(int fd, Received& r) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream fields(line);
  if (!(fields >> r.fFirst.fWalk >> r.fFirst.fChosenAt >> r.fSecondChosenAt >> r.fSecondRatio))
    return false;
  for (std::vector<double>* series :
       {&r.fFirst.fEffect, &r.fFirst.fVertigo, &r.fFirst.fEffectCpu}) {
    if (!std::getline(in, line)) return false;
    std::istringstream values(line);
    for (double v; values >> v;) series->push_back(v);
  }
  return !r.fFirst.fEffect.empty();
}

// One plug-in in this process: a first instance over o.fFrames frames, then a second (unless
// `firstOnly`); the figures go to `fd`.
int measureEffect(int effect, const Options& o, bool firstOnly, int fd) {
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
  const Run second = firstOnly ? first
                               : runInstance(def, o, 2 * kChoiceFrames + 1, vertigo, pool,
                                             otherFrom, otherTo);
  if (first.fEffect.empty() || second.fEffect.empty()) {
    std::fprintf(stderr, "busy host: FF_INSTANTIATE failed for %s\n", def.fName);
    return 1;
  }
  sendRun(fd, first, second);
  vertigo.fLibrary->fDestruct(vertigo.fInstance);
  return 0;
}

// measureEffect in a child process, with FLUXGRAIN_WALK set to `walk` if it is not empty.
bool measureInChild(int effect, const Options& o, const std::string& walk, Received& r) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (!walk.empty()) setenv("FLUXGRAIN_WALK", walk.c_str(), 1);
    std::_Exit(measureEffect(effect, o, !walk.empty(), fds[1]));
  }
  close(fds[1]);
  const bool received = child > 0 && receiveRun(fds[0], r);
  close(fds[0]);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0 && received;
}

// A plug-in's row: its frames with the picker, in a process of its own, then the same frames
// with the walk it chose, in another; o.fRuns times.
bool measureRow(int effect, const Options& o) {
  std::vector<Received> picked(std::size_t(o.fRuns)), alone(std::size_t(o.fRuns));
  for (std::size_t r = 0; r < picked.size(); ++r)
    if (!measureInChild(effect, o, "", picked[r]) ||
        !measureInChild(effect, o, picked[r].fFirst.fWalk, alone[r]))
      return false;
  const Run& first = picked[0].fFirst;
  if (o.fTrace)
    for (std::size_t i = 0; i < first.fEffect.size(); ++i)
      std::fprintf(stderr, "%s frame %zu: %.2f ms (running %.2f ms, %.2f ms with %s alone), "
                   "vertigo %.2f ms\n", kEffectIdentities[effect]->fWord, i, first.fEffect[i],
                   first.fEffectCpu[i], alone[0].fFirst.fEffectCpu[i], first.fWalk.c_str(),
                   first.fVertigo[i]);
  std::vector<const std::vector<double>*> wall, reference, cpu, cpuAlone;
  std::vector<double> chosenAt, secondAt, secondRatio;
  std::string walks;
  for (std::size_t r = 0; r < picked.size(); ++r) {
    const Run& run = picked[r].fFirst;
    wall.push_back(&run.fEffect);
    reference.push_back(&run.fVertigo);
    cpu.push_back(&run.fEffectCpu);
    cpuAlone.push_back(&alone[r].fFirst.fEffectCpu);
    chosenAt.push_back(run.fChosenAt);
    secondAt.push_back(picked[r].fSecondChosenAt);
    secondRatio.push_back(picked[r].fSecondRatio);
    if (walks.find(run.fWalk) == std::string::npos) walks += (walks.empty() ? "" : ",") + run.fWalk;
  }
  const int until = choiceFrames(int(*std::max_element(chosenAt.begin(), chosenAt.end())));
  const std::vector<double> cpuMedians = frameMedians(cpu), aloneMedians = frameMedians(cpuAlone);
  const double ms = median(frameMedians(wall)), vertigoMs = median(frameMedians(reference));
  std::printf("%-8s %-28s %7.2f %7.2f %6.2f %6d %6.2f %6.2f %6.2f %6d %6.2f\n",
              kEffectIdentities[effect]->fWord, walks.c_str(), ms, vertigoMs, ms / vertigoMs,
              int(median(chosenAt)), choiceRatio(cpuMedians, until),
              choiceRatio(aloneMedians, until), costOfChoosing(cpuMedians, aloneMedians, until),
              int(median(secondAt)), median(secondRatio));
  std::fflush(stdout);
  return true;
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
    } else if (a == "--runs" && next != nullptr && std::atoi(next) > 0) {
      o.fRuns = std::atoi(next);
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
                     "[--runs N] [--trace] [EFFECT ...]\n", a.c_str());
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
              "vertigo and a %zu MiB copy; %d run(s) each; load average %s",
              cpuLine().c_str(), o.fSize.fWidth, o.fSize.fHeight, 8 * o.fSize.fBytesPerPixel,
              o.fFrames, kOtherCopyBytes >> 20, o.fRuns,
              [] {
                static char load[64] = "?\n";
                if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                  if (std::fgets(load, sizeof load, f) == nullptr) std::strcpy(load, "?\n");
                  std::fclose(f);
                }
                return load;
              }());
  std::printf("%-8s %-28s %7s %7s %6s %6s %6s %6s %6s %6s %6s\n", "effect", "walk", "ms",
              "vertigo", "ratio", "chosen", "worst", "alone", "cost", "2nd", "worst");
  std::fflush(stdout);
  int failures = 0;
  // Each plug-in in processes of its own.
  for (const int effect : o.fEffects)
    if (!measureRow(effect, o)) ++failures;
  return failures == 0 ? 0 : 1;
}
