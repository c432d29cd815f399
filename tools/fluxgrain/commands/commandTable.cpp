/*
 * Holds the two tables that drive the tool: kOptions, one row per option with a setter that parses
 * and checks its value into the Options record, and kCommands, one row per command with its help
 * function, an optional cross-option check and its run function. Which options a command accepts
 * is not stored on its own: commandOptions reads the option rows of the command's help and looks
 * each one up in kOptions, so giving a command an option means giving its help a row. Setters and
 * checks report a problem by returning its text, empty when sound, instead of stopping. That lets
 * the whole command line be judged before any work starts. The lookups are linear scans over these
 * small constant arrays.
 */
#include "tools/fluxgrain/commands/commandTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <type_traits>

#include "tools/fluxgrain/commands/gallery.h"
#include "tools/fluxgrain/commands/helpLayout.h"
#include "tools/fluxgrain/commands/helpTexts.h"
#include "tools/fluxgrain/commands/info.h"
#include "tools/fluxgrain/commands/list.h"
#include "tools/fluxgrain/commands/render.h"
#include "tools/fluxgrain/host/presets.h"
#include "tools/fluxgrain/live/play.h"
#include "tools/fluxgrain/media/image.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace {

// Upper bounds that setFrames and setFps test against; setFps compares its double with this
// integer, so 1000 is accepted and 1000.5 is not.
constexpr std::uint32_t kMaxFrames = 10'000'000;
constexpr std::uint32_t kMaxFps = 1000;

// Reads the whole of `text` as a T with std::from_chars, or yields nothing. It refuses empty text,
// an out-of-range value (number<std::uint16_t>("70000") gives nothing), a leading '+' or blank,
// and trailing characters: "12px" stops at 'p', so ptr != end. For unsigned types from_chars takes
// no '-'. Floating types also refuse inf and nan, which from_chars would otherwise read.
template <class T>
std::optional<T> number(std::string_view text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// "WxH" with both sides in 1..kMaxSide.
std::string parseSize(std::string_view text, std::uint32_t& width, std::uint32_t& height) {
  // Splits at the first 'x' (lower case only). Without one, substr(0, npos) makes the whole text
  // the width and the height stays empty, so "640" is refused. "640x480" gives 640 and 480. "640x"
  // fails on the empty height, and "0x480" parses but fails the lower bound. The outputs are
  // written only on success.
  const auto x = text.find('x');
  const auto w = number<std::uint32_t>(text.substr(0, x));
  const auto h = x == std::string_view::npos ? std::nullopt : number<std::uint32_t>(text.substr(x + 1));
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide)
    return "bad size " + quoted(text) + ": expected WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide);
  width = *w;
  height = *h;
  return {};
}

// "NAME=VALUE" (sweep: "NAME=FROM:TO"), added to the options' parameter changes.
std::string parseChange(std::string_view text, bool sweep, Options& o) {
  const char* expected = sweep ? "NAME=FROM:TO" : "NAME=VALUE";
  // The last '=' separates the name from the value, so a name may contain '=' ("a=b=0.5" gives key
  // "a=b") but a value may not. eq == 0 refuses an empty name.
  const auto eq = text.rfind('=');
  if (eq == std::string_view::npos || eq == 0)
    return "bad parameter setting " + quoted(text) + ": expected " + expected;
  const std::string_view values = text.substr(eq + 1);
  const auto colon = values.find(':');
  // A sweep needs a colon and a plain setting must have none, so --sweep "Blend=0.3" and --set
  // "Blend=0:1" are both refused.
  if (sweep != (colon != std::string_view::npos))
    return "bad parameter setting " + quoted(text) + ": expected " + expected;
  // For a plain setting `colon` is npos, so the whole value is read and the same number is stored
  // as both fFrom and fTo. "Step Val=0.5:1" under --sweep gives from 0.5 and to 1. Only finiteness
  // is checked here, not the 0 to 1 range the message mentions.
  const auto from = number<float>(values.substr(0, colon));
  const auto to = sweep ? number<float>(values.substr(colon + 1)) : from;
  if (!from || !to)
    return "bad value in " + quoted(text) + ": expected a number (parameters run from 0 to 1)";
  // Each call appends, so --set and --sweep can repeat, and several changes to one name are all
  // kept in command-line order.
  o.fChanges.push_back({.fKey = std::string(text.substr(0, eq)), .fFrom = *from, .fTo = *to});
  return {};
}

