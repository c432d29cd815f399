/*
 * Finds the tool's configuration folder from XDG_CONFIG_HOME or HOME, and hands out file paths
 * inside it, making the folder first when it is missing.
 */
#include "tools/fluxgrain/host/configFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

std::string configFolder() {
  // The XDG rule: a relative XDG_CONFIG_HOME is as good as none.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute value counts: XDG_CONFIG_HOME=/tmp/c gives /tmp/c/fluxgrain, while
  // XDG_CONFIG_HOME=conf falls through to HOME.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/fluxgrain";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0')
    fail("no configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
  return std::string(home) + "/.config/fluxgrain";
}

std::string configFile(const std::string& name) {
  const std::string folder = configFolder();
  std::error_code error;
  // With an error_code this does not throw, and a folder that already exists is no error, so every
  // call may safely ask again.
  std::filesystem::create_directories(folder, error);
  if (error) fail("cannot make the configuration folder " + folder + ": " + error.message());
  return folder + "/" + name;
}

}  // namespace fluxgrain::tool
