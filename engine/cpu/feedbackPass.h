// The per-pixel pass: walk the warp quad over the WaveTable, displace each pixel's index, fetch
// that pixel of the previous output and blend it into the input.
#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>

#include "engine/motion.h"
#include "engine/cpu/walkPicker.h"
#include "pipeline/frameSlots.h"

namespace fluxgrain {

// The weight c (out of 256) of the feedback pixel, from "Blend".
std::int32_t blendWeight(const PlugObj& obj, const EngineProfile& profile);

// One output byte: A + floor((B - A) * c / 256), always between A and B for c <= 256.
constexpr std::uint8_t blendByte(std::int32_t a, std::int32_t b, std::int32_t c) {
  return std::uint8_t(a + (((b - a) * c) >> 8));
}

// Bytes that fFeedback and fLastOutput (which trade places every frame) hold after the frame: the
// fast 24-bit walk reads each feedback pixel as a 4-byte word, the last one included.
constexpr std::size_t kFeedbackSlack = 4;

// Frame copies the pass makes on its way, so that each frame is read from memory once: the input
// it reads also lands in fInputCopy, and its output also in fOutputCopies. Any may be null; none
// may overlap the input, fFeedback or fLastOutput, except that fOutputCopies may include the
// input itself (a frame processed in place).
struct PassCopies {
  std::uint8_t* fInputCopy = nullptr;
  std::uint8_t* fOutputCopies[2] = {nullptr, nullptr};
};

// Writes all W x H pixels of obj.fLastOutput from the input slot's image and obj.fFeedback, with
// the walk the instance's picker chooses (walkPicker.h), or the one FLUXGRAIN_WALK names. The
// input image must hold W x H pixels of input.fBytesPerPixel (3 or 4) bytes.
void runFeedbackPass(PlugObj& obj, const WarpQuad& quad, const EngineProfile& profile,
                     const FrameSlot& input, const PassCopies& copies = {});

// The first walk of the table for this CPU (walkTable.h): what a picker runs before its choice
// when no earlier instance chose.
PassKernel firstPassKernel();
bool passKernelAvailable(PassKernel kernel);

// The walks the pickers measure on this CPU: every vector walk it has, in the order of the
// instructions they need. A test and benchmark switch forces one: the environment variable
// FLUXGRAIN_WALK naming a walk this CPU has (passKernelName; "scalar" is the reference), read
// once per process, makes it the only one. It is the one thing the plug-ins read from the
// environment.
const WalkCandidates& walkCandidates();

// Whether the picker of the instance's last frame still measures (or no frame has run yet).
bool walkStillPicked(const PlugObj& obj);

// How the vector walks cut a frame into tiles: bands of fRows rows and, within a band, blocks of
// fColumns columns (rounded down to whole groups of the kernel); and in 32-bit frames how many
// groups at most (fRun, 1 to kMaxLookupGroups) have their table lookups made ahead of their
// pixels. Any tiles give the same bytes. kPassTiles keeps the table lines under a block in cache
// for the rows of its band; kRowTiles walks the frame in row order, each row in long runs, which
// keeps more of the table lines of a row in flight at once (see vectorWalk.h). The walks measured
// by the picker include both.
constexpr std::int32_t kMaxLookupGroups = 64;
struct PassTiles {
  std::int32_t fRows;
  std::int32_t fColumns;
  std::int32_t fRun = 32;
};
constexpr PassTiles kPassTiles{16, 512, 32};
constexpr PassTiles kRowTiles{1, INT32_MAX, kMaxLookupGroups};

// Makes the instance's offset cells (offsetCells.h), if it has any, for its parameters now.
void prepareOffsetCells(PlugObj& obj, const EngineProfile& profile);

// runFeedbackPass with a chosen kernel; one the CPU lacks falls back to the reference.
void runFeedbackPassWith(PassKernel kernel, PlugObj& obj, const WarpQuad& quad,
                         const EngineProfile& profile, const FrameSlot& input,
                         const PassCopies& copies = {}, PassTiles tiles = kPassTiles);

}  // namespace fluxgrain
