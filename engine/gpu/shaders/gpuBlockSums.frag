// Texel (j, r): for j below the number of blocks, the sum of the column steps of row r over the
// columns of block j; in the last column, the table position of row r's first pixel.
uniform int uBlocks;
layout(location = 0) out ivec2 oSum;

void main() {
  int j = int(gl_FragCoord.x);
  int r = int(gl_FragCoord.y);
  ivec2 sum = ivec2(0);
  if (j < uBlocks) {
    RowSpans s = rowSpans(r);
    int end = min(j * kBlock + kBlock, uSize.x);
    for (int c = j * kBlock; c < end; ++c) sum += columnStep(s, c);
  } else {
    sum = uStart;
    for (int i = 0; i < r; ++i) sum += edgeStep(uLeftStep, uRightStep, i);
  }
  oSum = sum;
}
