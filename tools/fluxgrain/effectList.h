// The eight Fluxgrain effects in the order the gallery shows them and `fluxgrain play` numbers
// them (keys 1 to 8).
#pragma once

namespace fluxgrain::tool {

struct EffectName {
  const char* fPlugin;  // file name without .so
  const char* fLabel;
};

inline constexpr EffectName kEffectNames[] = {
    {"OxaFGPellum1", "Pellum"},   {"OxaFGCaldor1", "Caldor"},   {"OxaFGFennix1", "Fennix"},
    {"OxaFGOrvial1", "Orvial"},   {"OxaFGZentrik1", "Zentrik"}, {"OxaFGGralden1", "Gralden"},
    {"OxaFGLumbra1", "Lumbra"},   {"OxaFGSolvane1", "Solvane"},
};

}  // namespace fluxgrain::tool
