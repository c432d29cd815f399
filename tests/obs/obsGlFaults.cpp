// Built into the tests' copy of the OBS module only: an entry point the libobs host calls, with
// OBS's graphics context entered, that breaks one of the GL functions the module's GPU path calls
// through its table, as a driver could, so that the walk fails on the next frame that uses it.
#include <cstring>
#include <string>

#include "gl/glFunctions.h"
#include "gl/glLoader.h"

namespace fluxgrain {
namespace {

PFNGLDRAWARRAYSPROC gDraw = nullptr;

// Each draw is followed by one the driver refuses (a negative count: GL_INVALID_VALUE).
void APIENTRY refusedDraw(GLenum mode, GLint first, GLsizei count) {
  gDraw(mode, first, count);
  gDraw(mode, first, -1);
}

// No program links: its link status stays GL_FALSE, with an empty log.
void APIENTRY refusedLink(GLuint) {}

}  // namespace
}  // namespace fluxgrain

// `fault`: "draw" (every draw raises a GL error) or "link" (no program links). False for another
// name, or where the GL functions cannot be found.
extern "C" __attribute__((visibility("default"))) bool fluxgrainBreakGl(const char* fault) {
  using namespace fluxgrain;
  std::string why;
  if (!glFunctionsLoaded() && !loadGlFunctions(platformGlProc, &why)) return false;
  if (std::strcmp(fault, "draw") == 0) {
    if (gDraw == nullptr) gDraw = glDrawArrays;
    glDrawArrays = refusedDraw;
    return true;
  }
  if (std::strcmp(fault, "link") == 0) {
    glLinkProgram = refusedLink;
    return true;
  }
  return false;
}
