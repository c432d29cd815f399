// The effects: each one's identity (its names and IDs in every face, from effects/effects.txt),
// its record and its table builder, and the lists of all of them in the table's order
// (kEffectIdentities, kEffectRecords) and in the tool's (kEffectsByKey).
#pragma once

#include "shell/plugin.h"

namespace fluxgrain {

struct EffectIdentity {
  const char* fSource;       // "pellum": effects/pellum.cpp
  const char* fId;           // the FreeFrame unique ID
  const char* fName;         // the FreeFrame name: "OxaFGPellum1"
  const char* fFfglId;       // the FFGL unique ID
  const char* fFfglFile;     // the FFGL plug-in's file name: "FluxgrainPellum"
  const char* fFilter;       // the frei0r and OBS filter id: "fluxgrain_pellum"
  const char* fWord;         // "Pellum"
  const char* fShown;        // "Fluxgrain Pellum"
  const char* fDescription;  // the FreeFrame description
  const char* fAbout;        // the FreeFrame "about" text
};

}  // namespace fluxgrain

#include "effects/effectRows.h"
