/*
 * Reads and writes the preset file, and applies one slot to a command's options. parsePresets
 * walks the text line by line and fills each slot through a pointer to the slot opened last.
 * formatPresets writes the same form back, so a file read and written again keeps its slots and
 * values. readPresets and loadPreset add file access on top. withPreset turns a chosen slot's
 * values into changes placed ahead of the command line's own.
 */
#include "tools/fluxgrain/host/presets.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "tools/fluxgrain/media/textFile.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Takes only a whole decimal number from 1 to kPresetSlots with nothing after it. For example, "3"
// and "03" give 3, while "3a", " 3", "0", "9" and "" give nothing.
std::optional<std::size_t> slotNumber(std::string_view text) {
  std::size_t slot = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), slot);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (slot < 1 || slot > kPresetSlots) return std::nullopt;
  return slot;
}

std::string slotRange() { return "1 to " + std::to_string(kPresetSlots); }

}  // namespace

std::string formatPresets(const PresetBank& bank) {
  std::string text = "# fluxgrain presets: in play, Shift+F1..F8 store a slot and F1..F8 recall it\n";
  for (std::size_t slot = 0; slot < bank.size(); ++slot) {
    if (!bank[slot]) continue;
    text += "\n[" + std::to_string(slot + 1) + "]\neffect = " + bank[slot]->fEffect + "\n";
    for (const PresetValue& value : bank[slot]->fValues) {
      char number[32];
      // to_chars without a format gives the shortest text that reads back as the same float, so
      // 0.1f is written as 0.1 and parses back exactly.
      const auto end = std::to_chars(number, number + sizeof number, value.fValue).ptr;
      text += value.fName + " = " + std::string(number, end) + "\n";
    }
  }
  return text;
}

PresetBank parsePresets(std::string_view text, const std::string& fileName) {
  PresetBank bank;
  Preset* current = nullptr;
  std::size_t lineNumber = 0;
  // Every line is counted, blank and comment lines too, so messages match what an editor shows. A
  // last line without '\n' ends at text.size().
  for (std::size_t start = 0; start < text.size(); ++lineNumber) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    const auto bad = [&](const std::string& why) {
      fail("bad preset file " + fileName + ", line " + std::to_string(lineNumber + 1) + ": " + why);
    };
    if (line.empty() || line[0] == '#') continue;
    // A line such as "[3]" opens slot 3, while "[3" and "[x]" fail. current points into the bank's
    // fixed array, so it stays valid while later slots are filled.
    if (line.front() == '[') {
      const std::optional<std::size_t> slot =
          line.back() == ']' ? slotNumber(line.substr(1, line.size() - 2)) : std::nullopt;
      if (!slot) bad("expected a slot [N], N from " + slotRange());
      if (bank[*slot - 1]) bad("slot " + std::to_string(*slot) + " comes twice");
      current = &bank[*slot - 1].emplace();
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) bad("expected NAME = VALUE or a slot [N]");
    const std::string name(trimmed(line.substr(0, eq)));
    const std::string_view value = trimmed(line.substr(eq + 1));
    if (current == nullptr) bad("a setting before the first slot [N]");
    if (name == "effect") {
      if (!current->fEffect.empty()) bad("a second effect in one slot");
      if (value.empty()) bad("the effect has no name");
      current->fEffect = value;
      continue;
    }
    // Within a slot, effect = NAME must come before any parameter value.
    if (current->fEffect.empty()) bad("a parameter before the slot's effect = NAME");
    float number = 0;
    const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The negated range test also rejects NaN, which from_chars can read from "nan". "0.5x" fails
    // because last stops before the x.
    if (name.empty() || value.empty() || error != std::errc() || last != value.data() + value.size() ||
        !(number >= 0 && number <= 1))
      bad("expected NAME = VALUE with VALUE from 0 to 1, not " + std::string(line));
    current->fValues.push_back({name, number});
  }
  // Only a slot header with no lines after it gets here with an empty effect, since parameters
  // without an effect already failed above.
  for (std::size_t slot = 0; slot < bank.size(); ++slot)
    if (bank[slot] && bank[slot]->fEffect.empty())
      fail("bad preset file " + fileName + ": slot " + std::to_string(slot + 1) + " names no effect");
  return bank;
}

PresetBank readPresets(const std::string& path, bool missingIsEmpty) {
  const std::optional<std::string> text = readTextFile(path);
  if (!text) {
    std::error_code error;
    // Only a missing file counts as an empty bank; a file that exists but cannot be read still
    // fails. If exists() itself hits an error, it returns false, which counts as missing.
    if (missingIsEmpty && !std::filesystem::exists(path, error)) return {};
    fail("cannot read preset file " + path);
  }
  return parsePresets(*text, path);
}

void writePresets(const std::string& path, const PresetBank& bank) { writeTextFile(path, formatPresets(bank)); }

std::optional<PresetRef> parsePresetRef(std::string_view text) {
  const auto colon = text.rfind(':');
  // rfind takes the last colon, so a file name with colons of its own still works: "a:b.txt:2"
  // gives file "a:b.txt" and slot 2, while ":2" has no file and is refused.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::optional<std::size_t> slot = slotNumber(text.substr(colon + 1));
  if (!slot) return std::nullopt;
  return PresetRef{std::string(text.substr(0, colon)), *slot};
}

Preset loadPreset(const PresetRef& ref) {
  const PresetBank bank = readPresets(ref.fFile, false);
  if (!bank[ref.fSlot - 1]) fail(ref.fFile + " has no preset " + std::to_string(ref.fSlot));
  return *bank[ref.fSlot - 1];
}

Options withPreset(const Options& options) {
  if (options.fPresetFile.empty()) return options;
  const Preset preset = loadPreset({options.fPresetFile, options.fPresetSlot});
  Options o = options;
  if (o.fTarget.empty()) o.fTarget = preset.fEffect;
  // The copied command-line changes are cleared and appended again after the preset's, so when
  // both set one parameter the command line's entry comes later. Each preset value is given as the
  // same value twice.
  o.fChanges.clear();
  for (const PresetValue& value : preset.fValues) o.fChanges.push_back({value.fName, value.fValue, value.fValue});
  o.fChanges.insert(o.fChanges.end(), options.fChanges.begin(), options.fChanges.end());
  return o;
}

}  // namespace fluxgrain::tool
