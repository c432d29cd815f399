// MIDI in play: learning a controller and driving a parameter over its whole range (7-bit and
// 14-bit pairs), notes and program changes recalling presets, the learned map's file, and what
// play says where there is no MIDI. The rules are fed MIDI bytes directly; a controller on a JACK
// server drives play in midi-jack.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/tool/toolRunner.h"
#include "tools/fluxgrain/live/midiMap.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::test {
namespace {

using tool::MidiEvent;

struct Step {
  std::vector<std::uint8_t> fBytes;
  std::optional<MidiEvent::Kind> fKind;  // std::nullopt: the message changes nothing
  std::string fParam = {};
  float fValue = 0;
  int fSlot = 0;
};

void play(tool::MidiState& state, const std::vector<Step>& steps, const std::string& what) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const std::optional<MidiEvent> event = tool::feedMidi(state, step.fBytes);
    const std::string where = what + ", step " + std::to_string(i + 1);
    ASSERT_EQ(event.has_value(), step.fKind.has_value()) << where;
    if (!event) continue;
    EXPECT_EQ(event->fKind, *step.fKind) << where;
    if (event->fKind != MidiEvent::Kind::kPreset) {
      EXPECT_EQ(event->fParam, step.fParam) << where;
    }
    if (event->fKind == MidiEvent::Kind::kParameter) {
      EXPECT_EQ(event->fValue, step.fValue) << where;
    }
    if (event->fKind == MidiEvent::Kind::kPreset) {
      EXPECT_EQ(event->fSlot, step.fSlot) << where;
    }
  }
}

constexpr auto kLearned = MidiEvent::Kind::kLearned, kParameter = MidiEvent::Kind::kParameter,
               kPreset = MidiEvent::Kind::kPreset;

TEST(Midi, ALearnedControllerDrivesItsParameterOverTheWholeRange) {
  tool::MidiState state;
  state.fLearning = "Blend";
  play(state,
       {{{0xB0, 7, 10}, kLearned, "Blend"},  // the move that binds it sets nothing yet
        {{0xB0, 7, 0}, kParameter, "Blend", 0.0f},
        {{0xB0, 7, 127}, kParameter, "Blend", 1.0f},
        {{0xB0, 7, 64}, kParameter, "Blend", 64 / 127.0f},
        {{0xB1, 7, 64}, std::nullopt},  // the same controller on another channel
        {{0xB0, 8, 64}, std::nullopt}},
       "7-bit");
  ASSERT_EQ(state.fMap.size(), 1u);
  EXPECT_TRUE(state.fLearning.empty());

  // A fader sending controller 1 and its partner 33 on channel 3: 14 bits from the first pair on.
  state.fLearning = "Scale XY1";
  play(state,
       {{{0xB2, 1, 0}, kLearned, "Scale XY1"},
        {{0xB2, 33, 0}, kParameter, "Scale XY1", 0.0f},
        {{0xB2, 1, 127}, kParameter, "Scale XY1", (127 << 7) / 16383.0f},
        {{0xB2, 33, 127}, kParameter, "Scale XY1", 1.0f},
        {{0xB2, 1, 64}, kParameter, "Scale XY1", (64 << 7) / 16383.0f},
        {{0xB2, 33, 1}, kParameter, "Scale XY1", ((64 << 7) | 1) / 16383.0f},
        {{0xB0, 7, 127}, kParameter, "Blend", 1.0f}},  // the first controller still drives its own
       "14-bit");
  ASSERT_EQ(state.fMap.size(), 2u);
  EXPECT_TRUE(state.fMap[1].fFine);
  EXPECT_FALSE(state.fMap[0].fFine);

  // Learning a controller again moves it to the new parameter.
  state.fLearning = "Step Val";
  play(state, {{{0xB0, 7, 3}, kLearned, "Step Val"}, {{0xB0, 7, 127}, kParameter, "Step Val", 1.0f}}, "again");
  EXPECT_EQ(state.fMap.size(), 2u);
}

