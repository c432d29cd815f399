#include "tools/fluxgrain/media/pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace fluxgrain::tool {

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kGridColour{24, 24, 24};
constexpr Rgb kDiscColour{255, 255, 255}, kRingColour{255, 255, 160};
constexpr Rgb kDiamondColour{255, 140, 0}, kDiamondEdgeColour{0, 0, 0};

Rgb scaled(Rgb c, double f) {
  return {std::uint8_t(c.r * f), std::uint8_t(c.g * f), std::uint8_t(c.b * f)};
}

// Fully saturated colour of hue t in [0, 1).
Rgb hue(double t) {
  const double h = t * 6.0;
  const int sector = int(h) % 6;
  const auto up = std::uint8_t(255 * (h - std::floor(h)));
  const auto down = std::uint8_t(255 - up);
  switch (sector) {
    case 0: return {255, up, 0};
    case 1: return {down, 255, 0};
    case 2: return {0, 255, up};
    case 3: return {0, down, 255};
    case 4: return {up, 0, 255};
    default: return {255, 0, down};
  }
}

// Where the pattern's bands and grid lie at one size.
struct Layout {
  int fWidth, fHeight;
  int fBarsEnd, fSweepEnd;  // the rows where the bars and the hue sweep end
  int fCell;                // the grid's spacing
};

Layout layoutOf(std::uint32_t width, std::uint32_t height) {
  const int w = int(width), h = int(height);
  return {w, h, h * 2 / 3, h * 5 / 6, std::max(4, h / 12)};
}

// The colour under the shapes: the bars, the hue sweep moved `scroll` pixels, the ramp, the grid.
Rgb groundAt(const Layout& l, int x, int y, int scroll) {
  static constexpr Rgb kBars[] = {{255, 255, 255}, {255, 230, 0}, {0, 230, 255}, {0, 220, 0},
                                  {240, 0, 240},   {240, 0, 0},   {0, 40, 255}};
  if (x % l.fCell == 0 || y % l.fCell == 0) return kGridColour;
  if (y < l.fBarsEnd) return scaled(kBars[x * 7 / l.fWidth], 1.0 - 0.5 * y / l.fBarsEnd);
  if (y < l.fSweepEnd) return hue(double((x + scroll) % l.fWidth) / l.fWidth);
  const auto v = std::uint8_t(255 * x / std::max(1, l.fWidth - 1));
  return {v, v, v};
}

// Where the shapes are in one frame. One turn of the shapes per period: the disc circles, the
// ring slides to and fro, the diamond bobs up and down; the hue sweep drifts sideways.
struct Shapes {
  double fDiscX, fDiscY, fDiscRadius;
  double fRingX, fRingY, fRingRadius, fRingHalfWidth;
  double fDiamondX, fDiamondY, fDiamondRadius;
  int fScroll;
};

Shapes shapesAt(const Layout& l, std::uint32_t index) {
  const double turn = 2 * std::numbers::pi * double(index % kPatternPeriod) / kPatternPeriod;
  const int w = l.fWidth, h = l.fHeight;
  return {.fDiscX = w * (0.25 + 0.08 * std::cos(turn)),
          .fDiscY = h * (0.33 + 0.10 * std::sin(turn)),
          .fDiscRadius = h / 9.0,
          .fRingX = w * (0.72 + 0.06 * std::sin(turn)),
          .fRingY = h * 0.38,
          .fRingRadius = h / 7.0,
          .fRingHalfWidth = h / 60.0 + 0.5,
          .fDiamondX = w * 0.50,
          .fDiamondY = h * (0.62 - 0.08 * std::sin(2 * turn)),
          .fDiamondRadius = h / 10.0,
          .fScroll = int(index) % std::max(1, w)};
}

// The colour at (x, y) with the shapes drawn over `ground`, the later shape on top.
Rgb shapedAt(const Shapes& s, int x, int y, Rgb ground) {
  Rgb c = ground;
  const double d1 = std::hypot(x - s.fDiscX, y - s.fDiscY), d2 = std::hypot(x - s.fRingX, y - s.fRingY);
  const double d3 = std::abs(x - s.fDiamondX) + std::abs(y - s.fDiamondY);
  if (d1 <= s.fDiscRadius) c = kDiscColour;
  if (std::abs(d2 - s.fRingRadius) <= s.fRingHalfWidth) c = kRingColour;
  if (d3 <= s.fDiamondRadius) c = d3 >= s.fDiamondRadius - 2.0 ? kDiamondEdgeColour : kDiamondColour;
  return c;
}

// Which side of the circle of radius r the offset (dx, dy) from its centre lies on, as far as the
// squared distance tells: -1 inside, 1 outside, 0 within a pixel of the circle, where only
// hypot(dx, dy) itself decides. The pixel to spare is far beyond the roundings of either.
int sideOf(double dx, double dy, double r) {
  const double q = dx * dx + dy * dy;
  if (q > (r + 1) * (r + 1)) return 1;
  return r > 1 && q < (r - 1) * (r - 1) ? -1 : 0;
}

