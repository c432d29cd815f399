#include "ffgl/ffglLog.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace fluxgrain {

namespace {
std::atomic<FFGLLogCallback> gCallback{nullptr};
}  // namespace

void setFfglLogCallback(FFGLLogCallback callback) { gCallback.store(callback); }

void ffglLog(const char* source, const std::string& text) {
  std::string line = std::string(source) + ": " + text;
  // One line: whatever the text holds, a driver's message included.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  const FFGLLogCallback callback = gCallback.load();
  if (callback == nullptr) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  // The callback takes a writable text; it gets a copy of its own.
  std::vector<char> copy(line.begin(), line.end());
  copy.push_back('\0');
  callback(copy.data());
}

}  // namespace fluxgrain
