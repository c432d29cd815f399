/*
 * Decodes raw MIDI messages into show events and keeps the learned controller map. feedMidi checks
 * a message's status and length, then sends control changes to controlChange. controlChange either
 * binds the controller being learned or looks it up in MidiState::fMap. Program changes and notes
 * become preset recalls. The last high byte of controllers 0 to 31 is kept per channel in fHigh,
 * so a later low byte on controller + 32 can form a 14-bit value. formatMidiMap and parseMidiMap
 * write and read the map, one binding a line.
 */
#include "tools/fluxgrain/live/midiMap.h"

#include <algorithm>
#include <sstream>

#include "tools/fluxgrain/host/presets.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

constexpr int kPairs = 32;  // controllers 0 to 31 pair with 32 to 63

MidiBinding* bindingOf(MidiState& state, int channel, int controller) {
  for (MidiBinding& binding : state.fMap)
    if (binding.fChannel == channel && binding.fController == controller) return &binding;
  return nullptr;
}

std::optional<MidiEvent> controlChange(MidiState& state, int channel, int controller, int value) {
  // While learning, whatever controller arrives first is bound, and no parameter event is sent for
  // it.
  if (!state.fLearning.empty()) {
    // A controller drives one parameter: learning it again moves it.
    std::erase_if(state.fMap, [&](const MidiBinding& b) { return b.fChannel == channel && b.fController == controller; });
    state.fMap.push_back({channel, controller, false, state.fLearning});
    state.fLearning.clear();
    MidiEvent learned{.fKind = MidiEvent::Kind::kLearned, .fParam = state.fMap.back().fParam};
    return learned;
  }
  // The high byte is stored before the binding lookup, even for an unbound controller, so it is at
  // hand when its partner arrives. For example, channel 2 with controller 7 goes to element 2 * 32
  // + 7 = 71.
  if (controller < kPairs) state.fHigh[std::size_t(channel * kPairs + controller)] = std::uint8_t(value);
  if (MidiBinding* binding = bindingOf(state, channel, controller)) {
    // A fine controller's own message sets only the high bits: 64 gives 8192 / 16383, about 0.5,
    // until the low partner refines it.
    const float shown = binding->fFine ? float(value << 7) / 16383.0f : float(value) / 127.0f;
    return MidiEvent{.fKind = MidiEvent::Kind::kParameter, .fParam = binding->fParam, .fValue = shown};
  }
  // The low half of a pair: its controller becomes a 14-bit one from now on.
  if (controller >= kPairs && controller < 2 * kPairs)
    if (MidiBinding* high = bindingOf(state, channel, controller - kPairs)) {
      high->fFine = true;
      // With a high byte of 64 and a low byte of 127, 64 << 7 | 127 = 8319, and 8319 / 16383 is
      // about 0.508. The binding turns fine at its first low message, even if the map file said 7
      // bits.
      const int whole = state.fHigh[std::size_t(channel * kPairs + controller - kPairs)] << 7 | value;
      return MidiEvent{.fKind = MidiEvent::Kind::kParameter, .fParam = high->fParam, .fValue = float(whole) / 16383.0f};
    }
  return std::nullopt;
}

}  // namespace

std::optional<MidiEvent> feedMidi(MidiState& state, const std::vector<std::uint8_t>& message) {
  // Only channel messages pass, those with a status byte from 0x80 to 0xEF; system messages from
  // 0xF0 up are dropped.
  if (message.empty() || message[0] < 0x80 || message[0] >= 0xF0) return std::nullopt;
  const int kind = message[0] & 0xF0, channel = message[0] & 0x0F;
  // Program change and channel pressure carry one data byte and the other kinds two. A wrong
  // length or a data byte above 127 drops the message.
  const std::size_t length = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
  if (message.size() != length || message[1] > 127 || (length == 3 && message[2] > 127)) return std::nullopt;
  switch (kind) {
    case 0xB0: return controlChange(state, channel, message[1], message[2]);
    case 0xC0:
      // Program numbers 0 to 7 recall slots 1 to 8, and higher programs are ignored.
      if (message[1] >= kPresetSlots) return std::nullopt;
      return MidiEvent{.fKind = MidiEvent::Kind::kPreset, .fParam = {}, .fSlot = message[1] + 1};
    case 0x90:  // a note on with velocity 0 is a note off
      if (message[2] == 0 || message[1] < kFirstPresetNote || message[1] >= kFirstPresetNote + int(kPresetSlots))
        return std::nullopt;
      // Note 38, for example, gives slot 38 - 36 + 1 = 3.
      return MidiEvent{.fKind = MidiEvent::Kind::kPreset, .fParam = {}, .fSlot = message[1] - kFirstPresetNote + 1};
    default: return std::nullopt;
  }
}

std::string formatMidiMap(const std::vector<MidiBinding>& map) {
  std::string text = "# fluxgrain MIDI map: CHANNEL (1-16) CONTROLLER (0-127) BITS (7 or 14) = PARAMETER\n";
  for (const MidiBinding& b : map)
    text += std::to_string(b.fChannel + 1) + " " + std::to_string(b.fController) + " " + (b.fFine ? "14" : "7") +
            " = " + b.fParam + "\n";
  return text;
}

std::vector<MidiBinding> parseMidiMap(std::string_view text, const std::string& fileName) {
  std::vector<MidiBinding> map;
  std::istringstream lines{std::string(text)};
  int lineNumber = 0;
  for (std::string line; std::getline(lines, line);) {
    ++lineNumber;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const auto eq = line.find('=');
    std::istringstream head(line.substr(0, eq));
    int channel = 0, controller = 0, bits = 0;
    std::string extra;
    const auto nameStart = eq == std::string::npos ? eq : line.find_first_not_of(" \t", eq + 1);
    std::string name = nameStart == std::string::npos ? "" : line.substr(nameStart);
    // Without '=' the name stays empty and the line fails. Trailing blanks and '\r' are cut, while
    // blanks inside a name such as "Scale XY1" are kept.
    name.erase(name.find_last_not_of(" \t\r") + 1);
    // A successful read into extra means a fourth word before '=', which fails the line. A 14-bit
    // entry needs a controller below 32 so that its partner fits between 32 and 63.
    if (!(head >> channel >> controller >> bits) || (head >> extra) || channel < 1 || channel > 16 ||
        controller < 0 || controller > 127 || (bits != 7 && bits != 14) || (bits == 14 && controller >= kPairs) ||
        name.empty())
      fail("bad MIDI map " + fileName + ", line " + std::to_string(lineNumber) +
           ": expected CHANNEL (1-16) CONTROLLER (0-127) BITS (7, or 14 for controllers 0-31) = PARAMETER");
    map.push_back({channel - 1, controller, bits == 14, name});
  }
  return map;
}

}  // namespace fluxgrain::tool
