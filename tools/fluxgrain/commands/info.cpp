/*
 * Prints what a host learns of one plug-in: its file, identity, type, API version, the frame
 * depths it takes and a table of its parameters. The plug-in is found by resolvePlugin, then
 * opened and described once. An instance is made only to read each parameter's display text; if
 * making it fails, that column stays empty and the command still runs.
 */
#include "tools/fluxgrain/commands/info.h"

#include <cstdio>

#include "tools/fluxgrain/host/loader.h"
#include "tools/fluxgrain/host/locate.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

void runInfo(const Options& options, const std::string& pluginDir) {
  const std::string pluginPath = resolvePlugin(options.fTarget, pluginDir);
  PluginPtr plugin = openPlugin(pluginPath);
  const PluginInfo info = describePlugin(*plugin);
  std::printf("file:         %s\n", pluginPath.c_str());
  std::printf("name:         %s\n", info.fName.c_str());
  std::printf("unique ID:    %s\n", info.fUniqueId.c_str());
  // FF_EFFECT prints as "effect", a type of 1 as "source", and any other value as "other".
  std::printf("type:         %s\n", info.fType == FF_EFFECT ? "effect" : info.fType == 1 ? "source" : "other");
  std::printf("API version:  %u.%u\n", unsigned(info.fApiMajor), unsigned(info.fApiMinor));
  std::printf("version:      %s\n", versionText(info).c_str());
  std::printf("description:  %s\n", info.fDescription.c_str());
  std::printf("about:        %s\n", info.fAbout.c_str());
  // Each supported depth brings its own leading space, which is why the "frames:" format has one
  // space less of padding; " none" carries that space too.
  std::string depths;
  if (info.fVideo16) depths += " 16-bit";
  if (info.fVideo24) depths += " 24-bit";
  if (info.fVideo32) depths += " 32-bit";
  std::printf("frames:      %s\n", depths.empty() ? " none" : depths.c_str());
  std::printf("frame copy:   %s\n", info.fFrameCopy ? "yes (FF_PROCESSFRAMECOPY)" : "no");

  // Display texts come from an instance; one at a small size serves.
  InstancePtr instance;
  // A 32-bit instance is chosen when both depths are offered. With neither depth there is no
  // instance, and every display text stays empty.
  if (info.fVideo32 || info.fVideo24) {
    try {
      instance = createInstance(*plugin, 64, 48, info.fVideo32 ? 32 : 24);
    } catch (const Problem&) {
      // Without an instance the display column stays empty; the rest is still worth showing.
    }
  }
  std::printf("parameters:   %zu\n", info.fParams.size());
  std::printf("  %5s  %-16s %-10s %8s  %s\n", "INDEX", "NAME", "TYPE", "DEFAULT", "DISPLAY");
  for (std::size_t i = 0; i < info.fParams.size(); ++i) {
    const ParamInfo& param = info.fParams[i];
    const std::string display = instance ? parameterDisplay(*instance, FFUInt32(i)) : "";
    // The name is printed in quotes so that an empty name or one with spaces still shows its ends;
    // the default is printed with four decimals.
    std::printf("  %5zu  %-16s %-10s %8.4f  %s\n", i, ("\"" + param.fName + "\"").c_str(),
                paramTypeName(param.fType).c_str(), double(param.fDefault), display.c_str());
  }
}

}  // namespace fluxgrain::tool
