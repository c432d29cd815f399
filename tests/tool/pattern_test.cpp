// The test pattern drawn over its still ground (the page's form, which draws only what moves)
// against the whole pattern drawn pixel by pixel (the tool's form): the same bytes for every frame
// and size.
#include <gtest/gtest.h>

#include <vector>

#include "tools/fluxgrain/media/pattern.h"

namespace fluxgrain::tool {
namespace {

TEST(Pattern, DrawnOverItsGroundIsTheWholePattern) {
  struct Case {
    std::uint32_t fWidth, fHeight;
    std::vector<std::uint32_t> fFrames;
  };
  std::vector<std::uint32_t> period;  // every place of the shapes, and past the first turn
  for (std::uint32_t i = 0; i < 2 * kPatternPeriod + 3; ++i) period.push_back(i);
  // The last indices turn negative as the sweep's int: its scroll runs the other way.
  const std::vector<std::uint32_t> some = {0, 17, 59, 1000, 0x7fffffff, 0x80000000, 0xffffffff};
  const Case cases[] = {
      {1, 1, some},   {2, 3, some},      {7, 1, some},       {1, 9, some},       {5, 48, period},
      {37, 21, period}, {161, 97, period}, {320, 240, some}, {1280, 720, {0, 31, 90}},
      {1920, 1080, {44}}, {4000, 60, some}};
  for (const Case& c : cases)
    for (const std::uint32_t bytesPerPixel : {3u, 4u}) {
      const Image ground = patternGround(c.fWidth, c.fHeight, bytesPerPixel);
      std::vector<std::uint8_t> drawn(ground.fPixels.size(), 0x5a);
      for (const std::uint32_t frame : c.fFrames) {
        drawPatternOver(ground, frame, drawn.data());
        ASSERT_EQ(drawn, testPattern(c.fWidth, c.fHeight, bytesPerPixel, frame).fPixels)
            << c.fWidth << "x" << c.fHeight << ", " << bytesPerPixel << " bytes per pixel, frame " << frame;
      }
    }
}

}  // namespace
}  // namespace fluxgrain::tool