// shapedAt's colour, the latest shape asked first and hypot only on the circles' edges: what
// drawPatternOver draws, which has every pixel of the shapes' boxes to draw.
Rgb quickShapedAt(const Shapes& s, int x, int y, Rgb ground) {
  const double d3 = std::abs(x - s.fDiamondX) + std::abs(y - s.fDiamondY);
  if (d3 <= s.fDiamondRadius) return d3 >= s.fDiamondRadius - 2.0 ? kDiamondEdgeColour : kDiamondColour;
  const double dx2 = x - s.fRingX, dy2 = y - s.fRingY;
  const int outer = sideOf(dx2, dy2, s.fRingRadius + s.fRingHalfWidth);
  const int inner = sideOf(dx2, dy2, s.fRingRadius - s.fRingHalfWidth);
  if ((outer < 0 && inner > 0) ||
      ((outer == 0 || inner == 0) && std::abs(std::hypot(dx2, dy2) - s.fRingRadius) <= s.fRingHalfWidth))
    return kRingColour;
  const double dx1 = x - s.fDiscX, dy1 = y - s.fDiscY;
  const int disc = sideOf(dx1, dy1, s.fDiscRadius);
  if (disc < 0 || (disc == 0 && std::hypot(dx1, dy1) <= s.fDiscRadius)) return kDiscColour;
  return ground;
}

void put(std::uint8_t* p, Rgb c, std::uint32_t bytesPerPixel) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  if (bytesPerPixel == 4) p[3] = 255;
}

// The pixels from centre - reach to centre + reach of a side of `size` pixels, with a pixel to
// spare on each end for the roundings of the distances.
struct Span {
  int fFirst, fLast;
};

Span spanAround(double centre, double reach, int size) {
  return {std::max(0, int(std::floor(centre - reach)) - 1),
          std::min(size - 1, int(std::ceil(centre + reach)) + 1)};
}

}  // namespace

Image testPattern(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                  std::uint32_t index) {
  const Layout l = layoutOf(width, height);
  const Shapes s = shapesAt(l, index);
  Image image = blankImage(width, height, bytesPerPixel);
  std::uint8_t* p = image.fPixels.data();
  for (int y = 0; y < l.fHeight; ++y)
    for (int x = 0; x < l.fWidth; ++x, p += bytesPerPixel)
      put(p, shapedAt(s, x, y, groundAt(l, x, y, s.fScroll)), bytesPerPixel);
  return image;
}

Image patternGround(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel) {
  const Layout l = layoutOf(width, height);
  Image image = blankImage(width, height, bytesPerPixel);
  std::uint8_t* p = image.fPixels.data();
  for (int y = 0; y < l.fHeight; ++y)
    for (int x = 0; x < l.fWidth; ++x, p += bytesPerPixel) put(p, groundAt(l, x, y, 0), bytesPerPixel);
  return image;
}

void drawPatternOver(const Image& ground, std::uint32_t index, std::uint8_t* pOut) {
  const Layout l = layoutOf(ground.fWidth, ground.fHeight);
  const Shapes s = shapesAt(l, index);
  const std::uint32_t bpp = ground.fBytesPerPixel;
  const std::size_t stride = std::size_t(l.fWidth) * bpp;
  std::memcpy(pOut, ground.fPixels.data(), ground.fPixels.size());

  // The sweep's rows off the grid lines are one row, moved with the frame.
  const std::uint8_t* sweepRow = nullptr;
  for (int y = l.fBarsEnd; y < l.fSweepEnd; ++y) {
    if (y % l.fCell == 0) continue;
    std::uint8_t* row = pOut + std::size_t(y) * stride;
    if (sweepRow != nullptr) {
      std::memcpy(row, sweepRow, stride);
      continue;
    }
    for (int x = 0; x < l.fWidth; ++x) put(row + std::size_t(x) * bpp, groundAt(l, x, y, s.fScroll), bpp);
    sweepRow = row;
  }

  // Each shape's box, every pixel of it drawn as testPattern draws it. A pixel in two boxes is
  // drawn twice to the same colour: a shape's colour does not depend on what is under it.
  const Span boxes[][2] = {
      {spanAround(s.fDiscX, s.fDiscRadius, l.fWidth), spanAround(s.fDiscY, s.fDiscRadius, l.fHeight)},
      {spanAround(s.fRingX, s.fRingRadius + s.fRingHalfWidth, l.fWidth),
       spanAround(s.fRingY, s.fRingRadius + s.fRingHalfWidth, l.fHeight)},
      {spanAround(s.fDiamondX, s.fDiamondRadius, l.fWidth),
       spanAround(s.fDiamondY, s.fDiamondRadius, l.fHeight)}};
  for (const auto& [across, down] : boxes)
    for (int y = down.fFirst; y <= down.fLast; ++y)
      for (int x = across.fFirst; x <= across.fLast; ++x) {
        std::uint8_t* p = pOut + std::size_t(y) * stride + std::size_t(x) * bpp;
        put(p, quickShapedAt(s, x, y, {p[0], p[1], p[2]}), bpp);
      }
}

}  // namespace fluxgrain::tool
