/*
 * Turns the play state into overlay text and paints that text onto a panel image. overlayLines
 * builds the lines from OverlayFacts, and overlayPanel sizes a panel to fit them, fills it with
 * the ground colour and draws each line with the shared font.
 */
#include "tools/fluxgrain/live/overlay.h"

#include <algorithm>
#include <cstdio>

#include "tools/fluxgrain/media/font.h"

namespace fluxgrain::tool {

namespace {

// RGBA, so the panel is dark and partly transparent (alpha 160 of 255); the ink colours below are
// RGB only.
constexpr std::uint8_t kGround[4] = {0, 0, 0, 160};
constexpr std::uint8_t kInk[3] = {235, 235, 235};
constexpr std::uint8_t kMarked[3] = {255, 200, 40};
constexpr int kMargin = 4, kLineGap = 3;

}  // namespace

std::vector<OverlayLine> overlayLines(const OverlayFacts& facts) {
  std::vector<OverlayLine> lines;
  lines.push_back({std::to_string(facts.fEffectNumber) + "/" + std::to_string(facts.fEffectCount) + " " + facts.fEffect});
  std::size_t column = 0;  // the values line up after the longest name
  // Each name is padded to the longest name plus two, e.g. "Blend" and "Mix" give a column of 7,
  // so every value starts at the same place.
  for (const std::string& name : facts.fNames) column = std::max(column, name.size() + 2);
  for (std::size_t i = 0; i < facts.fNames.size(); ++i) {
    const bool selected = i == facts.fSelected;
    std::string name = facts.fNames[i];
    name.resize(column, ' ');
    // fValues must hold at least as many entries as fNames.
    lines.push_back({(selected ? "> " : "  ") + name + facts.fValues[i], selected});
  }
  char timing[64];
  // A negative GPU time means no GPU walk, so only one time is shown.
  if (facts.fGpuMs < 0)
    std::snprintf(timing, sizeof timing, "frame %.2f ms  %.1f fps", facts.fProcessMs, facts.fFps);
  else
    std::snprintf(timing, sizeof timing, "CPU %.2f ms  GPU %.2f ms  %.1f fps", facts.fProcessMs, facts.fGpuMs,
                  facts.fFps);
  lines.push_back({timing});
  if (facts.fFrozen) lines.push_back({"input frozen"});
  if (!facts.fRemote.empty()) lines.push_back({facts.fRemote});
  if (!facts.fStatus.empty()) lines.push_back({facts.fStatus});
  return lines;
}

Image overlayPanel(const std::vector<OverlayLine>& lines, int scale) {
  int widest = 0;
  for (const OverlayLine& line : lines) widest = std::max(widest, textWidth(line.fText, scale));
  const int lineHeight = (kGlyphHeight + kLineGap) * scale;
  // The height counts one gap fewer than lines, since no gap follows the last line.
  Image panel = blankImage(std::uint32_t(widest + 2 * kMargin * scale),
                           std::uint32_t(int(lines.size()) * lineHeight - kLineGap * scale + 2 * kMargin * scale), 4);
  // Each byte takes its channel of kGround by its place within the pixel.
  for (std::size_t i = 0; i < panel.fPixels.size(); ++i) panel.fPixels[i] = kGround[i % 4];
  for (std::size_t i = 0; i < lines.size(); ++i)
    drawText(panel, kMargin * scale, kMargin * scale + int(i) * lineHeight, lines[i].fText, scale,
             lines[i].fSelected ? kMarked : kInk);
  // The text is drawn in colour only; make it opaque so that it stays readable over any picture.
  for (std::size_t i = 0; i < panel.fPixels.size(); i += 4)
    if (panel.fPixels[i] != kGround[0] || panel.fPixels[i + 1] != kGround[1] || panel.fPixels[i + 2] != kGround[2])
      panel.fPixels[i + 3] = 255;
  return panel;
}

}  // namespace fluxgrain::tool
