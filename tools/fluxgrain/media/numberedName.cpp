/*
 * Turns a numbered file name pattern and a frame number into a file name, padding the number with
 * zeros up to the width the pattern asks for.
 */
#include "tools/fluxgrain/media/numberedName.h"

#include <cctype>

#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

std::optional<std::string> numberedName(const std::string& pattern, std::uint64_t number) {
  const auto percent = pattern.find('%');
  if (percent == std::string::npos) return std::nullopt;
  std::size_t i = percent + 1;
  std::size_t width = 0;
  if (i < pattern.size() && pattern[i] == '0') {
    ++i;
    // The width stops growing once it reaches 10, so %012d gives 12, but %0123d stops at '3' and
    // is refused below.
    while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])) && width < 10)
      width = width * 10 + std::size_t(pattern[i++] - '0');
  }
  if (i >= pattern.size() || pattern[i] != 'd' || pattern.find('%', i) != std::string::npos)
    usageError("bad numbered file name '" + pattern + "': expected one %d or %0Nd, as in frame-%04d.png");
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return pattern.substr(0, percent) + digits + pattern.substr(i + 1);
}

}  // namespace fluxgrain::tool
