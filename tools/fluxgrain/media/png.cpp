#include "tools/fluxgrain/media/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/fluxgrain/media/pendingFile.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

// As many pixels as the largest frame (kMaxSide x kMaxSide): a header may claim any size up to
// 2^31 x 2^31, and the pixels are allocated before the data is read.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t(kMaxSide) * kMaxSide;

// Deflate packs at most 1032 bytes into one, and a pixel takes at least one bit: a file shorter
// than this cannot hold the picture its header claims, however it was compressed.
constexpr std::uint64_t kMaxPixelsPerFileByte = 8 * 1032;

}  // namespace

Image readPng(const std::string& path, std::uint32_t bytesPerPixel) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    FILE* probe = std::fopen(path.c_str(), "rb");
    const int error = errno;
    if (probe == nullptr) fail("cannot read " + path + ": " + std::strerror(error));
    std::fclose(probe);
    fail("cannot read " + path + " as a PNG image: " + png.message);
  }
  const std::string size = std::to_string(png.width) + "x" + std::to_string(png.height);
  const std::uint64_t pixels = std::uint64_t(png.width) * png.height;
  std::error_code error;
  const std::uintmax_t fileBytes = std::filesystem::file_size(path, error);
  if (pixels > kMaxPicturePixels) {
    png_image_free(&png);
    fail("cannot read " + path + ": a picture of " + size + " pixels has more than a frame of " +
         std::to_string(kMaxSide) + "x" + std::to_string(kMaxSide));
  }
  if (!error && pixels / kMaxPixelsPerFileByte > fileBytes) {
    png_image_free(&png);
    fail("cannot read " + path + " as a PNG image: a file of " + std::to_string(fileBytes) +
         " bytes cannot hold " + size + " pixels");
  }
  png.format = bytesPerPixel == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  Image image = blankImage(png.width, png.height, bytesPerPixel);
  if (!png_image_finish_read(&png, nullptr, image.fPixels.data(), 0, nullptr))
    fail("cannot read " + path + " as a PNG image: " + png.message);
  return image;
}

void writePng(const std::string& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.fWidth;
  png.height = image.fHeight;
  png.format = image.fBytesPerPixel == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  PendingFile file(path);
  if (!png_image_write_to_file(&png, file.partPath().c_str(), 0, image.fPixels.data(), 0, nullptr))
    fail("cannot write " + path + ": " + png.message);
  file.commit();
}

}  // namespace fluxgrain::tool
