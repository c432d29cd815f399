// The walk: each pixel's table cell, the feedback pixel it points to, and the blend
// (referencePass.cpp). Texel rows are frame rows, or frame rows from the bottom up where a
// texture is flipped.
uniform isampler2D uBlockStarts;
uniform sampler2D uInput;
uniform sampler2D uFeedback;
uniform usampler2D uTable;   // the cells in rows of 2^uTableShift, cell i at (i mod 2^s, i / 2^s)
uniform isampler2D uDirections;  // the direction table, entry e at (e mod 2^8, e / 2^8)
uniform int uTableShift;
uniform int uTableWidth;     // K*W
uniform int uLastCell;       // K*K*W*H - 1
uniform int uTableKind;      // kInt32Cells, kAngleCodeCells (uint16), kInt16Cells or kByteCells
uniform bool uAngleCodes;
uniform int uAngMul;
uniform int uDirMask;
uniform int uWeight;
uniform bool uFlipInput, uFlipFeedback, uFlipOutput;
layout(location = 0) out vec4 oColor;

int tableCell(int idx) {
  int cell = int(texelFetch(uTable, ivec2(idx & ((1 << uTableShift) - 1), idx >> uTableShift), 0).r);
  if (uTableKind == kInt16Cells) return (cell << 16) >> 16;
  if (uTableKind == kByteCells) return ((cell << 28) >> 28) + uSize.x * ((cell << 24) >> 28);
  return cell;
}

// The bytes of an 8-bit normalized texel: k / 255 comes back as k.
ivec4 texelBytes(vec4 v) { return ivec4(v * 255.0 + 0.5); }

void main() {
  int w = uSize.x, h = uSize.y;
  int c = int(gl_FragCoord.x);
  int fy = int(gl_FragCoord.y);
  int r = uFlipOutput ? h - 1 - fy : fy;

  int j = c >> kBlockShift;
  ivec2 position = texelFetch(uBlockStarts, ivec2(j, r), 0).xy;
  RowSpans s = rowSpans(r);
  for (int i = j << kBlockShift; i < c; ++i) position += columnStep(s, i);

  int idx = clamp((position.y >> 8) * uTableWidth + (position.x >> 8), 0, uLastCell);
  int p = r * w + c;
  int offset = tableCell(idx);
  if (uAngleCodes) {
    int e = ((offset * uAngMul) >> 8) & uDirMask;
    ivec2 d = texelFetch(uDirections, ivec2(e & ((1 << kDirRowShift) - 1), e >> kDirRowShift), 0).xy;
    offset = (d.x >> kDirShift) * w + (d.y >> kDirShift);
  }
  int src = clamp(p + offset, 0, w * h - 1);
  int srcRow = int(divide(uint(src), uDivideW));
  int srcCol = src - srcRow * w;

  ivec4 a = texelBytes(texelFetch(uInput, ivec2(c, uFlipInput ? h - 1 - r : r), 0));
  ivec4 b = texelBytes(texelFetch(uFeedback, ivec2(srcCol, uFlipFeedback ? h - 1 - srcRow : srcRow), 0));
  ivec4 blended = (a + (((b - a) * uWeight) >> 8)) & 255;
  oColor = vec4(blended) / 255.0;
}
