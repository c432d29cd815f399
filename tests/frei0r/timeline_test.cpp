// Where the frames of a frei0r stream stand in their clip, from their times alone: sequences of
// times and the place each frame takes, without threads or an instance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frei0r/streamTimeline.h"

namespace fluxgrain {
namespace {

// One frame's time and the place placeFrame must give it; fValue is checked only for kAfter,
// kAfresh and kRephased, so the other kinds leave it 0.
struct Expected {
  double fTime;
  FrameFollows fFollows;
  std::int64_t fValue = 0;  // kAfter: the count; kAfresh and kRephased: the index
};

// The frames of a case go in order into one fresh Timeline, so each expected place depends on
// every frame before it.
struct TimelineCase {
  const char* fName;
  std::vector<Expected> fFrames;
};

constexpr auto kNext = FrameFollows::kNext;
constexpr auto kAgain = FrameFollows::kAgain;
constexpr auto kAfter = FrameFollows::kAfter;  // with more than one step
constexpr auto kAfresh = FrameFollows::kAfresh;
constexpr auto kRephased = FrameFollows::kRephased;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Worked through the dropped-frames case: from 0.04, a time of 0.2 lies (0.2 - 0.04) / 0.04 = 4
// periods on, giving kAfter with count 4; 0.2 to 0.68 is 12 periods and still kAfter, while the
// next case's jump of 13 periods, 0.04 to 0.56, is a seek: kAfresh at index 0.56 / 0.04 = 14.
const std::vector<TimelineCase> kCases = {
    {"a clip from its start at 25 frames a second",
     {{0.0, kNext}, {0.04, kNext}, {0.08, kNext}, {0.12, kNext}}},
    {"a redraw of the last frame, then the next",
     {{0.0, kNext}, {0.04, kNext}, {0.04, kAgain}, {0.04, kAgain}, {0.08, kNext}}},
    {"frames a real-time player dropped",
     {{0.0, kNext}, {0.04, kNext}, {0.2, kAfter, 4}, {0.68, kAfter, 12}, {0.72, kNext}}},
    {"a jump further than a player drops is a seek",
     {{0.0, kNext}, {0.04, kNext}, {0.56, kAfresh, 14}, {0.60, kNext}}},
    {"a step back is a seek",
     {{0.0, kNext}, {0.04, kNext}, {0.08, kNext}, {0.04, kAfresh, 1}}},
    {"a render from the middle at 30 frames a second: the index is guessed, then set right",
     {{1.0, kAfresh, 25}, {1.0 + 1.0 / 30.0, kRephased, 31}, {1.0 + 2.0 / 30.0, kNext}}},
    {"a render from the middle at 25 frames a second: the guess holds",
     {{2.0, kAfresh, 50}, {2.04, kNext}, {2.08, kNext}}},
    {"a time that is not a number goes on as the next frame",
     {{0.0, kNext}, {0.04, kNext}, {kNaN, kNext}, {0.12, kAfter, 2}}},
    {"frames dropped between the first two: the next ones go on, not as redraws of the last",
     {{0.0, kNext}, {0.2, kNext}, {0.24, kNext}, {0.28, kNext}, {0.28, kAgain}, {0.32, kNext}}},
    {"a first frame that is not a number, then a clip from its start",
     {{kNaN, kNext}, {0.0, kNext}, {0.04, kNext}}},
    {"times beyond any frame index go on as the next frame, as NaN does",
     {{0.0, kNext}, {0.04, kNext}, {1e300, kNext}, {-1e10, kNext}, {0.16, kAfter, 3}}},
};

TEST(StreamTimeline, PlacesEveryFrameOfAClip) {
  for (const TimelineCase& c : kCases) {
    Timeline timeline;
    for (std::size_t k = 0; k < c.fFrames.size(); ++k) {
      const Expected& want = c.fFrames[k];
      const FramePlace got = placeFrame(timeline, want.fTime);
      const std::string where = std::string(c.fName) + ", frame " + std::to_string(k);
      // ASSERT_EQ ends the whole test, not just this case, at the first wrong kind, since the
      // later frames' places rest on it.
      ASSERT_EQ(int(got.fFollows), int(want.fFollows)) << where;
      if (want.fFollows == kAfter) {
        EXPECT_EQ(got.fCount, want.fValue) << where;
      }
      if (want.fFollows == kAfresh || want.fFollows == kRephased) {
        EXPECT_EQ(got.fIndex, want.fValue) << where;
      }
    }
  }
}

// At 25 frames a second, 2.0 seconds is index 50; one period at 30 or 23.976 frames a second is
// index 1. Times 0.04 apart count as neighbours, times 0.08 apart do not.
TEST(StreamTimeline, GuessesIndicesAtCommonRates) {
  EXPECT_EQ(guessedIndex(2.0), 50);               // 25 fps first
  EXPECT_EQ(guessedIndex(1.0 / 30.0), 1);         // 30 fps
  EXPECT_EQ(guessedIndex(1001.0 / 24000.0), 1);   // 23.976 fps
  EXPECT_TRUE(guessedNeighbours(1.0, 1.04));
  EXPECT_FALSE(guessedNeighbours(1.0, 1.08));
}

}  // namespace
}  // namespace fluxgrain
