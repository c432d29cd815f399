// Texel (j, r): the table position of the first pixel of block j in row r.
uniform isampler2D uBlockSums;
uniform int uBlocks;
layout(location = 0) out ivec2 oStart;

void main() {
  int j = int(gl_FragCoord.x);
  int r = int(gl_FragCoord.y);
  ivec2 position = texelFetch(uBlockSums, ivec2(uBlocks, r), 0).xy;
  for (int k = 0; k < j; ++k) position += texelFetch(uBlockSums, ivec2(k, r), 0).xy;
  oStart = position;
}
