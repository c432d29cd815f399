#include "frei0r/sharedStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "engine/motion.h"
#include "shell/dispatch.h"

namespace fluxgrain {

namespace {

using Clock = std::chrono::steady_clock;

// The longest a frame waits for its predecessor; then it goes on as if that one never comes.
constexpr auto kLongestWait = std::chrono::milliseconds(1000);
// In a young stream not every thread may have made its instance yet (a busy machine starts
// threads late), so that "every member waits" may leave one out: there a frame that is not
// known to be the next goes first only after this long, and a thread that comes late can still
// bring an earlier frame. A render from the middle of a clip starts this much later.
constexpr auto kFirstFrameGrace = std::chrono::milliseconds(250);
// How long after it is made a stream counts as young.
constexpr auto kYoungStream = std::chrono::milliseconds(1500);
// Frames a real-time player may drop between two it shows; further is a seek.
constexpr std::int64_t kMostSkipped = 12;
// Times closer than this are one time.
constexpr double kSameTime = 1e-9;
// The frame rates tried, in this order, to find the index of a frame at a time before the
// stream's period is known: the first that makes the time a whole number of frames.
constexpr double kRates[] = {25.0, 30.0, 24.0, 50.0, 60.0,
                             30000.0 / 1001.0, 24000.0 / 1001.0, 60000.0 / 1001.0};

struct Member;

struct Stream {
  const PluginDef* fDef;
  unsigned fWidth, fHeight;
  int fOrdinal;
  FFInstanceID fInstance;  // the FreeFrame instance every member's frames go through
  Clock::time_point fMade;
  std::mutex fLock;
  std::condition_variable fTurn;
  std::vector<Member*> fMembers;
  int fWaiting = 0;  // members waiting for their turn
  bool fStarted = false;
  bool fIndexGuessed = false;  // the last frame's index came from kRates, not from the period
  double fLastTime = 0.0;
  std::int64_t fLastIndex = 0;
  double fPeriod = 0.0;  // the shortest step between two frames in a row so far; 0: none yet
  double fPhasesBefore[2] = {0.0, 0.0};  // the last frame's phases before its step
};

struct Member {
  Stream* fStream;
  std::thread::id fThread;
  int fOrdinal;
  float fValues[kMaxParams];
  bool fWaiting = false;
  double fWaitingTime = 0.0;
};

std::mutex gStreamsLock;
std::vector<Stream*> gStreams;

bool sameTime(double a, double b) { return std::fabs(a - b) < kSameTime; }

// The index of a frame at `time` at the first of kRates it fits, or at the first rate.
std::int64_t guessedIndex(double time) {
  for (double rate : kRates) {
    const double frames = time * rate;
    if (std::fabs(frames - std::nearbyint(frames)) < 1e-6) return std::llround(frames);
  }
  return std::llround(time * kRates[0]);
}

// Whether some rate of kRates makes `later` the frame after `earlier`.
bool guessedNeighbours(double earlier, double later) {
  for (double rate : kRates) {
    const double a = earlier * rate, b = later * rate;
    if (std::fabs(a - std::nearbyint(a)) < 1e-6 && std::fabs(b - std::nearbyint(b)) < 1e-6)
      return std::llround(b) - std::llround(a) == 1;
  }
  return false;
}

bool young(const Stream& s) {
  return !s.fStarted || s.fPeriod == 0.0 || Clock::now() - s.fMade < kYoungStream;
}

// Whether the member's frame at `time` may go now; `waited` is how long it has waited.
bool mayGo(const Stream& s, double time, Clock::duration waited) {
  for (const Member* m : s.fMembers)
    if (m->fWaiting && m->fWaitingTime < time && !sameTime(m->fWaitingTime, time)) return false;
  if (waited >= kLongestWait) return true;
  if (s.fStarted) {
    // The next frame, a redraw or a step back: nothing that could still come goes before it.
    if (s.fPeriod > 0.0 && time - s.fLastTime < 1.5 * s.fPeriod) return true;
    if (s.fPeriod == 0.0 && guessedNeighbours(s.fLastTime, time)) return true;
  } else if (sameTime(time, 0.0)) {
    return true;
  }
  return s.fWaiting == int(s.fMembers.size()) && (!young(s) || waited >= kFirstFrameGrace);
}

PlugObj& objOf(const Stream& s) { return *static_cast<PlugObj*>(s.fInstance); }

// A black history and the phases of frame `index`.
void startAfresh(Stream& s, std::int64_t index) {
  PlugObj& obj = objOf(s);
  const std::size_t bytes = std::size_t(bytesPerPixel(obj.fBitDepth)) * std::size_t(obj.fWidth) *
                            std::size_t(obj.fHeight);
  std::memset(obj.fFeedback, 0, bytes);
  std::memset(obj.fLastOutput, 0, bytes);
  setPhasesAfterFrames(obj, s.fDef->fProfile, index);
}

// Makes the instance ready for the frame at `time` and records it as the stream's last.
void placeFrame(Stream& s, double time) {
  PlugObj& obj = objOf(s);
  // The phases computed here read "Step Val" as the frame step will use it.
  clampParams(obj.fParams, s.fDef->fNumParams);
  if (!std::isfinite(time)) {
    ++s.fLastIndex;
  } else if (!s.fStarted) {
    s.fIndexGuessed = !sameTime(time, 0.0);
    s.fLastIndex = s.fIndexGuessed ? guessedIndex(time) : 0;
    if (s.fIndexGuessed) startAfresh(s, s.fLastIndex);
  } else {
    const double step = time - s.fLastTime;
    const double half = s.fPeriod > 0.0 ? 0.5 * s.fPeriod : kSameTime;
    if (std::fabs(step) < half) {
      // The last frame again, from the history before it.
      std::swap(obj.fFeedback, obj.fLastOutput);
      obj.fPhaseA = s.fPhasesBefore[0];
      obj.fPhaseB = s.fPhasesBefore[1];
      s.fLastTime = time;
      return;
    }
    if (step > 0.0 && s.fPeriod == 0.0) {
      // The second frame gives the period; an index guessed at the first is set right.
      s.fPeriod = step;
      const std::int64_t index = std::llround(time / s.fPeriod);
      if (s.fIndexGuessed && index != s.fLastIndex + 1) setPhasesAfterFrames(obj, s.fDef->fProfile, index);
      s.fLastIndex = s.fIndexGuessed ? index : s.fLastIndex + 1;
    } else {
      const std::int64_t frames = step > 0.0 ? std::llround(step / s.fPeriod) : 0;
      if (frames >= 1 && frames <= kMostSkipped) {
        for (std::int64_t k = 1; k < frames; ++k) advancePhases(obj, s.fDef->fProfile);
        s.fLastIndex += frames;
        if (frames == 1) s.fPeriod = std::min(s.fPeriod, step);
      } else {
        // A step back before the period is known has only the time to go by.
        s.fLastIndex = s.fPeriod > 0.0 ? std::llround(time / s.fPeriod) : guessedIndex(time);
        startAfresh(s, s.fLastIndex);
      }
    }
    s.fIndexGuessed = false;
  }
  s.fStarted = s.fStarted || std::isfinite(time);
  if (std::isfinite(time)) s.fLastTime = time;
  s.fPhasesBefore[0] = obj.fPhaseA;
  s.fPhasesBefore[1] = obj.fPhaseB;
}

void releaseStream(Stream* s) {
  dispatch(*s->fDef, FF_DEINSTANTIATE, mixedWord(0), s->fInstance);
  delete s;
}

}  // namespace

f0r_instance_t joinStream(const PluginDef& def, unsigned width, unsigned height) {
  Member* member = new (std::nothrow) Member{};
  if (member == nullptr) return nullptr;
  member->fThread = std::this_thread::get_id();
  for (int i = 0; i < def.fNumParams; ++i) member->fValues[i] = def.fParamTable[i].fDefault;

  std::lock_guard<std::mutex> streams(gStreamsLock);
  // The lowest number no instance of this thread, effect and size has.
  std::vector<bool> taken;
  for (const Stream* s : gStreams) {
    if (s->fDef != &def || s->fWidth != width || s->fHeight != height) continue;
    for (const Member* m : s->fMembers) {
      if (m->fThread != member->fThread) continue;
      if (taken.size() <= std::size_t(m->fOrdinal)) taken.resize(std::size_t(m->fOrdinal) + 1);
      taken[std::size_t(m->fOrdinal)] = true;
    }
  }
  member->fOrdinal = int(std::find(taken.begin(), taken.end(), false) - taken.begin());

  Stream* stream = nullptr;
  for (Stream* s : gStreams)
    if (s->fDef == &def && s->fWidth == width && s->fHeight == height &&
        s->fOrdinal == member->fOrdinal)
      stream = s;
  try {
    if (stream == nullptr) {
      const VideoInfoStruct format{width, height, FF_DEPTH_32, 1};
      const FFMixed made = dispatch(def, FF_INSTANTIATE, mixedPointer(&format), nullptr);
      // A refusal is the whole word FF_FAIL (upper half clear), never an instance's address.
      if (made.PointerValue == mixedWord(FF_FAIL).PointerValue) {
        delete member;
        return nullptr;
      }
      stream = new (std::nothrow) Stream{};
      if (stream == nullptr) {
        dispatch(def, FF_DEINSTANTIATE, mixedWord(0), made.PointerValue);
        delete member;
        return nullptr;
      }
      stream->fDef = &def;
      stream->fWidth = width;
      stream->fHeight = height;
      stream->fOrdinal = member->fOrdinal;
      stream->fInstance = made.PointerValue;
      stream->fMade = Clock::now();
      try {
        gStreams.push_back(stream);
      } catch (const std::bad_alloc&) {
        releaseStream(stream);
        throw;
      }
    }
    std::lock_guard<std::mutex> lock(stream->fLock);
    stream->fMembers.push_back(member);
  } catch (const std::bad_alloc&) {
    delete member;
    return nullptr;
  }
  member->fStream = stream;
  stream->fTurn.notify_all();
  return member;
}

void leaveStream(f0r_instance_t instance) {
  Member* member = static_cast<Member*>(instance);
  Stream* s = member->fStream;
  std::lock_guard<std::mutex> streams(gStreamsLock);
  bool last;
  {
    std::lock_guard<std::mutex> lock(s->fLock);
    s->fMembers.erase(std::find(s->fMembers.begin(), s->fMembers.end(), member));
    last = s->fMembers.empty();
    // The others may now be all that is left to wait for.
    s->fTurn.notify_all();
  }
  delete member;
  if (!last) return;
  gStreams.erase(std::find(gStreams.begin(), gStreams.end(), s));
  releaseStream(s);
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
  Stream& s = *member.fStream;
  std::unique_lock<std::mutex> lock(s.fLock);
  if (std::isfinite(time)) {
    member.fWaiting = true;
    member.fWaitingTime = time;
    ++s.fWaiting;
    s.fTurn.notify_all();
    const Clock::time_point start = Clock::now();
    while (!mayGo(s, time, Clock::now() - start)) {
      // Woken by every frame that ends and every member that comes, waits or leaves; else at
      // the end of the grace, then of the longest wait.
      const Clock::time_point now = Clock::now();
      s.fTurn.wait_until(lock, now < start + kFirstFrameGrace ? start + kFirstFrameGrace
                                                              : start + kLongestWait);
    }
    member.fWaiting = false;
    --s.fWaiting;
  }

  for (int i = 0; i < s.fDef->fNumParams; ++i) {
    SetParameterStruct set{};
    set.index = FFUInt32(i);
    set.value.FloatValue = member.fValues[i];
    dispatch(*s.fDef, FF_SETPARAMETER, mixedPointer(&set), s.fInstance);
  }
  placeFrame(s, time);
  // The input is only read; FreeFrame's record names it without const.
  void* inputs[1] = {const_cast<std::uint32_t*>(inframe)};
  const ProcessFrameCopyStruct copy{1, inputs, outframe};
  dispatch(*s.fDef, FF_PROCESSFRAMECOPY, mixedPointer(&copy), s.fInstance);
  s.fTurn.notify_all();
}

}  // namespace fluxgrain
