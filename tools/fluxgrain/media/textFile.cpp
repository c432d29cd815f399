/*
 * Reads a file whole in binary mode, so line endings stay unchanged, and writes one to a
 * PendingFile's part path, committing it only when the write succeeded.
 */
#include "tools/fluxgrain/media/textFile.h"

#include <fstream>
#include <sstream>

#include "tools/fluxgrain/media/pendingFile.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

std::optional<std::string> readTextFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeTextFile(const std::string& path, const std::string& text) {
  PendingFile pending(path);
  std::ofstream file(pending.partPath(), std::ios::binary);
  file << text;
  // Closing flushes the stream, so a failed flush shows in the check below.
  file.close();
  if (!file) fail("cannot write " + path);
  pending.commit();
}

}  // namespace fluxgrain::tool
