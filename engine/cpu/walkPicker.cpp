#include "engine/cpu/walkPicker.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>

namespace fluxgrain {

namespace {

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

// After the first round, walks slower than the best by more than an eighth drop out; after the
// later ones, by more than a sixteenth. A walk within that of the best costs the frames little
// while it is measured, and the rounds after tell them apart.
constexpr std::int64_t kFirstDropMargin = 8;
constexpr std::int64_t kLaterDropMargin = 16;

// The choices of this process by key: the chosen walk and its runner-up, for the instances that
// come later. Open addressing in a fixed table; a key is written once into an empty slot by
// compare-and-swap, its walks after it, with a mark that they are there. A full table forgets.
constexpr std::int32_t kRememberedChoices = 64;
constexpr std::uint32_t kWalksThere = 1u << 16;
struct RememberedChoice {
  std::atomic<std::uint64_t> fKey;
  std::atomic<std::uint32_t> fWalks;  // kWalksThere | runner-up << 8 | choice
};
RememberedChoice gChoices[kRememberedChoices];

void remember(std::uint64_t key, PassKernel choice, PassKernel runnerUp) {
  const std::uint32_t walks = kWalksThere | std::uint32_t(runnerUp) << 8 | std::uint32_t(choice);
  for (std::int32_t i = 0; i < kRememberedChoices; ++i) {
    RememberedChoice& slot = gChoices[(key + std::uint64_t(i)) % kRememberedChoices];
    std::uint64_t held = slot.fKey.load(std::memory_order_acquire);
    if (held == 0 && slot.fKey.compare_exchange_strong(held, key, std::memory_order_acq_rel))
      held = key;
    if (held == key) {
      slot.fWalks.store(walks, std::memory_order_release);
      return;
    }
  }
}

bool recall(std::uint64_t key, PassKernel& choice, PassKernel& runnerUp) {
  for (std::int32_t i = 0; i < kRememberedChoices; ++i) {
    const RememberedChoice& slot = gChoices[(key + std::uint64_t(i)) % kRememberedChoices];
    const std::uint64_t held = slot.fKey.load(std::memory_order_acquire);
    if (held == 0) return false;
    if (held != key) continue;
    const std::uint32_t walks = slot.fWalks.load(std::memory_order_acquire);
    if ((walks & kWalksThere) == 0) return false;  // its walks are on their way
    choice = PassKernel(walks & 0xff);
    runnerUp = PassKernel(walks >> 8 & 0xff);
    return true;
  }
  return false;
}

bool isCandidate(const WalkCandidates& c, PassKernel k) {
  return std::find(c.fKernels, c.fKernels + c.fCount, k) != c.fKernels + c.fCount;
}

// No walk: what `fastest` leaves out when it is to leave none out.
constexpr auto kNoWalk = PassKernel(0xff);

// A walk's measure: the median of its bands' times per row (the upper of the middle two); the
// most for a walk not measured.
std::int64_t measureOf(const WalkPicker& p, PassKernel k) {
  const auto i = std::int32_t(k);
  if (i >= kPassKernelCount || p.fBands[i] == 0) return INT64_MAX;
  std::int64_t times[kPickerRounds * kPickerRoundFrames];
  std::copy(p.fRowTimes[i], p.fRowTimes[i] + p.fBands[i], times);
  std::nth_element(times, times + p.fBands[i] / 2, times + p.fBands[i]);
  return times[p.fBands[i] / 2];
}

// The walk of the least measure among `walks` but `except`, or `except` if none was measured; the
// first of them wins a tie (they come in the table's order, so a tie keeps the walk of fewer
// instructions).
PassKernel fastest(const WalkPicker& p, const PassKernel* walks, std::int32_t count,
                   PassKernel except) {
  PassKernel best = except;
  std::int64_t least = INT64_MAX;
  for (std::int32_t i = 0; i < count; ++i)
    if (walks[i] != except && measureOf(p, walks[i]) < least) {
      best = walks[i];
      least = measureOf(p, walks[i]);
    }
  return best;
}

// The fastest of all walks measured but `choice`: the runner-up kept with it.
PassKernel runnerUpOf(const WalkPicker& p, PassKernel choice) {
  PassKernel all[kPassKernelCount];
  for (std::int32_t i = 0; i < kPassKernelCount; ++i) all[i] = PassKernel(i);
  return fastest(p, all, kPassKernelCount, choice);
}

// Ends the measuring with `choice`, kept with `runnerUp` for the instances that come later.
void finish(WalkPicker& p, PassKernel choice, PassKernel runnerUp) {
  p.fChosen = choice;
  p.fDone = true;
  remember(p.fKey, choice, runnerUp);
}

bool alive(const WalkPicker& p, PassKernel k) {
  return std::find(p.fAlive, p.fAlive + p.fAliveCount, k) != p.fAlive + p.fAliveCount;
}

void start(WalkPicker& p, const WalkCandidates& c, std::uint64_t key) {
  p = WalkPicker{};
  p.fKey = key;
  p.fRounds = kPickerRounds;
  p.fChosen = p.fFirst = c.fFallback;
  if (c.fCount < 2) {
    p.fChosen = c.fKernels[0];
    p.fDone = true;
    return;
  }
  PassKernel choice, runnerUp;
  if (recall(key, choice, runnerUp) && isCandidate(c, choice)) {
    p.fChosen = p.fFirst = choice;
    p.fRounds = 0;
    p.fChecked[0] = runnerUp;
    p.fChecked[1] = choice;
    p.fDone = runnerUp == choice || !isCandidate(c, runnerUp);
    return;
  }
  std::copy(c.fKernels, c.fKernels + c.fCount, p.fAlive);
  p.fAliveCount = c.fCount;
}

// The walks slower than the fastest by more than 1/margin of its time drop out (a frame too
// small for a band per walk may have left one unmeasured so far: it stays). The walk the picker
// started with stays too: the first round's short bands cut off the prefetching walks' lead, and
// the check of whole frames measures it as its frames find it.
void dropSlowWalks(WalkPicker& p, std::int64_t margin) {
  const std::int64_t least = measureOf(p, fastest(p, p.fAlive, p.fAliveCount, kNoWalk));
  if (least == INT64_MAX) return;
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < p.fAliveCount; ++i)
    if (p.fAlive[i] == p.fFirst || p.fBands[std::int32_t(p.fAlive[i])] == 0 ||
        measureOf(p, p.fAlive[i]) <= least + least / margin)
      p.fAlive[kept++] = p.fAlive[i];
  p.fAliveCount = kept;
}

// After the rounds of bands: the walk the picker started with is kept where it measured within a
// sixteenth of the fastest (the bands tell walks that close apart less surely than that walk is
// known to be among the fastest); a walk that measured clearly faster goes on to the check of
// whole frames against it.
void startCheck(WalkPicker& p) {
  const PassKernel best = fastest(p, p.fAlive, p.fAliveCount, kNoWalk);
  if (best == kNoWalk) return finish(p, p.fChosen, runnerUpOf(p, p.fChosen));
  const std::int64_t least = measureOf(p, best), first = measureOf(p, p.fFirst);
  if (best == p.fFirst || !alive(p, p.fFirst) ||
      (first != INT64_MAX && first <= least + least / kLaterDropMargin)) {
    const PassKernel kept = alive(p, p.fFirst) ? p.fFirst : best;
    return finish(p, kept, runnerUpOf(p, kept));
  }
  p.fChosen = best;
  p.fChecked[0] = best;
  p.fChecked[1] = p.fFirst;
}

// After the check: the walk that measured faster in the bands where the shortest of its whole
// frames is shorter than the first walk's by more than a sixteenth, else the first walk; the
// other is the runner-up. A walk's frames cost differently at different angles of the quad, and
// the walks differently from one another (the tiled walk is ahead at some angles and a third
// behind at others), so the few frames of the check speak for the frames to come only where they
// show a clear lead. The shortest of its frames, so that one frame that met a busy moment does
// not decide.
void decide(WalkPicker& p) {
  std::int64_t least[2];
  for (int w = 0; w < 2; ++w)
    least[w] = *std::min_element(p.fCheckTimes[w], p.fCheckTimes[w] + kPickerCheckFrames / 2);
  const int won = least[0] + least[0] / kLaterDropMargin < least[1] ? 0 : 1;
  finish(p, p.fChecked[won], p.fChecked[1 - won]);
}

}  // namespace

