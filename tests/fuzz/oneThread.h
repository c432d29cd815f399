// What the targets that run the effects' frames on the CPU set up once: one OpenMP thread (their
// frames are small: a team of threads would cost more than the table builds it splits), and the
// frame path's messages kept out of the log, which they would flood.
#pragma once

#include <omp.h>

#include "tests/robust/inProcessHost.h"

namespace fluxgrain::fuzz {

inline void startOnOneThread() {
  omp_set_num_threads(1);
  static robust::MessageLog* const quiet = new robust::MessageLog;
  (void)quiet;
}

}  // namespace fluxgrain::fuzz
