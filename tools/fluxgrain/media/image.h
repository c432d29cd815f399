// A picture in memory as a FreeFrame host hands it to a plug-in: rows one after another without
// gaps, 3 bytes (R, G, B) or 4 bytes (R, G, B, A) per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fluxgrain::tool {

// The longest side of a frame the tool works with; a picture that claims to be larger is refused
// before its pixels are allocated.
constexpr std::uint32_t kMaxSide = 8192;

struct Image {
  std::uint32_t fWidth = 0;
  std::uint32_t fHeight = 0;
  std::uint32_t fBytesPerPixel = 4;
  std::vector<std::uint8_t> fPixels;
};

inline std::size_t imageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel) {
  return std::size_t(width) * height * bytesPerPixel;
}

inline Image blankImage(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel) {
  return {.fWidth = width,
          .fHeight = height,
          .fBytesPerPixel = bytesPerPixel,
          .fPixels = std::vector<std::uint8_t>(imageBytes(width, height, bytesPerPixel))};
}

// The RGB bytes of an RGB or RGBA image.
inline Image rgbOf(const Image& image) {
  if (image.fBytesPerPixel == 3) return image;
  Image rgb = blankImage(image.fWidth, image.fHeight, 3);
  for (std::size_t i = 0, j = 0; j < rgb.fPixels.size(); i += 4, j += 3)
    std::memcpy(&rgb.fPixels[j], &image.fPixels[i], 3);
  return rgb;
}

}  // namespace fluxgrain::tool
