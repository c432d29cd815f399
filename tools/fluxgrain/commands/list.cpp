/*
 * Lists the plug-ins of a folder. Each file that pluginFiles returns is opened and described. A
 * file that fails to load is checked for an FFGL identity before its load error is printed. Two
 * counters decide after the loop whether the command fails and with which message: one for
 * FreeFrame plug-ins loaded, one for FFGL plug-ins recognised.
 */
#include "tools/fluxgrain/commands/list.h"

#include <cstdio>
#include <filesystem>

#include "tools/fluxgrain/host/loader.h"
#include "tools/fluxgrain/host/locate.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

void runList(const Options& options, const std::string& pluginDir) {
  // An empty target falls back to the tool's plug-in folder.
  const std::string& dir = options.fTarget.empty() ? pluginDir : options.fTarget;
  const std::vector<std::string> files = pluginFiles(dir);
  std::printf("%-20s %-4s  %-16s %-7s %6s  %s\n", "FILE", "ID", "NAME", "VERSION", "PARAMS", "DESCRIPTION");
  int plugins = 0, ffglPlugins = 0;
  for (const std::string& file : files) {
    const std::string shown = std::filesystem::path(file).filename().string();
    try {
      PluginPtr plugin = openPlugin(file);
      const PluginInfo info = describePlugin(*plugin);
      std::printf("%-20s %-4s  %-16s %-7s %6zu  %s\n", shown.c_str(), info.fUniqueId.c_str(), info.fName.c_str(),
                  versionText(info).c_str(), info.fParams.size(), info.fDescription.c_str());
      ++plugins;
    } catch (const Problem& problem) {
      // Only a Problem from opening or describing the file lands here; the same file is then read
      // again for an FFGL identity.
      if (const std::optional<FfglIdentity> ffgl = ffglIdentity(file)) {
        std::printf("%-20s %-4s  %-16s (an FFGL %u.%u plug-in, for FFGL hosts; see play --gpu)\n",
                    shown.c_str(), ffgl->fUniqueId.c_str(), ffgl->fName.c_str(), unsigned(ffgl->fApiMajor),
                    unsigned(ffgl->fApiMinor));
        ++ffglPlugins;
      } else {
        std::printf("%-20s (not usable: %s)\n", shown.c_str(), problem.fMessage.c_str());
      }
    }
  }
  // When nothing loaded but FFGL plug-ins were found, the message points at them rather than at a
  // missing plugMain.
  if (plugins == 0 && ffglPlugins > 0)
    fail("no FreeFrame 1.0 plug-ins in " + dir + ": the " + std::to_string(ffglPlugins) +
         " FFGL plug-ins there are for FFGL hosts ('fluxgrain play EFFECT --gpu' runs a Fluxgrain effect's GPU "
         "walk); give the folder of the FreeFrame plug-ins");
  // This is also reached when the folder holds no files at all, after only the header line has
  // been printed.
  if (plugins == 0) fail("no FreeFrame plug-ins in " + dir + ": expected .so files exporting plugMain");
}

}  // namespace fluxgrain::tool
