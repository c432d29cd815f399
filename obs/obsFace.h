// The OBS face of the effects, apart from OBS itself: one filter's instance, made for the size of
// the picture it is given, its parameters and its frame step, all through the instance's typed
// calls (shell/instanceApi.h). The module (obsModule.cpp) adds the graphics: it reads the picture
// back into fInput, calls obsStep and draws fOutput.
#pragma once

#include <cstdint>

#include "shell/instanceApi.h"
#include "shell/plugin.h"

namespace fluxgrain {

// Why a picture is passed through untouched instead of going through the effect.
enum class ObsRefusal {
  kNone,       // the instance is ready
  kEmpty,      // 0 pixels wide or high
  kTooLarge,   // beyond the frame size the effect can address
  kNoMemory,   // an allocation failed
};

// What one filter owns beside OBS's graphics objects. Zero-initialised means "no instance yet".
struct ObsInstance {
  const PluginDef* fDef;
  // Where the instance's frames run: on the CPU (fInput and fOutput), or in a GPU walk that the
  // module drives in OBS's graphics context (no CPU frames).
  FrameHome fHome;
  PlugObj* fInstance;
  std::uint32_t fWidth, fHeight;  // the size the instance (or its refusal) is for
  ObsRefusal fRefusal;
  // RGBA frames of fWidth x fHeight, rows packed: the picture read back and the effect's output;
  // null for a GPU instance.
  std::uint8_t* fInput;
  std::uint8_t* fOutput;
};

// The state of a filter that has not seen a picture yet.
ObsInstance obsNewInstance(const PluginDef& def, FrameHome home = FrameHome::kCpu);

// Makes sure `inst` holds an instance of width x height, made anew when the size differs; with
// `restart` the feedback starts black again and the animation at its start. Returns kNone when frames can be stepped;
// otherwise the reason, and sets `fresh` when that refusal is new (its size was not the last
// one refused), so that the caller reports it once.
ObsRefusal obsPrepare(ObsInstance& inst, std::uint32_t width, std::uint32_t height, bool restart,
                      bool& fresh);

// Releases the instance and both frames; `inst` is then as obsNewInstance left it, its home kept.
void obsRelease(ObsInstance& inst);

// Sets the parameters (the first fDef->fNumParams of `params`) as given.
void obsSetParams(ObsInstance& inst, const float* params);

// One frame of a CPU instance: the parameters (obsSetParams), then the frame from fInput to
// fOutput, with the bytes of FF_PROCESSFRAMECOPY. With `keepSourceAlpha` each output
// pixel's fourth byte is then the input's, so that an opaque source stays opaque; otherwise it is
// the effect's own. Requires obsPrepare's kNone.
void obsStep(ObsInstance& inst, const float* params, bool keepSourceAlpha);

}  // namespace fluxgrain
