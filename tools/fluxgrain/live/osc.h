// OSC over UDP for `fluxgrain play` (--osc PORT): a socket on 127.0.0.1, or on the address
// --osc-host names, read without waiting at each frame boundary on the frame thread, so that what
// arrived during a frame is applied before the next one; the socket's buffer is the queue. Packets
// are decoded by liblo; a bundle's messages count one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fluxgrain/live/remote.h"

namespace fluxgrain::tool {

constexpr const char* kDefaultOscHost = "127.0.0.1";

struct OscInput {
  int fSocket = -1;
  std::string fWhere;  // "127.0.0.1:9000", for the overlay
  OscInput() = default;
  OscInput(const OscInput&) = delete;
  OscInput& operator=(const OscInput&) = delete;
  ~OscInput();
};

// Binds the socket to host:port (a numeric IPv4 or IPv6 address); fails with one line.
void openOsc(OscInput& input, const std::string& host, std::uint16_t port);

// The messages a packet holds, in order; false when any part of it is no sound OSC (the sound
// messages before the fault are kept).
bool decodeOsc(const std::uint8_t* data, std::size_t size, std::vector<RemoteMessage>& messages);

// The messages that have arrived since the last call; `bad` counts the packets that were no
// sound OSC or too large to read whole.
std::vector<RemoteMessage> receiveOsc(const OscInput& input, std::uint64_t& bad);

}  // namespace fluxgrain::tool
