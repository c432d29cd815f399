// The --help text of each command, as the command table hands them out.
#pragma once

#include <string>

namespace fluxgrain::tool {

std::string listHelp();
std::string infoHelp();
std::string renderHelp();
std::string galleryHelp();
std::string playHelp();

}  // namespace fluxgrain::tool
