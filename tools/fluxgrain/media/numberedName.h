// Names of numbered PNG files: a pattern such as "frame-%04d.png" and a frame number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fluxgrain::tool {

// "frame-%04d.png" with 7 -> "frame-0007.png"; std::nullopt when the name holds no %d or %0Nd.
// A name with any other % conversion, or more than one, is a usage error.
std::optional<std::string> numberedName(const std::string& pattern, std::uint64_t number);

}  // namespace fluxgrain::tool
