/*
 * Turns key names and key presses into changes to a Controls value plus an Action the host carries
 * out. parseKeys maps a --keys string through keyNamed, and applyKey changes Controls in place,
 * reporting what else must happen, such as loading another effect. applyKey and dragParameter
 * index fValues with fSelected, and startEffect keeps that index within a new effect's parameters.
 */
#include "tools/fluxgrain/live/controls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace {

// The next point of the step's grid in the direction `sign`, so that values land on round
// numbers (0.12 -> 0.13, as --set "Blend=0.13" gives) even after fine steps or a drag. The
// tolerance keeps a float just below a grid point (0.12f is 0.1199999) from counting as below it.
float stepped(float value, double step, int sign) {
  constexpr double kTolerance = 1e-4;
  const double units = double(value) / step;
  const double n = sign > 0 ? std::floor(units + kTolerance) + 1 : std::ceil(units - kTolerance) - 1;
  // Worked example with step 0.01: 0.12f gives units 11.99999, and moving up gives floor(12.00009)
  // + 1 = 13, so 0.13. Without the tolerance the result would be 12, and the value would not move.
  // Moving down gives ceil(11.99989) - 1 = 11, so 0.11. n is clamped to 0..100, so Right at 1.0
  // stays at 1.0. round(1 / step) gives an exact count even where 1 / 0.001 is not exact.
  return float(std::clamp(n, 0.0, std::round(1 / step)) / std::round(1 / step));
}

}  // namespace

std::optional<Key> keyNamed(std::string_view name) {
  static const struct {
    const char* fName;
    Key fKey;
  } kNames[] = {
      {"-", {KeyCode::kNothing}},         {"tab", {KeyCode::kNext}},
      {"shift+tab", {KeyCode::kPrevious}}, {"up", {KeyCode::kUp}},
      {"down", {KeyCode::kDown}},         {"left", {KeyCode::kLeft}},
      {"right", {KeyCode::kRight}},       {"shift+left", {KeyCode::kLeft, 0, true}},
      {"shift+right", {KeyCode::kRight, 0, true}}, {"space", {KeyCode::kFreeze}},
      {"r", {KeyCode::kRestart}},         {"s", {KeyCode::kSave}},
      {"f", {KeyCode::kFullscreen}},      {"h", {KeyCode::kOverlay}},
      {"l", {KeyCode::kLearn}},
      {"esc", {KeyCode::kQuit}},          {"q", {KeyCode::kQuit}},
  };
  // A single digit is checked before lowercasing and the table, and "0" through "9" all give
  // kDigit.
  if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0])))
    return Key{KeyCode::kDigit, name[0] - '0'};
  const std::string wanted = lowercase(name);
  const bool shift = wanted.starts_with("shift+");
  // "shift+" is cut off only to recognise F1 to F8, so Shift+F3 gives kStorePreset with slot 3.
  // Names such as "shift+tab" are matched whole in the table, and "f9" finds nothing.
  const std::string_view function = std::string_view(wanted).substr(shift ? 6 : 0);
  if (function.size() == 2 && function[0] == 'f' && function[1] >= '1' && function[1] <= '8')
    return Key{shift ? KeyCode::kStorePreset : KeyCode::kRecallPreset, function[1] - '0'};
  for (const auto& entry : kNames)
    if (wanted == entry.fName) return entry.fKey;
  return std::nullopt;
}

std::vector<Key> parseKeys(const std::string& list) {
  std::vector<Key> keys;
  std::istringstream words(list);
  for (std::string word; words >> word;) {
    const std::optional<Key> key = keyNamed(word);
    if (!key)
      usageError("unknown key '" + word + "' in --keys: expected 0-9, Tab, Shift+Tab, Up, Down, Left, Right, "
                 "Shift+Left, Shift+Right, Space, R, S, F, H, L, Esc, Q, F1-F8, Shift+F1-Shift+F8 or - (no key)");
    keys.push_back(*key);
  }
  return keys;
}

Action applyKey(Controls& c, const Key& key) {
  const std::size_t params = c.fValues.size();
  switch (key.fCode) {
    case KeyCode::kNothing: return Action::kNone;
    case KeyCode::kDigit:
      if (key.fDigit == 0) {
        c.fValues = c.fDefaults;
        return Action::kSetParameters;
      }
      // Effects are counted from 1 here: with 3 effects, digits 4 to 9 do nothing and 2 selects
      // index 1.
      if (std::size_t(key.fDigit) > c.fEffectCount) return Action::kNone;
      c.fEffect = std::size_t(key.fDigit - 1);
      return Action::kSwitchEffect;
    case KeyCode::kNext:
      // fEffectCount is the modulus, so it must not be 0; its default is 1.
      c.fEffect = (c.fEffect + 1) % c.fEffectCount;
      return Action::kSwitchEffect;
    case KeyCode::kPrevious:
      // Adding fEffectCount before subtracting keeps the unsigned value from wrapping: from 0 of 3
      // effects this gives 2.
      c.fEffect = (c.fEffect + c.fEffectCount - 1) % c.fEffectCount;
      return Action::kSwitchEffect;
    case KeyCode::kUp:
      if (params > 0) c.fSelected = (c.fSelected + params - 1) % params;
      return Action::kNone;
    case KeyCode::kDown:
      if (params > 0) c.fSelected = (c.fSelected + 1) % params;
      return Action::kNone;
    case KeyCode::kLeft:
    case KeyCode::kRight: {
      if (params == 0) return Action::kNone;
      float& value = c.fValues[c.fSelected];
      // Shift+Right from 0.5 gives 0.501, and plain Right gives 0.51.
      value = stepped(value, key.fShift ? kFineStep : kCoarseStep, key.fCode == KeyCode::kRight ? 1 : -1);
      return Action::kSetParameters;
    }
    // Freeze, overlay and quit change only their Controls fields, so there is nothing more for the
    // host to do.
    case KeyCode::kFreeze: c.fFrozen = !c.fFrozen; return Action::kNone;
    case KeyCode::kRestart: return Action::kRestart;
    case KeyCode::kSave: return Action::kSave;
    case KeyCode::kFullscreen: c.fFullscreen = !c.fFullscreen; return Action::kFullscreen;
    case KeyCode::kOverlay: c.fOverlay = !c.fOverlay; return Action::kNone;
    case KeyCode::kQuit: c.fQuit = true; return Action::kNone;
    case KeyCode::kStorePreset: return Action::kStorePreset;
    case KeyCode::kRecallPreset: return Action::kRecallPreset;
    case KeyCode::kLearn: return Action::kLearn;
  }
  return Action::kNone;
}

bool dragParameter(Controls& c, double fraction, bool fine) {
  if (c.fValues.empty()) return false;
  float& value = c.fValues[c.fSelected];
  // A fraction of 0.25 moves 0.5 to 0.75, or to 0.525 when fine. The result is clamped to 0..1
  // and, unlike key steps, not snapped to the step grid.
  const float moved = float(std::clamp(double(value) + fraction * (fine ? 0.1 : 1.0), 0.0, 1.0));
  // At either end a further drag leaves the value equal, and false tells the caller nothing needs
  // sending.
  if (moved == value) return false;
  value = moved;
  return true;
}

void startEffect(Controls& c, const std::vector<float>& defaults) {
  c.fDefaults = defaults;
  c.fValues = defaults;
  // The selection is kept when the new effect has enough parameters, and otherwise returns to the
  // first. With no parameters it stays 0, and the handlers check for an empty fValues before
  // indexing.
  if (c.fSelected >= defaults.size()) c.fSelected = 0;
}

}  // namespace fluxgrain::tool
