// The fuzz targets' view of their input: fields read front to back, big-endian, zeros once the
// bytes run out (so that every input, the empty one included, is a case); and the writer that
// makes seed files in the same layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fluxgrain::fuzz {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}
  bool done() const { return fPos >= fSize; }
  std::uint8_t byte() { return fPos < fSize ? fData[fPos++] : 0; }
  std::uint16_t half() { return std::uint16_t(byte() << 8 | byte()); }
  std::uint32_t word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
    return w;
  }
  bool flag() { return (byte() & 1) != 0; }
  // The bytes not read yet.
  const std::uint8_t* rest() const { return fData + (fPos < fSize ? fPos : fSize); }
  std::size_t restSize() const { return fPos < fSize ? fSize - fPos : 0; }

 private:
  const std::uint8_t* fData;
  std::size_t fSize;
  std::size_t fPos = 0;
};

struct Writer {
  std::vector<std::uint8_t> fBytes;
  void byte(std::uint8_t b) { fBytes.push_back(b); }
  void half(std::uint16_t h) {
    byte(std::uint8_t(h >> 8));
    byte(std::uint8_t(h));
  }
  void word(std::uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) byte(std::uint8_t(w >> shift));
  }
};

// SplitMix64: fills tables and frames from a seed word of the input, so that a short input
// stands for a large case.
struct Mixer {
  std::uint64_t fState;
  std::uint32_t next() {
    std::uint64_t z = (fState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return std::uint32_t((z ^ (z >> 31)) >> 32);
  }
};

}  // namespace fluxgrain::fuzz
