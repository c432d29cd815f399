#include "tests/fuzz/passCase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/cpu/feedbackPass.h"
#include "engine/tables/waveTable.h"
#include "shell/instance.h"
#include "tests/robust/inProcessHost.h"

namespace fluxgrain::fuzz {

namespace {

// The pass as decoded: sizes and constants, the table and direction table, the two frames.
struct PassCase {
  std::int32_t fWidth, fHeight, fBytesPerPixel, fTableFactor;
  bool fAngleCodes;
  std::uint8_t fShape;
  std::size_t fMisalign;
  std::int32_t fWeight, fAngMul, fDirMask;
  WarpQuad fQuad;
  std::vector<std::int32_t> fCells;
  // The narrowest form every cell fits, as an instance keeps it; both empty for int32.
  std::vector<std::uint8_t> fByteCells;      // displacements of dx and dy in [-8, 7]
  std::vector<std::uint16_t> fCompactCells;  // 16 bits, where the cells do not fit 8
  const DirEntry* fDirTable = nullptr;        // angle codes only
  std::vector<std::int32_t> fCodeOffsets;     // angle codes only, and not always
  std::vector<std::uint8_t> fInput, fFeedback;
  // Where the cuts of the frame walked in bands come from: the pixel and table seeds (no field of
  // its own, so that the inputs keep their layout).
  std::uint64_t fBandSeed;

