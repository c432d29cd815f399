// A MIDI controller for the tests of `fluxgrain play --midi` on a JACK server: an output port of
// its own (RtMidi's virtual port, client "controller") that sends the same messages every 10 ms
// until it is stopped (SIGTERM), or for a minute at most. On SIGTERM it leaves JACK as a client
// should: a client that vanishes holds up the server's own ending by seconds.
//   midiSender PORT MESSAGE...      MESSAGE: its bytes in hex, "B0:07:64" (controller 7 at 100)
#include <RtMidi.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
volatile std::sig_atomic_t stopWanted = 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PORT MESSAGE...\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<unsigned char>> messages;
  for (int i = 2; i < argc; ++i) {
    std::vector<unsigned char>& bytes = messages.emplace_back();
    for (const char* at = argv[i]; *at != '\0';) {
      char* end = nullptr;
      const unsigned long byte = std::strtoul(at, &end, 16);
      if (end == at || byte > 0xFF || (*end != ':' && *end != '\0')) {
        std::fprintf(stderr, "bad message '%s': expected bytes in hex, as B0:07:64\n", argv[i]);
        return 2;
      }
      bytes.push_back(static_cast<unsigned char>(byte));
      at = *end == ':' ? end + 1 : end;
    }
  }
  try {
    RtMidiOut out(RtMidi::UNIX_JACK, "controller");
    out.openVirtualPort(argv[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::signal(SIGTERM, [](int) { stopWanted = 1; });
    while (stopWanted == 0 && std::chrono::steady_clock::now() < end) {
      for (const std::vector<unsigned char>& message : messages) out.sendMessage(&message);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } catch (const RtMidiError& e) {
    std::fprintf(stderr, "midiSender: %s\n", e.getMessage().c_str());
    return 1;
  }
}
