#include "tools/fluxgrain/live/midiPort.h"

#include <RtMidi.h>
#include <jack/jack.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace {

constexpr const char* kSequencer = "/dev/snd/seq";
constexpr const char* kClientName = "fluxgrain";
// Messages kept between two frame boundaries: a 14-bit fader moved fast sends about a thousand
// a second, which is some thirty a frame.
constexpr unsigned kQueueSize = 1024;

void quiet(const char*) {}

// Whether a JACK server runs: a client of our own is opened and closed at once, asking JACK not
// to start a server. JACK's own complaints (it prints them as it goes, through these functions)
// are left out: the tool says what failed in its own line.
bool jackRuns() {
  jack_set_error_function(quiet);
  jack_set_info_function(quiet);
  jack_status_t status{};
  jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, &status);
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

struct PortEntry {
  RtMidiIn* fIn;
  unsigned fIndex;  // in fIn's ports
  std::string fName;
};

// RtMidi's inputs on the sequencer and on JACK, where each is there, and their ports in order.
// Without the sequencer's device, ALSA would print its own complaint before RtMidi's: the device
// is looked for first.
struct MidiInputs {
  std::vector<std::unique_ptr<RtMidiIn>> fIns;
  std::vector<PortEntry> fPorts;
};

MidiInputs midiInputs() {
  std::error_code error;
  const bool alsa = std::filesystem::exists(kSequencer, error), jack = jackRuns();
  if (!alsa && !jack)
    fail(std::string("no MIDI: neither the ALSA sequencer (") + kSequencer +
         "; load it with 'modprobe snd-seq') nor a JACK server is there");
  MidiInputs inputs;
  try {
    for (const RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
      if (!(api == RtMidi::LINUX_ALSA ? alsa : jack)) continue;
      auto& in = inputs.fIns.emplace_back(std::make_unique<RtMidiIn>(api, kClientName, kQueueSize));
      // With a callback RtMidi neither prints nor throws: warnings (a port gone, a full queue) are
      // dropped, errors (a port that cannot be opened) thrown, for the tool's own line.
      in->setErrorCallback(
          [](RtMidiError::Type type, const std::string& text, void*) {
            if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) throw RtMidiError(text, type);
          },
          nullptr);
      const std::string apiName = api == RtMidi::LINUX_ALSA ? " (ALSA)" : " (JACK)";
      for (unsigned i = 0; i < in->getPortCount(); ++i)
        inputs.fPorts.push_back({in.get(), i, in->getPortName(i) + apiName});
    }
  } catch (const RtMidiError& e) {
    fail("no MIDI: " + e.getMessage());
  }
  return inputs;
}

std::string listed(const MidiInputs& inputs, std::size_t i) {
  return std::to_string(i) + ": " + inputs.fPorts[i].fName;
}

}  // namespace

MidiPort::MidiPort() = default;
MidiPort::~MidiPort() = default;

std::vector<std::string> midiPortNames() {
  const MidiInputs inputs = midiInputs();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < inputs.fPorts.size(); ++i) names.push_back(listed(inputs, i));
  return names;
}

void openMidi(MidiPort& port, const std::string& wanted) {
  MidiInputs inputs = midiInputs();
  const std::size_t count = inputs.fPorts.size();
  std::optional<std::size_t> chosen;
  if (wanted.empty() && count > 0) chosen = 0;
  for (std::size_t i = 0; i < count && !chosen; ++i)
    if (wanted == std::to_string(i)) chosen = i;
  for (std::size_t i = 0; i < count && !chosen; ++i)
    if (lowercase(inputs.fPorts[i].fName).find(lowercase(wanted)) != std::string::npos) chosen = i;
  if (!chosen) {
    std::string there;
    for (std::size_t i = 0; i < count; ++i) there += (i == 0 ? "" : ", ") + listed(inputs, i);
    fail((wanted.empty() ? std::string("no MIDI input port") : "no MIDI input port " + tool::quoted(wanted)) + ": " +
         (count == 0 ? "there are none" : "expected one of " + there));
  }
  const PortEntry& entry = inputs.fPorts[*chosen];
  for (std::unique_ptr<RtMidiIn>& in : inputs.fIns)
    if (in.get() == entry.fIn) port.fIn = std::move(in);
  try {
    port.fName = entry.fName;
    port.fIn->openPort(entry.fIndex, "fluxgrain play");
    port.fIn->ignoreTypes(true, true, true);  // SysEx, timing and active sensing
  } catch (const RtMidiError& e) {
    fail("cannot open MIDI port " + tool::quoted(entry.fName) + ": " + e.getMessage());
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
