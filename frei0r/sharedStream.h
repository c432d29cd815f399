// The frames of one picture stream in the order of their times, whichever of a host's threads
// hands them over. MLT's parallel rendering makes one frei0r instance per thread for each filter
// and gives each thread every Nth frame, so a feedback effect that kept its history per instance
// would blend frames of different threads in an order that changes from run to run. Here every
// instance a host makes for one stream hands its frames to one FreeFrame instance (the stream's),
// and a frame that arrives before its predecessor waits for it, for a bounded time.
//
// Which instances are one stream: the instances of an effect and frame size made on one thread
// are numbered in the order they were made (the lowest number not in use); the Nth of each thread
// is the same stream. MLT makes each thread's instances in the same order, that of its graph.
//
// What a frame's time does (times are seconds, MLT's position over the frame rate):
// - the first frame at 0, and each frame one period after the last, goes on as a FreeFrame host's
//   next frame: a render from the start gives the FreeFrame plug-in's frames byte for byte;
// - a frame a few periods on (frames dropped by a real-time player) goes on with the animation
//   moved by as many steps;
// - any other time (a seek, a render from the middle) starts afresh: a black history, and the
//   animation's phases at the frame's index, time over the period;
// - the last frame's time again (a redraw, a parameter changed while paused) gives that frame
//   again from the history before it, with the parameters now set;
// - a time that is not a number goes on as the next frame, in the order of arrival.
#pragma once

#include <cstdint>

extern "C" {
#include <frei0r.h>
}

#include "shell/plugin.h"

namespace fluxgrain {

// The stream instance of `def` this thread's next instance of the size joins, made if there is
// none; nullptr if FF_INSTANTIATE refuses the size or memory runs out.
f0r_instance_t joinStream(const PluginDef& def, unsigned width, unsigned height);

// Leaves the stream; its FreeFrame instance is released with the last member.
void leaveStream(f0r_instance_t member);

// The member's own parameter values, stored as the float FF_SETPARAMETER stores; the stream's
// instance takes them before each of the member's frames. Indices are checked by the caller.
void setMemberParam(f0r_instance_t member, int index, float value);
float memberParam(f0r_instance_t member, int index);

// The member's frame at `time`, in its turn (FF_PROCESSFRAMECOPY of the stream's instance).
void updateInStream(f0r_instance_t member, double time, const std::uint32_t* inframe,
                    std::uint32_t* outframe);

}  // namespace fluxgrain
