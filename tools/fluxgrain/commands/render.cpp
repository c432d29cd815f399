/*
 * Runs one plug-in over a frame source into a frame sink. runRender first settles, with any preset
 * applied, the plug-in path, the frame size, the frame count and the rate, and only then loads the
 * plug-in. It resolves each --set or --sweep to a parameter index. It then drives either the
 * plug-in's instance or the GPU walk frame by frame, setting parameter values from changeValue
 * before each frame. The output is finished only once at least one frame has been rendered.
 */
#include "tools/fluxgrain/commands/render.h"

#include <cstdio>
#include <vector>

#include "tools/fluxgrain/commands/progress.h"
#include "tools/fluxgrain/defaults.h"
#include "tools/fluxgrain/host/gpuRun.h"
#include "tools/fluxgrain/host/loader.h"
#include "tools/fluxgrain/host/locate.h"
#include "tools/fluxgrain/host/parameterLookup.h"
#include "tools/fluxgrain/host/presets.h"
#include "tools/fluxgrain/media/frameSink.h"
#include "tools/fluxgrain/media/frameSource.h"
#include "tools/fluxgrain/media/pendingFile.h"
#include "tools/fluxgrain/problem.h"

namespace fluxgrain::tool {

namespace {

// A parameter change paired with its index, resolved against the loaded plug-in.
struct Change {
  FFUInt32 fIndex;
  ParamChange fChange;
};

}  // namespace

float changeValue(const ParamChange& change, std::uint64_t index, std::uint64_t total) {
  // A --set, or a run of fewer than two frames, holds FROM. Otherwise t goes from 0 on frame 0 to
  // 1 on frame total-1: FROM 0 and TO 1 over 5 frames gives 0.5 at frame 2.
  if (change.fFrom == change.fTo || total < 2) return change.fFrom;
  const double t = double(index) / double(total - 1);
  return float(double(change.fFrom) + (double(change.fTo) - double(change.fFrom)) * t);
}

void runRender(const Options& options, const std::string& pluginDir) {
  const Options o = withPreset(options);
  const std::string pluginPath = resolvePlugin(o.fTarget, pluginDir);
  // Outputs go into folders that exist: a missing one is named before any work.
  if (o.fOutput != "-") requireFolderOf(o.fOutput);
  // 24-bit frames take 3 bytes per pixel and 32-bit frames take 4.
  const std::uint32_t bytesPerPixel = o.fDepth / 8;
  FrameSource source = openSource(o.fInput, o.fRawWidth, o.fRawHeight, bytesPerPixel);
  const std::uint32_t width = o.fWidth ? o.fWidth : source.fWidth;
  const std::uint32_t height = o.fHeight ? o.fHeight : source.fHeight;
  if (source.fKind == SourceKind::kPattern) {  // drawn at the frame size, never scaled
    source.fWidth = width;
    source.fHeight = height;
  }
  const bool endless = source.fKind == SourceKind::kPattern || source.fKind == SourceKind::kStill;
  // Only a source with a known count can be overrun; an available count of 0 means the count is
  // unknown.
  if (o.fFrames > 0 && source.fAvailable > 0 && o.fFrames > source.fAvailable)
    usageError("--frames " + std::to_string(o.fFrames) + " asks for more frames than " + o.fInput + " holds (" +
               std::to_string(source.fAvailable) + ")");
  // Without --frames, the pattern and a still run kDefaultFrames frames and other sources run
  // their own count. A total of 0 means running until the source ends.
  const std::uint64_t total = o.fFrames > 0 ? o.fFrames : endless ? kDefaultFrames : source.fAvailable;

  PluginPtr plugin = openPlugin(pluginPath);
  const PluginInfo info = describePlugin(*plugin);
  requireDepth(info, o.fDepth);
  if (o.fCopy && !info.fFrameCopy) fail(info.fName + " does not offer FF_PROCESSFRAMECOPY; leave out --copy");
  std::vector<Change> changes;
  bool sweeping = false;
  for (const ParamChange& change : o.fChanges) {
    changes.push_back({resolveParameter(change.fKey, info.fParams, info.fName), change});
    sweeping = sweeping || change.fFrom != change.fTo;
  }
  // With a total of 0, changeValue would hold every sweep at FROM, so a sweep without a known
  // length is refused here.
  if (sweeping && total == 0)
    usageError("--sweep needs to know how many frames the run has: add --frames N");

  // With --gpu the effect runs on the GPU walk instead of the plug-in's instance.
  GpuRunPtr gpu = o.fGpu ? openGpuRun(info, width, height, o.fDepth) : nullptr;
  // Exactly one of gpu and instance is set, and the loop picks its processing call by which one it
  // is.
  InstancePtr instance = gpu ? nullptr : createInstance(*plugin, width, height, o.fDepth);
  // The rate comes from --fps, then from the source, then from kDefaultFps.
  const double fps = o.fFps > 0 ? o.fFps : source.fFps > 0 ? source.fFps : kDefaultFps;
  // A video input's sound goes along into a video output.
  // Numbered PNGs out are numbered from where numbered PNGs in start (in-0001.png: out-0001.png).
  FrameSink sink = openSink(o.fOutput, width, height, fps, source.fKind == SourceKind::kVideo ? o.fInput : "",
                            source.fKind == SourceKind::kSequence ? source.fFirstNumber : 0);

  Image frame = blankImage(width, height, bytesPerPixel);
  Image output = blankImage(width, height, bytesPerPixel);
  Progress progress = startProgress(info.fName, total, o.fQuiet);
  std::uint64_t done = 0;
  for (; total == 0 || done < total; ++done) {
    // With an unknown total, the source ending is the normal stop. With a known total it is an
    // error that says how far the run got.
    if (!readFrame(source, done, frame)) {
      if (total == 0) break;
      fail(o.fInput + " ended after " + std::to_string(done) + " of " + std::to_string(total) + " frames");
    }
    for (const Change& change : changes)
      if (done == 0 || change.fChange.fFrom != change.fChange.fTo) {
        const float value = changeValue(change.fChange, done, total);
        if (gpu)
          setGpuParameter(*gpu, change.fIndex, value);
        else
          setParameter(*instance, change.fIndex, value);
      }
    if (gpu) {
      processGpuFrame(*gpu, frame.fPixels.data(), output.fPixels.data());
      writeFrame(sink, output);
    } else if (o.fCopy) {
      processFrameCopy(*instance, frame.fPixels.data(), output.fPixels.data());
      writeFrame(sink, output);
    } else {
      // The in-place call overwrites frame, so frame itself is what gets written. The GPU walk and
      // --copy fill output instead.
      processFrame(*instance, frame.fPixels.data());
      writeFrame(sink, frame);
    }
    // The progress bar counts frames finished, so the count passed is done + 1.
    showProgress(progress, done + 1);
  }
  endProgress(progress);
  if (done == 0) fail("no frames to render: " + (o.fInput.empty() ? std::string("standard input") : o.fInput) + " is empty");
  finishSink(sink);
  // With raw frames on standard output, the summary goes to standard error so that it does not mix
  // into the frame bytes.
  if (!o.fQuiet)
    std::fprintf(sink.fKind == SinkKind::kRaw ? stderr : stdout, "%s: %llu frames of %ux%u, %u-bit -> %s\n",
                 info.fName.c_str(), static_cast<unsigned long long>(done), unsigned(width), unsigned(height),
                 unsigned(o.fDepth), sink.fKind == SinkKind::kRaw ? "standard output" : o.fOutput.c_str());
}

}  // namespace fluxgrain::tool
