// Where each frame of a frei0r stream stands in its clip, from its time alone. Times are seconds,
// a host's position over its frame rate:
// - the first frame at 0, and each frame one period after the last, goes on as a FreeFrame host's
//   next frame: a render from the start gives the FreeFrame plug-in's frames byte for byte;
// - a frame a few periods on (frames dropped by a real-time player) goes on with the animation
//   moved by as many steps;
// - any other time (a seek, a render from the middle) starts afresh: a black history, and the
//   animation's phases at the frame's index, time over the period;
// - the last frame's time again (a redraw, a parameter changed while paused) gives that frame
//   again from the history before it, with the parameters now set; but a time one frame on at a
//   common frame rate is the next frame, and its step the period, even where the period seemed
//   longer (a player dropped frames between the first two);
// - a time that is not a number, or further from 0 than kLatestTime (no frame index holds it at
//   every period), goes on as the next frame, in the order of arrival.
#pragma once

#include <cstdint>

#include "shell/instanceApi.h"

namespace fluxgrain {

// Frames a real-time player may drop between two it shows; further is a seek.
constexpr std::int64_t kMostSkipped = 12;
// Times closer than this are one time.
constexpr double kSameTime = 1e-9;
// Times beyond this many seconds either way (some 31 years) place no frame: their index at the
// shortest period (kSameTime) would not fit 64 bits.
constexpr double kLatestTime = 1e9;
// The period taken for a stream whose period is not known yet: that of the slowest frame rate a
// first frame's time is matched against (24000/1001).
constexpr double kLongestPeriod = 1001.0 / 24000.0;

struct Timeline {
  bool fStarted = false;
  bool fIndexGuessed = false;  // the last frame's index came from a guessed rate, not the period
  double fLastTime = 0.0;
  std::int64_t fLastIndex = 0;
  double fPeriod = 0.0;  // the shortest step between two frames in a row so far; 0: none yet
};

// The place of the frame at `time`; records it as the timeline's last.
FramePlace placeFrame(Timeline& timeline, double time);

// Whether a frame's time places it: a finite time no further from 0 than kLatestTime.
bool placesFrame(double time);

bool sameTime(double a, double b);

// The index of a frame at `time` at the first common frame rate it fits, or at 25 frames a second.
std::int64_t guessedIndex(double time);

// Whether some common frame rate makes `later` the frame after `earlier`.
bool guessedNeighbours(double earlier, double later);

}  // namespace fluxgrain
