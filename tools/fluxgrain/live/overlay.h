// The overlay of `fluxgrain play` (H): the effect, each parameter's name and value with the
// selected one marked, the time the last frame took and the frame rate. Its lines are plain text
// too, for --print-overlay and the tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/fluxgrain/media/image.h"

namespace fluxgrain::tool {

struct OverlayFacts {
  std::string fEffect;  // the effect's name
  std::size_t fEffectNumber = 1, fEffectCount = 1;
  std::vector<std::string> fNames;     // of the parameters, as the plug-in gives them
  std::vector<std::string> fValues;    // the plug-in's display text of each value
  std::size_t fSelected = 0;
  double fProcessMs = 0;  // the plug-in's time for the last frame
  double fGpuMs = -1;     // the GPU walk's, with the upload and the read-back; negative without
  double fFps = 0;        // frames shown per second, lately
  bool fFrozen = false;
  std::string fStatus;  // what the last preset key did; empty for nothing
  std::string fRemote;  // with OSC or a script: "OSC 127.0.0.1:9000: 12 applied, 2 ignored"
};

struct OverlayLine {
  std::string fText;
  bool fSelected = false;
};

// "2/8 Caldor", then "> Blend      0.120000" for the selected parameter ("  " for the others;
// the values in a column), then "frame 0.45 ms  30.0 fps" (with the GPU walk running, "CPU 0.45
// ms  GPU 3.20 ms  30.0 fps"), "input frozen" when it is, then the remote input's counts and the status when there are.
std::vector<OverlayLine> overlayLines(const OverlayFacts& facts);

// The lines drawn `scale` times enlarged on a dark, half-transparent RGBA panel (text opaque),
// the selected line in another colour.
Image overlayPanel(const std::vector<OverlayLine>& lines, int scale);

}  // namespace fluxgrain::tool
