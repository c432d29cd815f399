#include "frei0r/sharedStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "frei0r/streamPolicy.h"
#include "frei0r/streamTimeline.h"
#include "frei0r/streamWaits.h"

namespace fluxgrain {

namespace {

using namespace streams;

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
         (turn = turnOf(StreamWorld{gStreams, gUnplaced}, s, time, member.fThread, start,
                         Clock::now(), recheck)) != Turn::kGo;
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
