/*
 * Builds the gallery. runGallery checks that the frame size is even and that every effect's
 * plug-in file exists, makes the output folder and writes the unprocessed pattern. Then, for each
 * effect in kEffectsByKey, it renders a clip and keeps its last frame as a still. renderEffect
 * drives one plug-in instance over the generated test pattern, writing each processed frame to a
 * video and returning the last one as RGB. contactSheet then lays those stills out in a grid with
 * their labels, reading the tiles without changing them.
 */
#include "tools/fluxgrain/commands/gallery.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "effects/effects.h"
#include "tools/fluxgrain/commands/progress.h"
#include "tools/fluxgrain/defaults.h"
#include "tools/fluxgrain/host/loader.h"
#include "tools/fluxgrain/host/locate.h"
#include "tools/fluxgrain/media/font.h"
#include "tools/fluxgrain/media/pendingFile.h"
#include "tools/fluxgrain/media/pattern.h"
#include "tools/fluxgrain/media/png.h"
#include "tools/fluxgrain/media/video.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

// Sheet layout in pixels: at most four tiles per row, kGap between tiles and around the edges,
// labels drawn at twice the font's size.
constexpr int kColumns = 4;
constexpr int kGap = 6;
constexpr int kTextScale = 2;
constexpr std::uint8_t kGround[3] = {28, 28, 32};
constexpr std::uint8_t kInk[3] = {235, 235, 235};

// Renders one effect: every frame into the clip, the last one returned as the still.
Image renderEffect(const std::string& pluginPath, const std::string& label, const Options& o,
                   std::uint32_t width, std::uint32_t height, const std::string& clipPath) {
  PluginPtr plugin = openPlugin(pluginPath);
  // Each instance works on 32-bit frames at the gallery's size. fFps and fFrames of 0 mean unset
  // and fall back to the defaults.
  InstancePtr instance = createInstance(*plugin, width, height, 32);
  VideoWriterPtr clip = createVideo(clipPath, width, height, o.fFps > 0 ? o.fFps : kDefaultFps);
  const std::uint32_t frames = o.fFrames > 0 ? o.fFrames : kDefaultFrames;
  Progress progress = startProgress(label, frames, o.fQuiet);
  Image frame;
  for (std::uint32_t i = 0; i < frames; ++i) {
    // A fresh pattern frame for index i each step, processed in place by the instance and then
    // written to the clip. `frame` outlives the loop so the last one can be returned.
    frame = testPattern(width, height, 4, i);
    processFrame(*instance, frame.fPixels.data());
    writeVideoFrame(*clip, frame);
    showProgress(progress, i + 1);
  }
  endProgress(progress);
  finishVideo(*clip);
  // The last processed frame, turned into RGB, which contactSheet and writePng take.
  return rgbOf(frame);
}

}  // namespace

Image contactSheet(const std::vector<Tile>& tiles) {
  // With no tiles there is nothing to lay out, and a 1x1 blank RGB image is returned.
  if (tiles.empty()) return blankImage(1, 1, 3);
  // Every tile is taken to have the first tile's size, as the gallery's stills do.
  const int tileWidth = int(tiles[0].fPicture.fWidth), tileHeight = int(tiles[0].fPicture.fHeight);
  const int labelHeight = kGlyphHeight * kTextScale + 2 * kGap;
  // Eight 320x240 tiles give 4 columns and (8 + 3) / 4 = 2 rows. The sheet is then 4 * 326 + 6 =
  // 1310 wide and 2 * (240 + labelHeight) + 6 high, where labelHeight is the doubled glyph height
  // plus two gaps.
  const int columns = std::min<int>(kColumns, int(tiles.size()));
  const int rows = (int(tiles.size()) + columns - 1) / columns;
  Image sheet = blankImage(std::uint32_t(columns * (tileWidth + kGap) + kGap),
                           std::uint32_t(rows * (tileHeight + labelHeight) + kGap), 3);
  // Paints the ground: i % 3 picks the R, G or B byte of kGround for each pixel.
  for (std::size_t i = 0; i < sheet.fPixels.size(); ++i) sheet.fPixels[i] = kGround[i % 3];

  for (std::size_t t = 0; t < tiles.size(); ++t) {
    const int left = kGap + int(t % std::size_t(columns)) * (tileWidth + kGap);
    const int top = kGap + int(t / std::size_t(columns)) * (tileHeight + labelHeight);
    const Image& picture = tiles[t].fPicture;
    for (int y = 0; y < tileHeight; ++y)
      std::copy_n(&picture.fPixels[std::size_t(y) * std::size_t(tileWidth) * 3], std::size_t(tileWidth) * 3,
                  &sheet.fPixels[(std::size_t(top + y) * sheet.fWidth + std::size_t(left)) * 3]);
    // Centres the label under its tile, one gap below it.
    const int textLeft = left + (tileWidth - textWidth(tiles[t].fLabel, kTextScale)) / 2;
    drawText(sheet, textLeft, top + tileHeight + kGap, tiles[t].fLabel, kTextScale, kInk);
  }
  return sheet;
}

void runGallery(const Options& o, const std::string& pluginDir) {
  // A width or height of 0 means --size was not given, so the defaults are used.
  const std::uint32_t width = o.fWidth ? o.fWidth : kDefaultWidth, height = o.fHeight ? o.fHeight : kDefaultHeight;
  if (width % 2 != 0 || height % 2 != 0)
    usageError("the gallery's clips need an even width and height; got " + std::to_string(width) + "x" +
               std::to_string(height));
  std::error_code error;
  // Every plug-in must be there before anything is rendered.
  for (const EffectIdentity* effect : kEffectsByKey)
    if (!std::filesystem::is_regular_file(pluginFileIn(pluginDir, effect->fName), error))
      fail("plug-in " + std::string(effect->fName) + ".so not found in " + pluginDir +
           "; build the plug-ins first or give --plugins DIR");

  // The one folder a command makes: OUTDIR, inside a folder that exists, as every output goes.
  std::filesystem::path dir = o.fTarget;
  // "out/" has an empty filename, so the trailing separator is dropped to name the folder itself:
  // "out". requireFolderOf then checks the folder it lies in.
  if (!dir.has_filename()) dir = dir.parent_path();  // "out/"
  requireFolderOf(dir.string());
  // An existing folder is not an error here, so the gallery can be written again into the same
  // OUTDIR.
  std::filesystem::create_directory(dir, error);
  if (error) fail("cannot create the folder " + o.fTarget + ": " + error.message());

  writePng((dir / "pattern.png").string(), testPattern(width, height, 3, 0));
  std::vector<Tile> tiles;
  for (const EffectIdentity* effect : kEffectsByKey) {
    Image still = renderEffect(pluginFileIn(pluginDir, effect->fName), effect->fWord, o, width, height,
                               (dir / (std::string(effect->fName) + ".mp4")).string());
    writePng((dir / (std::string(effect->fName) + ".png")).string(), still);
    // The still is moved into its tile only after its PNG has been written.
    tiles.push_back({effect->fWord, std::move(still)});
  }
  writePng((dir / "contact-sheet.png").string(), contactSheet(tiles));
  if (!o.fQuiet)
    std::printf("gallery of %zu effects (%ux%u, %u frames each) in %s\n", tiles.size(), unsigned(width),
                unsigned(height), unsigned(o.fFrames > 0 ? o.fFrames : kDefaultFrames), o.fTarget.c_str());
}

}  // namespace fluxgrain::tool
