// The floating-point state our computations run under. A host thread may come with another
// rounding mode, flush-to-zero or denormals-are-zero, or (32-bit x86) the x87 unit set to single
// precision; the tables and frames are the same bytes whatever it was set to.
#pragma once

#include <cfenv>

namespace fluxgrain {

// Puts the calling thread into the default floating-point environment for as long as it lives
// (round to nearest, no flushing, exceptions masked; on 32-bit x86 also the x87 unit at double
// precision, as the SSE2 arithmetic is) and then gives the thread its previous environment back,
// exception flags included. Costs two saves and restores of the control words: a host's
// frame call takes milliseconds.
struct DefaultFloatingPoint {
  DefaultFloatingPoint();
  ~DefaultFloatingPoint();
  DefaultFloatingPoint(const DefaultFloatingPoint&) = delete;
  DefaultFloatingPoint& operator=(const DefaultFloatingPoint&) = delete;

  std::fenv_t fSaved;
};

}  // namespace fluxgrain