TEST(Midi, ProgramChangesAndPadsRecallPresets) {
  tool::MidiState state;
  play(state,
       {{{0xC0, 0}, kPreset, "", 0, 1},
        {{0xC5, 7}, kPreset, "", 0, 8},
        {{0xC0, 8}, std::nullopt},
        {{0x90, 36, 100}, kPreset, "", 0, 1},
        {{0x99, 43, 1}, kPreset, "", 0, 8},
        {{0x90, 36, 0}, std::nullopt},  // a note on at velocity 0 is a note off
        {{0x80, 36, 64}, std::nullopt},
        {{0x90, 35, 100}, std::nullopt},
        {{0x90, 44, 100}, std::nullopt},
        {{0xB0, 7, 64}, std::nullopt},  // a controller nobody learned
        // Broken or foreign messages: empty, cut short, too long, a data byte first, a bad data
        // byte, the clock, SysEx.
        {{}, std::nullopt},
        {{0xB0, 7}, std::nullopt},
        {{0xC0, 1, 2}, std::nullopt},
        {{7, 64}, std::nullopt},
        {{0xB0, 200, 1}, std::nullopt},
        {{0xF8}, std::nullopt},
        {{0xF0, 0x7E, 0xF7}, std::nullopt}},
       "presets");
  EXPECT_TRUE(state.fMap.empty());
}

TEST(Midi, TheMapRoundTripsThroughItsFile) {
  const std::vector<tool::MidiBinding> map = {{0, 7, false, "Blend"}, {15, 31, true, "Ang Mul"}, {2, 100, false, "Step Val"}};
  const std::string text = tool::formatMidiMap(map);
  EXPECT_NE(text.find("\n1 7 7 = Blend\n16 31 14 = Ang Mul\n"), std::string::npos) << text;
  const std::vector<tool::MidiBinding> back = tool::parseMidiMap(text, "midi.txt");
  ASSERT_EQ(back.size(), map.size());
  for (std::size_t i = 0; i < map.size(); ++i) {
    EXPECT_EQ(back[i].fChannel, map[i].fChannel);
    EXPECT_EQ(back[i].fController, map[i].fController);
    EXPECT_EQ(back[i].fFine, map[i].fFine);
    EXPECT_EQ(back[i].fParam, map[i].fParam);
  }
  for (const char* bad : {"0 7 7 = Blend", "17 7 7 = Blend", "1 128 7 = Blend", "1 40 14 = Blend", "1 7 8 = Blend",
                          "1 7 7 =", "1 7 7 Blend", "1 7 = Blend", "1 7 7 7 = Blend", "x 7 7 = Blend"}) {
    try {
      tool::parseMidiMap(std::string("# mine\n") + bad + "\n", "midi.txt");
      ADD_FAILURE() << "accepted " << bad;
    } catch (const tool::Problem& problem) {
      EXPECT_EQ(problem.fStatus, tool::kExitFailure);
      EXPECT_EQ(problem.fMessage.rfind("bad MIDI map midi.txt, line 2: expected CHANNEL (1-16)", 0), 0u) << bad;
    }
  }
}

TEST(Midi, WithoutASequencerOrJackPlaySaysSoAndChangesNothing) {
  if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has an ALSA sequencer";
  setenv("JACK_DEFAULT_SERVER", "fluxgrain-test-no-such-server", 1);  // whatever JACK server runs here
  const std::string dir = scratchDir("midi-none");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--midi", "list"},
                                               {"--midi", "--frames", "2", "--save", dir + "/last.png"},
                                               {"--midi", "0", "--frames", "2", "--save", dir + "/last.png"},
                                               {"--midi", "nanoKONTROL", "--frames", "2"}}) {
    const ToolRun run = runPlay(args);
    EXPECT_EQ(run.fStatus, 1) << args[1] << ": " << run.fErr;
    EXPECT_EQ(run.fErr,
              "fluxgrain: no MIDI: neither the ALSA sequencer (/dev/snd/seq; load it with 'modprobe snd-seq') "
              "nor a JACK server is there\n");
    EXPECT_EQ(run.fOut, "");
  }
  unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_FALSE(fileExists(dir + "/last.png"));
  // L without MIDI says how to get it, and learns nothing.
  const ToolRun keys = runPlay({"--frames", "2", "--size", "16x12", "--keys", "L", "--print-overlay"});
  EXPECT_EQ(keys.fStatus, 0) << keys.fErr;
  EXPECT_NE(keys.fOut.find("\nL: no MIDI input; start play with --midi\n"), std::string::npos) << keys.fOut;
}

}  // namespace
}  // namespace fluxgrain::test
