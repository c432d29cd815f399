// The commands of `fluxgrain` and the options they take, each described once: the parser, the
// --help texts, the man page, the messages that name the commands and main() all read these
// tables.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fluxgrain/commands/options.h"

namespace fluxgrain::tool {

// Whether an option takes a value. An optional one is the next argument unless that starts with
// '-' (or is given as --name=VALUE); without it the option's setter gets an empty value.
enum class OptionValue { kNone, kRequired, kOptional };

// One option as the command line spells it, and how its value reaches the options record.
struct OptionDef {
  std::string_view fName;   // "--input"
  std::string_view fShort;  // "-i"; empty when there is none
  OptionValue fValue;
  // Stores the value (empty for an option that takes none) in `options`; returns the complaint
  // when the value is wrong, empty when it is sound.
  std::string (*fSet)(std::string_view value, Options& options);
};

// One row of a help text: an option with what its value is, or a term of its own (a source, a
// key, a file), and what it means.
struct HelpRow {
  // An option's long name ("--input"): the row's term is the option's spelling ("-i, --input")
  // followed by fTerm, the name of its value ("FILE"; empty for an option that takes none).
  // Empty for a row that is no option: fTerm is then the whole term ("NAME.png").
  std::string_view fOption;
  std::string_view fTerm;
  std::string fText;  // one paragraph; the formats wrap it
};

struct HelpSection {
  std::string fTitle;  // "Input (default: the built-in animated test pattern)"
  std::vector<HelpRow> fRows;
};

// A command's help: what --help prints and the man page's part on the command. The options a
// command takes are the option rows of its help, in their order.
struct CommandHelp {
  std::string fUsage = {};          // after "usage: fluxgrain ": "render PLUGIN -o OUTPUT [options]"
  std::vector<std::string> fIntro = {};  // paragraphs before the sections
  std::vector<HelpSection> fSections = {};
  std::vector<std::string> fNotes = {};  // paragraphs after them
};

// One command: its name, its help, the options it takes and the operation that runs it.
struct CommandDef {
  Command fCommand;
  std::string_view fName;      // "render"
  std::string_view fSynopsis;  // its line in the tool's --help: "render PLUGIN -o OUT"
  std::string_view fSummary;   // and what it does, after the synopsis
  CommandHelp (*fHelp)() = nullptr;  // its own --help, whose option rows are the options it takes
  // What its one argument is ("a plug-in"); empty when the argument may be left out.
  std::string_view fNeeds = {};
  // Options that cannot work together: the complaint, or empty. Null when every combination can.
  std::string (*fCheck)(const Options& options) = nullptr;
  // Runs the command; `pluginDir` is --plugins DIR or the default folder.
  void (*fRun)(const Options& options, const std::string& pluginDir) = nullptr;
};

std::span<const CommandDef> commandTable();
std::span<const OptionDef> optionTable();

// The command of that name, null for none.
const CommandDef* findCommand(std::string_view name);
// The entry of a command other than kNone.
const CommandDef& commandDef(Command command);
// The option of that long or short name ("--input" or "-i"), null for none.
const OptionDef* findOption(std::string_view name);
// The options a command takes: the option rows of its help, in their order.
std::vector<const OptionDef*> commandOptions(const CommandDef& command);
// Whether `command` takes the option.
bool takesOption(const CommandDef& command, const OptionDef& option);

// The names of the commands for a message: "list, info, render, gallery or play" (`last` " or ")
// or "list, info, render, gallery, play" (`last` ", ").
std::string commandNames(std::string_view last);

// The help of a command (kNone: of the whole tool: its commands, its rules, its exit statuses).
CommandHelp commandHelp(Command command);
// The --help text of a command (kNone: of the whole tool), commandHelp laid out for a terminal.
std::string usageText(Command command);
// "render" for Command::kRender; empty for kNone.
std::string_view commandName(Command command);

}  // namespace fluxgrain::tool
