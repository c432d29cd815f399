/*
 * Reads and writes video through FFmpeg and scales pictures with libswscale. openVideo opens a
 * file or capture device, picks its best video stream and opens a decoder; readVideoFrame then
 * pulls frames, feeding that stream's packets and draining at the end, and scales each into the
 * caller's RGB or RGBA Image. createVideo picks container, encoder and pixel format from the file
 * name, may add a sound stream, and writes the header. writeVideoFrame stamps each frame one tick
 * later and carries sound up to that time. finishVideo drains, writes the trailer and names the
 * file.
 */
#include "tools/fluxgrain/media/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <optional>

#include "tools/fluxgrain/media/pendingFile.h"
#include "tools/fluxgrain/media/sound.h"
#include "tools/fluxgrain/problem.h"
#include "tools/fluxgrain/text.h"

namespace fluxgrain::tool {

namespace {

// The libraries' own log lines would come between ours; every failure is reported by us in one line.
void silenceLibraryLog() { av_log_set_level(AV_LOG_QUIET); }

// Only 4 maps to RGBA; any other count, 3 included, is taken as packed RGB24.
AVPixelFormat pixelFormatOf(std::uint32_t bytesPerPixel) {
  return bytesPerPixel == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
}

std::string extensionOf(const std::string& path) {
  const auto dot = path.rfind('.');
  // Only a dot after the last slash counts: for "a.b/c" the dot found is followed by a slash, so
  // the result is empty; "clip.MP4" gives ".mp4", dot included.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
  return lowercase(std::string_view(path).substr(dot));
}

// Converts and scales one picture between two pixel formats and sizes.
void convert(SwsContext*& context, const std::uint8_t* const source[], const int sourceStride[],
             int sourceWidth, int sourceHeight, AVPixelFormat sourceFormat, std::uint8_t* const target[],
             const int targetStride[], int targetWidth, int targetHeight, AVPixelFormat targetFormat) {
  // sws_getCachedContext reuses `context` while sizes and formats match its last use and otherwise
  // replaces it, so each caller keeps one pointer and frees it once.
  context = sws_getCachedContext(context, sourceWidth, sourceHeight, sourceFormat, targetWidth,
                                 targetHeight, targetFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (context == nullptr) fail("cannot convert pictures between these formats (libswscale refused)");
  // Slice from row 0 over sourceHeight rows: the whole picture in one call.
  sws_scale(context, source, sourceStride, 0, sourceHeight, target, targetStride);
}

}  // namespace

std::string libraryErrorText(int code) {
  // The zeroed buffer keeps the result a terminated string even if av_strerror writes nothing into
  // it.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// ---- reading -------------------------------------------------------------------------------

struct VideoReader {
  std::string fPath;
  AVFormatContext* fFormat = nullptr;
  AVCodecContext* fCodec = nullptr;
  // -1 until openVideo finds the stream; packets of any other stream are skipped by comparing with
  // it.
  int fStream = -1;
  AVPacket* fPacket = nullptr;
  AVFrame* fFrame = nullptr;
  // Made on the first decoded frame and reused while sizes and formats stay the same.
  SwsContext* fScale = nullptr;
  bool fFlushed = false;  // the end of the file reached and the decoder told so
};

void VideoReaderCloser::operator()(VideoReader* reader) const {
  // Each of these frees accepts a null pointer, so a reader opened only part of the way can still
  // be closed.
  sws_freeContext(reader->fScale);
  av_frame_free(&reader->fFrame);
  av_packet_free(&reader->fPacket);
  avcodec_free_context(&reader->fCodec);
  avformat_close_input(&reader->fFormat);
  delete reader;
}

VideoReaderPtr openVideo(const std::string& path, const std::string& deviceFormat) {
  silenceLibraryLog();
  // Owned by its pointer before any library object is made, so everything made below has a closer.
  VideoReaderPtr reader(new VideoReader{path});
  const AVInputFormat* device = nullptr;
  // Capture inputs are registered only for a device; for a plain file a null format makes FFmpeg
  // probe the content.
  if (!deviceFormat.empty()) {
    avdevice_register_all();
    device = av_find_input_format(deviceFormat.c_str());
    if (device == nullptr) fail("cannot open " + path + ": this machine's FFmpeg has no " + deviceFormat + " input");
  }
  // On failure avformat_open_input frees the context and nulls fFormat, which the closer then
  // handles.
  int status = avformat_open_input(&reader->fFormat, path.c_str(), device, nullptr);
  if (status < 0) fail("cannot open video " + path + ": " + libraryErrorText(status));
  status = avformat_find_stream_info(reader->fFormat, nullptr);
  if (status < 0) fail("cannot read video " + path + ": " + libraryErrorText(status));
  const AVCodec* decoder = nullptr;
  // av_find_best_stream also hands back the decoder for the stream it picks; the decoder is null
  // when this build cannot decode that codec.
  reader->fStream = av_find_best_stream(reader->fFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (reader->fStream < 0 || decoder == nullptr)
    fail("cannot read video " + path + ": it holds no video stream this machine can decode");
  reader->fCodec = avcodec_alloc_context3(decoder);
  if (reader->fCodec == nullptr) fail("out of memory opening " + path);
  // The stream's parameters (size, pixel format, extradata) must reach the context before it is
  // opened.
  avcodec_parameters_to_context(reader->fCodec, reader->fFormat->streams[reader->fStream]->codecpar);
  status = avcodec_open2(reader->fCodec, decoder, nullptr);
  if (status < 0) fail("cannot decode video " + path + ": " + libraryErrorText(status));
  reader->fPacket = av_packet_alloc();
  reader->fFrame = av_frame_alloc();
  if (reader->fPacket == nullptr || reader->fFrame == nullptr) fail("out of memory opening " + path);
  if (reader->fCodec->width <= 0 || reader->fCodec->height <= 0)
    fail("cannot read video " + path + ": it gives no frame size");
  return reader;
}

VideoFormat videoFormat(const VideoReader& reader) {
  AVStream* stream = reader.fFormat->streams[reader.fStream];
  // av_guess_frame_rate weighs the container's and the codec's rates; an unusable answer such as
  // 0/1 becomes fFps 0, while 30000/1001 gives about 29.97.
  const AVRational rate = av_guess_frame_rate(reader.fFormat, stream, nullptr);
  VideoFormat format;
  format.fWidth = std::uint32_t(reader.fCodec->width);
  format.fHeight = std::uint32_t(reader.fCodec->height);
  format.fFps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  // nb_frames is 0 when the container keeps no count.
  format.fFrameCount = stream->nb_frames > 0 ? std::uint64_t(stream->nb_frames) : 0;
  return format;
}

bool readVideoFrame(VideoReader& reader, Image& frame) {
  // Ask the decoder for a frame; on EAGAIN feed one packet of our stream, or the end, and ask
  // again, until a frame comes or the stream is over.
  for (;;) {
    int status = avcodec_receive_frame(reader.fCodec, reader.fFrame);
    if (status == 0) break;
    // AVERROR_EOF comes only after the null packet sent at the end of the file, once every
    // buffered frame has been taken.
    if (status == AVERROR_EOF) return false;
    if (status != AVERROR(EAGAIN)) fail("cannot decode video " + reader.fPath + ": " + libraryErrorText(status));
    // After the flush no packets are left to send, so EAGAIN here means no frame will ever come.
    if (reader.fFlushed) return false;
    // Feed the next packet of our stream, or tell the decoder the file has ended.
    for (;;) {
      status = av_read_frame(reader.fFormat, reader.fPacket);
      if (status < 0) {
        if (status != AVERROR_EOF) fail("cannot read video " + reader.fPath + ": " + libraryErrorText(status));
        // The null packet starts draining, so frames the decoder still holds come out on the next
        // receive.
        avcodec_send_packet(reader.fCodec, nullptr);
        reader.fFlushed = true;
        break;
      }
      const bool ours = reader.fPacket->stream_index == reader.fStream;
      if (ours) status = avcodec_send_packet(reader.fCodec, reader.fPacket);
      // Unreferenced whether or not it was sent, so the packet is blank for the next
      // av_read_frame.
      av_packet_unref(reader.fPacket);
      if (!ours) continue;
      if (status < 0 && status != AVERROR(EAGAIN))
        fail("cannot decode video " + reader.fPath + ": " + libraryErrorText(status));
      break;
    }
  }
  // Only plane 0: the Image is one packed buffer with a stride of width times bytes per pixel,
  // e.g. 640 x 4 = 2560 for RGBA at 640 wide.
  std::uint8_t* target[4] = {frame.fPixels.data()};
  const int targetStride[4] = {int(frame.fWidth * frame.fBytesPerPixel)};
  // The decoded frame's own size and format go to the cached scaler, so a stream that changes size
  // part way still fills the Image at the Image's size.
  convert(reader.fScale, reader.fFrame->data, reader.fFrame->linesize, reader.fFrame->width,
          reader.fFrame->height, AVPixelFormat(reader.fFrame->format), target, targetStride,
          int(frame.fWidth), int(frame.fHeight), pixelFormatOf(frame.fBytesPerPixel));
  // Releases this frame's buffers before the next receive.
  av_frame_unref(reader.fFrame);
  return true;
}

// ---- writing -------------------------------------------------------------------------------

struct VideoWriter {
  // Optional so it is made only after container and encoder are known; libavformat writes to its
  // part path.
  std::optional<PendingFile> fFile;
  AVFormatContext* fFormat = nullptr;
  AVCodecContext* fCodec = nullptr;
  AVStream* fStream = nullptr;
  AVFrame* fFrame = nullptr;
  AVPacket* fPacket = nullptr;
  SwsContext* fScale = nullptr;
  // True from avio_open to avio_closep, so the closer closes pb only while it is open.
  bool fFileOpen = false;
  // Frames sent so far, each one tick of the codec time base (1/fps).
  std::int64_t fNextPts = 0;
  SoundPtr fSound;  // null for a silent video
};

void VideoWriterCloser::operator()(VideoWriter* writer) const {
  sws_freeContext(writer->fScale);
  av_frame_free(&writer->fFrame);
  av_packet_free(&writer->fPacket);
  avcodec_free_context(&writer->fCodec);
  // Freeing the output context does not close pb, so it is closed first.
  if (writer->fFileOpen) avio_closep(&writer->fFormat->pb);
  avformat_free_context(writer->fFormat);
  delete writer;  // removes the unfinished file
}

bool isVideoPath(const std::string& path) {
  const std::string ext = extensionOf(path);
  // ".png" is excluded by name and "image2" below, as both mean still pictures.
  if (ext.empty() || ext == ".png") return false;
  // The container is guessed from the extension; one with no video codec, such as an audio-only
  // container, does not count.
  const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
  return format != nullptr && format->video_codec != AV_CODEC_ID_NONE &&
         std::strcmp(format->name, "image2") != 0;
}

namespace {

// An empty choice list means the container's default video codec, found by id; otherwise the first
// named encoder this FFmpeg has wins, e.g. .mp4 falls to mpeg4 without libx264, and a failure
// names the last choice.
const AVCodec* encoderFor(const std::string& path, const AVOutputFormat* format) {
  const std::vector<std::string> choices = videoEncoderChoices(path);
  if (choices.empty()) {
    if (const AVCodec* codec = avcodec_find_encoder(format->video_codec)) return codec;
    fail("cannot write " + path + ": this machine's FFmpeg has no " + avcodec_get_name(format->video_codec) +
         " encoder; use .mkv (FFV1) or .mp4");
  }
  for (const std::string& name : choices)
    if (const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str())) return codec;
  fail("cannot write " + path + ": this machine's FFmpeg has no " + choices.back() +
       " encoder; use .mkv (FFV1) or .mp4");
}

// The encoder's pixel format: lossless RGB where it has one, otherwise 4:2:0 or its first.
AVPixelFormat encoderPixelFormat(const AVCodec* codec) {
  const AVPixelFormat* formats = codec->pix_fmts;
  // Encoders that list no formats get YUV420P.
  if (formats == nullptr) return AV_PIX_FMT_YUV420P;
  // The wanted list is the outer loop, so BGR0 beats RGB24 beats YUV420P whatever order the
  // encoder lists them in.
  for (AVPixelFormat wanted : {AV_PIX_FMT_BGR0, AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P})
    for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
      if (*f == wanted) return wanted;
  return formats[0];
}

// The picture's time so far, in seconds: the sound goes along up to it.
double videoSeconds(const VideoWriter& writer) { return double(writer.fNextPts) * av_q2d(writer.fCodec->time_base); }

// Sends one frame (or, with null, the end) to the encoder and writes what comes out.
void encode(VideoWriter& writer, AVFrame* frame) {
  // A null frame starts draining; the loop below then runs until AVERROR_EOF.
  int status = avcodec_send_frame(writer.fCodec, frame);
  if (status < 0) fail("cannot encode " + writer.fFile->fPath + ": " + libraryErrorText(status));
  for (;;) {
    status = avcodec_receive_packet(writer.fCodec, writer.fPacket);
    // EAGAIN means the encoder wants more frames; EOF comes only once a null frame has drained it.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
    if (status < 0) fail("cannot encode " + writer.fFile->fPath + ": " + libraryErrorText(status));
    // Each frame lasts one tick of the frame rate; without a duration MP4's edit list would
    // leave the last frame out.
    if (writer.fPacket->duration == 0) writer.fPacket->duration = 1;
    // Packets carry codec ticks (1/fps), and avformat_write_header may have given the stream
    // another time base, e.g. with 1/12800 pts 3 at 1/25 becomes 1536.
    av_packet_rescale_ts(writer.fPacket, writer.fCodec->time_base, writer.fStream->time_base);
    writer.fPacket->stream_index = writer.fStream->index;
    // av_interleaved_write_frame takes over the packet's data and leaves it blank, so fPacket is
    // reused on the next turn; it also orders video and sound packets by time.
    status = av_interleaved_write_frame(writer.fFormat, writer.fPacket);
    if (status < 0) fail("cannot write " + writer.fFile->fPath + ": " + libraryErrorText(status));
  }
}

}  // namespace

std::vector<std::string> videoEncoderChoices(const std::string& path) {
  // extensionOf lowercases, so "Clip.MKV" also gives ffv1.
  const std::string ext = extensionOf(path);
  if (ext == ".mkv") return {"ffv1"};
  if (ext == ".mp4" || ext == ".m4v" || ext == ".mov") return {"libx264", "mpeg4"};
  if (ext == ".avi") return {"mpeg4"};
  return {};
}

// The name of the encoder encoderFor picked and createVideo opened.
std::string videoEncoderName(const VideoWriter& writer) { return writer.fCodec->codec->name; }

VideoWriterPtr createVideo(const std::string& path, std::uint32_t width, std::uint32_t height,
                           double fps, const std::string& soundFrom) {
  silenceLibraryLog();
  VideoWriterPtr writer(new VideoWriter);
  // The container comes from the name the user gave, not from the part path written below.
  const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
  if (format == nullptr || format->video_codec == AV_CODEC_ID_NONE)
    fail("cannot write " + path + ": no video container for this file name; use .mkv, .mp4, .avi or .mov");
  const AVCodec* codec = encoderFor(path, format);
  const AVPixelFormat pixelFormat = encoderPixelFormat(codec);
  // 4:2:0 halves chroma both ways, so an odd size such as 641 x 480 is refused; the RGB formats
  // take any size.
  if (pixelFormat == AV_PIX_FMT_YUV420P && (width % 2 != 0 || height % 2 != 0))
    fail("cannot write " + path + ": " + codec->name + " video needs an even width and height; " +
         "use another --size or .mkv");
  // From here the container writes to the part path; finishVideo's commit gives it `path`.
  writer->fFile.emplace(path);

  // The format is passed explicitly, so the part path's own extension plays no part in choosing
  // the container.
  int status = avformat_alloc_output_context2(&writer->fFormat, format, nullptr, writer->fFile->partPath().c_str());
  if (status < 0) fail("cannot write " + path + ": " + libraryErrorText(status));
  writer->fStream = avformat_new_stream(writer->fFormat, nullptr);
  writer->fCodec = avcodec_alloc_context3(codec);
  writer->fFrame = av_frame_alloc();
  writer->fPacket = av_packet_alloc();
  // One check covers the four allocations above.
  if (!writer->fStream || !writer->fCodec || !writer->fFrame || !writer->fPacket)
    fail("out of memory writing " + path);

  AVCodecContext* c = writer->fCodec;
  // av_d2q turns fps into a fraction with terms up to 100000, e.g. 25 becomes 25/1 and time base
  // 1/25: one tick per frame.
  const AVRational rate = av_d2q(fps, 100000);
  c->width = int(width);
  c->height = int(height);
  c->pix_fmt = pixelFormat;
  c->time_base = av_inv_q(rate);
  c->framerate = rate;
  c->gop_size = 12;
  // With no B-frames, frames leave the encoder in the order they were sent.
  c->max_b_frames = 0;
  if (codec->id == AV_CODEC_ID_MPEG4) {  // constant quality: small files, few visible blocks
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // FF_QP2LAMBDA times 4 is quantiser 4; writeVideoFrame also puts it on each frame, where the
    // encoder reads it.
    c->global_quality = FF_QP2LAMBDA * 4;
  }
  AVDictionary* settings = nullptr;
  if (std::strcmp(codec->name, "libx264") == 0) {
    // Constant quality, as players everywhere take it: 4:2:0, the usual key-frame spacing.
    c->gop_size = 250;
    av_dict_set(&settings, "crf", "20", 0);
    av_dict_set(&settings, "preset", "medium", 0);
  }
  // Such containers (MP4 among them) keep codec headers in extradata; the flag must be set before
  // avcodec_open2.
  if (format->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  status = avcodec_open2(c, codec, &settings);
  // Freed whatever the outcome; options the encoder did not take are left in it and dropped here.
  av_dict_free(&settings);
  if (status < 0) fail("cannot write " + path + ": the " + codec->name + " encoder refused: " + libraryErrorText(status));
  // Copied after opening, so extradata the encoder made reaches the stream.
  avcodec_parameters_from_context(writer->fStream->codecpar, c);
  // A starting value only; avformat_write_header may replace it, hence the rescaling in encode.
  writer->fStream->time_base = c->time_base;

  writer->fFrame->format = pixelFormat;
  writer->fFrame->width = c->width;
  writer->fFrame->height = c->height;
  // Alignment 0 lets libavutil choose; this one frame's buffers hold every picture.
  status = av_frame_get_buffer(writer->fFrame, 0);
  if (status < 0) fail("out of memory writing " + path);

  // Added after the video stream, which thus keeps index 0, and before the file is opened and the
  // header written.
  if (!soundFrom.empty()) writer->fSound = addSound(soundFrom, writer->fFormat, path);

  status = avio_open(&writer->fFormat->pb, writer->fFile->partPath().c_str(), AVIO_FLAG_WRITE);
  if (status < 0) fail("cannot write " + path + ": " + libraryErrorText(status));
  // Set at once, so the closer closes pb if anything after this fails.
  writer->fFileOpen = true;
  status = avformat_write_header(writer->fFormat, nullptr);
  if (status < 0) fail("cannot write " + path + ": " + libraryErrorText(status));
  return writer;
}

void writeVideoFrame(VideoWriter& writer, const Image& frame) {
  // The encoder may still hold the last picture's buffers; make_writable gives the frame fresh
  // ones in that case, so this picture does not overwrite one still being encoded.
  int status = av_frame_make_writable(writer.fFrame);
  if (status < 0) fail("cannot encode " + writer.fFile->fPath + ": " + libraryErrorText(status));
  // Packed RGB or RGBA in plane 0; convert also scales it when the Image's size differs from the
  // writer's.
  const std::uint8_t* source[4] = {frame.fPixels.data()};
  const int sourceStride[4] = {int(frame.fWidth * frame.fBytesPerPixel)};
  convert(writer.fScale, source, sourceStride, int(frame.fWidth), int(frame.fHeight),
          pixelFormatOf(frame.fBytesPerPixel), writer.fFrame->data, writer.fFrame->linesize,
          writer.fFrame->width, writer.fFrame->height, AVPixelFormat(writer.fFrame->format));
  // pts runs 0, 1, 2... in 1/fps ticks.
  writer.fFrame->pts = writer.fNextPts++;
  // With constant quality (mpeg4 here), each frame carries the quality, as the encoder takes it
  // from the frame.
  if (writer.fCodec->flags & AV_CODEC_FLAG_QSCALE) writer.fFrame->quality = writer.fCodec->global_quality;
  encode(writer, writer.fFrame);
  // Sound follows each picture, up to the end of its time: at 25 fps frame 0 leaves fNextPts 1, so
  // sound runs to 0.04 s.
  if (writer.fSound) writeSoundUntil(*writer.fSound, videoSeconds(writer), false);
}

void finishVideo(VideoWriter& writer) {
  // The null frame drains the packets the encoder still holds.
  encode(writer, nullptr);
  // With last set the sound encoder is flushed too, ending at the picture's full length.
  if (writer.fSound) writeSoundUntil(*writer.fSound, videoSeconds(writer), true);
  // The trailer needs every packet written first.
  int status = av_write_trailer(writer.fFormat);
  if (status < 0) fail("cannot write " + writer.fFile->fPath + ": " + libraryErrorText(status));
  status = avio_closep(&writer.fFormat->pb);
  // Cleared before the status check, so the closer never closes pb again.
  writer.fFileOpen = false;
  if (status < 0) fail("cannot write " + writer.fFile->fPath + ": " + libraryErrorText(status));
  // Reached only when the trailer was written and the close succeeded.
  writer.fFile->commit();
}

Image scaleImage(const Image& image, std::uint32_t width, std::uint32_t height) {
  // blankImage gives width x height at the source's bytes per pixel; the target stride below is
  // computed the same way.
  Image scaled = blankImage(width, height, image.fBytesPerPixel);
  const std::uint8_t* source[4] = {image.fPixels.data()};
  const int sourceStride[4] = {int(image.fWidth * image.fBytesPerPixel)};
  std::uint8_t* target[4] = {scaled.fPixels.data()};
  const int targetStride[4] = {int(width * image.fBytesPerPixel)};
  // A scaler made for this call and freed after it; both sides use the same pixel format, so only
  // the size changes.
  SwsContext* context = nullptr;
  convert(context, source, sourceStride, int(image.fWidth), int(image.fHeight),
          pixelFormatOf(image.fBytesPerPixel), target, targetStride, int(width), int(height),
          pixelFormatOf(image.fBytesPerPixel));
  sws_freeContext(context);
  return scaled;
}

}  // namespace fluxgrain::tool
