// The built-in animated test pattern: colour bars, a hue sweep, a grey ramp and a grid, with a
// disc, a ring and a diamond that move, so that an effect's feedback has edges and motion to
// smear. The same frame index always gives the same picture.
#pragma once

#include <cstdint>

#include "tools/fluxgrain/media/image.h"

namespace fluxgrain::tool {

constexpr std::uint32_t kPatternPeriod = 120;  // frames until the shapes are back where they began

// Frame `index` of the pattern, RGB (3 bytes per pixel) or RGBA with opaque alpha (4).
Image testPattern(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                  std::uint32_t index);

// The pattern's still part at one size: the frame without its shapes and with the hue sweep
// unmoved. A caller that draws many frames makes it once and then draws each frame over it.
Image patternGround(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel);

// Frame `index` of the pattern into pOut (the ground's size and bytes per pixel), the bytes of
// testPattern: the ground copied, the sweep's rows moved and the shapes drawn in their boxes, so
// that per-pixel work is done only where something moves.
void drawPatternOver(const Image& ground, std::uint32_t index, std::uint8_t* pOut);

}  // namespace fluxgrain::tool
