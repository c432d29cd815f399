#include "frei0r/sharedStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "frei0r/streamTimeline.h"
#include "frei0r/streamWaits.h"

namespace fluxgrain {

namespace {

using Clock = std::chrono::steady_clock;

// The longest a frame waits for its predecessor; then it goes on as if that one never comes.
constexpr auto kLongestWait = std::chrono::milliseconds(1000);
// In a young stream not every thread may have made its instance yet (a busy machine starts
// threads late), so that "every member waits" may leave one out: there a frame that is not
// known to be the next goes first only after this long, and a thread that comes late can still
// bring an earlier frame. A render from the middle of a clip starts this much later. It is also
// the longest an instance waits to be placed in a stream. The fuzz target builds this file with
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

// A member's life: its instance is made (in gUnplaced), it waits for its first frame, that frame
// places it in a stream (fTime), and from then on each of its frames may wait for its turn (fTime).
enum class MemberState : std::uint8_t { kMaking, kUnplaced, kPlacing, kIdle, kWaiting };

struct Member {
  const PluginDef* fDef;
  unsigned fWidth, fHeight;
  Member* fNext = nullptr;  // in its stream's members, or in gUnplaced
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

// One lock over every stream and member; a frame is made outside it (its stream marked busy).
std::mutex gLock;
// Woken by every frame that ends and every member that is placed, waits or leaves.
std::condition_variable gChange;
Stream* gStreams = nullptr;  // in the order they were made
Member* gUnplaced = nullptr;  // the members no frame has placed yet
StreamWaits gWaits;

// Takes `item` out of the list that starts at `head` and goes on through fNext; it is in it.
template <class T>
void unlink(T*& head, T* item) {
  T** link = &head;
  while (*link != item) link = &(*link)->fNext;
  *link = item->fNext;
}

bool young(const Stream& s, Clock::time_point now) {
  return !s.fTimeline.fStarted || s.fTimeline.fPeriod == 0.0 || now - s.fMade < kYoungStream;
}

template <class A, class B>
bool sameKind(const A& a, const B& b) {
  return a.fDef == b.fDef && a.fWidth == b.fWidth && a.fHeight == b.fHeight;
}

bool hasMemberOn(const Stream& s, std::thread::id thread) {
  for (const Member* m = s.fMembers; m != nullptr; m = m->fNext)
    if (m->fThread == thread) return true;
  return false;
}

// How far, in seconds, a frame at `time` may be from a stream's frames to be one of them.
double reach(const Stream& s) {
  const double period = s.fTimeline.fPeriod;
  return (double(kMostSkipped) + 0.5) * (period > 0.0 ? period : kLongestPeriod);
}

// The least distance from `time` to a time the stream's members wait with; infinity if none waits.
double waitingDistance(const Stream& s, double time) {
  double nearest = HUGE_VAL;
  for (const Member* m = s.fMembers; m != nullptr; m = m->fNext)
    if (m->fState == MemberState::kWaiting) nearest = std::min(nearest, std::fabs(m->fTime - time));
  return nearest;
}

// How far a first frame at `time` is from the stream's frames: from its last frame's and from
// those its members wait with; infinity if it has passed that time already (a host renders each
// frame once, so the frame is another stream's), its last frame's time again (a redraw) aside.
double distanceFrom(const Stream& s, double time) {
  const Timeline& t = s.fTimeline;
  if (t.fStarted && time < t.fLastTime && !sameTime(time, t.fLastTime)) return HUGE_VAL;
  return std::min(t.fStarted ? std::fabs(time - t.fLastTime) : HUGE_VAL, waitingDistance(s, time));
}

bool earlier(double a, double b) { return a < b && !sameTime(a, b); }

// Whether a thread with frames in another started stream of the kind has no member in this one:
// it may run this stream's filter later and bring an earlier frame (a thread that never ran the
// first of two clips of one effect may bring the second clip's second frame before the thread
// that ran the first clip brings the second clip's first).
bool anotherThreadMayJoin(const Stream& s) {
  for (const Stream* other = gStreams; other != nullptr; other = other->fNext) {
    if (other == &s || !other->fTimeline.fStarted || !sameKind(*other, s)) continue;
    for (const Member* m = other->fMembers; m != nullptr; m = m->fNext)
      if (!hasMemberOn(s, m->fThread)) return true;
  }
  return false;
}

// Until when another thread may still bring the stream an earlier frame from an instance of its
// kind that is being made or was made lately (making one for large frames can take longer than the
// grace): one being made on a thread with no member in the stream, or made there less than the
// longest wait ago and given no frame yet; or, since a host that makes its threads' instances one
// at a time gives the next thread its turn as one is made, any made on another thread than `self`
// less than the grace ago. The earliest time one of these ends; `now` if none holds. (An instance
// being made holds until it is made, which wakes every waiting frame; the time given for it is
// only when to look again.)
Clock::time_point heldForInstances(const Stream& s, std::thread::id self, Clock::time_point now) {
  Clock::time_point until = now;
  const auto hold = [&](Clock::time_point end) {
    if (end > now && (until == now || end < until)) until = end;
  };
  for (const Member* m = gUnplaced; m != nullptr; m = m->fNext)
    if (sameKind(s, *m) && !hasMemberOn(s, m->fThread))
      hold(m->fState == MemberState::kMaking ? now + kLongestWait : m->fMade + kLongestWait);
  for (const Stream* other = gStreams; other != nullptr; other = other->fNext) {
    if (!sameKind(*other, s)) continue;
    for (const Member* m = other->fMembers; m != nullptr; m = m->fNext)
      if (m->fThread != self) hold(m->fMade + kFirstFrameGrace);
  }
  return until;
}

enum class Turn { kGo, kWait, kWaitForAnotherThread };

// Whether the member's frame at `time`, waiting since `start` on `self`, may go `now`, and if
// not, whether only another thread that may yet join the stream holds it back, and then, in
// `recheck`, when to look again.
Turn turnOf(const Stream& s, double time, std::thread::id self, Clock::time_point start,
            Clock::time_point now, Clock::time_point& recheck) {
  if (s.fBusy) return Turn::kWait;
  const Timeline& t = s.fTimeline;
  // Frames that wait go in the order of their times, whatever they waited for (each waits a
  // bounded time).
  for (const Member* m = s.fMembers; m != nullptr; m = m->fNext)
    if (m->fState == MemberState::kWaiting && earlier(m->fTime, time)) return Turn::kWait;
  const bool waitedLongest = now - start >= kLongestWait;
  if (!waitedLongest) {
    // An instance being placed may bring this stream an earlier frame.
    for (const Member* m = gUnplaced; m != nullptr; m = m->fNext)
      if (m->fState == MemberState::kPlacing && earlier(m->fTime, time) && sameKind(s, *m) &&
          !hasMemberOn(s, m->fThread) && distanceFrom(s, m->fTime) <= reach(s))
        return Turn::kWait;
  }
  if (t.fStarted) {
    // The next frame, a redraw or a step back: nothing that could still come goes before it.
    if (t.fPeriod > 0.0 && time - t.fLastTime < 1.5 * t.fPeriod) return Turn::kGo;
    if (t.fPeriod == 0.0 && guessedNeighbours(t.fLastTime, time)) return Turn::kGo;
  } else if (sameTime(time, 0.0)) {
    return Turn::kGo;
  }
  if (!waitedLongest) {
    // A member that is not waiting may bring an earlier frame.
    if (s.fWaiting < s.fMemberCount) return Turn::kWait;
    if (young(s, now)) {
      if (now - start < kFirstFrameGrace) return Turn::kWait;
      if (anotherThreadMayJoin(s)) {
        recheck = start + kLongestWait;
        return Turn::kWaitForAnotherThread;
      }
    }
  }
  recheck = heldForInstances(s, self, now);
  return recheck > now ? Turn::kWaitForAnotherThread : Turn::kGo;
}

void releaseStream(Stream* s) {
  releaseInstance(s->fObj);
  delete s;
}

// Places the member, whose first frame is at `time`, in a stream (see sharedStream.h); the lock
// is held, and let go while it waits.
void place(Member& member, double time, std::unique_lock<std::mutex>& lock) {
  member.fThread = std::this_thread::get_id();
  for (const Stream* s = gStreams; s != nullptr; s = s->fNext)
    if (sameKind(*s, member) && hasMemberOn(*s, member.fThread)) ++member.fOrdinal;
  Stream* chosen = nullptr;
  if (placesFrame(time)) {
    member.fState = MemberState::kPlacing;
    member.fTime = time;
    const Clock::time_point start = Clock::now();
    for (bool waited = false;; waited = true) {
      // The stream made by the instance of the same place in its thread's order (the threads
      // that run the same filters make their instances in the same order), else the one with a
      // waiting member nearest to the frame, else the one nearest to it.
      Stream* sameOrdinal = nullptr;
      Stream* waiting = nullptr;
      Stream* near = nullptr;
      double waitingBest = HUGE_VAL, nearBest = HUGE_VAL;
      for (Stream* s = gStreams; s != nullptr; s = s->fNext) {
        if (!sameKind(*s, member) || hasMemberOn(*s, member.fThread)) continue;
        const double distance = distanceFrom(*s, time);
        if (distance > reach(*s)) continue;
        if (s->fOrdinal == member.fOrdinal && sameOrdinal == nullptr) sameOrdinal = s;
        const double waitingAt = waitingDistance(*s, time);
        if (waitingAt <= reach(*s) && waitingAt < waitingBest) {
          waiting = s;
          waitingBest = waitingAt;
        }
        if (distance < nearBest) {
          near = s;
          nearBest = distance;
        }
      }
      chosen = sameOrdinal != nullptr ? sameOrdinal : waiting;
      if (chosen != nullptr || near == nullptr) break;
      if (Clock::now() - start >= kFirstFrameGrace) {
        chosen = near;
        break;
      }
      if (!waited) ++gWaits.fAll;
      gChange.wait_until(lock, start + kFirstFrameGrace);
    }
    member.fState = MemberState::kUnplaced;
  }
  if (chosen == nullptr) {
    chosen = member.fSpare;
    member.fSpare = nullptr;
    chosen->fMade = Clock::now();
    chosen->fOrdinal = member.fOrdinal;
    Stream** end = &gStreams;
    while (*end != nullptr) end = &(*end)->fNext;
    *end = chosen;
  } else if (member.fSpare != nullptr) {
    releaseStream(member.fSpare);
    member.fSpare = nullptr;
  }
  unlink(gUnplaced, &member);
  member.fNext = chosen->fMembers;
  chosen->fMembers = &member;
  member.fStream = chosen;
  member.fState = MemberState::kIdle;
  ++chosen->fMemberCount;
  // The others may now be all that is left to wait for, or be held back no longer.
  gChange.notify_all();
}

}  // namespace

StreamWaits streamWaits() {
  std::lock_guard<std::mutex> lock(gLock);
  return gWaits;
}

f0r_instance_t joinStream(const PluginDef& def, unsigned width, unsigned height) {
  Member* member = new (std::nothrow) Member{};
  if (member == nullptr) return nullptr;
  member->fSpare = new (std::nothrow) Stream{};
  if (member->fSpare == nullptr) {
    delete member;
    return nullptr;
  }
  member->fDef = member->fSpare->fDef = &def;
  member->fWidth = member->fSpare->fWidth = width;
  member->fHeight = member->fSpare->fHeight = height;
  for (int i = 0; i < def.fNumParams; ++i) member->fValues[i] = def.fParamTable[i].fDefault;
  member->fThread = std::this_thread::get_id();
  {
    // Listed while its instance is made, so that the other threads' frames know it may come.
    std::lock_guard<std::mutex> lock(gLock);
    member->fNext = gUnplaced;
    gUnplaced = member;
  }
  PlugObj* made = makeInstance(def, {.fWidth = width, .fHeight = height}).fObj;
  const bool refused = made == nullptr;
  {
    std::lock_guard<std::mutex> lock(gLock);
    member->fState = MemberState::kUnplaced;
    member->fMade = Clock::now();
    member->fSpare->fObj = made;
    if (refused) unlink(gUnplaced, member);
    gChange.notify_all();
  }
  if (refused) {
    delete member->fSpare;
    delete member;
    return nullptr;
  }
  return member;
}

void leaveStream(f0r_instance_t instance) {
  Member* member = static_cast<Member*>(instance);
  Stream* last = nullptr;
  {
    std::lock_guard<std::mutex> lock(gLock);
    Stream* s = member->fStream;
    unlink(s != nullptr ? s->fMembers : gUnplaced, member);
    if (s != nullptr && --s->fMemberCount == 0) {
      unlink(gStreams, s);
      last = s;
    }
    // The others may now be all that is left to wait for.
    gChange.notify_all();
  }
  if (last != nullptr) releaseStream(last);
  if (member->fSpare != nullptr) releaseStream(member->fSpare);
  delete member;
}

void setMemberParam(f0r_instance_t member, int index, float value) {
  static_cast<Member*>(member)->fValues[index] = value;
}

float memberParam(f0r_instance_t member, int index) {
  return static_cast<const Member*>(member)->fValues[index];
}

void updateInStream(f0r_instance_t instance, double time, const std::uint32_t* inframe,
                    std::uint32_t* outframe) {
  Member& member = *static_cast<Member*>(instance);
  std::unique_lock<std::mutex> lock(gLock);
  if (member.fStream == nullptr) place(member, time, lock);
  Stream& s = *member.fStream;
  if (placesFrame(time)) {
    member.fState = MemberState::kWaiting;
    member.fTime = time;
    ++s.fWaiting;
    gChange.notify_all();
    const Clock::time_point start = Clock::now();
    bool waited = false, heldForAnotherThread = false;
    Clock::time_point recheck;
    for (Turn turn;
         (turn = turnOf(s, time, member.fThread, start, Clock::now(), recheck)) != Turn::kGo;
         waited = true) {
      if (!waited) ++gWaits.fAll;
      if (turn == Turn::kWaitForAnotherThread && !heldForAnotherThread) {
        heldForAnotherThread = true;
        ++gWaits.fForAnotherThread;
      }
      // Woken by every change; else at the end of the grace, then of the longest wait, or when
      // what holds it for another thread ends.
      const Clock::time_point now = Clock::now();
      Clock::time_point until = now < start + kFirstFrameGrace ? start + kFirstFrameGrace
                                : now < start + kLongestWait   ? start + kLongestWait
                                                               : now + kFirstFrameGrace;
      if (turn == Turn::kWaitForAnotherThread) until = std::min(until, recheck);
      gChange.wait_until(lock, until);
    }
    member.fState = MemberState::kIdle;
    --s.fWaiting;
  } else {
    if (s.fBusy) ++gWaits.fAll;
    while (s.fBusy) gChange.wait(lock);
  }
  s.fBusy = true;
  for (int i = 0; i < s.fDef->fNumParams; ++i) setParameter(*s.fDef, *s.fObj, i, member.fValues[i]);
  const FramePlace place = placeFrame(s.fTimeline, time);
  lock.unlock();
  runFrame(*s.fDef, *s.fObj, inframe, outframe, place);
  lock.lock();
  s.fBusy = false;
  gChange.notify_all();
}

}  // namespace fluxgrain
