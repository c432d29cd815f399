#include "frei0r/streamTimeline.h"

#include <algorithm>
#include <cmath>

namespace fluxgrain {

namespace {

// The frame rates tried, in this order, to find the index of a frame at a time before the
// stream's period is known: the first that makes the time a whole number of frames.
constexpr double kRates[] = {25.0, 30.0, 24.0, 50.0, 60.0,
                             30000.0 / 1001.0, 24000.0 / 1001.0, 60000.0 / 1001.0};

bool wholeFrames(double frames) { return std::fabs(frames - std::nearbyint(frames)) < 1e-6; }

FramePlace afresh(std::int64_t index) {
  return {.fFollows = FrameFollows::kAfresh, .fIndex = index};
}

// A frame of a started timeline at a finite time.
FramePlace placeLater(Timeline& t, double time) {
  const double step = time - t.fLastTime;
  const double half = t.fPeriod > 0.0 ? 0.5 * t.fPeriod : kSameTime;
  if (std::fabs(step) < half) {
    // Less than half a period on, and one frame on at a common rate: the next frame of a stream
    // whose period was first taken across frames a player dropped. Else the last frame again.
    if (step <= 0.0 || !guessedNeighbours(t.fLastTime, time)) return {.fFollows = FrameFollows::kAgain};
    t.fPeriod = step;
    ++t.fLastIndex;
    t.fIndexGuessed = false;
    return {};
  }
  FramePlace place;
  if (step > 0.0 && t.fPeriod == 0.0) {
    // The second frame gives the period; an index guessed at the first is set right.
    t.fPeriod = step;
    const std::int64_t index = std::llround(time / t.fPeriod);
    if (t.fIndexGuessed && index != t.fLastIndex + 1) {
      place = {.fFollows = FrameFollows::kRephased, .fIndex = index};
    }
    t.fLastIndex = t.fIndexGuessed ? index : t.fLastIndex + 1;
  } else {
    const std::int64_t frames = step > 0.0 ? std::llround(step / t.fPeriod) : 0;
    if (frames >= 1 && frames <= kMostSkipped) {
      if (frames > 1) place = {.fFollows = FrameFollows::kAfter, .fCount = frames};
      t.fLastIndex += frames;
      if (frames == 1) t.fPeriod = std::min(t.fPeriod, step);
    } else {
      // A step back before the period is known has only the time to go by.
      t.fLastIndex = t.fPeriod > 0.0 ? std::llround(time / t.fPeriod) : guessedIndex(time);
      place = afresh(t.fLastIndex);
    }
  }
  t.fIndexGuessed = false;
  return place;
}

}  // namespace

bool placesFrame(double time) { return std::fabs(time) <= kLatestTime; }

bool sameTime(double a, double b) { return std::fabs(a - b) < kSameTime; }

std::int64_t guessedIndex(double time) {
  for (double rate : kRates)
    if (wholeFrames(time * rate)) return std::llround(time * rate);
  return std::llround(time * kRates[0]);
}

bool guessedNeighbours(double earlier, double later) {
  for (double rate : kRates) {
    const double a = earlier * rate, b = later * rate;
    if (wholeFrames(a) && wholeFrames(b)) return std::llround(b) - std::llround(a) == 1;
  }
  return false;
}

FramePlace placeFrame(Timeline& t, double time) {
  FramePlace place;
  if (!placesFrame(time)) {
    ++t.fLastIndex;
    return place;
  }
  if (!t.fStarted) {
    t.fIndexGuessed = !sameTime(time, 0.0);
    t.fLastIndex = t.fIndexGuessed ? guessedIndex(time) : 0;
    if (t.fIndexGuessed) place = afresh(t.fLastIndex);
  } else {
    place = placeLater(t, time);
  }
  t.fStarted = true;
  t.fLastTime = time;
  return place;
}

}  // namespace fluxgrain
