/*
 * Writes each output under a ".part" name beside its real one. The constructor creates the empty
 * temporary file, the caller writes to partPath(), and commit() renames it into place. The
 * destructor deletes it unless commit() succeeded.
 */
#include "tools/fluxgrain/media/pendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

void requireFolderOf(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) return;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (status.type() == fs::file_type::not_found)
    fail("cannot write " + path + ": the folder " + folder.string() + " does not exist; make it first");
  // An error from status() other than not_found, such as no permission, is left to the caller's
  // own failure message.
  if (!error && !fs::is_directory(status))
    fail("cannot write " + path + ": " + folder.string() + " is not a folder");
}

PendingFile::PendingFile(std::string path) : fPath(std::move(path)), fPartPath(fPath + ".part") {
  FILE* file = std::fopen(fPartPath.c_str(), "wb");
  if (file == nullptr) {
    // errno is saved before requireFolderOf, whose filesystem calls may change it; a missing
    // folder fails there with its own message first.
    const int reason = errno;
    requireFolderOf(fPath);
    fail("cannot write " + fPath + ": " + std::strerror(reason));
  }
  std::fclose(file);
}

PendingFile::~PendingFile() {
  if (!fCommitted) std::remove(fPartPath.c_str());
}

void PendingFile::commit() {
  if (std::rename(fPartPath.c_str(), fPath.c_str()) != 0)
    fail("cannot write " + fPath + ": " + std::strerror(errno));
  fCommitted = true;
}

}  // namespace fluxgrain::tool
