// play driven from outside: a script of timed messages gives render's frames every time, OSC
// packets over 127.0.0.1 change what the overlay shows and the frame it saves, and bad packets
// change nothing and are counted. Only the loopback address is ever used.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "tests/tool/toolRunner.h"
#include "tools/fluxgrain/media/pattern.h"
#include "tools/fluxgrain/media/png.h"

namespace fluxgrain::test {
namespace {

// Frames are compared by the fPixels that readPng returns, not by the bytes of the PNG files.
std::vector<std::uint8_t> pixelsOf(const std::string& png) { return tool::readPng(png, 3).fPixels; }

// OSC's building blocks: strings padded to 4 bytes, big-endian numbers.
std::string oscString(const std::string& text) {
  // The terminating NUL is always added, even when the text already fills a multiple of 4, so
  // "abcd" takes 8 bytes.
  std::string out = text + '\0';
  // Rounds up to the next multiple of 4 and fills with NULs. For example, "/a" plus its NUL is 3
  // bytes and becomes 4, "#bundle" plus its NUL is already 8 and stays 8.
  out.resize((out.size() + 3) / 4 * 4, '\0');
  return out;
}
std::string bigEndian(std::uint32_t word) {
  // Puts the most significant byte first, and each char keeps only the low 8 bits of its shift.
  // For example, 0x00000010 gives "\0\0\0\x10".
  return {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
}
std::string oscFloat(float value) {
  std::uint32_t word;
  // memcpy copies the float's bit pattern into an integer without breaking aliasing rules, so 0.5f
  // goes out as 0x3F000000, OSC's float32.
  std::memcpy(&word, &value, 4);
  return bigEndian(word);
}
std::string floatMessage(const std::string& address, float value) {
  // Each part is padded to 4 bytes. For "/fluxgrain/param/Blend" that is 24 bytes of address, 4 of
  // ",f" and 4 of value, 32 in all.
  return oscString(address) + oscString(",f") + oscFloat(value);
}
std::string textMessage(const std::string& address, const std::string& text) {
  return oscString(address) + oscString(",s") + oscString(text);
}
std::string bundle(const std::vector<std::string>& messages) {
  // "#bundle" pads to 8 bytes, and the 64-bit time tag 0:1 is OSC's "immediately". Each element
  // that follows is prefixed with its size as a 4-byte big-endian count.
  std::string out = oscString("#bundle") + bigEndian(0) + bigEndian(1);  // time tag: now
  for (const std::string& message : messages) out += bigEndian(std::uint32_t(message.size())) + message;
  return out;
}

// A UDP port free on 127.0.0.1 a moment ago.
std::uint16_t freePort() {
  // Binding to port 0 lets the kernel choose a free loopback port, and getsockname reads back
  // which one. Closing the socket releases the port, so another program could take it before play
  // binds it.
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// Whether a socket is bound to 127.0.0.1:port, from the kernel's table (binding one here to find
// out would take the port from the tool).
bool listening(std::uint16_t port) {
  std::ifstream table("/proc/net/udp");
  // The 16 bytes hold the 13 characters of the pattern plus its NUL.
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  for (std::string line; std::getline(table, line);)
    if (line.find(wanted) != std::string::npos) return true;
  return false;
}

// Runs play with --osc on a free port and sends it the packets once it listens.
ToolRun playWithOsc(std::vector<std::string> args, const std::vector<std::string>& packets) {
  // The packets are UDP datagrams, so any sent before play binds its socket would be lost. That is
  // why the sender waits for the socket to appear first.
  const std::uint16_t port = freePort();
  args.insert(args.end(), {"--osc", std::to_string(port)});
  // The lambda captures args by copy, so the thread running play owns its own vector.
  std::future<ToolRun> run = std::async(std::launch::async, [args] { return runPlay(args); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The 10 ms wait_for is both the poll interval and the check for play exiting early. The loop
  // also ends after 20 seconds, and the packets are sent in every case.
  while (!listening(port) && run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < deadline) {
  }
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (const std::string& packet : packets)
    sendto(sender, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  close(sender);
  // get blocks until play exits, which happens once its --frames have run.
  ToolRun done = run.get();
  // The chosen port is appended to the output so the test can find it in the overlay's OSC line.
  done.fOut += "port " + std::to_string(port) + "\n";
  return done;
}

// Holds one scratch folder and two input images written into it.
struct Inputs {
  std::string fDir, fStill, fPattern0;
};

Inputs makeInputs(const std::string& name) {
  Inputs in{scratchDir(name), "", ""};
  in.fStill = in.fDir + "/still.png";
  tool::writePng(in.fStill, tool::testPattern(24, 18, 3, 40));
  in.fPattern0 = in.fDir + "/pattern0.png";
  // The freeze case expects play with no -i, frozen from frame 0, to match render given this
  // single 40x30 pattern frame.
  tool::writePng(in.fPattern0, tool::testPattern(40, 30, 3, 0));
  return in;
}

// A scripted run's frame is render's with the same settings, every time.
TEST(Remote, ScriptedRunsGiveRendersFrames) {
  const Inputs in = makeInputs("remote-script");
  std::filesystem::create_directories(in.fDir + "/config/fluxgrain");
  writeFile(in.fDir + "/config/fluxgrain/presets.txt", "[2]\neffect = Fennix\nBlend = 0.13\n");
  // This points play at the presets.txt above, for the preset case. It is set for the whole test
  // and unset at its end.
  setenv("XDG_CONFIG_HOME", (in.fDir + "/config").c_str(), 1);
  const struct {
    const char* fWhat;
    std::string fScript;
    std::vector<std::string> fPlay, fRender;
  } cases[] = {
      {"a parameter by name", "0 /fluxgrain/param/blend 0.3\n", {"pellum", "--frames", "4"},
       {"pellum", "--set", "Blend=0.3", "--frames", "4"}},
      {"by index, held within 0 to 1", "# comment\n0 /fluxgrain/param/7 1.5\n", {"gralden", "--frames", "3"},
       {"gralden", "--set", "Ang Mul=1", "--frames", "3"}},
      {"an effect by number", "0 /fluxgrain/effect 3\n", {"pellum", "--frames", "4"}, {"fennix", "--frames", "4"}},
      {"an effect by name, then a value", "0 /fluxgrain/effect Gralden\n0 /fluxgrain/param/Blend 0.2\n",
       {"pellum", "--frames", "3"}, {"gralden", "--set", "Blend=0.2", "--frames", "3"}},
      {"freeze holds the first input frame", "0 /fluxgrain/freeze 1\n", {"zentrik", "--frames", "5"},
       {"zentrik", "-i", in.fPattern0, "--frames", "5"}},
      {"restart after a change clears the feedback", "2 /fluxgrain/param/Blend 0.5\n2 /fluxgrain/restart 1\n",
       {"lumbra", "-i", in.fStill, "--frames", "6"}, {"lumbra", "-i", in.fStill, "--set", "Blend=0.5", "--frames", "4"}},
      {"a preset", "1 /fluxgrain/preset 2\n", {"pellum", "-i", in.fStill, "--frames", "5"},
       {"fennix", "-i", in.fStill, "--set", "Blend=0.13", "--frames", "4"}},
      {"what does not fit changes nothing",
       "0 /fluxgrain/param/Blend yes\n0 /fluxgrain/effect 9\n0 /fluxgrain/nope 1\n1 /fluxgrain/freeze 0.5\n"
       "1 /fluxgrain/preset 9\n1 /fluxgrain/restart 0\n",
       {"pellum", "--frames", "3"}, {"pellum", "--frames", "3"}},
  };
  // Where play and render run different frame counts, the script acts partway through. For
  // example, restart at frame 2 of 6 leaves 4 frames, matching render's 4 with Blend=0.5, and the
  // preset at frame 1 of 5 leaves 4.
  for (const auto& c : cases) {
    writeFile(in.fDir + "/script.txt", c.fScript);
    std::vector<std::string> play = c.fPlay, render = c.fRender;
    play.insert(play.end(), {"--size", "40x30", "--script", in.fDir + "/script.txt"});
    render.insert(render.begin(), "render");
    render.insert(render.end(), {"--size", "40x30", "-q", "-o", in.fDir + "/render.png"});
    // render writes its frame first; both play runs are then checked against it.
    ASSERT_EQ(runTool(render).fStatus, 0) << c.fWhat;
    // Two play runs of the same script must save identical frames, which shows that script timing
    // does not depend on wall time.
    for (const char* save : {"/play1.png", "/play2.png"}) {
      std::vector<std::string> args = play;
      args.insert(args.end(), {"--save", in.fDir + save});
      const ToolRun run = runPlay(args);
      ASSERT_EQ(run.fStatus, 0) << c.fWhat << ": " << run.fErr;
    }
    EXPECT_TRUE(pixelsOf(in.fDir + "/play1.png") == pixelsOf(in.fDir + "/render.png")) << c.fWhat;
    EXPECT_TRUE(pixelsOf(in.fDir + "/play2.png") == pixelsOf(in.fDir + "/play1.png")) << c.fWhat << ": not repeatable";
  }
  unsetenv("XDG_CONFIG_HOME");
}

// One bundle switches the effect, sets two values and restarts it at one frame boundary: the
// saved frame is one render gives with those values.
TEST(Remote, OscPacketsDriveTheShow) {
  const Inputs in = makeInputs("remote-osc");
  const ToolRun played = playWithOsc(
      {"pellum", "-i", in.fStill, "--size", "40x30", "--frames", "60", "--print-overlay", "--save", in.fDir + "/play.png"},
      {bundle({textMessage("/fluxgrain/effect", "gralden"), floatMessage("/fluxgrain/param/Blend", 0.25f),
               floatMessage("/fluxgrain/param/7", 0.9f), oscString("/fluxgrain/restart") + oscString(",")})});
  ASSERT_EQ(played.fStatus, 0) << played.fErr;
  // Takes the digits between the last "port " and the final newline. For output ending in "port
  // 9000\n", the start is rfind+5 and the length is size-rfind-6, which gives "9000".
  const std::string port = played.fOut.substr(played.fOut.rfind("port ") + 5, played.fOut.size() - played.fOut.rfind("port ") - 6);
  for (const std::string& line : std::vector<std::string>{"6/8 Gralden", "> Blend      0.250000", "  Ang Mul    0.900000",
                                  "OSC 127.0.0.1:" + port + ": 4 applied, 0 ignored"})
    EXPECT_NE(played.fOut.find(line + "\n"), std::string::npos) << line << " in:\n" << played.fOut;
  // The bundle arrives at a frame that cannot be known in advance, so render writes all 60 frames
  // under numbered names and the saved frame is searched among them.
  const ToolRun rendered = runTool({"render", "gralden", "-i", in.fStill, "--size", "40x30", "--frames", "60", "--set",
                                    "Blend=0.25", "--set", "Ang Mul=0.9", "-q", "-o", in.fDir + "/render-%04d.png"});
  ASSERT_EQ(rendered.fStatus, 0) << rendered.fErr;
  const std::vector<std::uint8_t> saved = pixelsOf(in.fDir + "/play.png");
  bool found = false;
  // The search stops at the first rendered frame that matches.
  for (int frame = 0; frame < 60 && !found; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/render-%04d.png", frame);
    found = pixelsOf(in.fDir + name) == saved;
  }
  EXPECT_TRUE(found) << "the saved frame is none of render's with the same values";
}

TEST(Remote, BadPacketsChangeNothingAndAreCounted) {
  const std::string dir = scratchDir("remote-bad");
  const std::string good = floatMessage("/fluxgrain/param/Blend", 0.5f);
  // 60000 bytes is still below the largest UDP datagram on IPv4, so the message goes out as one
  // packet.
  std::string hugeText(60000, 'x');
  // Every entry is sent as its own datagram, including the empty one, and each must be counted
  // once as ignored.
  const std::vector<std::string> packets = {
      good.substr(0, good.size() - 2),                             // truncated
      good.substr(0, 12),                                          // cut inside the type tags
      "",                                                          // empty
      std::string("\xff\x00garbage", 9),                           // no OSC at all
      textMessage("/fluxgrain/param/Blend", "high"),               // wrong types
      floatMessage("/fluxgrain/effect", 2.5f),
      floatMessage("/fluxgrain/freeze", 0.5f),
      floatMessage("/fluxgrain/preset", 9),
      oscString("/fluxgrain/param/Blend") + oscString(","),        // no value
      floatMessage("/fluxgrain/param/Nosuch", 0.5f),               // unknown addresses
      floatMessage("/fluxgrain/param/99", 0.5f),
      floatMessage("/fluxgrain/nope", 1),
      floatMessage("/other/param/Blend", 0.5f),
      textMessage("/fluxgrain/param/Blend", hugeText),             // huge
      bundle({good}).substr(0, 20),                                // a bundle cut short
      oscString("#bundle") + bigEndian(0) + bigEndian(1) + bigEndian(4000) + good,  // its size a lie
  };
  const ToolRun played = playWithOsc({"pellum", "--size", "40x30", "--frames", "45", "--print-overlay", "--save",
                                      dir + "/play.png"},
                                     packets);
  ASSERT_EQ(played.fStatus, 0) << played.fErr;
  // 16 ignored and none applied means that no packet, not even part of a bundle, took effect.
  EXPECT_NE(played.fOut.find(": 0 applied, " + std::to_string(packets.size()) + " ignored\n"), std::string::npos)
      << played.fOut;
  // The overlay still shows the Blend that pellum starts with here, 0.12.
  EXPECT_NE(played.fOut.find("> Blend      0.120000\n"), std::string::npos) << played.fOut;
  // render gets no packets, so equal frames show that nothing sent to play changed its output.
  const ToolRun rendered = runTool({"render", "pellum", "--size", "40x30", "--frames", "45", "-q", "-o", dir + "/render.png"});
  ASSERT_EQ(rendered.fStatus, 0) << rendered.fErr;
  EXPECT_TRUE(pixelsOf(dir + "/play.png") == pixelsOf(dir + "/render.png")) << "a bad packet changed the frames";
}

TEST(Remote, BadOptionsAndScriptsEndWithOneLine) {
  const std::string dir = scratchDir("remote-options");
  // A line with no leading frame number.
  writeFile(dir + "/noframe.txt", "/fluxgrain/restart\n");
  writeFile(dir + "/noslash.txt", "# fine\n3 fluxgrain/restart\n");
  // A negative frame number is rejected with the general FRAME ADDRESS message.
  writeFile(dir + "/negative.txt", "-1 /fluxgrain/restart\n");
  // A port another program holds.
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding to port 0 takes a kernel-chosen loopback port. The socket stays open until the end of
  // the test, so play's bind to that port fails with "Address already in use".
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), length), 0);
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string taken = std::to_string(ntohs(address.sin_port));
  const FailingRun cases[] = {
      {{"--osc", "0"}, 2, "bad --osc port '0': expected a UDP port from 1 to 65535"},
      {{"--osc", "65536"}, 2, "bad --osc port '65536'"},
      {{"--osc-host", "127.0.0.1"}, 2, "--osc-host needs --osc PORT"},
      {{"--osc", "9000", "--osc-host", "localhost"}, 2, "bad --osc-host 'localhost': expected a numeric IPv4 or IPv6"},
      {{"--osc", taken}, 1, "cannot listen for OSC on 127.0.0.1:" + taken + ": Address already in use"},
      {{"--script", dir + "/missing.txt"}, 1, "cannot read script " + dir + "/missing.txt"},
      {{"--script", dir + "/noframe.txt"}, 1, "bad script " + dir + "/noframe.txt, line 1: expected FRAME ADDRESS"},
      {{"--script", dir + "/noslash.txt"}, 1, "line 2: expected an address starting with /, not 'fluxgrain/restart'"},
      {{"--script", dir + "/negative.txt"}, 1, "line 1: expected FRAME ADDRESS [VALUE]"},
  };
  for (const FailingRun& c : cases) {
    std::vector<std::string> args = c.fArgs;
    // One frame keeps short any run that gets past the checks.
    args.insert(args.end(), {"--frames", "1"});
    // A driver that does not exist means any run that got past its option and script checks would
    // fail at the window instead, so the expected messages prove the checks come first.
    const ToolRun run = runPlay(args, "nosuchdriver");  // all found before a window opens
    // c.fArgs[1] is the value given to the option, which names the failing case.
    EXPECT_EQ(run.fStatus, c.fStatus) << c.fArgs[1] << ": " << run.fErr;
    EXPECT_NE(run.fErr.find(c.fMessage), std::string::npos) << c.fArgs[1] << ": " << run.fErr;
    // Each failure must print exactly one line.
    EXPECT_EQ(std::count(run.fErr.begin(), run.fErr.end(), '\n'), 1) << run.fErr;
  }
  close(holder);
}

}  // namespace
}  // namespace fluxgrain::test
