// The typed door to an instance: its whole life as typed calls, for every face. The FreeFrame
// dispatcher answers plugMain through these calls; the frei0r, OBS, FFGL and web faces call them
// directly and never build a FreeFrame word. Every call runs on the caller's thread; calls that
// name one instance come one at a time.
#pragma once

#include <cstdint>

#include "shell/freeframe.h"
#include "shell/plugin.h"

namespace fluxgrain {

// How a call through the door ended.
enum class Outcome : std::uint8_t {
  kDone,
  kBadArgument,  // a null pointer, an index out of range, a pixel format other than 24 or 32 bits
  kTooLarge,     // a frame size beyond what the effect can address
  kNoMemory,     // an allocation failed; nothing stays allocated
  kNotReady,     // the instance runs no frames of this kind (a GPU instance asked for a CPU frame)
};

// The frames an instance is made for; rows are packed, in memory order.
struct FrameFormat {
  std::uint32_t fWidth = 0;
  std::uint32_t fHeight = 0;
  FFUInt32 fBitDepth = FF_DEPTH_32;  // FF_DEPTH_24 or FF_DEPTH_32
  FFUInt32 fOrientation = 1;  // recorded only: rows are processed in memory order
};

// Where an instance's frames are processed. A GPU instance holds its parameters, its animation
// and its tables, which a GPU walk uploads; its frames live in the walk's textures, so it holds no
// CPU frames, feedback buffers or slot records.
enum class FrameHome : std::uint8_t { kCpu, kGpu };

struct MadeInstance {
  PlugObj* fObj;  // null unless fOutcome is kDone
  Outcome fOutcome;
};

// A new instance of `def` for the format: its parameters at their defaults, its animation at the
// start, its history black and its table built (on every core).
MadeInstance makeInstance(const PluginDef& def, const FrameFormat& format,
                          FrameHome home = FrameHome::kCpu);

// The format the instance was made for.
FrameFormat instanceFormat(const PlugObj& obj);

// Releases the instance and everything it owns; null is ignored.
void releaseInstance(PlugObj* obj);

// A parameter's value, stored exactly as given (NaN and values outside [0, 1] included); the next
// frame limits it to [0, 1]. kBadArgument for an index outside the plug-in's parameters.
Outcome setParameter(const PluginDef& def, PlugObj& obj, int index, float value);
Outcome getParameter(const PluginDef& def, const PlugObj& obj, int index, float& value);

// The parameter's display text (the value in "%f" form, 15 characters at most), kept in the
// instance until the next call for that parameter; null for an index out of range.
const char* parameterDisplay(const PluginDef& def, PlugObj& obj, int index);

// Where the next frame stands in its clip, relative to the last one.
enum class FrameFollows : std::uint8_t {
  kNext,      // the frame after the last
  kAgain,     // the last frame again, from the history before it, with the parameters now set
  kAfter,     // fCount frames after the last: the animation moves fCount steps
  kAfresh,    // frame fIndex of a new run: a black history and the phases of that frame
  kRephased,  // frame fIndex, the history kept: the phases of that frame
};

struct FramePlace {
  FrameFollows fFollows = FrameFollows::kNext;
  std::int64_t fCount = 1;  // kAfter: at least 1
  std::int64_t fIndex = 0;  // kAfresh, kRephased
};

// One frame of a CPU instance from `input` into `output`, both frames of the instance's format
// (the same frame for in place; frames that partly overlap are handled). The bytes are those of
// FF_PROCESSFRAMECOPY. kBadArgument for a null frame, kNotReady for a GPU instance.
Outcome runFrame(const PluginDef& def, PlugObj& obj, const void* input, void* output,
                 const FramePlace& place = {});

// Starts the instance afresh at frame `index` (0: as made): a black history and the phases of
// that frame at the present "Step Val"; the table and the parameters stay.
void restartAt(const PluginDef& def, PlugObj& obj, std::int64_t index);

}  // namespace fluxgrain
