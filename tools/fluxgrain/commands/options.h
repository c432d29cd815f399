// What a command line asks for: the command and every option, read by the command line's parser
// (commandLine.h) and handed to the command's handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fluxgrain::tool {

enum class Command { kNone, kList, kInfo, kRender, kGallery, kPlay };

// --set NAME=VALUE (fFrom == fTo) or --sweep NAME=FROM:TO; NAME is a parameter name or index,
// resolved once the plug-in is loaded.
struct ParamChange {
  std::string fKey;
  float fFrom = 0;
  float fTo = 0;
};

struct Options {
  Command fCommand = Command::kNone;
  bool fHelp = false;          // --help: print the usage of fCommand (or of the tool) and stop
  bool fVersion = false;       // --version: print the version of Fluxgrain and stop
  std::string fTarget;         // list: DIR; info, render: PLUGIN; gallery: OUTDIR; play: EFFECT
  std::string fInput;          // render, play: empty for the built-in test pattern
  std::string fOutput;         // render: a PNG, a numbered PNG pattern, a video file or "-"
  bool fRawInput = false;      // --raw WxH: frames of that size on standard input
  std::uint32_t fRawWidth = 0;
  std::uint32_t fRawHeight = 0;
  std::uint32_t fWidth = 0;    // --size; 0 when not given
  std::uint32_t fHeight = 0;
  std::uint32_t fDepth = 32;   // bits per pixel, 24 or 32
  std::uint32_t fFrames = 0;   // 0 when not given
  double fFps = 0;             // 0 when not given
  std::vector<ParamChange> fChanges;
  bool fCopy = false;
  bool fGpu = false;           // render, play: the GPU walk in the tool's own GL context
  bool fQuiet = false;
  std::string fPluginDir;      // --plugins DIR: where names are looked up; empty for the default
  std::string fSave;           // play: the last shown frame goes there on exit
  std::string fKeys;           // play: key presses, one per frame from the first
  bool fPrintOverlay = false;  // play: the overlay's text on standard output on exit
  std::string fPresetFile;     // render, play: --preset FILE:N, the preset to start from
  std::size_t fPresetSlot = 0;
  std::uint16_t fOscPort = 0;  // play: --osc PORT; 0 for none
  std::string fOscHost;        // play: --osc-host ADDRESS; empty for 127.0.0.1
  std::string fScript;         // play: --script FILE, timed messages
  // play: --midi PORT (a number or a part of a name), "list", or empty for the first port;
  // std::nullopt without --midi
  std::optional<std::string> fMidi;
  int fOutputDisplay = -1;     // play: --output-display N, the clean output's display; -1 for none
};

}  // namespace fluxgrain::tool
