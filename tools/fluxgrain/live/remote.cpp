/*
 * Turns messages under kRoot into changes of a Controls value plus an action for the host, and
 * turns a script file into the same messages stamped with a frame. applyRemote drops the root,
 * picks a branch by the rest of the address and checks every value before it writes anything, so a
 * nullopt result always leaves the controls as they were. Names are matched in any case, numbers
 * must be finite, and counts from the user start at 1. parseScript walks the text line by line,
 * stops at the first bad line and returns the messages sorted by frame.
 */
#include "tools/fluxgrain/live/remote.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tools/fluxgrain/host/presets.h"
#include "tools/fluxgrain/media/textFile.h"
#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace {

// The trailing slash means "/fluxgrain" alone or "/fluxgrainX/effect" never matches; the branch
// name is what follows these bytes.
constexpr std::string_view kRoot = "/fluxgrain/";

// Accepts exactly one numeric value; NaN and infinity are turned away here, so the clamps and
// range checks below only ever see finite numbers.
std::optional<double> numberIn(const RemoteMessage& message) {
  if (message.fValues.size() != 1 || message.fValues[0].fIsText || !std::isfinite(message.fValues[0].fNumber))
    return std::nullopt;
  return message.fValues[0].fNumber;
}

// A whole number from `first` to `last`, as an OSC float may carry one.
std::optional<int> wholeIn(const RemoteMessage& message, int first, int last) {
  const std::optional<double> number = numberIn(message);
  // The value must be whole and inside the closed range: 3.0 gives 3, while 2.5 or a value past
  // `last` is ignored.
  if (!number || *number != std::floor(*number) || *number < first || *number > last) return std::nullopt;
  return int(*number);
}

// When names repeat, the first match wins; both sides are lowercased, so "Blur" finds "blur".
std::optional<std::size_t> indexOf(const std::vector<std::string>& names, std::string_view wanted) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (lowercase(names[i]) == lowercase(wanted)) return i;
  return std::nullopt;
}

std::optional<std::size_t> parameterOf(const std::vector<std::string>& names, std::string_view key) {
  // A name comes first, so a parameter literally named "2" wins over index 2; otherwise the whole
  // key must be an unsigned number below the count, so "-1", "1x" and "" fail.
  if (const std::optional<std::size_t> named = indexOf(names, key)) return named;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), index);
  if (key.empty() || error != std::errc() || end != key.data() + key.size() || index >= names.size())
    return std::nullopt;
  return index;
}

// Cuts spaces, tabs and carriage returns, so a script saved with CRLF line ends reads the same; a
// line of blanks only gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::optional<RemoteAction> applyRemote(Controls& c, const RemoteMessage& message,
                                        const std::vector<std::string>& paramNames,
                                        const std::vector<std::string>& effectLabels) {
  if (!message.fAddress.starts_with(kRoot)) return std::nullopt;
  const std::string_view what = std::string_view(message.fAddress).substr(kRoot.size());
  if (what == "effect") {
    std::optional<std::size_t> effect;
    // A text value is looked up among the labels; a number counts from 1, so 3 selects index 2,
    // and with no effects the range 1..0 accepts no number.
    if (message.fValues.size() == 1 && message.fValues[0].fIsText)
      effect = indexOf(effectLabels, message.fValues[0].fText);
    else if (const std::optional<int> number = wholeIn(message, 1, int(c.fEffectCount)))
      effect = std::size_t(*number - 1);
    if (!effect) return std::nullopt;
    c.fEffect = *effect;
    return RemoteAction{Action::kSwitchEffect};
  }
  if (what.starts_with("param/")) {
    const std::optional<std::size_t> param = parameterOf(paramNames, what.substr(6));
    const std::optional<double> value = numberIn(message);
    // Also checks the index against fValues, so a name list longer than the values cannot write
    // past them.
    if (!param || !value || *param >= c.fValues.size()) return std::nullopt;
    // Held in range rather than refused: 1.7 is stored as 1 and -0.2 as 0.
    c.fValues[*param] = float(std::clamp(*value, 0.0, 1.0));
    return RemoteAction{Action::kSetParameters};
  }
  if (what == "preset") {
    const std::optional<int> slot = wholeIn(message, 1, int(kPresetSlots));
    if (!slot) return std::nullopt;
    // The slot keeps its 1-based number and goes to the host as it is; the controls are not
    // touched.
    return RemoteAction{Action::kRecallPreset, *slot};
  }
  if (what == "restart") {
    // A bare message restarts; a number restarts unless it is 0, which gives kNone (handled,
    // nothing done); a text value is ignored.
    if (message.fValues.empty()) return RemoteAction{Action::kRestart};
    const std::optional<double> press = numberIn(message);
    if (!press) return std::nullopt;
    return RemoteAction{*press != 0 ? Action::kRestart : Action::kNone};
  }
  if (what == "freeze") {
    const std::optional<int> frozen = wholeIn(message, 0, 1);
    if (!frozen) return std::nullopt;
    // Only 0 or 1 are taken; the change lives in the controls alone, so the host has nothing more
    // to do.
    c.fFrozen = *frozen == 1;
    return RemoteAction{Action::kNone};
  }
  return std::nullopt;
}

