// The sound of a rendered video: the input video's audio stream carried into the output,
// copied as it is when the output container takes its codec, re-encoded to the container's
// usual audio codec otherwise, and cut where the picture ends.
#pragma once

#include <memory>
#include <string>

struct AVFormatContext;

namespace fluxgrain::tool {

struct Sound;
struct SoundCloser {
  void operator()(Sound* sound) const;
};
using SoundPtr = std::unique_ptr<Sound, SoundCloser>;

// Opens the first audio stream of `inputPath` and adds its stream to `output` (before the
// header is written). Null when the input has no sound; fails with a one-line reason when the
// sound can neither be copied nor re-encoded.
SoundPtr addSound(const std::string& inputPath, AVFormatContext* output, const std::string& outputPath);

// Writes the sound up to `seconds` from the start; with `last`, also flushes the encoder. The
// sound never runs past the last `seconds` given.
void writeSoundUntil(Sound& sound, double seconds, bool last);

// Whether the sound is copied (true) or re-encoded.
bool soundIsCopied(const Sound& sound);

}  // namespace fluxgrain::tool
