#include "tools/fluxgrain/live/osc.h"

#include <arpa/inet.h>
#include <lo/lo_lowlevel.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

constexpr std::size_t kLargestPacket = 65536;  // a UDP datagram's limit
constexpr int kDeepestBundle = 8;              // bundles within bundles, a guard against a crafted packet

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

bool decodeMessage(const std::uint8_t* data, std::size_t size, std::vector<RemoteMessage>& messages) {
  // liblo reads from a buffer it may not write to; the copy also keeps the path's end in bounds.
  std::vector<std::uint8_t> copy(data, data + size);
  int result = 0;
  lo_message message = lo_message_deserialise(copy.data(), copy.size(), &result);
  if (message == nullptr) return false;
  RemoteMessage decoded{.fAddress = std::string(reinterpret_cast<const char*>(copy.data()),
                                                strnlen(reinterpret_cast<const char*>(copy.data()), copy.size())),
                        .fValues = {}};
  const char* types = lo_message_get_types(message);
  lo_arg** args = lo_message_get_argv(message);
  for (int i = 0; i < lo_message_get_argc(message); ++i) {
    RemoteValue value;
    switch (types[i]) {
      case LO_INT32: value.fNumber = args[i]->i; break;
      case LO_FLOAT: value.fNumber = args[i]->f; break;
      case LO_DOUBLE: value.fNumber = args[i]->d; break;
      case LO_INT64: value.fNumber = double(args[i]->h); break;
      case LO_TRUE: value.fNumber = 1; break;
      case LO_FALSE: value.fNumber = 0; break;
      case LO_STRING:
      case LO_SYMBOL:
        value.fIsText = true;
        value.fText = &args[i]->s;
        break;
      default: value.fIsText = true; break;  // a blob, a colour, ...: a value no address takes
    }
    decoded.fValues.push_back(value);
  }
  lo_message_free(message);
  messages.push_back(std::move(decoded));
  return true;
}

bool decodePacket(const std::uint8_t* data, std::size_t size, std::vector<RemoteMessage>& messages, int depth) {
  static constexpr char kBundle[] = "#bundle";  // with its NUL: 8 bytes
  if (size < sizeof kBundle || std::memcmp(data, kBundle, sizeof kBundle) != 0)
    return decodeMessage(data, size, messages);
  if (depth == kDeepestBundle || size < 16) return false;
  // "#bundle", an 8-byte time tag (the messages are applied at the next frame whatever it says),
  // then elements, each its size in 4 bytes and that many bytes.
  for (std::size_t at = 16; at < size;) {
    if (size - at < 4) return false;
    const std::size_t length = bigEndian32(data + at);
    at += 4;
    if (length == 0 || length % 4 != 0 || length > size - at) return false;
    if (!decodePacket(data + at, length, messages, depth + 1)) return false;
    at += length;
  }
  return true;
}

}  // namespace

OscInput::~OscInput() {
  if (fSocket >= 0) close(fSocket);
}

void openOsc(OscInput& input, const std::string& host, std::uint16_t port) {
  sockaddr_storage address{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    usageError("bad --osc-host '" + host + "': expected a numeric IPv4 or IPv6 address (127.0.0.1, ::1)");
  }
  input.fWhere = (address.ss_family == AF_INET6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
  input.fSocket = socket(address.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (input.fSocket < 0 || bind(input.fSocket, reinterpret_cast<const sockaddr*>(&address), length) != 0)
    fail("cannot listen for OSC on " + input.fWhere + ": " + std::strerror(errno));
}

bool decodeOsc(const std::uint8_t* data, std::size_t size, std::vector<RemoteMessage>& messages) {
  return decodePacket(data, size, messages, 0);
}

std::vector<RemoteMessage> receiveOsc(const OscInput& input, std::uint64_t& bad) {
  std::vector<RemoteMessage> messages;
  std::vector<std::uint8_t> packet(kLargestPacket);
  for (;;) {
    const ssize_t size = recv(input.fSocket, packet.data(), packet.size(), MSG_TRUNC);
    if (size < 0) break;  // nothing more waiting (or an error the next frame tries again)
    if (std::size_t(size) > packet.size() || !decodeOsc(packet.data(), std::size_t(size), messages)) ++bad;
  }
  return messages;
}

}  // namespace fluxgrain::tool
