// The page's door to the effects: C functions over numbers and texts that the page's script calls
// (page/engine.js). A session is one instance, made through the typed door of shell/instanceApi.h,
// with its input and output frames (RGBA, rows top to bottom) in the module's memory, where the
// page writes and reads them; its frames run on the CPU walk, or on the GPU walk (glWalk.h). Every function answers bad input with a defined value (0, -1, NaN
// or a null session) and the page shows fgProblem's text.
#include <emscripten/emscripten.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "shell/instanceApi.h"
#include "tools/fluxgrain/media/pattern.h"
#include "web/glWalk.h"
#include "web/webEffects.h"

#define FLUXGRAIN_WEB_API extern "C" EMSCRIPTEN_KEEPALIVE

namespace fluxgrain::web {

namespace {

constexpr int kEffectCount = int(sizeof(kWebEffects) / sizeof(kWebEffects[0]));
constexpr std::uint32_t kMaxSide = 8192;

struct Session {
  const PluginDef* fDef;
  PlugObj* fObj;
  std::uint8_t* fInput;
  std::uint8_t* fOutput;
  std::uint32_t fWidth;
  std::uint32_t fHeight;
  GpuPart* fGpu;  // null for the CPU walk
  tool::Image fPatternGround;  // the test pattern's still part, made at the first pattern frame
};

std::string gProblem;

const PluginDef* effectAt(int effect) {
  return effect >= 0 && effect < kEffectCount ? kWebEffects[effect].fDef : nullptr;
}

// A name as the tool compares it: without surrounding blanks, in small letters.
std::string folded(const char* text) {
  std::string s(text);
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string paramName(const PluginDef& def, int index) {
  const char* name = def.fParamTable[index].fName;
  return std::string(name, strnlen(name, sizeof(def.fParamTable[index].fName)));
}

}  // namespace

}  // namespace fluxgrain::web

using namespace fluxgrain;
using namespace fluxgrain::web;

FLUXGRAIN_WEB_API int fgEffectCount() { return kEffectCount; }

FLUXGRAIN_WEB_API const char* fgEffectLabel(int effect) {
  return effectAt(effect) ? kWebEffects[effect].fLabel : "";
}

// The effect a user's text names: its label or its plug-in name in any case, or a part of the
// plug-in name that only one effect's has (as `fluxgrain render` finds a plug-in); -1 for none,
// -2 for more than one.
FLUXGRAIN_WEB_API int fgFindEffect(const char* name) {
  const std::string key = folded(name);
  if (key.empty()) return -1;
  int found = -1;
  for (int e = 0; e < kEffectCount; ++e) {
    const std::string label = folded(kWebEffects[e].fLabel), plugin = folded(kWebEffects[e].fPlugin);
    if (key == label || key == plugin) return e;
    if (plugin.find(key) != std::string::npos) found = found == -1 ? e : -2;
  }
  return found;
}

FLUXGRAIN_WEB_API int fgParamCount(int effect) {
  return effectAt(effect) ? effectAt(effect)->fNumParams : 0;
}

FLUXGRAIN_WEB_API const char* fgParamName(int effect, int index) {
  static std::string name;
  const PluginDef* def = effectAt(effect);
  name = def && index >= 0 && index < def->fNumParams ? paramName(*def, index) : "";
  return name.c_str();
}

FLUXGRAIN_WEB_API double fgParamDefault(int effect, int index) {
  const PluginDef* def = effectAt(effect);
  return def && index >= 0 && index < def->fNumParams ? def->fParamTable[index].fDefault : NAN;
}

// The parameter a --set names: its name in any case, blanks around it ignored, or its index.
FLUXGRAIN_WEB_API int fgFindParam(int effect, const char* key) {
  const PluginDef* def = effectAt(effect);
  if (def == nullptr) return -1;
  const std::string k = folded(key);
  for (int i = 0; i < def->fNumParams; ++i)
    if (folded(paramName(*def, i).c_str()) == k) return i;
  const std::string raw(key);
  if (!raw.empty() && raw.size() < 10 && raw.find_first_not_of("0123456789") == std::string::npos) {
    const unsigned long index = std::strtoul(raw.c_str(), nullptr, 10);
    if (index < unsigned(def->fNumParams)) return int(index);
  }
  return -1;
}

// A parameter value as `fluxgrain render --set` reads it (std::from_chars): the whole text a
// finite decimal number, a minus sign allowed and no plus sign, blank or hexadecimal form, rounded
// once to the nearest float. NaN for anything else.
FLUXGRAIN_WEB_API double fgParseValue(const char* text) {
  const std::string_view t(text);
  if (t.empty() || t[0] == '+' || t.find_first_of(" \t\n\v\f\rxX") != std::string_view::npos) return NAN;
  char* end = nullptr;
  const float value = std::strtof(text, &end);
  return *end == '\0' && std::isfinite(value) ? value : NAN;
}

// Why the last fgMake or fgRun failed.
FLUXGRAIN_WEB_API const char* fgProblem() { return gProblem.c_str(); }

namespace {

void releaseSession(Session* session) {
  if (session == nullptr) return;
  releaseGpuPart(session->fGpu);
  releaseInstance(session->fObj);
  std::free(session->fInput);
  std::free(session->fOutput);
  delete session;
}

}  // namespace

// A session of `effect` at width x height (1 to 8192 each) on the GPU walk (gpu 1) or the CPU
// walk, or null with fgProblem said.
FLUXGRAIN_WEB_API Session* fgMake(int effect, int width, int height, int gpu) {
  const PluginDef* def = effectAt(effect);
  if (def == nullptr) {
    gProblem = "no effect number " + std::to_string(effect);
    return nullptr;
  }
  if (width < 1 || height < 1 || std::uint32_t(width) > kMaxSide || std::uint32_t(height) > kMaxSide) {
    gProblem = "frame size " + std::to_string(width) + "x" + std::to_string(height) +
               ": each side must be 1 to " + std::to_string(kMaxSide);
    return nullptr;
  }
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  auto* session = new (std::nothrow) Session{};
  if (session != nullptr) {
    session->fInput = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    session->fOutput = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  }
  const MadeInstance made =
      session && session->fInput && session->fOutput
          ? makeInstance(*def, {.fWidth = std::uint32_t(width), .fHeight = std::uint32_t(height)},
                         gpu ? FrameHome::kGpu : FrameHome::kCpu)
          : MadeInstance{nullptr, Outcome::kNoMemory};
  if (made.fOutcome != Outcome::kDone) {
    gProblem = std::string(kWebEffects[effect].fLabel) + " at " + std::to_string(width) + "x" +
               std::to_string(height) + ": " +
               (made.fOutcome == Outcome::kTooLarge ? "the frame is too large for this effect"
                                                    : "not enough memory in this browser tab");
    releaseSession(session);
    return nullptr;
  }
  session->fDef = def;
  session->fObj = made.fObj;
  session->fWidth = std::uint32_t(width);
  session->fHeight = std::uint32_t(height);
  if (gpu) {
    session->fGpu = openGpuPart(*def, *made.fObj, session->fWidth, session->fHeight, gProblem);
    if (session->fGpu == nullptr) {
      releaseSession(session);
      return nullptr;
    }
  }
  return session;
}

FLUXGRAIN_WEB_API void fgRelease(Session* session) { releaseSession(session); }

FLUXGRAIN_WEB_API std::uint8_t* fgInput(Session* session) { return session->fInput; }
FLUXGRAIN_WEB_API std::uint8_t* fgOutput(Session* session) { return session->fOutput; }

// Frame `index` of the built-in test pattern, as `fluxgrain render` draws it, into the input: 0,
// or -1 with fgProblem said where the tab has no room for the pattern's still part (a frame of
// bytes, made at the first pattern frame; the tab's memory may have filled since the session was
// made). The room is asked of malloc first, which says no, where the vector would end the module;
// the block is handed to a volatile pointer on its way back, or the compiler would take the
// malloc and free away as a pair that does nothing.
void* volatile gRoom;

FLUXGRAIN_WEB_API int fgDrawPattern(Session* session, std::uint32_t index) {
  if (session->fPatternGround.fPixels.empty()) {
    void* room = gRoom = std::malloc(std::size_t(session->fWidth) * session->fHeight * 4);
    gRoom = nullptr;
    if (room == nullptr) {
      gProblem = "the test pattern at " + std::to_string(session->fWidth) + "x" +
                 std::to_string(session->fHeight) + ": not enough memory in this browser tab";
      return -1;
    }
    std::free(room);
    session->fPatternGround = tool::patternGround(session->fWidth, session->fHeight, 4);
  }
  tool::drawPatternOver(session->fPatternGround, index, session->fInput);
  return 0;
}

// The next frame from the input into the output: 0, or -1 with fgProblem said.
FLUXGRAIN_WEB_API int fgRun(Session* session) {
  if (session->fGpu != nullptr)
    return runGpuPart(*session->fGpu, *session->fDef, *session->fObj, session->fInput,
                      session->fOutput, gProblem) ? 0 : -1;
  if (runFrame(*session->fDef, *session->fObj, session->fInput, session->fOutput) == Outcome::kDone)
    return 0;
  gProblem = "the frame could not be processed";
  return -1;
}

// 0, or -1 for an index outside the effect's parameters.
FLUXGRAIN_WEB_API int fgSetParam(Session* session, int index, float value) {
  return setParameter(*session->fDef, *session->fObj, index, value) == Outcome::kDone ? 0 : -1;
}

FLUXGRAIN_WEB_API double fgGetParam(Session* session, int index) {
  float value = 0.0f;
  return getParameter(*session->fDef, *session->fObj, index, value) == Outcome::kDone ? value : NAN;
}

// The plug-in's own display text of the parameter's value, blanks around it left out.
FLUXGRAIN_WEB_API const char* fgParamDisplay(Session* session, int index) {
  const char* text = parameterDisplay(*session->fDef, *session->fObj, index);
  if (text == nullptr) return "";
  while (*text == ' ') ++text;
  return text;
}

// Clears the trails: a black history and the animation of the first frame. The GPU walk keeps its
// history in its own textures, so it starts afresh with them: 0, or -1 with fgProblem said.
FLUXGRAIN_WEB_API int fgRestart(Session* session) {
  restartAt(*session->fDef, *session->fObj, 0);
  if (session->fGpu == nullptr) return 0;
  releaseGpuPart(session->fGpu);
  session->fGpu = openGpuPart(*session->fDef, *session->fObj, session->fWidth, session->fHeight, gProblem);
  return session->fGpu != nullptr ? 0 : -1;
}