  std::size_t frameBytes() const {
    return std::size_t(fWidth) * std::size_t(fHeight) * std::size_t(fBytesPerPixel);
  }
};

struct ReadField {
  Reader& fIn;
  void operator()(std::uint8_t& v) { v = fIn.byte(); }
  void operator()(std::uint16_t& v) { v = fIn.half(); }
  void operator()(std::uint32_t& v) { v = fIn.word(); }
};
struct WriteField {
  Writer& fOut;
  void operator()(std::uint8_t v) { fOut.byte(v); }
  void operator()(std::uint16_t v) { fOut.half(v); }
  void operator()(std::uint32_t v) { fOut.word(v); }
};

// The direction table the angle-code plug-ins build, made once; a case changes some entries and
// puts them back afterwards (DirOverrides), which costs less than a copy per case.
std::vector<DirEntry>& builtDirTable() {
  static std::vector<DirEntry> table(directionTable(), directionTable() + kDirEntries);
  return table;
}

// The cells of a plug-in's table at one frame size; the last one is kept, since the builders
// are the slowest part of a case and the fuzzer varies other fields of an input more often.
const std::vector<std::int32_t>& pluginCells(const PluginDef& def, std::int32_t w, std::int32_t h,
                                            std::int32_t bpp) {
  static struct {
    const PluginDef* fDef = nullptr;
    std::int32_t fW = 0, fH = 0, fBpp = 0;
    std::vector<std::int32_t> fCells;
  } last;
  if (last.fDef != &def || last.fW != w || last.fH != h || last.fBpp != bpp) {
    const VideoInfoStruct info{FFUInt32(w), FFUInt32(h), bpp == 4 ? FF_DEPTH_32 : FF_DEPTH_24, 1};
    PlugObj* obj = instantiate(def, &info);
    if (obj == nullptr) {
      std::fprintf(stderr, "%s refused %dx%d\n", def.fName, w, h);
      std::abort();
    }
    last.fCells.resize(waveTableCells(*obj, def.fProfile.fTableFactor));
    for (std::size_t i = 0; i < last.fCells.size(); ++i)
      last.fCells[i] = waveTableCell(*obj, def.fProfile.fOrbit, i);
    deInstantiate(obj);
    last.fDef = &def;
    last.fW = w;
    last.fH = h;
    last.fBpp = bpp;
  }
  return last.fCells;
}

void fillCells(const PassFields& s, PassCase& c, const Reader& free) {
  const std::size_t cells = std::size_t(c.fTableFactor) * std::size_t(c.fTableFactor) *
                            std::size_t(c.fWidth) * std::size_t(c.fHeight);
  Mixer mix{s.fTableSeed};
  const std::int32_t lowest = c.fAngleCodes ? 0 : INT16_MIN;
  const std::int32_t highest = c.fAngleCodes ? UINT16_MAX : INT16_MAX;
  switch (s.fTable & 3) {
    case kPluginTable:
      break;  // filled by the caller
    case kPaletteTable: {
      c.fCells.resize(cells);
      const int bits = s.fSpreadBits % 33;
      const std::uint32_t mask = bits >= 32 ? ~0u : (1u << bits) - 1;
      for (std::int32_t& cell : c.fCells) {
        const std::uint32_t base = s.fPalette[mix.next() % (1 + s.fPaletteSize % 8)];
        cell = bits == 32 ? std::int32_t(mix.next())
                          : wrapAdd(std::int32_t(base), std::int32_t((mix.next() & mask) - mask / 2));
      }
      break;
    }
    case kEdgeTable: {
      c.fCells.resize(cells);
      for (std::int32_t& cell : c.fCells) {
        const std::uint32_t r = mix.next();
        cell = (r & 1) ? lowest + std::int32_t(r >> 1) % 4 : highest - std::int32_t(r >> 1) % 4;
      }
      for (int i = 0; i < s.fOutliers % 4; ++i) {
        const std::uint32_t r = mix.next();
        c.fCells[r % cells] = (r & 1) ? lowest - 1 : highest + 1;
      }
      break;
    }
    case kByteTable: {
      c.fCells.assign(cells, 0);
      const std::size_t words = free.restSize() / 4;
      const std::uint8_t* b = free.rest();
      for (std::size_t i = 0; words > 0 && i < cells; ++i) {
        const std::uint8_t* w = b + 4 * (i % words);
        c.fCells[i] = std::int32_t(std::uint32_t(w[0]) << 24 | w[1] << 16 | w[2] << 8 | w[3]);
      }
      break;
    }
  }
  for (int i = 0; i < s.fCellOverrides % (kOverrides + 1); ++i)
    c.fCells[s.fCellAt[i] % cells] = std::int32_t(s.fCellValue[i]);
  // The narrow forms as the builders make them, with the padding the walk's gathers read.
  const bool bytes = !c.fAngleCodes && std::all_of(c.fCells.begin(), c.fCells.end(),
                                                   [&](std::int32_t v) {
                                                     return fitsByteCell(v, c.fWidth);
                                                   });
  const bool fits = std::all_of(c.fCells.begin(), c.fCells.end(), [&](std::int32_t v) {
    return v >= lowest && v <= highest;
  });
  if (bytes) {
    for (std::int32_t v : c.fCells) c.fByteCells.push_back(byteCell(v, c.fWidth));
    c.fByteCells.insert(c.fByteCells.end(), 3, 0);
  } else if (fits) {
    c.fCompactCells.assign(c.fCells.begin(), c.fCells.end());
    c.fCompactCells.push_back(0);
  }
}

// The entries of the shared direction table a case replaced, put back when it is done.
struct DirOverrides {
  std::vector<std::pair<std::uint16_t, DirEntry>> fKept;
  DirOverrides() = default;
  DirOverrides(const DirOverrides&) = delete;
  DirOverrides& operator=(const DirOverrides&) = delete;
  void apply(const PassFields& s) {
    std::vector<DirEntry>& table = builtDirTable();
    for (int i = 0; i < s.fDirOverrides % (kOverrides + 1); ++i) {
      fKept.emplace_back(s.fDirAt[i], table[s.fDirAt[i]]);
      table[s.fDirAt[i]] = {std::int32_t(s.fDirCos[i]), std::int32_t(s.fDirSin[i])};
    }
  }
  ~DirOverrides() {
    for (auto it = fKept.rbegin(); it != fKept.rend(); ++it) builtDirTable()[it->first] = it->second;
  }
};

PassCase decode(const std::uint8_t* data, std::size_t size, DirOverrides& dir) {
  Reader in(data, size);
  const PassFields s = readPassFields(in);
  PassCase c{};
  c.fShape = s.fShape;
  c.fWidth = frameSide(s.fWidth);
  c.fHeight = std::min<std::int32_t>(frameSide(s.fHeight),
                                     std::max<std::int32_t>(1, std::int32_t(kMaxPixels / c.fWidth)));
  c.fBytesPerPixel = (s.fShape & kWidePixels) ? 4 : 3;
  c.fAngleCodes = (s.fShape & kAngleCodes) != 0;
  c.fTableFactor = 1 + s.fTableFactor % 4;
  c.fMisalign = s.fMisalign % 32;
  c.fWeight = s.fWeight % 257;
  c.fAngMul = std::int32_t(s.fAngMul);
  c.fDirMask = s.fDirMask;
  c.fBandSeed = std::uint64_t(s.fPixelSeed) << 32 | s.fTableSeed;
  std::int32_t* quad[10] = {&c.fQuad.fStartX,     &c.fQuad.fStartY,     &c.fQuad.fTopStepX,
                            &c.fQuad.fTopStepY,   &c.fQuad.fBottomStepX, &c.fQuad.fBottomStepY,
                            &c.fQuad.fLeftStepX,  &c.fQuad.fLeftStepY,  &c.fQuad.fRightStepX,
                            &c.fQuad.fRightStepY};
  for (int i = 0; i < 10; ++i) *quad[i] = std::int32_t(s.fQuad[i]) >> (s.fQuadShift[i] % 32);
  if ((s.fTable & 3) == kPluginTable) {
    const PluginDef& def = *kEffectRecords[(s.fTable >> 2) % std::size(kEffectRecords)];
    c.fTableFactor = def.fProfile.fTableFactor;
    c.fAngleCodes = def.fProfile.fOrbit;
    const std::int64_t rowCells = std::int64_t(c.fTableFactor) * c.fTableFactor * c.fWidth;
    c.fHeight = std::max<std::int32_t>(1, std::min<std::int32_t>(c.fHeight, std::int32_t(kMaxCells / rowCells)));
    c.fCells = pluginCells(def, c.fWidth, c.fHeight, c.fBytesPerPixel);
  } else {
    while (c.fTableFactor > 1 && std::int64_t(c.fTableFactor) * c.fTableFactor * c.fWidth *
                                         c.fHeight > kMaxCells)
      --c.fTableFactor;
  }
  fillCells(s, c, in);
  if (c.fAngleCodes) {
    dir.apply(s);
    c.fDirTable = builtDirTable().data();
    // What the frame calls fill for the fast walks: each code's pixel offset under this
    // multiplier, the reference's sum regrouped.
    if (!(s.fShape & kNoCodeOffsets)) c.fCodeOffsets.resize(kDirEntries);
    for (std::int32_t code = 0; code < std::int32_t(c.fCodeOffsets.size()); ++code) {
      const DirEntry d = c.fDirTable[(wrapMul(code, c.fAngMul) >> 8) & c.fDirMask];
      c.fCodeOffsets[code] = wrapAdd(wrapMul(d.fCos >> kDirShift, c.fWidth), d.fSin >> kDirShift);
    }
  }
  const std::size_t n = c.frameBytes();
  c.fInput.resize(n);
  c.fFeedback.resize(n);
  Mixer mix{s.fPixelSeed};
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t pixel = i / std::size_t(c.fBytesPerPixel);
    const bool ramp = (s.fRampPixels & 1) != 0;
    c.fInput[i] = ramp ? std::uint8_t(pixel % std::size_t(c.fWidth)) : std::uint8_t(mix.next());
    c.fFeedback[i] = ramp ? std::uint8_t(pixel / std::size_t(c.fWidth)) : std::uint8_t(mix.next());
  }
  const std::uint8_t* free = in.rest();
  for (std::size_t i = 0; i < in.restSize() && i < 2 * n; ++i)
    (i < n ? c.fInput[i] : c.fFeedback[i - n]) ^= free[i];
  return c;
}

constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

// A frame buffer with guard bytes on both sides, the frame starting `misalign` bytes further.
struct Guarded {
  std::vector<std::uint8_t> fBytes;
  std::size_t fStart = 0, fSize = 0;
  Guarded() = default;
  Guarded(std::size_t size, std::size_t misalign)
      : fBytes(kGuard + misalign + size + kGuard, kGuardByte), fStart(kGuard + misalign), fSize(size) {}
  std::uint8_t* frame() { return fBytes.empty() ? nullptr : fBytes.data() + fStart; }
  bool guardsKept() const {
    const auto kept = [](std::uint8_t b) { return b == kGuardByte; };
    return std::all_of(fBytes.begin(), fBytes.begin() + std::ptrdiff_t(fStart), kept) &&
           std::all_of(fBytes.begin() + std::ptrdiff_t(fStart + fSize), fBytes.end(), kept);
  }
};

// What one kernel writes; each kernel gets its own.
struct Written {
  Guarded fOutput, fInputCopy, fOutputCopy, fInPlace;  // fInPlace: the input, processed in place
};

// Whether a context holds one table only, as instances do: the narrowest form every cell fits.
constexpr bool kOneTable = true;

// The only place that says how a context holds its table (kOneTable).
PassContext passContext(const PassCase& c, const std::uint8_t* input, const std::uint8_t* feedback,
                        Written& w) {
  const bool bytes = !c.fByteCells.empty(), compact = !c.fCompactCells.empty();
  PassContext ctx{};
  ctx.fInput = input;
  ctx.fFeedback = feedback;
  ctx.fOutput = w.fOutput.frame();
  ctx.fTable = kOneTable && (bytes || compact) ? nullptr : c.fCells.data();
  ctx.fCompactTable = compact ? c.fCompactCells.data() : nullptr;
  ctx.fByteTable = bytes ? c.fByteCells.data() : nullptr;
  ctx.fDirTable = c.fDirTable;
  ctx.fCodeOffsets = c.fCodeOffsets.empty() ? nullptr : c.fCodeOffsets.data();
  ctx.fWidth = c.fWidth;
  ctx.fHeight = c.fHeight;
  ctx.fTableWidth = c.fTableFactor * c.fWidth;
  ctx.fLastCell = std::int32_t(c.fCells.size()) - 1;
  ctx.fLastPixel = c.fWidth * c.fHeight - 1;
  ctx.fWeight = c.fWeight;
  ctx.fAngMul = c.fAngMul;
  ctx.fDirMask = c.fDirMask;
  ctx.fCopies.fInputCopy = w.fInputCopy.frame();
  ctx.fCopies.fOutputCopies[0] = w.fOutputCopy.frame();
  ctx.fCopies.fOutputCopies[1] = w.fInPlace.frame();
  return ctx;
}

std::string describe(const PassCase& c) {
  char text[320];
  const WarpQuad& q = c.fQuad;
  std::snprintf(text, sizeof text,
                "%dx%d, %d bytes a pixel, factor %d, %s cells%s%s, weight %d, ang mul %d, mask %d, "
                "quad start %d %d top %d %d bottom %d %d left %d %d right %d %d",
                c.fWidth, c.fHeight, c.fBytesPerPixel, c.fTableFactor,
                c.fAngleCodes ? "angle-code" : "displacement",
                !c.fByteCells.empty() ? " (8-bit)" : c.fCompactCells.empty() ? "" : " (16-bit)",
                c.fAngleCodes && c.fCodeOffsets.empty() ? " without code offsets" : "", c.fWeight, c.fAngMul, c.fDirMask,
                q.fStartX, q.fStartY, q.fTopStepX, q.fTopStepY, q.fBottomStepX, q.fBottomStepY,
                q.fLeftStepX, q.fLeftStepY, q.fRightStepX, q.fRightStepY);
  return text;
}

[[noreturn]] void finding(const PassCase& c, const char* kernel, const char* what) {
  std::fprintf(stderr, "%s: %s\n  case: %s\n", kernel, what, describe(c).c_str());
  std::abort();
}

// Rows fFirstRow up to fEndRow of the frame, and the walk that walks them; a case's frame is cut
// into kMaxBands at most.
constexpr std::size_t kMaxBands = 12;
struct Band {
  PassEntry fRun;
  std::int32_t fFirstRow, fEndRow;
};

// Runs kernels on bands of the frame, in order, on their own buffers; the input and feedback
// frames must come out untouched.
Written runKernel(const PassCase& c, const char* name, const std::vector<Band>& bands,
                  Guarded& input, Guarded& feedback) {
  const std::size_t n = c.frameBytes();
  Written w;
  w.fOutput = Guarded(n, c.fMisalign);
  if (c.fShape & kInputCopy) w.fInputCopy = Guarded(n, c.fMisalign);
  if (c.fShape & kOutputCopy) w.fOutputCopy = Guarded(n, c.fMisalign);
  const std::uint8_t* in = input.frame();
  if (c.fShape & kInPlace) {
    w.fInPlace = input;
    in = w.fInPlace.frame();
  }
  PassContext ctx = passContext(c, in, feedback.frame(), w);
  for (const Band& band : bands) {
    ctx.fFirstRow = band.fFirstRow;
    ctx.fEndRow = band.fEndRow;
    band.fRun(ctx, c.fQuad, c.fBytesPerPixel, c.fAngleCodes);
  }
  if (!std::equal(c.fInput.begin(), c.fInput.end(), input.frame()) || !input.guardsKept())
    finding(c, name, "wrote into the input frame");
  if (!std::equal(c.fFeedback.begin(), c.fFeedback.end(), feedback.frame()) ||
      !feedback.guardsKept())
    finding(c, name, "wrote into the feedback frame");
  return w;
}

void expectSame(const PassCase& c, const char* name, const Guarded& want, const Guarded& got,
                const char* what) {
  if (want.fBytes == got.fBytes) return;
  const auto at = std::mismatch(want.fBytes.begin(), want.fBytes.end(), got.fBytes.begin()).first -
                  want.fBytes.begin();
  char text[160];
  std::snprintf(text, sizeof text, "%s differs from the reference at byte %td of %zu (pixel %td)",
                what, at - std::ptrdiff_t(want.fStart), want.fSize,
                (at - std::ptrdiff_t(want.fStart)) / c.fBytesPerPixel);
  finding(c, name, text);
}

void expectSameWritten(const PassCase& c, const char* name, const Written& want,
                       const Written& got) {
  expectSame(c, name, want.fOutput, got.fOutput, "output");
  expectSame(c, name, want.fInputCopy, got.fInputCopy, "input copy");
  expectSame(c, name, want.fOutputCopy, got.fOutputCopy, "output copy");
  expectSame(c, name, want.fInPlace, got.fInPlace, "frame processed in place");
}

// The frame in bands, as runFeedbackPass walks the frames it measures, each by the next of
// `walks` in turn from one the case picks: cut at rows the case's band seed gives, on multiples
// of 16 rows (the picker's) and between them, with empty bands and bands of one row among them.
// `name` says which rows each band starts at and its walk.
std::vector<Band> caseBands(const PassCase& c, const std::vector<FastKernel>& walks,
                            std::string& name) {
  Mixer mix{c.fBandSeed};
  std::vector<Band> bands;
  std::size_t next = mix.next() % walks.size();
  name = "bands (first row:walk) ";
  for (std::int32_t row = 0; row < c.fHeight; next = (next + 1) % walks.size()) {
    const std::uint32_t r = mix.next();
    const std::int32_t rows = r % 4 == 0 ? 0
                              : r % 4 == 1 ? 1
                              : r % 4 == 2 ? 16 - row % 16 + 16 * std::int32_t(r / 4 % 2)
                                           : 1 + std::int32_t(r / 4 % std::uint32_t(c.fHeight));
    const std::int32_t end =
        bands.size() + 1 == kMaxBands ? c.fHeight : std::min(c.fHeight, row + rows);
    bands.push_back({walks[next].fRun, row, end});
    name += std::to_string(row) + ':' + walks[next].fName + ' ';
    row = end;
  }
  return bands;
}

}  // namespace