std::vector<ScriptedMessage> parseScript(std::string_view text, const std::string& fileName) {
  std::vector<ScriptedMessage> script;
  std::size_t lineNumber = 0;
  // lineNumber counts every line, blank and comment lines too, so the line named in an error
  // matches the file.
  for (std::size_t start = 0; start < text.size(); ++lineNumber) {
    // A last line with no newline ends at the end of the text; start then passes the size and the
    // loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // The first bad line ends the parse with the file name and the 1-based line number.
    const auto bad = [&](const std::string& why) {
      fail("bad script " + fileName + ", line " + std::to_string(lineNumber + 1) + ": " + why);
    };
    ScriptedMessage scripted;
    const auto frameEnd = line.find_first_of(" \t");
    const auto [last, error] = std::from_chars(line.data(), line.data() + line.size(), scripted.fFrame);
    // The frame must run right up to the first blank: "12 /a" passes, while "12a /a", "-1 /a" or a
    // bare "12" fail.
    if (frameEnd == std::string_view::npos || error != std::errc() || last != line.data() + frameEnd)
      bad("expected FRAME ADDRESS [VALUE], FRAME a frame number from 0");
    const std::string_view rest = trimmed(line.substr(frameEnd));
    const auto addressEnd = std::min(rest.find_first_of(" \t"), rest.size());
    scripted.fMessage.fAddress = rest.substr(0, addressEnd);
    if (!rest.starts_with('/')) bad("expected an address starting with /, not " + quoted(rest.substr(0, addressEnd)));
    // Everything after the address is one value, so "Soft Glow" becomes a single text value, not
    // two.
    const std::string_view value = trimmed(rest.substr(addressEnd));
    if (!value.empty()) {
      RemoteValue v;
      const auto [valueEnd, valueError] = std::from_chars(value.data(), value.data() + value.size(), v.fNumber);
      // A value counts as a number only when all of it parses: "0.5" is a number, "5px" is text.
      v.fIsText = valueError != std::errc() || valueEnd != value.data() + value.size();
      if (v.fIsText) v.fText = value;
      scripted.fMessage.fValues.push_back(v);
    }
    script.push_back(scripted);
  }
  // A stable sort keeps file order within one frame, so "10 /a" then "10 /b" applies /a first,
  // while the file's lines may come in any frame order.
  std::stable_sort(script.begin(), script.end(),
                   [](const ScriptedMessage& a, const ScriptedMessage& b) { return a.fFrame < b.fFrame; });
  return script;
}

std::vector<ScriptedMessage> readScript(const std::string& path) {
  const std::optional<std::string> text = readTextFile(path);
  // The path doubles as the file name in parse errors.
  if (!text) fail("cannot read script " + path);
  return parseScript(*text, path);
}

}  // namespace fluxgrain::tool
