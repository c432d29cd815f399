/*
 * Parses the command line using the command and option tables. Commands are found with findCommand
 * and options with findOption, and takesOption decides whether a command accepts an option. Each
 * option declares whether its value is absent, optional or required, and stores it through its own
 * fSet function, which returns an error string. Each command may name a needed argument in fNeeds
 * and add its own rule through fCheck. An empty fError means the parse succeeded.
 */
#include "tools/fluxgrain/commands/commandLine.h"

#include "tools/fluxgrain/commands/commandTable.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace {

// Suffix pointing the user at the command's own help, appended to combination errors.
std::string seeHelp(const CommandDef& command) {
  return "; see 'fluxgrain " + std::string(command.fName) + " --help'";
}

// The command's one argument (at most one, and present unless it may be left out) and the
// command's own rules on combinations of options.
std::string checkCombination(const CommandDef& command, const Options& o,
                             const std::vector<std::string_view>& positional) {
  // An empty fNeeds means the command's one argument may be left out.
  if (positional.empty() && !command.fNeeds.empty())
    return std::string(command.fName) + " needs " + std::string(command.fNeeds) + seeHelp(command);
  if (positional.size() > 1) return "unexpected argument " + quoted(positional[1]) + seeHelp(command);
  if (command.fCheck == nullptr) return {};
  // The command's own rule runs only after the argument count passes, and its message gets the
  // help pointer added.
  const std::string problem = command.fCheck(o);
  return problem.empty() ? problem : problem + seeHelp(command);
}

}  // namespace

ParsedArgs parseArgs(const std::vector<std::string>& args) {
  ParsedArgs result;
  Options& o = result.fOptions;
  const CommandDef* command = nullptr;
  std::vector<std::string_view> positional;
  std::size_t i = 0;
  if (!args.empty() && !args[0].starts_with("-")) {
    // "help" is checked before the table lookup; an unknown word after it leaves fCommand at its
    // default.
    if (args[0] == "help") {  // "fluxgrain help [COMMAND]"
      o.fHelp = true;
      if (args.size() > 1)
        if (const CommandDef* named = findCommand(args[1])) o.fCommand = named->fCommand;
      return result;
    }
    command = findCommand(args[0]);
    if (command == nullptr) {
      result.fError = "unknown command " + quoted(args[0]) + ": expected " + commandNames(" or ");
      return result;
    }
    o.fCommand = command->fCommand;
    i = 1;
  }
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      o.fHelp = true;
      return result;
    }
    // --version is honoured only before any command word.
    if (arg == "--version" && command == nullptr) {
      o.fVersion = true;
      return result;
    }
    if (!arg.starts_with("-") || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    if (command == nullptr) {
      result.fError = "unknown option " + quoted(arg) + ": expected a command first (" + commandNames(", ") + ")";
      return result;
    }
    std::string_view value;
    bool inlineValue = false;
    // Splits long options at the first '=', so "--name=a=b" gives the value "a=b"; short options
    // are never split.
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    const OptionDef* option = findOption(arg);
    if (option == nullptr || !takesOption(*command, *option)) {
      result.fError = "unknown option " + quoted(arg) + " for " + std::string(command->fName) + seeHelp(*command);
      return result;
    }
    // An optional value is taken from the next word only if that word does not start with '-'. A
    // plain word right after the option is consumed as its value, not kept as a positional
    // argument.
    if (option->fValue == OptionValue::kOptional && !inlineValue) {
      if (i + 1 < args.size() && !args[i + 1].starts_with("-")) value = args[++i];
    } else if (option->fValue == OptionValue::kRequired && !inlineValue) {
      if (i + 1 == args.size()) {
        result.fError = std::string(option->fName) + " needs a value";
        return result;
      }
      value = args[++i];
    } else if (option->fValue == OptionValue::kNone && inlineValue) {
      result.fError = std::string(option->fName) + " takes no value";
      return result;
    }
    // The option's own setter validates and stores the value; an empty value reaches it when an
    // optional value was omitted.
    if (std::string problem = option->fSet(value, o); !problem.empty()) {
      result.fError = problem;
      return result;
    }
  }
  if (command == nullptr) {
    result.fError = "no command given: expected " + commandNames(" or ") + "; see 'fluxgrain --help'";
    return result;
  }
  // fTarget is set before the combination check, so it is filled even when that check reports an
  // error.
  if (!positional.empty()) o.fTarget = positional[0];
  result.fError = checkCombination(*command, o, positional);
  return result;
}

}  // namespace fluxgrain::tool
