/*
 * Carries the audio of an input file into an output container that the caller opens and writes.
 * addSound opens the input, picks its best audio stream and adds an output stream. When the
 * container accepts the codec, packets are copied as they are; otherwise a decoder, a resampler, a
 * sample FIFO and the container's default audio encoder are set up. writeSoundUntil moves the
 * packets that start before a time in seconds and keeps the first later packet pending for the
 * next call; with `last` it cuts the rest and flushes. SoundCloser frees what the Sound owns, but
 * not the output context.
 */
#include "tools/fluxgrain/media/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

#include "tools/fluxgrain/media/video.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

// fPacket holds both packets read from the input and packets received from the encoder; encoding
// runs only after the read loop has left no packet pending in it.
struct Sound {
  std::string fInputPath, fOutputPath;
  AVFormatContext* fInput = nullptr;
  AVFormatContext* fOutput = nullptr;  // not owned
  AVStream* fInStream = nullptr;
  AVStream* fOutStream = nullptr;
  std::int64_t fStart = 0;  // the input's time zero, in the input stream's time base
  AVPacket* fPacket = nullptr;
  bool fPending = false;    // fPacket holds a packet read but not yet written
  bool fInputDone = false;
  // Re-encoding only:
  AVCodecContext* fDecoder = nullptr;
  AVCodecContext* fEncoder = nullptr;
  SwrContext* fResampler = nullptr;
  AVAudioFifo* fFifo = nullptr;
  AVFrame* fFrame = nullptr;
  std::int64_t fSamplesOut = 0;  // samples sent to the encoder
};

// FFmpeg's free calls accept fields that are still null, so a Sound that failed halfway through
// setup can be closed; fOutput is left to its owner.
void SoundCloser::operator()(Sound* sound) const {
  av_audio_fifo_free(sound->fFifo);
  swr_free(&sound->fResampler);
  av_frame_free(&sound->fFrame);
  avcodec_free_context(&sound->fEncoder);
  avcodec_free_context(&sound->fDecoder);
  av_packet_free(&sound->fPacket);
  avformat_close_input(&sound->fInput);
  delete sound;
}

// Only openEncoder sets fEncoder, so a Sound re-encodes exactly when openEncoder has run.
bool soundIsCopied(const Sound& sound) { return sound.fEncoder == nullptr; }

