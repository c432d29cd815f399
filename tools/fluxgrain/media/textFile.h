// Small text files the tool keeps for a user (presets, the MIDI map) or reads from one (scripts).
#pragma once

#include <optional>
#include <string>

namespace fluxgrain::tool {

// The whole file; std::nullopt when it cannot be read.
std::optional<std::string> readTextFile(const std::string& path);

// Writes the file whole or not at all (a failed write leaves the old one); fails with one line.
void writeTextFile(const std::string& path, const std::string& text);

}  // namespace fluxgrain::tool
