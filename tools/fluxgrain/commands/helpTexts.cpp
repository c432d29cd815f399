/*
 * Supplies the help texts as data: each command's CommandHelp, the tool-wide notes and the
 * exit-status section, which the command table wires into kCommands and toolHelp. These option
 * rows are also what commandOptions reads. A row with an option name makes that command accept the
 * option, and its second field is the value name shown after it. A row whose first field is empty
 * is a plain term: a file, key, address or status. Defaults are quoted from the same constants the
 * commands use, so the texts follow when those change.
 */
#include "tools/fluxgrain/commands/helpTexts.h"

#include <cstdio>

#include "tools/fluxgrain/defaults.h"
#include "tools/fluxgrain/live/source.h"

namespace fluxgrain::tool {

namespace {

// The defaults as the texts quote them: "320x240", "120", "30".
std::string defaultSize() { return std::to_string(kDefaultWidth) + "x" + std::to_string(kDefaultHeight); }
// The same default that gallery falls back to when fFrames is 0.
std::string defaultFrames() { return std::to_string(kDefaultFrames); }
// %g drops trailing zeros, so a whole rate prints without ".0" and 29.97 prints as "29.97". Any %g
// of a double fits in 32 bytes.
std::string defaultFps() {
  char text[32];
  std::snprintf(text, sizeof text, "%g", kDefaultFps);
  return text;
}

// Shared by info's and render's introductions, so both describe PLUGIN the same way.
constexpr const char* kPluginWord =
    "PLUGIN is a file (path/to/Effect.so) or a name looked up in the plug-in folder (OxaFGPellum1, or any "
    "unique part of it such as pellum).";

}  // namespace

// Paragraphs after the sections of the tool's own help. The man page puts them in its DESCRIPTION.
std::vector<std::string> toolRules() {
  return {
      "'fluxgrain COMMAND --help' tells more about each; 'fluxgrain --version' prints the version.",
      "Outputs go into folders that exist: an output whose folder does not exist is refused before any "
      "work, naming the folder (exit status 1). Only gallery makes a folder, its OUTDIR, inside one that "
      "exists.",
  };
}

// Rows with no option, so plainTerm shows just the status number. toolHelp places this section
// after the command list.
HelpSection exitStatusSection() {
  return {"Exit status",
          {{"", "0", "done"},
           {"", "1", "failed: an input that cannot be read, an output that cannot be written, a plug-in "
                     "that refuses, no display for play's window"},
           {"", "2", "the command line was wrong"}}};
}

// No sections at all, so commandOptions finds no options for list. Its folder is the optional DIR
// argument, not --plugins.
CommandHelp listHelp() {
  return {.fUsage = "list [DIR]",
          .fIntro = {"Lists every FreeFrame plug-in in DIR (default: the folder of the Fluxgrain plug-ins): "
                     "file, unique ID, name, version, description and parameter count. A file that is no "
                     "FreeFrame 1.0 plug-in is listed with the reason; an FFGL plug-in is named as one."}};
}

// The single option row makes --plugins the only option info accepts.
CommandHelp infoHelp() {
  return {.fUsage = "info PLUGIN [--plugins DIR]",
          .fIntro = {"Shows a plug-in's identity, about text and capabilities, and each parameter with its "
                     "index, name, type, default and the plug-in's display text of the default.",
                     kPluginWord},
          .fSections = {{"Options", {{"--plugins", "DIR", "where plug-in names are looked up"}}}}};
}

// Every option row across the Input, Output and Options sections is an option render accepts,
// listed in this order. A value-less option such as --copy has an empty value name. checkRender
// refuses --raw with --input and --gpu with --copy.
CommandHelp renderHelp() {
  return {
      .fUsage = "render PLUGIN -o OUTPUT [options]",
      .fIntro = {std::string("Runs frames through a plug-in and writes what comes out. ") + kPluginWord},
      .fSections =
          {{"Input (default: the built-in animated test pattern)",
            {{"--input", "FILE",
              "a PNG image (fed every frame, so the feedback builds up), numbered PNGs (a name with %d or "
              "%04d: frame-%04d.png, starting at 0 or 1), or a video file"},
             {"--raw", "WxH",
              "raw frames of WxH pixels on standard input (RGBA for --depth 32, RGB for --depth 24)"}}},
           {"Output",
            {{"--output", "FILE",
              "FILE.png: the last frame; a name with %d or %04d: every frame as numbered PNGs, numbered "
              "from the first input file's number when the input is numbered PNGs too (in-%04d.png from "
              "in-0001.png gives out-0001.png, ...), from 0 otherwise; a video: .mkv (FFV1, lossless), "
              ".mp4 or .mov (H.264; MPEG-4 part 2 where H.264 is missing), .avi (MPEG-4 part 2); -: raw "
              "frames on standard output. The folder it goes into must exist."}}},
           {"Options",
            {{"--size", "WxH", "frame size (default: the input's size, or " + defaultSize() + ")"},
             {"--depth", "24|32", "bits per pixel of the frames the plug-in sees (default 32)"},
             {"--frames", "N",
              "how many frames (default: the whole input; " + defaultFrames() +
                  " for the test pattern or a still image)"},
             {"--set", "NAME=VALUE", "set a parameter, by name (any case) or index; repeatable"},
             {"--sweep", "NAME=FROM:TO", "move a parameter linearly from FROM to TO over the run"},
             {"--preset", "FILE:N",
              "start from preset N (1-8) of a preset file, as play stores them: its effect (PLUGIN may then "
              "be left out) and its values, which --set and --sweep override"},
             {"--copy", "", "use FF_PROCESSFRAMECOPY instead of processing in place"},
             {"--gpu", "",
              "run the effect's GPU walk (OpenGL 4.1, in a context of the tool's own, without a window) "
              "instead of the plug-in's CPU walk: the same bytes; Fluxgrain effects, 32-bit frames"},
             {"--fps", "N", "frame rate of video output (default: the input's, or " + defaultFps() + ")"},
             {"--plugins", "DIR", "where plug-in names are looked up"},
             {"--quiet", "", "no progress bar"}}}},
      .fNotes = {"PNG and video output hold RGB; raw output keeps every byte of the frames. A video output "
                 "keeps a video input's sound: copied, or re-encoded where the container needs it.",
                 "Example: fluxgrain render pellum --set Blend=0.3 --sweep \"Step Val=0.5:1\" -o out.mp4"}};
}

// The Files rows are terms only, so gallery accepts just the five options below. -o and --depth
// get no row, and commandOptions does not list them for gallery.
CommandHelp galleryHelp() {
  return {
      .fUsage = "gallery OUTDIR [options]",
      .fIntro = {"Renders all eight Fluxgrain effects at their defaults on the built-in test pattern "
                 "(default: " + defaultFrames() + " frames of " + defaultSize() +
                 ") and writes into OUTDIR, which it makes when it does not exist (the folder OUTDIR lies "
                 "in must exist):"},
      .fSections = {{"Files",
                     {{"", "NAME.png", "the last frame of each effect"},
                      {"", "NAME.mp4", "the whole run of each effect as a short clip"},
                      {"", "pattern.png", "the test pattern, unprocessed"},
                      {"", "contact-sheet.png", "the eight stills side by side, each with its name under it"}}},
                    {"Options",
                     {{"--size", "WxH", "frame size of the stills and clips (default " + defaultSize() + ")"},
                      {"--frames", "N", "how many frames each effect runs (default " + defaultFrames() + ")"},
                      {"--fps", "N", "frame rate of the clips (default " + defaultFps() + ")"},
                      {"--plugins", "DIR", "where the eight plug-ins are found"},
                      {"--quiet", "", "no progress bar"}}}}};
}

// play's options are spread over the Source, Options, Remote control and For scripts sections, and
// every option row counts. The Addresses and Keys rows have empty option names, so they add none.
// --input here has the value name SOURCE while render's row says FILE, because the value name
// belongs to each row. --midi's bracketed value name reflects its optional value.
CommandHelp playHelp() {
  return {
      .fUsage = "play [EFFECT] [-i SOURCE] [options]",
      .fIntro = {"Shows an effect's output live in a window; the keys switch effects and turn their "
                 "parameters. EFFECT is a plug-in as for render (default: the first Fluxgrain effect)."},
      .fSections =
          {{"Source (default: the built-in animated test pattern)",
            {{"--input", "SOURCE",
              "camera: the first camera (" + std::string(kDefaultCamera) +
                  "); camera:DEVICE another; or a video file (played over and over), a PNG picture, or "
                  "numbered PNGs (frame-%04d.png)"}}},
           {"Options",
            {{"--size", "WxH",
              "frame size the effect works at (default: the source's, or " + defaultSize() +
                  "); the window scales the picture to fit"},
             {"--depth", "24|32", "bits per pixel of the frames the plug-in sees (default 32)"},
             {"--set", "NAME=VALUE", "a parameter's starting value, by name or index; repeatable"},
             {"--preset", "FILE:N",
              "start from preset N (1-8) of FILE: its effect (unless EFFECT names one) and its values, "
              "which --set overrides; F1-F8 and Shift+F1-F8 then use FILE's slots"},
             {"--plugins", "DIR", "where plug-in names and the effects of keys 1-8 are looked up"},
             {"--gpu", "",
              "run the effect's GPU walk (OpenGL 4.1) beside the plug-in and show its output; the overlay "
              "gives each one's frame time"},
             {"--output-display", "N",
              "also show the picture alone, without the overlay, in a borderless window filling display N "
              "(from 0; a projector); the first window keeps the overlay and the keys"}}},
           {"Remote control",
            {{"--osc", "PORT",
              "take OSC messages over UDP on PORT (see below); each is applied before the next frame, and "
              "what does not fit is ignored and counted in the overlay"},
             {"--osc-host", "ADDRESS", "listen on another address than 127.0.0.1 (0.0.0.0: every one)"},
             {"--script", "FILE",
              "timed messages, one a line: FRAME ADDRESS [VALUE], applied before frame FRAME (from 0), "
              "for runs that give the same frames every time"},
             {"--midi", "[PORT|list]",
              "take MIDI from an input port of the ALSA sequencer or of a running JACK server: the first "
              "one, or PORT by its number or a part of its name (PORT is the next argument unless it "
              "starts with '-': give EFFECT before --midi); list: print the ports and stop. L learns a controller for the selected parameter (7-bit, or a "
              "14-bit pair of controllers N and N+32); program changes 0-7 and notes 36-43 recall presets "
              "1-8; the learned map is kept in midi.txt beside presets.txt"}}},
           {"Addresses (OSC and --script)",
            {{"", "/fluxgrain/effect N|NAME", "switch the effect: N from 1 (as keys 1-8), or its name"},
             {"", "/fluxgrain/param/NAME VALUE",
              "set a parameter by name, or /fluxgrain/param/INDEX by index from 0; VALUE held within 0 to 1"},
             {"", "/fluxgrain/preset N", "recall preset slot N (1-8), as F1-F8"},
             {"", "/fluxgrain/restart", "restart the instance, as R (with a value: only when it is not 0)"},
             {"", "/fluxgrain/freeze 0|1", "let the input run, or freeze it"}}},
           {"For scripts",
            {{"--frames", "N", "stop after N frames"},
             {"--keys", "\"K K ...\"",
              "press one key per frame from the first, by name: 0-9, Tab, Shift+Tab, Up, Down, Left, "
              "Right, Shift+Left, Shift+Right, Space, R, S, F, H, L, Esc, Q, F1-F8, Shift+F1-Shift+F8, or - "
              "for none"},
             {"--save", "FILE.png",
              "on exit, write the last frame shown (without the overlay); its folder must exist"},
             {"--print-overlay", "", "on exit, print the overlay's text"}}},
           {"Keys",
            {{"", "1-8, Tab, Shift-Tab", "switch the effect (a new instance at its defaults)"},
             {"", "Up, Down", "choose a parameter"},
             {"", "Left, Right", "change it (with Shift: fine steps); or drag the mouse sideways"},
             {"", "0", "reset the parameters to their defaults"},
             {"", "Shift+F1-F8", "store the effect and its values in that preset slot"},
             {"", "L",
              "MIDI learn (with --midi): the next controller moved drives the selected parameter; L "
              "again cancels"},
             {"", "F1-F8",
              "recall a preset slot (an empty one changes nothing); the slots live in presets.txt in "
              "$XDG_CONFIG_HOME/fluxgrain (default ~/.config/fluxgrain)"},
             {"", "Space", "freeze the input (the effect keeps running)"},
             {"", "R", "restart the instance: clear the feedback"},
             {"", "S", "save the shown frame as EFFECT-0001.png, ... here"},
             {"", "F", "full screen on and off"},
             {"", "H", "overlay on and off: effect, parameters, time per frame, frame rate"},
             {"", "Esc, Q", "quit"}}}},
      .fNotes = {"Frames are processed at the source's rate (a video's own, " + defaultFps() +
                     " per second for the pattern and pictures).",
                 "The window needs a display (DISPLAY or WAYLAND_DISPLAY); without one, play stops with "
                 "status 1 unless SDL_VIDEODRIVER is set. To run without a display, set "
                 "SDL_VIDEODRIVER=offscreen (nothing is shown; end the run with --frames N) or run it "
                 "under xvfb-run."}};
}

}  // namespace fluxgrain::tool
