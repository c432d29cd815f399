// The quads of the exact-quotient check, shared by the kernel test and the pass check's seeds:
// equal top and bottom steps make every column numerator an exact multiple of W, where a quotient
// taken through the reciprocal of W comes out one too small for many widths unless the kernel
// corrects for it.
#pragma once

#include <cstdint>

#include "engine/motion.h"

namespace fluxgrain {

// Column steps, both signs, below and above one pixel (256).
constexpr std::int32_t kQuotientSteps[] = {1, 3, 7, 255, 257, 771, -3, -259};

// A quad starting inside the table, each column moving on by `step` in x and step / 2 in y, each
// row by one pixel in y.
inline WarpQuad exactQuotientQuad(std::int32_t step) {
  WarpQuad q{};
  q.fStartX = 8 * 256 + 128;
  q.fStartY = 2 * 256;
  q.fTopStepX = q.fBottomStepX = step;
  q.fTopStepY = q.fBottomStepY = step / 2;
  q.fLeftStepY = q.fRightStepY = 256;
  return q;
}

}  // namespace fluxgrain