namespace {

// The library's error text is appended only for negative codes, so callers pass 0 when there is no
// library error.
[[noreturn]] void soundFailure(const Sound& sound, const std::string& what, int code) {
  fail("cannot keep the sound of " + sound.fInputPath + " in " + sound.fOutputPath + ": " + what +
       (code < 0 ? ": " + libraryErrorText(code) : ""));
}

void writePacket(Sound& sound, AVPacket* packet, AVRational from) {
  // Timestamps go from the time base the packet came in to the output stream's; pos -1 marks the
  // byte position as unknown to the muxer.
  av_packet_rescale_ts(packet, from, sound.fOutStream->time_base);
  packet->stream_index = sound.fOutStream->index;
  packet->pos = -1;
  const int status = av_interleaved_write_frame(sound.fOutput, packet);
  if (status < 0) fail("cannot write " + sound.fOutputPath + ": " + libraryErrorText(status));
}

// Takes what the encoder has ready (all of it at the end) into the output.
void drainEncoder(Sound& sound) {
  for (;;) {
    const int status = avcodec_receive_packet(sound.fEncoder, sound.fPacket);
    // EAGAIN means the encoder wants more frames; AVERROR_EOF comes after the null flush frame,
    // once everything has been taken.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
    if (status < 0) soundFailure(sound, "the encoder failed", status);
    writePacket(sound, sound.fPacket, sound.fEncoder->time_base);
  }
}

// Sends whole encoder frames from the FIFO, at most `limit` samples from the start in all; with
// `last`, the remainder too.
void encodeFromFifo(Sound& sound, std::int64_t limit, bool last) {
  AVCodecContext* c = sound.fEncoder;
  // An encoder with a frame_size of 0 takes frames of any size, and 1024 samples are used then.
  const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
  for (;;) {
    int take = std::min(av_audio_fifo_size(sound.fFifo), frameSize);
    // The count is clipped to what `limit` still allows: with limit 120000 and 119500 samples
    // already sent, at most 500 are taken.
    take = int(std::min<std::int64_t>(take, limit - sound.fSamplesOut));
    // Outside the last call, a short frame waits for more samples, because a fixed-size encoder
    // accepts a smaller frame only as its final one.
    if (take <= 0 || (take < frameSize && !last)) return;
    AVFrame* frame = sound.fFrame;
    av_frame_unref(frame);
    frame->nb_samples = take;
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    int status = av_frame_get_buffer(frame, 0);
    if (status < 0) soundFailure(sound, "out of memory", status);
    if (av_audio_fifo_read(sound.fFifo, reinterpret_cast<void**>(frame->data), take) != take)
      soundFailure(sound, "the sample buffer failed", 0);
    // pts counts samples, which matches the encoder's time base of 1/sample_rate set in
    // openEncoder.
    frame->pts = sound.fSamplesOut;
    sound.fSamplesOut += take;
    status = avcodec_send_frame(c, frame);
    if (status < 0) soundFailure(sound, "the encoder refused the samples", status);
    drainEncoder(sound);
  }
}

// Decodes a packet (null: the end of the input) and puts its samples, converted for the
// encoder, into the FIFO.
void decodeIntoFifo(Sound& sound, AVPacket* packet) {
  int status = avcodec_send_packet(sound.fDecoder, packet);
  // AVERROR_EOF, from a decoder that has already been flushed, is not treated as an error; the
  // frames the decoder still holds are received below.
  if (status < 0 && status != AVERROR_EOF) soundFailure(sound, "the sound cannot be decoded", status);
  AVFrame* decoded = av_frame_alloc();
  if (decoded == nullptr) soundFailure(sound, "out of memory", 0);
  for (;;) {
    status = avcodec_receive_frame(sound.fDecoder, decoded);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) break;
    if (status < 0) {
      av_frame_free(&decoded);
      soundFailure(sound, "the sound cannot be decoded", status);
    }
    // This gives an upper bound for the output of these samples plus whatever the resampler still
    // holds, so one swr_convert fits into the buffer.
    const int room = swr_get_out_samples(sound.fResampler, decoded->nb_samples);
    std::uint8_t** converted = nullptr;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, sound.fEncoder->ch_layout.nb_channels, room,
                                           sound.fEncoder->sample_fmt, 0) < 0) {
      av_frame_free(&decoded);
      soundFailure(sound, "out of memory", 0);
    }
    const int got = swr_convert(sound.fResampler, converted, room,
                                const_cast<const std::uint8_t**>(decoded->extended_data), decoded->nb_samples);
    if (got > 0) av_audio_fifo_write(sound.fFifo, reinterpret_cast<void**>(converted), got);
    // The allocation made one sample buffer and an array of plane pointers into it; both are
    // freed, the buffer through its first plane.
    if (converted != nullptr) av_freep(&converted[0]);
    av_freep(&converted);
    av_frame_unref(decoded);
    // The failure is raised only after the buffers have been freed.
    if (got < 0) {
      av_frame_free(&decoded);
      soundFailure(sound, "the samples cannot be converted", got);
    }
  }
  av_frame_free(&decoded);
}

