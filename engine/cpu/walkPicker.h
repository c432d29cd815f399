// The choice of the walk a frame runs, by measurement on the CPU it runs on.
//
// Which walk of the pass is fastest depends on more than the instructions a CPU has: how fast
// its gathers are, its caches, the instance's table and frame size. So an instance measures: its
// first frames after a short warm-up each run one whole frame with one of the walks this CPU
// has, in turn, a few rounds over all of them; the best few then run side by side, and from then
// on every frame runs the one whose frames took the least time. Every walk writes the same bytes,
// so the frames measured are the frames a host gets; no frame runs more than one walk, and
// nothing is allocated.
//
// A frame's cost moves with the animation (by up to half with the angle at which the walk
// crosses the table, which turns by a few degrees a frame), so frames far apart are not
// compared: every measured frame of a walk stands between two frames of one reference walk (the
// fallback), and a walk's measure in a round is its time over the mean of theirs, in which a
// steady rise or fall of the cost cancels. The mean of its rounds without the highest and the
// lowest counts, so that one busy frame, of the walk or of a reference, does not decide.
//
// The reference walk's cost moves with the angle otherwise than a candidate's, and what a frame
// leaves in the caches moves the cost of the frame after it, so the rounds rank walks within a
// tenth of each other by where their frames fall as much as by their speed. The rounds therefore
// only find the finalists, the walks of the least measures; these then run side by side, one
// frame each in turn, frames two degrees apart with no other walk between them, over a whole
// turn of the quad, and the one of the least total time is kept. Those frames all run walks
// that measured among the fastest, so the long final costs the frames little.
//
// A walk reading angle codes and one reading displacements (Gralden and Solvane switch between
// the two as their offset cells come and go) cost differently, so each has a picker of its own;
// a picker that meets another table form than it measured measures again.
#pragma once

#include <cstdint>

#include "engine/cpu/walkTable.h"

namespace fluxgrain {

// Frames before the measurement starts (the first ones meet cold caches and fresh pages), and
// rounds of one frame per walk, each between two frames of the reference walk. A frame's cost
// moves with the angle at which the walk crosses the table, and so does which walk is the
// fastest: the rounds start kPickerRoundSpacing frames apart, a fifth of a turn of the quad at
// the default "Step Val", so that together they meet the angles of the whole turn. The frames
// between rounds run the walk that has measured best so far.
constexpr std::int32_t kQuadTurnFrames = 183;  // one turn of the quad at the default "Step Val"
constexpr std::int32_t kPickerWarmFrames = 2;
constexpr std::int32_t kPickerRounds = 5;
constexpr std::int32_t kPickerRoundSpacing = (kQuadTurnFrames + kPickerRounds - 1) / kPickerRounds;
static_assert(2 * kPassKernelCount + 1 <= kPickerRoundSpacing, "a round fits in its spacing");
// The walks of the least measures after the rounds, which then run in turn for a whole turn of
// the quad.
constexpr std::int32_t kPickerFinalists = 3;

// The walks to choose from, and the one to run before the choice (or alone).
struct WalkCandidates {
  PassKernel fKernels[kPassKernelCount];
  std::int32_t fCount;
  PassKernel fFallback;
};

// One picker's state; all zero is a picker that has seen no frame.
struct WalkPicker {
  std::int32_t fFrames;      // frames handed a walk since the picker started
  std::int32_t fTableForm;   // the table form measured (cell bytes; 0: none yet)
  PassKernel fChosen;        // the best so far; once the measurement is over, the choice
  std::int64_t fReferenceTime;  // the last frame of the reference walk
  std::int64_t fWalkTime;       // the last frame of a measured walk, until the next reference
  // Each walk's time over the mean of the reference frames around it, in 1/65536, by round.
  std::int64_t fRatios[kPassKernelCount][kPickerRounds];
  // The finalists, best measure first, and the sum of their frames' times side by side.
  PassKernel fFinalists[kPickerFinalists];
  std::int64_t fFinalTimes[kPickerFinalists];
};

// How many frames a picker measures after its warm-up (0 with a single candidate).
std::int32_t walkPickerFrames(const WalkCandidates& candidates);

// Whether the picker still measures (or has not started).
bool walkPickerMeasuring(const WalkPicker& picker, const WalkCandidates& candidates);

// The walk the next frame runs, on a table of form `tableForm`; a picker that measured another
// form starts again.
PassKernel nextWalk(WalkPicker& picker, const WalkCandidates& candidates, std::int32_t tableForm);

// After the frame that nextWalk chose: its time (any unit; steady within a process), counted if
// the frame was a measured one; after the last measured frame, the choice.
void walkFrameDone(WalkPicker& picker, const WalkCandidates& candidates, std::int64_t time);

// The kernel's name as benchmarks, test messages and FLUXGRAIN_WALK spell it.
const char* passKernelName(PassKernel kernel);

// The walk a name stands for (as passKernelName spells it, in any case); false for none.
bool walkNamed(const char* name, PassKernel& kernel);

}  // namespace fluxgrain