std::uint64_t walkPickerKey(const void* profile, std::int32_t width, std::int32_t height,
                            std::int32_t bytesPerPixel, std::int32_t cellBytes, bool angleCodes) {
  // FNV-1a over the fields; 0 stands for no key.
  std::uint64_t h = 14695981039346656037ull;
  const std::uint64_t fields[] = {std::uint64_t(reinterpret_cast<std::uintptr_t>(profile)),
                                  std::uint64_t(std::uint32_t(width)),
                                  std::uint64_t(std::uint32_t(height)),
                                  std::uint64_t(std::uint32_t(bytesPerPixel)),
                                  std::uint64_t(std::uint32_t(cellBytes)), angleCodes ? 1u : 0u};
  for (std::uint64_t f : fields)
    for (int b = 0; b < 8; ++b) h = (h ^ (f >> (8 * b) & 0xff)) * 1099511628211ull;
  return h != 0 ? h : 1;
}

namespace {

// Appends rows [from, to) of `walk` to the plan, if there are any.
void addBand(FramePlan& plan, PassKernel walk, std::int32_t from, std::int32_t to, bool measured) {
  if (to <= from) return;
  plan.fWalks[plan.fBands] = walk;
  plan.fMeasuredBands[plan.fBands] = measured;
  plan.fFirstRows[plan.fBands++] = from;
  plan.fFirstRows[plan.fBands] = to;
}

}  // namespace

