// What the walk's three passes share: the frame's warp quad and the integer steps of the walk,
// as the CPU engine defines them (passContext.h). GLSL's int + - * wrap to 32 bits and its >>
// of an int extends the sign, as the engine's; its / of negative ints is left to each GPU, and
// a division costs tens of instructions, so the divisions (all by W or H) are unsigned ones
// done by multiplication. The GLSL version and the constants the shaders share with the engine
// (kBlockShift, kDirShift, kDirRowShift, the table kinds) come before this piece,
// as #defines that gpuWalk.cpp makes from its own constants.

uniform ivec2 uSize;  // W, H
// Division by W and by H as a multiplication (Granlund and Montgomery, exact for every 32-bit
// dividend): the multiplier, the first and the second shift.
uniform uvec3 uDivideW, uDivideH;
// The quad: the table position of corner 1 and the steps of its four edges, 8 fractional bits.
uniform ivec2 uStart;
uniform ivec2 uTopStep, uBottomStep, uLeftStep, uRightStep;

uint divide(uint n, uvec3 d) {
  uint high, low;
  umulExtended(n, d.x, high, low);
  return (high + ((n - high) >> d.y)) >> d.z;
}

// n / d truncated toward zero.
int truncDiv(int n, uvec3 d) {
  uint q = divide(uint(n >= 0 ? n : -n), d);
  return n >= 0 ? int(q) : -int(q);
}

ivec2 truncDiv(ivec2 n, uvec3 d) { return ivec2(truncDiv(n.x, d), truncDiv(n.y, d)); }

// The step of one edge (both coordinates) at row r of H, between two edge steps.
ivec2 edgeStep(ivec2 from, ivec2 to, int r) {
  return truncDiv(uSize.y * from + r * (to - from), uDivideH);
}

// Row r's column steps: column c moves the table position on by (span * c + base) / W.
struct RowSpans {
  ivec2 span;
  ivec2 base;
};

RowSpans rowSpans(int r) {
  ivec2 a = edgeStep(uTopStep, uBottomStep, r);
  ivec2 b = edgeStep(uBottomStep, uTopStep, r);
  return RowSpans(b - a, uSize.x * a);
}

ivec2 columnStep(RowSpans s, int c) { return truncDiv(s.span * c + s.base, uDivideW); }

// The walk's positions are sums along the rows and down the left edge: the first pass sums each
// block of kBlock columns of every row, the second adds up the blocks before each, and the walk
// adds the columns of its own block.
const int kBlock = 1 << kBlockShift;