// Only 24 and 32 are accepted; every other number and any non-number gets the same message.
std::string setDepth(std::string_view value, Options& o) {
  const auto depth = number<std::uint32_t>(value);
  if (!depth || (*depth != 24 && *depth != 32))
    return "bad depth " + quoted(value) + ": expected 24 or 32 (bits per pixel)";
  o.fDepth = *depth;
  return {};
}

// 0 is refused as a count, which leaves fFrames == 0 free to mean that no --frames was given.
// Gallery reads that 0 as kDefaultFrames.
std::string setFrames(std::string_view value, Options& o) {
  const auto frames = number<std::uint32_t>(value);
  if (!frames || *frames < 1 || *frames > kMaxFrames)
    return "bad frame count " + quoted(value) + ": expected a whole number from 1 to " + std::to_string(kMaxFrames);
  o.fFrames = *frames;
  return {};
}

// Fractional rates such as 29.97 pass. As with frames, 0 can never be stored, so gallery treats
// fFps 0 as unset and uses kDefaultFps.
std::string setFps(std::string_view value, Options& o) {
  const auto fps = number<double>(value);
  if (!fps || *fps <= 0 || *fps > kMaxFps)
    return "bad frame rate " + quoted(value) + ": expected a number above 0, at most " + std::to_string(kMaxFps);
  o.fFps = *fps;
  return {};
}

// The FILE:N text is read by parsePresetRef; when that yields nothing, the message quotes the slot
// range kPresetSlots. File and slot are stored together, so a later --preset replaces both.
std::string setPreset(std::string_view value, Options& o) {
  const std::optional<PresetRef> ref = parsePresetRef(value);
  if (!ref)
    return "bad preset " + quoted(value) + ": expected FILE:N, N from 1 to " + std::to_string(kPresetSlots);
  o.fPresetFile = ref->fFile;
  o.fPresetSlot = ref->fSlot;
  return {};
}

// number<std::uint16_t> already refuses anything above 65535 as out of range, so only 0 is tested
// here. Keeping 0 out lets fOscPort 0 mean "no --osc", which checkPlay relies on.
std::string setOscPort(std::string_view value, Options& o) {
  const auto port = number<std::uint16_t>(value);
  if (!port || *port == 0) return "bad --osc port " + quoted(value) + ": expected a UDP port from 1 to 65535";
  o.fOscPort = *port;
  return {};
}

// Read as std::uint8_t, so 0 to 255 pass and larger numbers are refused as out of range.
std::string setOutputDisplay(std::string_view value, Options& o) {
  const auto display = number<std::uint8_t>(value);
  if (!display) return "bad --output-display " + quoted(value) + ": expected a display number from 0";
  o.fOutputDisplay = *display;
  return {};
}

// Short spellings of the three value kinds, used to keep the table rows on one line.
constexpr OptionValue kValue = OptionValue::kRequired, kNoValue = OptionValue::kNone,
                      kMaybeValue = OptionValue::kOptional;