std::int32_t frameSide(std::uint16_t v) {
  return 1 + (v & 0x8000 ? v % kMaxSide : v % kSmallSide);
}

std::uint16_t sideValue(std::int32_t side) {
  if (side <= kSmallSide) return std::uint16_t(side - 1);
  constexpr std::int32_t kTop = 0x8000 % kMaxSide;
  return std::uint16_t(0x8000 + (side - 1 - kTop + kMaxSide) % kMaxSide);
}

PassFields readPassFields(Reader& in) {
  PassFields s;
  ReadField io{in};
  transfer(io, s);
  return s;
}

std::vector<std::uint8_t> fieldBytes(PassFields fields, const std::vector<std::uint8_t>& free) {
  Writer out;
  WriteField io{out};
  transfer(io, fields);
  out.fBytes.insert(out.fBytes.end(), free.begin(), free.end());
  return out.fBytes;
}

std::vector<FastKernel> fastKernels() {
  std::vector<FastKernel> kernels;
  for (std::int32_t i = 1; i < kPassKernelCount; ++i)  // every walk of the table but the reference
    if (passKernelAvailable(PassKernel(i))) kernels.push_back({kWalkRows[i].fName, kPassEntries[i]});
  return kernels;
}

void checkPass(const std::uint8_t* data, std::size_t size) {
  static const std::vector<FastKernel> kernels = fastKernels();
  DirOverrides dir;
  const PassCase c = decode(data, size, dir);
  const std::size_t n = c.frameBytes();
  Guarded input(n, c.fMisalign);
  std::copy(c.fInput.begin(), c.fInput.end(), input.frame());
  // The fast walks read each 24-bit feedback pixel as a 4-byte word: the slack is the frame's.
  Guarded feedback(n + kFeedbackSlack, c.fMisalign);
  feedback.fSize = n;
  std::copy(c.fFeedback.begin(), c.fFeedback.end(), feedback.frame());
  const Written want =
      runKernel(c, "reference", {{referencePass, 0, INT32_MAX}}, input, feedback);
  for (const Guarded* g : {&want.fOutput, &want.fInputCopy, &want.fOutputCopy, &want.fInPlace})
    if (!g->guardsKept()) finding(c, "reference", "wrote past a frame");
  for (const FastKernel& k : kernels)
    expectSameWritten(c, k.fName, want,
                      runKernel(c, k.fName, {{k.fRun, 0, INT32_MAX}}, input, feedback));
  static const std::vector<FastKernel> walks = [] {
    std::vector<FastKernel> all{{kWalkRows[0].fName, referencePass}};
    all.insert(all.end(), kernels.begin(), kernels.end());
    return all;
  }();
  std::string name;
  const std::vector<Band> bands = caseBands(c, walks, name);
  expectSameWritten(c, name.c_str(), want, runKernel(c, name.c_str(), bands, input, feedback));
}

}  // namespace fluxgrain::fuzz
