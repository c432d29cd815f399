// How often frames and placements waited in the shared streams: what the stream tests read to
// tell a wait that happened from one that did not.
#pragma once

#include <cstdint>

namespace fluxgrain {

// The waits so far in every stream of the filter: frames and placements that waited (each once,
// however long), and of those frames the ones held past the grace for a thread that may yet join
// their stream.
struct StreamWaits {
  std::uint64_t fAll = 0;
  std::uint64_t fForAnotherThread = 0;
};
StreamWaits streamWaits();

}  // namespace fluxgrain
