// The CPU's part of every frame, whichever walk then runs the pass (a CPU kernel or the GPU): the
// parameters limited, the feedback history traded for the last output, the animation moved on,
// and the constants of this frame's pass.
#pragma once

#include <cstdint>

#include "engine/motion.h"
#include "shell/instanceApi.h"
#include "shell/plugin.h"

namespace fluxgrain {

struct FrameStep {
  WarpQuad fQuad;
  std::int32_t fWeight;  // c, the weight (out of 256) of the feedback pixel
  std::int32_t fAngMul;  // the angle-code multiplier; 0 in the seven-parameter plug-ins
};

// With the parameters already limited to [0, 1] (clampParams, once per frame, by the frame's
// entry): puts the instance where `place` says the frame stands, makes the last output this
// frame's feedback (a swap of obj.fFeedback and obj.fLastOutput, not a copy), advances the phases
// and computes the frame's quad, blend weight and angle-code multiplier. A GPU instance, whose
// frames are the walk's textures, takes only the next frame.
FrameStep stepFrame(const PluginDef& def, PlugObj& obj, const FramePlace& place = {});

// A black history (where the instance holds its frames) and the phases of frame `index` at the
// present, limited "Step Val"; frame 0's are the phases an instance is made with.
void startAfresh(const PluginDef& def, PlugObj& obj, std::int64_t index);

}  // namespace fluxgrain
