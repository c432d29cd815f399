// The two layouts of the command table's help: the --help text for a terminal and the man page,
// so that neither can say what the other does not.
#pragma once

#include <string>
#include <string_view>

#include "tools/fluxgrain/commands/commandTable.h"

namespace fluxgrain::tool {

// A help row's term as --help shows it: "-i, --input FILE", "    --raw WxH", "NAME.png".
std::string plainTerm(const HelpRow& row);

// The --help text: the usage line, the paragraphs wrapped at 80 columns, each section's rows with
// their texts in a column.
std::string plainHelp(const CommandHelp& help);

// The man page (troff, man macros) of the tool: its synopsis, the tool's help, every command's
// help and the installed files. `version` is the project's ("3.0").
std::string manPage(std::string_view version);

}  // namespace fluxgrain::tool
