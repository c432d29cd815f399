/*
 * Turns what a user typed for a parameter into its index. A name match is tried first, then a
 * plain decimal index; anything else ends in a usage error that lists the plug-in's names.
 */
#include "tools/fluxgrain/host/parameterLookup.h"

#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace {

// A name as it is compared: without surrounding blanks, in small letters.
std::string folded(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : lowercase(std::string_view(text).substr(first, last - first + 1));
}

}  // namespace

FFUInt32 resolveParameter(const std::string& key, const std::vector<ParamInfo>& params,
                          const std::string& pluginName) {
  for (std::size_t i = 0; i < params.size(); ++i)
    if (folded(params[i].fName) == folded(key)) return FFUInt32(i);
  // The key must be only digits, at most nine of them, so std::stoul cannot throw or overflow. A
  // parameter actually named "2" is still found by the name loop before this point.
  if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos && key.size() < 10) {
    const unsigned long index = std::stoul(key);
    if (index < params.size()) return FFUInt32(index);
  }
  std::string names;
  for (const ParamInfo& param : params) names += (names.empty() ? "\"" : ", \"") + param.fName + "\"";
  // With no parameters, params.size() - 1 would wrap around, so this case gets its own message.
  if (params.empty()) usageError("unknown parameter '" + key + "': " + pluginName + " has no parameters");
  usageError("unknown parameter '" + key + "' for " + pluginName + ": expected one of " + names +
             " or an index from 0 to " + std::to_string(params.size() - 1));
}

}  // namespace fluxgrain::tool
