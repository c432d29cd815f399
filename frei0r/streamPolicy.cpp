#include "frei0r/streamPolicy.h"

#include <algorithm>
#include <cmath>

namespace fluxgrain::streams {

namespace {

bool young(const Stream& s, Clock::time_point now) {
  return !s.fTimeline.fStarted || s.fTimeline.fPeriod == 0.0 || now - s.fMade < kYoungStream;
}

}  // namespace

bool hasMemberOn(const Stream& s, std::thread::id thread) {
  for (const Member* m = s.fMembers; m != nullptr; m = m->fNext)
    if (m->fThread == thread) return true;
  return false;
}

double reach(const Stream& s) {
  const double period = s.fTimeline.fPeriod;
  return (double(kMostSkipped) + 0.5) * (period > 0.0 ? period : kLongestPeriod);
}

double waitingDistance(const Stream& s, double time) {
  double nearest = HUGE_VAL;
  for (const Member* m = s.fMembers; m != nullptr; m = m->fNext)
    if (m->fState == MemberState::kWaiting) nearest = std::min(nearest, std::fabs(m->fTime - time));
  return nearest;
}

double distanceFrom(const Stream& s, double time) {
  const Timeline& t = s.fTimeline;
  if (t.fStarted && time < t.fLastTime && !sameTime(time, t.fLastTime)) return HUGE_VAL;
  return std::min(t.fStarted ? std::fabs(time - t.fLastTime) : HUGE_VAL, waitingDistance(s, time));
}

namespace {

bool earlier(double a, double b) { return a < b && !sameTime(a, b); }

// Whether a thread with frames in another started stream of the kind has no member in this one:
// it may run this stream's filter later and bring an earlier frame (a thread that never ran the
// first of two clips of one effect may bring the second clip's second frame before the thread
// that ran the first clip brings the second clip's first).
bool anotherThreadMayJoin(const StreamWorld& world, const Stream& s) {
  for (const Stream* other = world.fStreams; other != nullptr; other = other->fNext) {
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
Clock::time_point heldForInstances(const StreamWorld& world, const Stream& s, std::thread::id self,
                                    Clock::time_point now) {
  Clock::time_point until = now;
  const auto hold = [&](Clock::time_point end) {
    if (end > now && (until == now || end < until)) until = end;
  };
  for (const Member* m = world.fUnplaced; m != nullptr; m = m->fNext)
    if (sameKind(s, *m) && !hasMemberOn(s, m->fThread))
      hold(m->fState == MemberState::kMaking ? now + kLongestWait : m->fMade + kLongestWait);
  for (const Stream* other = world.fStreams; other != nullptr; other = other->fNext) {
    if (!sameKind(*other, s)) continue;
    for (const Member* m = other->fMembers; m != nullptr; m = m->fNext)
      if (m->fThread != self) hold(m->fMade + kFirstFrameGrace);
  }
  return until;
}

}  // namespace

Turn turnOf(const StreamWorld& world, const Stream& s, double time, std::thread::id self,
            Clock::time_point start, Clock::time_point now, Clock::time_point& recheck) {
  if (s.fBusy) return Turn::kWait;
  const Timeline& t = s.fTimeline;
  // Frames that wait go in the order of their times, whatever they waited for (each waits a
  // bounded time).
  for (const Member* m = s.fMembers; m != nullptr; m = m->fNext)
    if (m->fState == MemberState::kWaiting && earlier(m->fTime, time)) return Turn::kWait;
  const bool waitedLongest = now - start >= kLongestWait;
  if (!waitedLongest) {
    // An instance being placed may bring this stream an earlier frame.
    for (const Member* m = world.fUnplaced; m != nullptr; m = m->fNext)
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
      if (anotherThreadMayJoin(world, s)) {
        recheck = start + kLongestWait;
        return Turn::kWaitForAnotherThread;
      }
    }
  }
  recheck = heldForInstances(world, s, self, now);
  return recheck > now ? Turn::kWaitForAnotherThread : Turn::kGo;
}

}  // namespace fluxgrain::streams
