// What the keys and the mouse of `fluxgrain play` do to the state of the show: which effect runs,
// which parameter is selected and the value of each, whether the input is frozen. Kept apart from
// the window so that scripted key presses (--keys) and the tests go through the same rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluxgrain::tool {

enum class KeyCode {
  kNothing,     // "-" in --keys: a frame without a key press
  kDigit,       // 1..9 switch to that effect; 0 resets the parameters
  kNext,        // Tab
  kPrevious,    // Shift-Tab
  kUp,
  kDown,
  kLeft,
  kRight,
  kFreeze,      // Space
  kRestart,     // R
  kSave,        // S
  kFullscreen,  // F
  kOverlay,     // H
  kQuit,        // Esc, Q
  kStorePreset,   // Shift+F1..Shift+F8: fDigit is the slot
  kRecallPreset,  // F1..F8
  kLearn,         // L: MIDI learn for the selected parameter
};

struct Key {
  KeyCode fCode = KeyCode::kNothing;
  int fDigit = 0;
  bool fShift = false;  // fine steps on Left/Right
};

// One key by its --keys name, in any case: 0-9, Tab, Shift+Tab, Up, Down, Left, Right,
// Shift+Left, Shift+Right, Space, R, S, F, H, L, Esc, Q, F1-F8, Shift+F1-Shift+F8, or "-" for none.
std::optional<Key> keyNamed(std::string_view name);
// A --keys list (names separated by blanks); a usage error names the first unknown one.
std::vector<Key> parseKeys(const std::string& list);

// Steps of Left/Right across the 0-to-1 range of a parameter.
constexpr double kCoarseStep = 0.01, kFineStep = 0.001;

struct Controls {
  std::size_t fEffect = 0;       // index into the list of effects
  std::size_t fEffectCount = 1;
  std::size_t fSelected = 0;     // the parameter Left/Right change
  std::vector<float> fValues;    // of the running instance
  std::vector<float> fDefaults;  // the plug-in's
  bool fFrozen = false;
  bool fOverlay = false;
  bool fFullscreen = false;
  bool fQuit = false;
};

// What the host has to do after a key, beyond the change to Controls.
enum class Action {
  kNone,
  kSetParameters,  // send fValues to the instance
  kSwitchEffect,   // load effect fEffect, a new instance at its defaults (see startEffect)
  kRestart,        // a new instance of the same effect with fValues: the feedback is cleared
  kSave,           // write the shown frame to a picture
  kFullscreen,     // fFullscreen changed
  kStorePreset,    // keep the effect and fValues in the key's slot
  kRecallPreset,   // bring back the effect and the values of the key's slot
  kLearn,          // MIDI learn for the selected parameter, on or off
};

Action applyKey(Controls& controls, const Key& key);

// A sideways drag of `fraction` of the window's width changes the selected parameter by as much
// of its range (a tenth of it with Shift). True when the value changed.
bool dragParameter(Controls& controls, double fraction, bool fine);

// A new effect's parameters: its defaults, the selection kept where the effect has it.
void startEffect(Controls& controls, const std::vector<float>& defaults);

}  // namespace fluxgrain::tool