// Every option of the tool, each with its setter; which commands take it is in their rows below.
constexpr OptionDef kOptions[] = {
    {"--input", "-i", kValue, [](std::string_view v, Options& o) { o.fInput = v; return std::string(); }},
    {"--output", "-o", kValue, [](std::string_view v, Options& o) { o.fOutput = v; return std::string(); }},
    {"--raw", "", kValue,
     [](std::string_view v, Options& o) {
       // --raw marks the input as raw and reads its WxH into fRawWidth and fRawHeight, separate
       // from --size's fWidth and fHeight. The result is parseSize's complaint, if any.
       o.fRawInput = true;
       return parseSize(v, o.fRawWidth, o.fRawHeight);
     }},
    {"--size", "", kValue, [](std::string_view v, Options& o) { return parseSize(v, o.fWidth, o.fHeight); }},
    {"--depth", "", kValue, setDepth},
    {"--frames", "", kValue, setFrames},
    {"--fps", "", kValue, setFps},
    {"--set", "", kValue, [](std::string_view v, Options& o) { return parseChange(v, false, o); }},
    {"--sweep", "", kValue, [](std::string_view v, Options& o) { return parseChange(v, true, o); }},
    {"--copy", "", kNoValue, [](std::string_view, Options& o) { o.fCopy = true; return std::string(); }},
    {"--gpu", "", kNoValue, [](std::string_view, Options& o) { o.fGpu = true; return std::string(); }},
    {"--quiet", "-q", kNoValue, [](std::string_view, Options& o) { o.fQuiet = true; return std::string(); }},
    {"--plugins", "", kValue, [](std::string_view v, Options& o) { o.fPluginDir = v; return std::string(); }},
    {"--save", "", kValue, [](std::string_view v, Options& o) { o.fSave = v; return std::string(); }},
    {"--keys", "", kValue, [](std::string_view v, Options& o) { o.fKeys = v; return std::string(); }},
    {"--print-overlay", "", kNoValue,
     [](std::string_view, Options& o) { o.fPrintOverlay = true; return std::string(); }},
    {"--preset", "", kValue, setPreset},
    {"--osc", "", kValue, setOscPort},
    {"--osc-host", "", kValue, [](std::string_view v, Options& o) { o.fOscHost = v; return std::string(); }},
    {"--script", "", kValue, [](std::string_view v, Options& o) { o.fScript = v; return std::string(); }},
    {"--midi", "", kMaybeValue,
     [](std::string_view v, Options& o) { o.fMidi = std::string(v); return std::string(); }},
    {"--output-display", "", kValue, setOutputDisplay},
};

// render writes somewhere, and reads from one input.
std::string checkRender(const Options& o) {
  // Runs on the finished Options, so it sees every option together. A plug-in may come from the
  // target or from a preset file alone. Only the first failing rule is reported, in the order
  // written here.
  if (o.fTarget.empty() && o.fPresetFile.empty()) return "render needs a plug-in (or --preset FILE:N)";
  if (o.fOutput.empty()) return "render needs an output: -o FILE (PNG, numbered PNGs, video or - for raw)";
  if (o.fRawInput && !o.fInput.empty()) return "--raw and --input both give the input; choose one";
  if (o.fGpu && o.fCopy) return "--gpu and --copy: the GPU walk has no frame call to choose; leave out --copy";
  return {};
}

std::string checkPlay(const Options& o) {
  // setOscPort never stores 0, so fOscPort == 0 means no --osc was given, and --osc-host alone is
  // refused.
  if (!o.fOscHost.empty() && o.fOscPort == 0) return "--osc-host needs --osc PORT";
  return {};
}

// In the order the tool's --help lists them. Left out: an argument that may be left out, no rule
// on combinations. The options each command takes are the option rows of its help.
constexpr CommandDef kCommands[] = {
    {.fCommand = Command::kList, .fName = "list", .fSynopsis = "list [DIR]",
     .fSummary = "the plug-ins in a folder", .fHelp = listHelp, .fRun = runList},
    {.fCommand = Command::kInfo, .fName = "info", .fSynopsis = "info PLUGIN",
     .fSummary = "a plug-in's identity, capabilities and parameters", .fHelp = infoHelp, .fNeeds = "a plug-in",
     .fRun = runInfo},
    {.fCommand = Command::kRender, .fName = "render", .fSynopsis = "render PLUGIN -o OUT",
     .fSummary = "frames through a plug-in into PNGs, a video or a pipe", .fHelp = renderHelp,
     .fCheck = checkRender, .fRun = runRender},
    {.fCommand = Command::kGallery, .fName = "gallery", .fSynopsis = "gallery OUTDIR",
     .fSummary = "stills, clips and a contact sheet of all eight effects", .fHelp = galleryHelp,
     .fNeeds = "an output folder", .fRun = runGallery},
    {.fCommand = Command::kPlay, .fName = "play", .fSynopsis = "play [EFFECT]",
     .fSummary = "the effects live in a window, with keys to turn their knobs", .fHelp = playHelp,
     .fCheck = checkPlay, .fRun = runPlay},
};

