/*
 * Defines the GL function pointers listed in FLUXGRAIN_GL_FUNCTIONS, all null at first, and fills
 * them from a loader the caller gives. loadGlFunctions expands the list twice: first into one
 * local per function, returning at the first one missing, then into the assignments. It then sets
 * an atomic flag that any thread can read.
 */
#include "gl/glFunctions.h"

#include <atomic>
#include <cstring>

namespace fluxgrain {

#define FLUXGRAIN_GL_DEFINE(type, name) type name = nullptr;
FLUXGRAIN_GL_FUNCTIONS(FLUXGRAIN_GL_DEFINE)
#undef FLUXGRAIN_GL_DEFINE

namespace {
std::atomic<bool> gLoaded{false};
}  // namespace

bool loadGlFunctions(GlProcLoader loader, std::string* pError) {
  if (loader == nullptr) {
    if (pError != nullptr) *pError = "no GL function loader given";
    return false;
  }
  // All are looked up before any is set, so a failed load leaves the pointers as they were.
#define FLUXGRAIN_GL_FIND(type, name)                                              \
  void* const p_##name = loader(#name);                                           \
  if (p_##name == nullptr) {                                                      \
    if (pError != nullptr) *pError = "the GL context lacks the function " #name; \
    return false;                                                                 \
  }
  FLUXGRAIN_GL_FUNCTIONS(FLUXGRAIN_GL_FIND)
#undef FLUXGRAIN_GL_FIND
#define FLUXGRAIN_GL_SET(type, name) name = reinterpret_cast<type>(p_##name);
  FLUXGRAIN_GL_FUNCTIONS(FLUXGRAIN_GL_SET)
#undef FLUXGRAIN_GL_SET
  gLoaded = true;
  return true;
}

bool glFunctionsLoaded() { return gLoaded; }

bool hasGlExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    // A core profile has no glGetString(GL_EXTENSIONS), so the names are read one at a time by
    // index; this needs a current context and the loaded functions.
    const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
    if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
  }
  return false;
}

}  // namespace fluxgrain
