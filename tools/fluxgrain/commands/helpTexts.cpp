#include "tools/fluxgrain/commands/helpTexts.h"

#include <cstdio>

#include "tools/fluxgrain/defaults.h"
#include "tools/fluxgrain/live/source.h"

namespace fluxgrain::tool {

namespace {

// The defaults as the texts quote them: "320x240", "120", "30".
std::string defaultSize() { return std::to_string(kDefaultWidth) + "x" + std::to_string(kDefaultHeight); }
std::string defaultFrames() { return std::to_string(kDefaultFrames); }
std::string defaultFps() {
  char text[32];
  std::snprintf(text, sizeof text, "%g", kDefaultFps);
  return text;
}

}  // namespace

std::string listHelp() {
  return "usage: fluxgrain list [DIR]\n"
         "\n"
         "Lists every FreeFrame plug-in in DIR (default: the folder of the Fluxgrain plug-ins):\n"
         "file, unique ID, name, version, description and parameter count.\n";
}

std::string infoHelp() {
  return "usage: fluxgrain info PLUGIN [--plugins DIR]\n"
         "\n"
         "Shows a plug-in's identity, about text and capabilities, and each parameter with its\n"
         "index, name, type, default and the plug-in's display text of the default.\n"
         "PLUGIN is a file (path/to/Effect.so) or a name looked up in the plug-in folder\n"
         "(OxaFGPellum1, or any unique part of it such as pellum); --plugins DIR sets that folder.\n";
}

std::string renderHelp() {
  return "usage: fluxgrain render PLUGIN -o OUTPUT [options]\n"
         "\n"
         "Runs frames through a plug-in and writes what comes out.\n"
         "\n"
         "Input (default: the built-in animated test pattern):\n"
         "  -i, --input FILE       a PNG image (fed every frame, so the feedback builds up),\n"
         "                         numbered PNGs (a name with %d or %04d: frame-%04d.png),\n"
         "                         or a video file\n"
         "      --raw WxH          raw frames of WxH pixels on standard input\n"
         "                         (RGBA for --depth 32, RGB for --depth 24)\n"
         "Output:\n"
         "  -o, --output FILE      FILE.png: the last frame; a name with %d or %04d: every\n"
         "                         frame as numbered PNGs; a video: .mkv (FFV1, lossless), .mp4\n"
         "                         or .mov (H.264; MPEG-4 part 2 where H.264 is missing), .avi\n"
         "                         (MPEG-4 part 2); -: raw frames on standard output\n"
         "Options:\n"
         "      --size WxH         frame size (default: the input's size, or " + defaultSize() + ")\n"
         "      --depth 24|32      bits per pixel of the frames the plug-in sees (default 32)\n"
         "      --frames N         how many frames (default: the whole input; " + defaultFrames() + " for the\n"
         "                         test pattern or a still image)\n"
         "      --set NAME=VALUE   set a parameter, by name (any case) or index; repeatable\n"
         "      --sweep NAME=FROM:TO  move a parameter linearly from FROM to TO over the run\n"
         "      --copy             use FF_PROCESSFRAMECOPY instead of processing in place\n"
         "      --gpu              run the effect's GPU walk (OpenGL 4.1) instead of the plug-in's\n"
         "                         CPU walk: the same bytes; Fluxgrain effects, 32-bit frames\n"
         "      --fps N            frame rate of video output (default: the input's, or " + defaultFps() + ")\n"
         "      --plugins DIR      where plug-in names are looked up\n"
         "  -q, --quiet            no progress bar\n"
         "\n"
         "PNG and video output hold RGB; raw output keeps every byte of the frames. A video\n"
         "output keeps a video input's sound: copied, or re-encoded where the container needs it.\n"
         "Example: fluxgrain render pellum --set \"Blend=0.3\" --sweep \"Step Val=0.5:1\" -o out.mp4\n";
}

std::string galleryHelp() {
  return "usage: fluxgrain gallery OUTDIR [--size WxH] [--frames N] [--fps N] [--plugins DIR] [--quiet]\n"
         "\n"
         "Renders all eight Fluxgrain effects at their defaults on the built-in test pattern\n"
         "(default: " + defaultFrames() + " frames of " + defaultSize() + ") and writes into OUTDIR:\n"
         "  NAME.png           the last frame of each effect\n"
         "  NAME.mp4           the whole run of each effect as a short clip\n"
         "  pattern.png        the test pattern, unprocessed\n"
         "  contact-sheet.png  the eight stills side by side, each with its name under it\n";
}

std::string playHelp() {
  return "usage: fluxgrain play [EFFECT] [-i SOURCE] [--size WxH] [--depth 24|32] [options]\n"
         "\n"
         "Shows an effect's output live in a window; the keys switch effects and turn their\n"
         "parameters. EFFECT is a plug-in as for render (default: the first Fluxgrain effect).\n"
         "\n"
         "Source (-i, --input; default: the built-in animated test pattern):\n"
         "  camera                 the first camera (" + std::string(kDefaultCamera) + "); camera:DEVICE another\n"
         "  FILE                   a video file (played over and over), a PNG picture, or numbered\n"
         "                         PNGs (frame-%04d.png)\n"
         "Options:\n"
         "      --size WxH         frame size the effect works at (default: the source's, or\n"
         "                         " + defaultSize() + "); the window scales the picture to fit\n"
         "      --depth 24|32      bits per pixel of the frames the plug-in sees (default 32)\n"
         "      --set NAME=VALUE   a parameter's starting value, by name or index; repeatable\n"
         "      --plugins DIR      where plug-in names and the effects of keys 1-8 are looked up\n"
         "      --gpu              run the effect's GPU walk (OpenGL 4.1) beside the plug-in and\n"
         "                         show its output; the overlay gives each one's frame time\n"
         "For scripts:\n"
         "      --frames N         stop after N frames\n"
         "      --keys \"K K ...\"   press one key per frame from the first, by name: 0-9, Tab,\n"
         "                         Shift+Tab, Up, Down, Left, Right, Shift+Left, Shift+Right,\n"
         "                         Space, R, S, F, H, Esc, Q, or - for none\n"
         "      --save FILE.png    on exit, write the last frame shown (without the overlay)\n"
         "      --print-overlay    on exit, print the overlay's text\n"
         "\n"
         "Keys:\n"
         "  1-8, Tab, Shift-Tab    switch the effect (a new instance at its defaults)\n"
         "  Up, Down               choose a parameter\n"
         "  Left, Right            change it (with Shift: fine steps); or drag the mouse sideways\n"
         "  0                      reset the parameters to their defaults\n"
         "  Space                  freeze the input (the effect keeps running)\n"
         "  R                      restart the instance: clear the feedback\n"
         "  S                      save the shown frame as EFFECT-0001.png, ... here\n"
         "  F                      full screen on and off\n"
         "  H                      overlay on and off: effect, parameters, time per frame, frame rate\n"
         "  Esc, Q                 quit\n"
         "\n"
         "Frames are processed at the source's rate (a video's own, " + defaultFps() + " per second for the\n"
         "pattern and pictures). Where no display is available, run under Xvfb, or set\n"
         "SDL_VIDEODRIVER=offscreen to run without showing anything.\n";
}

}  // namespace fluxgrain::tool