// The tool's own help: the commands with their synopses, in the table's order, and what holds
// for all of them.
CommandHelp toolHelp() {
  // One row per command, with no option, so plainTerm shows the synopsis as it stands and the
  // summary beside it. A row added to kCommands appears here with no other change.
  HelpSection commands{"Commands", {}};
  for (const CommandDef& command : kCommands)
    commands.fRows.push_back({"", command.fSynopsis, std::string(command.fSummary)});
  // The sections are the command list followed by the exit statuses. The tool-wide rules from
  // toolRules come after them as notes.
  return {.fUsage = "COMMAND [ARGS]",
          .fIntro = {"A FreeFrame 1.0 host for the command line: it loads plug-ins and runs video through "
                     "them."},
          .fSections = {commands, exitStatusSection()},
          .fNotes = toolRules()};
}

}  // namespace

// Both spans view the static constant arrays, so they stay valid for the whole run.
std::span<const CommandDef> commandTable() { return kCommands; }

std::span<const OptionDef> optionTable() { return kOptions; }

// Exact, case-sensitive match on the command name.
const CommandDef* findCommand(std::string_view name) {
  for (const CommandDef& command : kCommands)
    if (command.fName == name) return &command;
  return nullptr;
}

// When no row has that command, the first row is returned. commandHelp and commandName test for
// kNone before they call this.
const CommandDef& commandDef(Command command) {
  for (const CommandDef& def : kCommands)
    if (def.fCommand == command) return def;
  return kCommands[0];
}

// The guard on fShort stops an empty name from matching every option that has no short form.
const OptionDef* findOption(std::string_view name) {
  for (const OptionDef& option : kOptions)
    if (option.fName == name || (!option.fShort.empty() && option.fShort == name)) return &option;
  return nullptr;
}

// Calls the command's help function each time, building all its strings, and keeps the rows that
// name an option. Term-only rows (empty fOption) are skipped, and so is an option name that
// findOption does not know. The order follows the help; an option listed in two sections appears
// twice. For info the result is just {--plugins}.
std::vector<const OptionDef*> commandOptions(const CommandDef& command) {
  std::vector<const OptionDef*> options;
  for (const HelpSection& section : command.fHelp().fSections)
    for (const HelpRow& row : section.fRows)
      if (!row.fOption.empty())
        if (const OptionDef* option = findOption(row.fOption)) options.push_back(option);
  return options;
}

// Rebuilds the option list on every call and compares addresses. `option` must therefore be a row
// of kOptions, as findOption returns, not a copy.
bool takesOption(const CommandDef& command, const OptionDef& option) {
  const std::vector<const OptionDef*> options = commandOptions(command);
  return std::find(options.begin(), options.end(), &option) != options.end();
}

// With the five rows, i = 0 adds "list", i = 1 to 3 add ", " before each name, and i = 4 adds
// `last` before "play". That gives "list, info, render, gallery or play" for " or ".
std::string commandNames(std::string_view last) {
  std::string names;
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    if (i > 0) names += i + 1 == std::size(kCommands) ? last : ", ";
    names += kCommands[i].fName;
  }
  return names;
}

// kNone builds the tool's own help; any other command gets the help function from its row.
CommandHelp commandHelp(Command command) {
  return command == Command::kNone ? toolHelp() : commandDef(command).fHelp();
}

std::string usageText(Command command) { return plainHelp(commandHelp(command)); }

// Empty for kNone; otherwise the name from the command's row.
std::string_view commandName(Command command) {
  return command == Command::kNone ? std::string_view() : commandDef(command).fName;
}

}  // namespace fluxgrain::tool
