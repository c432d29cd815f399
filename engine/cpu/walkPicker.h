// The choice of the walk a frame runs, by measurement on the CPU it runs on.
//
// Which walk of the pass is fastest depends on more than the instructions a CPU has: how fast
// its gathers are, its caches, the instance's table and frame size, what the host does between
// two frames. So an instance measures, in its first frames, inside the frames themselves: a
// measured frame gives each candidate a band of rows, each after 16 rows of its own not timed,
// and each band's time per row counts to its walk (the median of its bands is its measure, so
// that a band that met a busy moment does not decide). In the first round the bands take an
// eighth of the frame and the rest runs the first walk; after it the walks still measured,
// within an eighth of the fastest, share the whole frame. Every walk writes the same bytes, so
// the bands make the bytes of any one walk; a measured frame costs about the first walk's frame
// and an eighth of the others' differences, later the mean of walks close to the fastest, never
// a slow walk's whole frame; and the walks of one frame meet the same angle, host and machine.
// The bands move on from frame to frame, so that every walk meets every part of the frame (the
// parts cost differently: where the quad crosses the table's lines, and the first band after
// the host's other work meets colder caches). After each round of frames the walks that lose
// clearly drop out.
//
// After the last round the walk the picker started with is kept where it measured within a
// sixteenth of the fastest; a walk that measured clearly faster must show it in whole frames too:
// it and the first walk take turns over kPickerCheckFrames frames, and it is the choice where its
// shortest frame is clearly shorter, within the first kPickerFrames frames. Bands miss part of
// what a whole frame costs (a walk that prefetches gains more over a whole frame than over a
// band), and the walks' frames cost differently at different angles of the quad, so only a clear
// lead speaks for the frames to come.
//
// The frame before the measurement (the first, which meets fresh pages and cold caches) runs the
// first walk: the choice of an earlier instance of the same effect, frame format and table form
// in this process, or else the table's first walk for this CPU (walkTable.h). An instance that
// finds an earlier choice checks that choice's runner-up against it in whole frames, and measures
// nothing else. Nothing is allocated and nothing waits: the earlier choices are kept in a small
// table of atomic words.
//
// A walk reading angle codes and one reading displacements (Gralden and Solvane switch between
// the two as their offset cells come and go) cost differently, so each has a picker of its own;
// a picker that meets another table form than it measured starts again.
#pragma once

#include <cstdint>

#include "engine/cpu/walkTable.h"

namespace fluxgrain {

// One turn of the quad at the default "Step Val".
constexpr std::int32_t kQuadTurnFrames = 183;
// The first frame runs the first walk whole; then come kPickerRounds rounds of
// kPickerRoundFrames frames measured in bands, where needed kPickerCheckFrames whole frames of two
// walks in turn, and the choice.
constexpr std::int32_t kPickerWarmFrames = 1;
constexpr std::int32_t kPickerRoundFrames = 4;
constexpr std::int32_t kPickerRounds = 6;
constexpr std::int32_t kPickerCheckFrames = 4;
constexpr std::int32_t kPickerFrames =
    kPickerWarmFrames + kPickerRounds * kPickerRoundFrames + kPickerCheckFrames;
// Bands are whole multiples of this many rows (the last takes the rest), so that the walks'
// own bands of 8 or 16 rows stay whole.
constexpr std::int32_t kPickerBandRows = 16;
// The part of a measured frame its measured bands take at most, where the frame has room: in the
// first round an eighth, as the slowest walks cost a few times the fastest one's time, so that a
// frame of measured bands costs at most about a quarter more than the fastest walk's frame; after
// it the whole frame, as the walks still measured are within an eighth of the fastest, and only
// wide bands measure them as whole frames find them (bands of an eighth of a frame kept walks
// that took one and a half times the best one's frame).
constexpr std::int32_t kPickerShare = 8;
constexpr std::int32_t kPickerLaterShare = 1;

// The walks to choose from, and the one to run before the choice (or alone).
struct WalkCandidates {
  PassKernel fKernels[kPassKernelCount];
  std::int32_t fCount;
  PassKernel fFallback;
};

// One picker's state; all zero is a picker that has seen no frame.
struct WalkPicker {
  std::uint64_t fKey;     // what it measures (walkPickerKey); 0: nothing yet
  std::int32_t fFrames;   // frames planned since it started
  std::int32_t fRounds;   // rounds of bands: kPickerRounds, or 0 to check an earlier choice
  bool fDone;             // whether fChosen is the choice
  PassKernel fChosen;     // the choice; until then the walk fastest after the rounds so far
  PassKernel fFirst;      // the walk it started with, kept unless another is clearly faster
  std::int32_t fAliveCount;  // the walks still measured
  PassKernel fAlive[kPassKernelCount];
  // By walk: its bands' times per row (in 1/256 tick), a band a measured frame at most.
  std::int32_t fBands[kPassKernelCount];
  std::int64_t fRowTimes[kPassKernelCount][kPickerRounds * kPickerRoundFrames];
  // The two walks of the check, fChecked[0] the one that must show a clear lead, fChecked[1] the
  // walk the picker started with, and their whole frames' times in turn.
  PassKernel fChecked[2];
  std::int64_t fCheckTimes[2][kPickerCheckFrames / 2];
};

// What a frame's pass is made of, for a picker: the effect's profile (its address), the frame's
// width, height and bytes a pixel, the table's cell bytes and whether it reads angle codes.
// Never 0.
std::uint64_t walkPickerKey(const void* profile, std::int32_t width, std::int32_t height,
                            std::int32_t bytesPerPixel, std::int32_t cellBytes, bool angleCodes);

// One frame's walks: bands of rows, band i from row fFirstRows[i] up to fFirstRows[i + 1], each
// walked by fWalks[i]; a frame not measured is one band.
constexpr std::int32_t kMaxPlanBands = 3 * kPassKernelCount + 1;
struct FramePlan {
  std::int32_t fBands;
  bool fMeasured;  // whether the picker wants the bands' times (bandsMeasured)
  PassKernel fWalks[kMaxPlanBands];
  bool fMeasuredBands[kMaxPlanBands];  // the bands of walks measured; the others run fChosen
  std::int32_t fFirstRows[kMaxPlanBands + 1];
};

// The next frame's plan, for a frame of `height` rows; a picker of another key starts again.
FramePlan planFrame(WalkPicker& picker, const WalkCandidates& candidates, std::uint64_t key,
                    std::int32_t height);

// After a measured frame: each band's time (any unit; steady within a thread). After the last
// measured frame, the choice.
void bandsMeasured(WalkPicker& picker, const FramePlan& plan, const std::int64_t* times);

// Whether the picker still measures (or has not started).
inline bool walkPickerMeasuring(const WalkPicker& picker) {
  return picker.fKey == 0 || !picker.fDone;
}

// The kernel's name as benchmarks, test messages and FLUXGRAIN_WALK spell it.
const char* passKernelName(PassKernel kernel);

// The walk a name stands for (as passKernelName spells it, in any case); false for none.
bool walkNamed(const char* name, PassKernel& kernel);

}  // namespace fluxgrain