// The encoder of the container's usual audio codec, set up for the input's sound.
void openEncoder(Sound& sound, const AVOutputFormat* format) {
  const AVCodec* codec = avcodec_find_encoder(format->audio_codec);
  if (format->audio_codec == AV_CODEC_ID_NONE || codec == nullptr)
    soundFailure(sound, std::string("the ") + format->name + " container takes neither its codec (" +
                            avcodec_get_name(sound.fInStream->codecpar->codec_id) + ") nor one this machine can encode",
                 0);
  const AVCodec* decoder = avcodec_find_decoder(sound.fInStream->codecpar->codec_id);
  if (decoder == nullptr) soundFailure(sound, "this machine cannot decode its codec", 0);
  sound.fDecoder = avcodec_alloc_context3(decoder);
  sound.fEncoder = avcodec_alloc_context3(codec);
  sound.fFrame = av_frame_alloc();
  if (!sound.fDecoder || !sound.fEncoder || !sound.fFrame) soundFailure(sound, "out of memory", 0);
  avcodec_parameters_to_context(sound.fDecoder, sound.fInStream->codecpar);
  int status = avcodec_open2(sound.fDecoder, decoder, nullptr);
  if (status < 0) soundFailure(sound, "the decoder refused it", status);

  AVCodecContext* c = sound.fEncoder;
  AVCodecContext* in = sound.fDecoder;
  // The encoder's first listed sample format is taken; when the codec lists none, the decoder's
  // format is used.
  c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : in->sample_fmt;
  c->sample_rate = in->sample_rate;
  if (codec->supported_samplerates != nullptr) {  // the input's rate if the codec has it, else the nearest
    int best = codec->supported_samplerates[0];
    // For example, an input at 44100 Hz with listed rates 48000 and 32000 differs by 3900 and
    // 12100, so 48000 is taken; on a tie the earlier rate stays.
    for (const int* r = codec->supported_samplerates; *r != 0; ++r)
      if (std::abs(*r - in->sample_rate) < std::abs(best - in->sample_rate)) best = *r;
    c->sample_rate = best;
  }
  // Mono stays mono; three or more channels are mixed down by the resampler into the default
  // stereo layout.
  av_channel_layout_default(&c->ch_layout, std::min(in->ch_layout.nb_channels, 2));
  // 96 kbit/s per channel, so 192000 for stereo.
  c->bit_rate = 96000 * c->ch_layout.nb_channels;
  c->time_base = AVRational{1, c->sample_rate};
  // Containers that keep codec headers in the stream description need the encoder to put them in
  // extradata instead of in the packets.
  if (sound.fOutput->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  status = avcodec_open2(c, codec, nullptr);
  if (status < 0) soundFailure(sound, std::string("the ") + codec->name + " encoder refused it", status);
  // The output stream takes the encoder's parameters and time base here, where the muxer will find
  // them when the header is written.
  avcodec_parameters_from_context(sound.fOutStream->codecpar, c);
  sound.fOutStream->time_base = c->time_base;

  // The resampler converts the decoder's layout, format and rate into the encoder's in one step.
  status = swr_alloc_set_opts2(&sound.fResampler, &c->ch_layout, c->sample_fmt, c->sample_rate,
                               &in->ch_layout, in->sample_fmt, in->sample_rate, 0, nullptr);
  if (status < 0 || swr_init(sound.fResampler) < 0) soundFailure(sound, "the samples cannot be converted", status);
  // 4096 samples is only the starting size; av_audio_fifo_write grows the FIFO as needed.
  sound.fFifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4096);
  if (sound.fFifo == nullptr) soundFailure(sound, "out of memory", 0);
}

// Reads the input's next audio packet into fPacket; false at the end of the input.
bool readPacket(Sound& sound) {
  // A packet that an earlier call held back is handed out again before anything new is read.
  if (sound.fPending) return true;
  while (!sound.fInputDone) {
    const int status = av_read_frame(sound.fInput, sound.fPacket);
    if (status < 0) {
      if (status != AVERROR_EOF) soundFailure(sound, "the input cannot be read", status);
      sound.fInputDone = true;
      break;
    }
    // Packets of other streams, such as the video, are dropped.
    if (sound.fPacket->stream_index == sound.fInStream->index) return sound.fPending = true;
    av_packet_unref(sound.fPacket);
  }
  return false;
}

}  // namespace

