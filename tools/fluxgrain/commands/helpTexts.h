// The help of each command, as the command table hands it out: the one text behind --help and
// the man page.
#pragma once

#include "tools/fluxgrain/commands/commandTable.h"

namespace fluxgrain::tool {

CommandHelp listHelp();
CommandHelp infoHelp();
CommandHelp renderHelp();
CommandHelp galleryHelp();
CommandHelp playHelp();

// What holds for every command: the rule for output folders and the exit statuses, as the
// tool's own help gives them after its list of commands.
std::vector<std::string> toolRules();
HelpSection exitStatusSection();

}  // namespace fluxgrain::tool
