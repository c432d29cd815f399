// A clock of the calling thread's own running time, for comparing how long pieces of work take
// on a machine that other programs share: time the thread waits while others run is not counted.
#pragma once

#include <cstdint>

namespace fluxgrain {

// The thread's running time so far, in ticks of an unspecified but fixed length (nanoseconds on
// Linux, CPU cycles on Windows); differences compare within one thread.
std::int64_t threadTicks();

}  // namespace fluxgrain
