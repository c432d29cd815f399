#include "tools/fluxgrain/live/midiPort.h"

#include <RtMidi.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace {

constexpr const char* kSequencer = "/dev/snd/seq";

// RtMidi's input on ALSA's sequencer. Without the sequencer's device, ALSA would print its own
// complaint before RtMidi's: the device is looked for first.
std::unique_ptr<RtMidiIn> sequencerInput() {
  std::error_code error;
  if (!std::filesystem::exists(kSequencer, error))
    fail(std::string("no MIDI: the ALSA sequencer (") + kSequencer +
         ") is not there; load it with 'modprobe snd-seq'");
  try {
    auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "fluxgrain");
    in->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {}, nullptr);  // errors come as throws
    return in;
  } catch (const RtMidiError& e) {
    fail("no MIDI: " + e.getMessage());
  }
}

}  // namespace

MidiPort::MidiPort() = default;
MidiPort::~MidiPort() = default;

std::vector<std::string> midiPortNames() {
  const std::unique_ptr<RtMidiIn> in = sequencerInput();
  std::vector<std::string> names;
  for (unsigned i = 0; i < in->getPortCount(); ++i) names.push_back(std::to_string(i) + ": " + in->getPortName(i));
  return names;
}

void openMidi(MidiPort& port, const std::string& wanted) {
  port.fIn = sequencerInput();
  const unsigned count = port.fIn->getPortCount();
  std::optional<unsigned> chosen;
  for (unsigned i = 0; i < count && !chosen; ++i)
    if (wanted == std::to_string(i)) chosen = i;
  for (unsigned i = 0; i < count && !chosen; ++i)
    if (lowercase(port.fIn->getPortName(i)).find(lowercase(wanted)) != std::string::npos) chosen = i;
  if (!chosen) {
    std::string there;
    for (unsigned i = 0; i < count; ++i) there += (i == 0 ? "" : ", ") + std::to_string(i) + ": " + port.fIn->getPortName(i);
    fail("no MIDI input port " + tool::quoted(wanted) + ": " + (count == 0 ? "there are none" : "expected one of " + there));
  }
  try {
    port.fName = port.fIn->getPortName(*chosen);
    port.fIn->openPort(*chosen, "fluxgrain play");
    port.fIn->ignoreTypes(true, true, true);  // SysEx, timing and active sensing
  } catch (const RtMidiError& e) {
    fail("cannot open MIDI port " + tool::quoted(wanted) + ": " + e.getMessage());
  }
}

std::vector<std::vector<std::uint8_t>> receiveMidi(const MidiPort& port) {
  std::vector<std::vector<std::uint8_t>> messages;
  for (std::vector<unsigned char> message;;) {
    port.fIn->getMessage(&message);
    if (message.empty()) break;
    messages.emplace_back(message.begin(), message.end());
  }
  return messages;
}

}  // namespace fluxgrain::tool