SoundPtr addSound(const std::string& inputPath, AVFormatContext* output, const std::string& outputPath) {
  // SoundPtr owns the Sound from the start, so returning nullptr for a silent video still closes
  // the input.
  SoundPtr sound(new Sound{inputPath, outputPath});
  sound->fOutput = output;
  int status = avformat_open_input(&sound->fInput, inputPath.c_str(), nullptr, nullptr);
  if (status < 0) soundFailure(*sound, "the input cannot be opened", status);
  status = avformat_find_stream_info(sound->fInput, nullptr);
  if (status < 0) soundFailure(*sound, "the input cannot be read", status);
  const int index = av_find_best_stream(sound->fInput, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return nullptr;  // a silent video
  sound->fInStream = sound->fInput->streams[index];
  // The container's start time, in microseconds, is converted into the stream's time base; for
  // example, 1.4 s at 1/48000 gives 67200. This value is subtracted later so that the sound begins
  // at zero with the picture.
  sound->fStart = sound->fInput->start_time == AV_NOPTS_VALUE
                      ? 0
                      : av_rescale_q(sound->fInput->start_time, AV_TIME_BASE_Q, sound->fInStream->time_base);
  sound->fPacket = av_packet_alloc();
  sound->fOutStream = avformat_new_stream(output, nullptr);
  if (sound->fPacket == nullptr || sound->fOutStream == nullptr) soundFailure(*sound, "out of memory", 0);

  const AVCodecParameters* in = sound->fInStream->codecpar;
  // Only 1 means the container is known to accept the codec; a result of 0 or an unknown answer
  // leads to re-encoding.
  if (avformat_query_codec(output->oformat, in->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
    status = avcodec_parameters_copy(sound->fOutStream->codecpar, in);
    if (status < 0) soundFailure(*sound, "out of memory", status);
    sound->fOutStream->codecpar->codec_tag = 0;  // the output container's own tag for the codec
    sound->fOutStream->time_base = sound->fInStream->time_base;
  } else {
    openEncoder(*sound, output->oformat);
  }
  return sound;
}

void writeSoundUntil(Sound& sound, double seconds, bool last) {
  const AVRational inBase = sound.fInStream->time_base;
  // For example, 2.0 s with a time base of 1/1000 and fStart 500 gives an end of 2500.
  const std::int64_t end = sound.fStart + std::int64_t(seconds / av_q2d(inBase));  // in the input's time base
  while (readPacket(sound)) {
    AVPacket* packet = sound.fPacket;
    // A packet without a pts falls back to its dts, and a packet with neither is never held back.
    const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (pts != AV_NOPTS_VALUE && pts >= end) {
      if (!last) return;  // kept for a later call
      av_packet_unref(packet);
      sound.fPending = false;
      sound.fInputDone = true;  // past the picture's end: the rest is cut
      break;
    }
    sound.fPending = false;
    if (soundIsCopied(sound)) {
      // Copied packets are shifted by the input's start so that they begin at time zero like the
      // picture.
      if (packet->pts != AV_NOPTS_VALUE) packet->pts -= sound.fStart;
      if (packet->dts != AV_NOPTS_VALUE) packet->dts -= sound.fStart;
      writePacket(sound, packet, inBase);
    } else {
      decodeIntoFifo(sound, packet);
      av_packet_unref(packet);
    }
  }
  if (soundIsCopied(sound)) return;
  // The number of samples allowed up to `seconds`, rounded: 2.5 s at 48000 Hz gives 120000.
  const std::int64_t limit = std::int64_t(seconds * sound.fEncoder->sample_rate + 0.5);
  // The decoder is flushed only on the last call, and only once the input is finished or cut, so
  // that its final frames reach the FIFO.
  if (last && sound.fInputDone) decodeIntoFifo(sound, nullptr);
  encodeFromFifo(sound, limit, last);
  if (last) {
    // The null frame tells the encoder that nothing more is coming, so drainEncoder can take its
    // delayed packets up to AVERROR_EOF.
    avcodec_send_frame(sound.fEncoder, nullptr);
    drainEncoder(sound);
  }
}

}  // namespace fluxgrain::tool
