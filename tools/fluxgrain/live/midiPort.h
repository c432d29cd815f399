// A MIDI input port through RtMidi, on the ALSA sequencer or a running JACK server, read without
// waiting at each frame boundary on the frame thread (RtMidi's queue holds what arrived in
// between).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RtMidiIn;

namespace fluxgrain::tool {

struct MidiPort {
  std::unique_ptr<RtMidiIn> fIn;
  std::string fName;
  MidiPort();
  MidiPort(const MidiPort&) = delete;
  MidiPort& operator=(const MidiPort&) = delete;
  ~MidiPort();
};

// The input ports there are, the sequencer's then JACK's, "NUMBER: NAME (ALSA)" each; fails with
// one line when there is neither the sequencer nor a JACK server.
std::vector<std::string> midiPortNames();

// Opens the port `wanted` names: its number in the list, or a part of its name in any case; the
// first port when `wanted` is empty. Fails with one line (and the ports there are) when there is
// no such port.
void openMidi(MidiPort& port, const std::string& wanted);

// The whole messages that arrived since the last call.
std::vector<std::vector<std::uint8_t>> receiveMidi(const MidiPort& port);

}  // namespace fluxgrain::tool