FramePlan planFrame(WalkPicker& p, const WalkCandidates& c, std::uint64_t key,
                    std::int32_t height) {
  if (p.fKey != key) start(p, c, key);
  FramePlan plan{};
  const std::int32_t measured = p.fDone ? -1 : p.fFrames++ - kPickerWarmFrames;
  if (measured < 0) {
    addBand(plan, p.fChosen, 0, height, false);
    return plan;
  }
  plan.fMeasured = true;
  const std::int32_t bandFrames = p.fRounds * kPickerRoundFrames;
  if (measured >= bandFrames) {  // the check: a whole frame of one of its two walks
    addBand(plan, p.fChecked[(measured - bandFrames) % 2], 0, height, true);
    return plan;
  }
  // The walks still measured each take a band, in one block of 1/kPickerShare of the frame in the
  // first round and 1/kPickerLaterShare after it (bands of kPickerBandRows rows at least: as many
  // walks as the block has such bands for, the next ones in the next frame). Each walk first
  // walks kPickerBandRows rows before its band, not timed, so that its band starts where it has
  // just walked the rows above and asked for the lines it reads next, as in a whole frame of its
  // own: after another walk's rows a band would start on lines that walk asked for, which helps
  // the walks that ask for none ahead, and bands scattered over the frame would each start on
  // cold lines. The rows above, between and below run the walk fastest after the rounds so far
  // (in the first round, the first walk). From frame to frame the block moves over the frame and
  // the walks' order within it turns by a part, so that in a round every walk meets every part
  // of the frame and every place in the block.
  const std::int32_t n = p.fAliveCount;
  const std::int32_t units = height / kPickerBandRows > 1 ? height / kPickerBandRows : 1;
  const std::int32_t part = measured < kPickerRoundFrames ? kPickerShare : kPickerLaterShare;
  const std::int32_t share = units / part > 1 ? units / part : 1;
  const std::int32_t walks = n < share ? n : share;
  const std::int32_t bandUnits = share / walks > 2 ? share / walks - 1 : 1;  // and its own rows
  const std::int32_t lead = units >= walks * (bandUnits + 1) ? 1 : 0;
  const std::int32_t room = units - walks * (bandUnits + lead);
  const std::int32_t phase = measured % kPickerRoundFrames, round = measured / kPickerRoundFrames;
  const std::int32_t first = (phase * (room + 1) / kPickerRoundFrames + 3 * round) % (room + 1);
  const std::int32_t stride = (n + kPickerRoundFrames - 1) / kPickerRoundFrames;
  const std::int32_t shift = walks == n ? measured * stride : measured * walks;
  for (std::int32_t j = 0; j < walks; ++j) {
    const PassKernel walk = p.fAlive[(j + shift) % n];
    const std::int32_t from = first + j * (bandUnits + lead) + lead, to = from + bandUnits;
    addBand(plan, p.fChosen, plan.fFirstRows[plan.fBands], kPickerBandRows * (from - lead),
            false);
    addBand(plan, walk, kPickerBandRows * (from - lead), kPickerBandRows * from, false);
    addBand(plan, walk, kPickerBandRows * from, to == units ? height : kPickerBandRows * to, true);
  }
  addBand(plan, p.fChosen, plan.fFirstRows[plan.fBands], height, false);
  return plan;
}

