// The rules of the frei0r filters' shared streams (sharedStream.h says them), as functions of the
// streams' and members' records and of the time the caller passes in: what the stream code
// decides under its lock, and what tests can ask of records they make, without threads or waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "frei0r/streamTimeline.h"
#include "shell/plugin.h"

namespace fluxgrain::streams {

using Clock = std::chrono::steady_clock;

// The longest a frame waits for its predecessor; then it goes on as if that one never comes.
constexpr auto kLongestWait = std::chrono::milliseconds(1000);
// In a young stream not every thread may have made its instance yet (a busy machine starts
// threads late), so that "every member waits" may leave one out: there a frame that is not
// known to be the next goes first only after this long, and a thread that comes late can still
// bring an earlier frame. A render from the middle of a clip starts this much later. It is also
// the longest an instance waits to be placed in a stream. The fuzz target builds the stream with
// FLUXGRAIN_STREAM_NO_GRACE: on its one thread no frame then waits unless the stream's books are
// wrong, which holds a frame for the longest wait.
#ifdef FLUXGRAIN_STREAM_NO_GRACE
constexpr auto kFirstFrameGrace = std::chrono::milliseconds(0);
#else
constexpr auto kFirstFrameGrace = std::chrono::milliseconds(250);
#endif
// How long after it is made a stream counts as young.
constexpr auto kYoungStream = std::chrono::milliseconds(1500);
struct Member;

struct Stream {
  const PluginDef* fDef;
  unsigned fWidth, fHeight;
  PlugObj* fObj;  // the instance every member's frames go through
  Stream* fNext = nullptr;
  Member* fMembers = nullptr;  // listed through Member::fNext
  int fOrdinal = 0;  // that of the member that made it
  Clock::time_point fMade;
  int fMemberCount = 0;
  int fWaiting = 0;  // members waiting for their turn
  bool fBusy = false;  // a member's frame is being made
  Timeline fTimeline;
};

// A member's life: its instance is made (unplaced), it waits for its first frame, that frame
// places it in a stream (fTime), and from then on each of its frames may wait for its turn (fTime).
enum class MemberState : std::uint8_t { kMaking, kUnplaced, kPlacing, kIdle, kWaiting };

struct Member {
  const PluginDef* fDef;
  unsigned fWidth, fHeight;
  Member* fNext = nullptr;  // in its stream's members, or in the unplaced ones
  Stream* fStream = nullptr;  // none until its first frame places it
  // Made with the member, so that placing it allocates nothing: its stream if it starts one.
  Stream* fSpare = nullptr;
  std::thread::id fThread;  // the thread that made it, then that of its first frame
  // How many instances of its kind its thread had placed before it.
  int fOrdinal = 0;
  float fValues[kMaxParams];
  MemberState fState = MemberState::kMaking;
  Clock::time_point fMade;  // when its instance was made
  double fTime = 0.0;  // the time of the frame it waits or is placed with
};

// The streams and the unplaced members, as the lists that start here.
struct StreamWorld {
  const Stream* fStreams;
  const Member* fUnplaced;
};

template <class A, class B>
bool sameKind(const A& a, const B& b) {
  return a.fDef == b.fDef && a.fWidth == b.fWidth && a.fHeight == b.fHeight;
}

bool hasMemberOn(const Stream& s, std::thread::id thread);

// How far, in seconds, a frame at `time` may be from a stream's frames to be one of them.
double reach(const Stream& s);

// The least distance from `time` to a time the stream's members wait with; infinity if none waits.
double waitingDistance(const Stream& s, double time);

// How far a first frame at `time` is from the stream's frames: from its last frame's and from
// those its members wait with; infinity if it has passed that time already (a host renders each
// frame once, so the frame is another stream's), its last frame's time again (a redraw) aside.
double distanceFrom(const Stream& s, double time);

enum class Turn { kGo, kWait, kWaitForAnotherThread };

// Whether the member's frame at `time`, waiting since `start` on `self`, may go `now`, and if
// not, whether only another thread that may yet join the stream holds it back, and then, in
// `recheck`, when to look again.
Turn turnOf(const StreamWorld& world, const Stream& s, double time, std::thread::id self,
            Clock::time_point start, Clock::time_point now, Clock::time_point& recheck);

}  // namespace fluxgrain::streams
