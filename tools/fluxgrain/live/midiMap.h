// MIDI for `fluxgrain play`, as rules over the bytes of MIDI messages (the port that brings them
// is midiPort.h): controllers learned for parameters, notes and program changes that recall
// presets, and the learned map as a text file kept in the configuration folder.
//
// Learning: L arms it for the selected parameter; the next control change binds its controller,
// which then drives that parameter (by name, in whichever effect runs) over its whole range. A
// controller from 0 to 31 whose partner 32 higher arrives too is a 14-bit pair: the first sends
// the high 7 bits, the partner the low 7.
// Presets: program changes 0 to 7 and notes 36 to 43 (the first eight pads) recall slots 1 to 8.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluxgrain::tool {

constexpr const char* kMidiMapFileName = "midi.txt";  // in the configuration folder
constexpr int kFirstPresetNote = 36;

struct MidiBinding {
  int fChannel = 0;     // 0 to 15 (shown 1 to 16)
  int fController = 0;  // 0 to 127
  bool fFine = false;   // a 14-bit pair with fController + 32
  std::string fParam;   // the parameter's name
};

struct MidiState {
  std::vector<MidiBinding> fMap;
  std::string fLearning;  // the parameter the next controller is bound to; empty when not learning
  std::array<std::uint8_t, 16 * 32> fHigh = {};  // the last high 7 bits of each channel's 14-bit pairs
};

// What a message asks of the show.
struct MidiEvent {
  enum class Kind { kParameter, kPreset, kLearned } fKind = Kind::kParameter;
  std::string fParam;  // kParameter, kLearned
  float fValue = 0;    // kParameter: 0 to 1
  int fSlot = 0;       // kPreset: 1 to 8
};

// One whole message (status byte first); std::nullopt for one the show has no use for.
std::optional<MidiEvent> feedMidi(MidiState& state, const std::vector<std::uint8_t>& message);

// The map file's text, "CHANNEL CONTROLLER BITS = PARAMETER" a line, and back; parseMidiMap fails
// with one line naming `fileName` and the line.
std::string formatMidiMap(const std::vector<MidiBinding>& map);
std::vector<MidiBinding> parseMidiMap(std::string_view text, const std::string& fileName);

}  // namespace fluxgrain::tool