void bandsMeasured(WalkPicker& p, const FramePlan& plan, const std::int64_t* times) {
  const std::int32_t measured = p.fFrames - kPickerWarmFrames;  // frames measured so far
  const std::int32_t bandFrames = p.fRounds * kPickerRoundFrames;
  if (measured > bandFrames) {
    const std::int32_t check = measured - bandFrames - 1;
    p.fCheckTimes[check % 2][check / 2] = times[0];
    if (check + 1 == kPickerCheckFrames) decide(p);
    return;
  }
  for (std::int32_t i = 0; i < plan.fBands; ++i) {
    if (!plan.fMeasuredBands[i]) continue;
    const auto k = std::int32_t(plan.fWalks[i]);
    const std::int64_t rows = plan.fFirstRows[i + 1] - plan.fFirstRows[i];
    // A band that took no measurable time counts as the least.
    if (p.fBands[k] < kPickerRounds * kPickerRoundFrames)
      p.fRowTimes[k][p.fBands[k]++] = (times[i] > 0 ? times[i] : 1) * 256 / rows;
  }
  const std::int32_t round = measured / kPickerRoundFrames;
  if (measured % kPickerRoundFrames != 0) return;
  if (round >= p.fRounds) return startCheck(p);
  dropSlowWalks(p, round == 1 ? kFirstDropMargin : kLaterDropMargin);
  if (p.fAliveCount < 2) {
    const PassKernel only = p.fAliveCount == 1 ? p.fAlive[0] : p.fChosen;
    return finish(p, only, runnerUpOf(p, only));
  }
  // The rows not measured run the fastest walk after each round: a walk's first band or two,
  // of 16 rows, tell too little to hand it seven eighths of a frame.
  const PassKernel best = fastest(p, p.fAlive, p.fAliveCount, kNoWalk);
  if (best != kNoWalk) p.fChosen = best;
}

const char* passKernelName(PassKernel kernel) {
  const auto i = std::int32_t(kernel);
  return i >= 0 && i < kPassKernelCount ? kWalkRows[i].fName : "scalar";
}

bool walkNamed(const char* name, PassKernel& kernel) {
  if (name == nullptr) return false;
  for (std::int32_t i = 0; i < kPassKernelCount; ++i)
    if (sameName(name, kWalkRows[i].fName)) {
      kernel = PassKernel(i);
      return true;
    }
  return false;
}

}  // namespace fluxgrain
