/*
 * Finds plug-in files: the default folder beside the running binary, falling back to the build
 * folder; the .so files in a folder; and a user's target, resolved as a path, an exact name, or a
 * unique case-insensitive part of a name.
 */
#include "tools/fluxgrain/host/locate.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace fs = std::filesystem;

std::string defaultPluginDir() {
  std::error_code error;
  // /proc/self/exe is the Linux link to the running binary; when it cannot be read, the build
  // folder is used.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    // The installed folder is relative to the binary's own folder, and lexically_normal folds any
    // ".." without touching the disk.
    const fs::path installed = (self.parent_path() / FLUXGRAIN_INSTALLED_PLUGIN_DIR).lexically_normal();
    if (fs::is_directory(installed, error)) return installed.string();
  }
  return FLUXGRAIN_BUILD_PLUGIN_DIR;
}

std::string pluginFileIn(const std::string& dir, std::string_view name) {
  return (fs::path(dir) / (std::string(name) + ".so")).string();
}

std::vector<std::string> pluginFiles(const std::string& dir) {
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) fail("cannot read the plug-in folder " + dir + ": " + error.message());
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : it)
    if (entry.path().extension() == ".so" && entry.is_regular_file(error)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string resolvePlugin(const std::string& target, const std::string& dir) {
  std::error_code error;
  // A target with a slash, or one naming an existing file, is taken as a path and never matched by
  // name. For example, "lib/blur.so" fails as "no plug-in file" when that file is missing.
  if (target.find('/') != std::string::npos || fs::is_regular_file(target, error)) {
    if (!fs::exists(target, error)) fail("no plug-in file " + target);
    return target;
  }
  // Next comes the exact name in dir: "blur" looks for dir/blur.so.
  const std::string exact = pluginFileIn(dir, target);
  if (fs::is_regular_file(exact, error)) return exact;

  std::vector<std::string> matches;
  std::string names;
  for (const std::string& file : pluginFiles(dir)) {
    const std::string stem = fs::path(file).stem().string();
    names += (names.empty() ? "" : ", ") + stem;
    // Otherwise any stem containing the target, ignoring case, is a match: "UR" matches "blur".
    if (lowercase(stem).find(lowercase(target)) != std::string::npos) matches.push_back(file);
  }
  // Exactly one match wins. None or several are usage errors that list the candidates.
  if (matches.size() == 1) return matches[0];
  if (matches.empty())
    usageError("unknown plug-in '" + target + "': expected a file or one of " +
         (names.empty() ? "the plug-ins in " + dir + " (there are none)" : names));
  std::string matched;
  for (const std::string& file : matches) matched += (matched.empty() ? "" : ", ") + fs::path(file).stem().string();
  usageError("plug-in name '" + target + "' is ambiguous: it matches " + matched + " in " + dir +
             "; give more of the name");
}

}  // namespace fluxgrain::tool
