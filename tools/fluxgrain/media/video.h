// Video files in and out through FFmpeg's libraries (libavformat, libavcodec, libswscale), and
// picture scaling through libswscale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/fluxgrain/media/image.h"

namespace fluxgrain::tool {

struct VideoReader;
struct VideoReaderCloser {
  void operator()(VideoReader* reader) const;
};
using VideoReaderPtr = std::unique_ptr<VideoReader, VideoReaderCloser>;

struct VideoFormat {
  std::uint32_t fWidth = 0, fHeight = 0;
  double fFps = 0;                // 0 when the file does not say
  std::uint64_t fFrameCount = 0;  // 0 when the file does not say
};

// Opens the first video stream of a file; fails with a one-line reason. With `deviceFormat`
// (FFmpeg's name of a capture device, such as "video4linux2"), `path` is a device: a camera.
VideoReaderPtr openVideo(const std::string& path, const std::string& deviceFormat = {});
VideoFormat videoFormat(const VideoReader& reader);
// Decodes the next frame into `frame`, scaled to its size and converted to its bytes per pixel.
// False at the end of the stream; fails on a decoding error.
bool readVideoFrame(VideoReader& reader, Image& frame);

struct VideoWriter;
struct VideoWriterCloser {
  void operator()(VideoWriter* writer) const;
};
using VideoWriterPtr = std::unique_ptr<VideoWriter, VideoWriterCloser>;

// Whether the file name asks for a video (by its extension).
bool isVideoPath(const std::string& path);
// The encoders a video file name asks for, the preferred first: .mkv FFV1 (lossless);
// .mp4/.m4v/.mov H.264 (libx264), or MPEG-4 part 2 where that is missing; .avi MPEG-4 part 2;
// empty for others (the container's usual codec).
std::vector<std::string> videoEncoderChoices(const std::string& path);
// Starts a video of RGB or RGBA frames with the first encoder of videoEncoderChoices that this
// machine has. With `soundFrom` (a video file), that file's sound goes along (see sound.h).
// Fails with a one-line reason when the container or its codec is not available here.
VideoWriterPtr createVideo(const std::string& path, std::uint32_t width, std::uint32_t height,
                           double fps, const std::string& soundFrom = "");
// The name of the encoder a writer uses ("libx264", "mpeg4", "ffv1", ...).
std::string videoEncoderName(const VideoWriter& writer);
void writeVideoFrame(VideoWriter& writer, const Image& frame);
// Flushes the encoder, writes the trailer and gives the file its name.
void finishVideo(VideoWriter& writer);

// FFmpeg's text for one of its error codes.
std::string libraryErrorText(int code);

// `image` resized to width x height with the same bytes per pixel (bicubic).
Image scaleImage(const Image& image, std::uint32_t width, std::uint32_t height);

}  // namespace fluxgrain::tool
