// render keeps a video's sound: copied when the output container takes its codec, re-encoded
// otherwise, and cut where the picture ends. The outputs are read back with ffprobe, as a user
// would check them; the inputs are made with ffmpeg's own test sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "tests/tool/toolRunner.h"

namespace fluxgrain::test {
namespace {

// The shell's output of a command.
std::string capture(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool haveCommand(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0; }

struct Stream {
  std::string fCodec, fPixelFormat;
  double fSeconds = 0;  // from the packets: the container's own figure is missing in Matroska
};

// The streams of a file by kind ("video", "audio"), as ffprobe reads them.
std::map<std::string, Stream> probe(const std::string& path) {
  std::map<std::string, Stream> streams;
  const std::string out = capture("ffprobe -v error -show_entries stream=index,codec_type,codec_name,pix_fmt "
                                  "-of compact=p=0:nk=1 '" + path + "'");
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);  // index|codec|type|pix_fmt?
    std::vector<std::string> f;
    for (std::size_t a = 0, b; a <= line.size(); a = b + 1) {
      b = line.find('|', a);
      if (b == std::string::npos) b = line.size();
      f.push_back(line.substr(a, b - a));
    }
    if (f.size() < 3) continue;
    Stream& s = streams[f[2]];
    s.fCodec = f[1];
    if (f.size() > 3) s.fPixelFormat = f[3];
    // The end of the last packet: pts + duration, over every packet of the stream.
    const std::string last = capture("ffprobe -v error -select_streams " + f[0] +
                                     " -show_entries packet=pts_time,duration_time -of csv=p=0 '" + path +
                                     "' | awk -F, '{e=$1+$2; if (e>m) m=e} END {print m}'");
    s.fSeconds = std::atof(last.c_str());
  }
  return streams;
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveCommand("ffmpeg") || !haveCommand("ffprobe"))
      GTEST_SKIP() << "ffmpeg and ffprobe are needed (scripts/install-deps.sh installs them)";
    fDir = scratchDir("sound");
    // Three seconds at 25 frames per second with a tone: lossless with PCM, and as a camera or
    // phone writes it (MPEG-4 video, AAC); the same picture without sound.
    const std::string sources = "-f lavfi -i testsrc=size=64x48:rate=25:duration=3 "
                                "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 ";
    make(sources + "-c:v ffv1 -c:a pcm_s16le pcm.mkv");
    make(sources + "-c:v mpeg4 -c:a aac aac.mp4");
    make("-f lavfi -i testsrc=size=64x48:rate=25:duration=3 -c:v ffv1 silent.mkv");
  }
  void make(const std::string& args) {
    ASSERT_EQ(std::system(("cd '" + fDir + "' && ffmpeg -nostdin -loglevel error -y " + args).c_str()), 0) << args;
  }
  std::string fDir;
};

TEST_F(Sound, IsCopiedOrReencodedAndLastsAsLongAsThePicture) {
  struct Case {
    const char* fInput;
    const char* fOutput;
    std::vector<std::string> fExtra;
    const char* fVideoCodec;
    const char* fAudioCodec;  // "" for none
    double fSeconds;
  };
  const Case cases[] = {
      {"pcm.mkv", "reencoded.mp4", {}, "h264", "aac", 3.0},  // MP4 takes no PCM: AAC
      {"aac.mp4", "copied.mp4", {}, "h264", "aac", 3.0},
      {"pcm.mkv", "copied.mkv", {}, "ffv1", "pcm_s16le", 3.0},
      {"aac.mp4", "copied.avi", {}, "mpeg4", "aac", 3.0},
      {"pcm.mkv", "cut.mp4", {"--frames", "30"}, "h264", "aac", 1.2},   // the sound ends with the picture
      {"aac.mp4", "cut.mkv", {"--frames", "30"}, "ffv1", "aac", 1.2},
      {"silent.mkv", "silent.mp4", {}, "h264", "", 3.0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", "pellum", "-q", "-i", fDir + "/" + c.fInput, "-o", fDir + "/" + c.fOutput};
    args.insert(args.end(), c.fExtra.begin(), c.fExtra.end());
    const ToolRun run = runTool(args);
    ASSERT_EQ(run.fStatus, 0) << c.fOutput << ": " << run.fErr;
    const auto streams = probe(fDir + "/" + c.fOutput);
    ASSERT_TRUE(streams.count("video")) << c.fOutput;
    const Stream& video = streams.at("video");
    EXPECT_EQ(video.fCodec, c.fVideoCodec) << c.fOutput;
    if (video.fCodec == "h264") {
      EXPECT_EQ(video.fPixelFormat, "yuv420p") << c.fOutput;
    }
    // Containers round and place timestamps their own way: within about a frame (40 ms).
    constexpr double kSlack = 0.05;
    EXPECT_NEAR(video.fSeconds, c.fSeconds, kSlack) << c.fOutput;
    if (*c.fAudioCodec == '\0') {
      EXPECT_EQ(streams.count("audio"), 0u) << c.fOutput;
      continue;
    }
    ASSERT_TRUE(streams.count("audio")) << c.fOutput << " lost its sound";
    const Stream& audio = streams.at("audio");
    EXPECT_EQ(audio.fCodec, c.fAudioCodec) << c.fOutput;
    EXPECT_NEAR(audio.fSeconds, c.fSeconds, kSlack) << c.fOutput;
  }
}

}  // namespace
}  // namespace fluxgrain::test
