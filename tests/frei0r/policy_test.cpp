// The turn of a frame in a shared stream, asked of streams and members made by hand at times the
// test chooses: the rules of frei0r/sharedStream.h case by case, without threads or waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "effects/effects.h"
#include "frei0r/streamPolicy.h"

namespace fluxgrain::streams {
namespace {

using std::chrono::milliseconds;

const std::thread::id kThisThread = std::this_thread::get_id();
const std::thread::id kOtherThread{};  // no thread's: another thread's as far as the rules go
const Clock::time_point kLongAgo = Clock::time_point{} + std::chrono::hours(1);
const Clock::time_point kStart = kLongAgo + std::chrono::hours(1);  // when the frame began to wait

// A stream of Pellum at 16x8 under test, another of the same kind, the frame's own member, a
// member of the stream on another thread, and a member not placed yet.
struct Scene {
  Stream fStream{}, fOther{};
  Member fMe{}, fMate{}, fNewcomer{};
  StreamWorld fWorld{&fStream, nullptr};

  Scene() {
    for (Stream* s : {&fStream, &fOther}) {
      s->fDef = &kPellum;
      s->fWidth = 16;
      s->fHeight = 8;
    }
    for (Member* m : {&fMe, &fMate, &fNewcomer}) {
      m->fDef = &kPellum;
      m->fWidth = 16;
      m->fHeight = 8;
    }
    // An old stream at 25 frames a second whose last frame was at 0.04, the frame's member in it,
    // waiting.
    fStream.fMade = kLongAgo;
    fStream.fTimeline = {.fStarted = true, .fLastTime = 0.04, .fLastIndex = 1, .fPeriod = 0.04};
    fMe.fThread = kThisThread;
    fMe.fMade = kLongAgo;
    fMe.fState = MemberState::kWaiting;
    fStream.fMembers = &fMe;
    fStream.fMemberCount = fStream.fWaiting = 1;
    fMate.fThread = fNewcomer.fThread = kOtherThread;
    fMate.fMade = fNewcomer.fMade = kLongAgo;
    fMate.fState = MemberState::kIdle;
  }
  // A member not placed yet, in `state`, `width` pixels wide.
  void addNewcomer(MemberState state, unsigned width = 16) {
    fNewcomer.fState = state;
    fNewcomer.fWidth = width;
    fWorld.fUnplaced = &fNewcomer;
  }
  void addMate() {
    fMate.fNext = fStream.fMembers;
    fStream.fMembers = &fMate;
    ++fStream.fMemberCount;
  }
};

struct Case {
  const char* fName;
  std::function<void(Scene&)> fSetUp;
  double fTime;             // the frame's
  milliseconds fWaited;     // since it began to wait
  Turn fWant;
  milliseconds fRecheck{};  // kWaitForAnotherThread: when to look again, after kStart
};

const std::vector<Case> kCases = {
    {"the next frame goes at once", [](Scene&) {}, 0.08, milliseconds(0), Turn::kGo},
    {"a redraw goes at once", [](Scene&) {}, 0.04, milliseconds(0), Turn::kGo},
    {"a stream that makes a frame holds every other",
     [](Scene& s) { s.fStream.fBusy = true; }, 0.08, milliseconds(0), Turn::kWait},
    {"a frame waits for an earlier one that waits",
     [](Scene& s) {
       s.addMate();
       s.fMate.fState = MemberState::kWaiting;
       s.fMate.fTime = 0.08;
       ++s.fStream.fWaiting;
     },
     0.12, milliseconds(0), Turn::kWait},
    {"a frame further on waits while a member that does not wait may bring an earlier one",
     [](Scene& s) { s.addMate(); }, 0.2, milliseconds(100), Turn::kWait},
    {"... but no longer than the longest wait", [](Scene& s) { s.addMate(); }, 0.2,
     milliseconds(1000), Turn::kGo},
    {"a frame further on goes when every member waits and the stream is old", [](Scene&) {}, 0.2,
     milliseconds(0), Turn::kGo},
    {"the first frame of a clip at 0 goes at once",
     [](Scene& s) { s.fStream.fTimeline = {}; }, 0.0, milliseconds(0), Turn::kGo},
    {"an instance being placed with an earlier frame holds a later one",
     [](Scene& s) {
       s.addNewcomer(MemberState::kPlacing);
       s.fNewcomer.fTime = 0.08;
     },
     0.12, milliseconds(0), Turn::kWait},
    {"a young stream's frame that is not the next waits out the grace",
     [](Scene& s) { s.fStream.fMade = kStart; }, 0.2, milliseconds(100), Turn::kWait},
    {"... and then goes where no other thread may come", [](Scene& s) { s.fStream.fMade = kStart; },
     0.2, milliseconds(300), Turn::kGo},
    {"... or waits for a thread with frames in another stream of the kind, to the longest wait",
     [](Scene& s) {
       s.fStream.fMade = kStart;
       s.fOther.fMade = kLongAgo;
       s.fOther.fTimeline = {.fStarted = true, .fLastTime = 4.0, .fLastIndex = 100, .fPeriod = 0.04};
       s.fOther.fMembers = &s.fMate;
       s.fOther.fMemberCount = 1;
       s.fStream.fNext = &s.fOther;
     },
     0.2, milliseconds(300), Turn::kWaitForAnotherThread, milliseconds(1000)},
    {"an instance of the kind being made on another thread holds a frame that is not the next",
     [](Scene& s) { s.addNewcomer(MemberState::kMaking); },
     0.2, milliseconds(300), Turn::kWaitForAnotherThread, milliseconds(1300)},
    {"an instance of another size does not",
     [](Scene& s) { s.addNewcomer(MemberState::kMaking, 32); },
     0.2, milliseconds(300), Turn::kGo},
};

TEST(StreamPolicy, EachFrameWaitsOrGoesAsTheRulesSay) {
  for (const Case& c : kCases) {
    Scene scene;
    scene.fMe.fTime = c.fTime;  // the member waits with its frame
    c.fSetUp(scene);
    Clock::time_point recheck{};
    const Turn got = turnOf(scene.fWorld, scene.fStream, c.fTime, kThisThread, kStart,
                            kStart + c.fWaited, recheck);
    EXPECT_EQ(int(got), int(c.fWant)) << c.fName;
    if (c.fWant == Turn::kWaitForAnotherThread) {
      EXPECT_TRUE(recheck == kStart + c.fRecheck) << c.fName;
    }
  }
}

TEST(StreamPolicy, DistancesFromAStreamsFrames) {
  Scene scene;
  EXPECT_DOUBLE_EQ(distanceFrom(scene.fStream, 0.12), 0.08);
  EXPECT_EQ(distanceFrom(scene.fStream, 0.0), HUGE_VAL);  // passed already: another stream's
  EXPECT_DOUBLE_EQ(distanceFrom(scene.fStream, 0.04), 0.0);  // the last frame again
  EXPECT_DOUBLE_EQ(reach(scene.fStream), 12.5 * 0.04);
}

}  // namespace
}  // namespace fluxgrain::streams
