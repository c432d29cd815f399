// The frames of one picture stream in the order of their times, whichever of a host's threads
// hands them over. MLT's parallel rendering makes one frei0r instance per thread for each filter
// and gives each thread every Nth frame, so a feedback effect that kept its history per instance
// would blend frames of different threads in an order that changes from run to run. Here every
// instance a host makes for one stream hands its frames to one instance of the effect (the stream's),
// and a frame that arrives before its predecessor waits for it, for a bounded time.
//
// Which instances are one stream: MLT makes each filter's instance on a thread when that thread
// first renders a frame through the filter, so threads need not make them all. An instance is
// placed at its first frame, in a stream of its effect and size that has none of this thread's
// instances and has not passed that frame's time (a host renders each frame once; the last
// frame's time again is a redraw):
// - one whose frames come a few periods or less from that frame and that was made by the
//   instance of the same place in its thread's order (threads that run the same filters make
//   their instances in the same order);
// - else one whose members on other threads wait with frames that near (the frame is one they
//   wait for), the nearest if several are;
// - else, if no such stream has frames that near, a new stream at once (the first instance of a
//   filter, or any instance of a one-thread render, never waits here);
// - else the first of them whose members come to wait near it; if none does within a short
//   grace, the one whose frames come nearest.
// A first frame whose time places no frame (not a number: streamTimeline.h) starts a new stream.
// While an instance is being placed, no stream it could join takes a frame later than its first.
//
// A frame goes when it is the stream's next (or its first frame at time 0), else when every
// member waits and none waits with an earlier frame, or after the longest wait. In a young stream
// some thread may not have made its instance yet: there such a frame goes only after a short
// grace, and, while a thread that has frames in another started stream of the effect and size has
// no member in this one, not before the longest wait (that thread may run this stream's filter
// after the other: a thread that never ran the first of two clips of one effect can bring the
// second clip's second frame before the thread that ran the first clip brings the second clip's
// first). Nor does such a frame go, in any stream, while another thread is making an instance of
// the effect and size (for large frames that takes longer than the grace, and MLT makes its
// threads' instances one at a time): until the longest wait after an instance is made on a thread
// with no member in the stream, if it brings no frame, and a grace after one is made on any other
// thread, the next thread's turn to make one. A one-thread render from a clip's start never waits.
//
// What a frame's time does to the animation and the history: streamTimeline.h.
#pragma once

#include <cstdint>

extern "C" {
#include <frei0r.h>
}

#include "shell/plugin.h"

namespace fluxgrain {

// A member of a stream of `def` for frames of the size, placed at its first frame; nullptr if the
// size is refused or memory runs out.
f0r_instance_t joinStream(const PluginDef& def, unsigned width, unsigned height);

// Leaves the stream; its instance is released with the last member.
void leaveStream(f0r_instance_t member);

// The member's own parameter values, stored as floats as given; the stream's instance takes them
// before each of the member's frames. Indices are checked by the caller.
void setMemberParam(f0r_instance_t member, int index, float value);
float memberParam(f0r_instance_t member, int index);

// The member's frame at `time`, in its turn (a frame of the stream's instance, with the bytes of
// FF_PROCESSFRAMECOPY); the first frame places the member in its stream.
void updateInStream(f0r_instance_t member, double time, const std::uint32_t* inframe,
                    std::uint32_t* outframe);

}  // namespace fluxgrain
