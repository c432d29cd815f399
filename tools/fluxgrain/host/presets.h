// Presets: an effect and the values of its parameters kept in one of eight slots, in a text file
// a person can read and edit:
//
//   [3]
//   effect = Caldor
//   Scale XY1 = 0.1
//
// play stores and recalls them live; render and play start from one (--preset FILE:N).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fluxgrain/commands/options.h"

namespace fluxgrain::tool {

constexpr std::size_t kPresetSlots = 8;
constexpr const char* kPresetFileName = "presets.txt";  // in the configuration folder

struct PresetValue {
  std::string fName;  // the parameter's name as the plug-in gives it
  float fValue = 0;
};

struct Preset {
  std::string fEffect;  // an effect's name (as render and play take it) or a plug-in's path
  std::vector<PresetValue> fValues;
};

// Slot N (1 to kPresetSlots) is element N - 1.
using PresetBank = std::array<std::optional<Preset>, kPresetSlots>;

// The file's text for a bank: the filled slots in order, values in their shortest exact form.
std::string formatPresets(const PresetBank& bank);
// The bank a file's text holds; fails with one line naming `fileName`, the line and the fault.
PresetBank parsePresets(std::string_view text, const std::string& fileName);

// The bank in `path`; an empty bank when `missingIsEmpty` and the file does not exist.
PresetBank readPresets(const std::string& path, bool missingIsEmpty);
// Writes the bank whole or not at all (a failed write leaves the old file).
void writePresets(const std::string& path, const PresetBank& bank);

// --preset's "FILE:N": the file and the slot (1 to kPresetSlots); std::nullopt for anything else.
struct PresetRef {
  std::string fFile;
  std::size_t fSlot = 0;
};
std::optional<PresetRef> parsePresetRef(std::string_view text);

// The preset a --preset names; fails with one line when the file or the slot has none.
Preset loadPreset(const PresetRef& ref);

// The options a command runs with: with --preset, its effect when the command line names none,
// and its values as --set changes before the command line's own (which win).
Options withPreset(const Options& options);

}  // namespace fluxgrain::tool
