// Small text helpers shared by the rooms of the tool.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace fluxgrain::tool {

// `text` with ASCII capitals made small; other bytes stay as they are. Names of plug-ins,
// parameters, keys and file extensions are compared in this form.
inline std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// 'text', as messages quote what a user typed.
inline std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out += '\'';
  return out;
}

}  // namespace fluxgrain::tool
