// The constant record that switches the shared engine for one plug-in.
#pragma once

#include <cstdint>

namespace fluxgrain {

// Filled by name; what an effect leaves out is a seven-parameter effect's: cells that are pixel
// displacements, phases that move, no orbit.
struct EngineProfile {
  std::int32_t fTableFactor = 2;        // K: the WaveTable is K*W x K*H cells
  bool fAdvancePhases = true;           // the phases move every frame
  bool fDistMulScalesCorners = false;   // "Dist Mul" multiplies the corner scales
  // Eight-parameter plug-ins only; the seven-parameter ones keep the neutral values.
  bool fOrbit = false;                  // the quad orbits and WaveTable cells are angle codes
                                        // turned by "Ang Mul" into DirTable entries
  double fCornerFactor = 1.0;           // multiplies the widened corner term
  float fAngMulScale = 0.0f;            // "Ang Mul" times this is the angle-code multiplier
  std::int32_t fDirMask = 0;            // turns a scaled angle code into a DirTable entry
  double fBlendScale = 255.0;           // scale of the blend weight
  bool fOffsetCells = false;            // the instance keeps offset cells (offsetCells.h)
};

}  // namespace fluxgrain
