/*
 * Runs one built-in effect's GPU walk on a worker thread that owns a windowless EGL context, so
 * every GL call of the run stays on that thread. Callers hand it one job at a time through post,
 * which fills a single std::function slot guarded by a mutex and condition variable; waitIdle
 * blocks until the slot is empty again. openGpuRun starts the thread and posts the setup,
 * startGpuFrame posts each frame and finishGpuFrame collects it, and the closer posts the teardown
 * before asking the thread to quit. Failures are written to fError on the thread and raised with
 * fail on the caller's side once the job is done.
 */
#include "tools/fluxgrain/host/gpuRun.h"

#include <string>

#include "tools/fluxgrain/problem.h"

#if FLUXGRAIN_TOOL_GPU
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "effects/effects.h"
#include "engine/gpu/gpuWalk.h"
#include "gl/eglContext.h"
#include "shell/instanceApi.h"
#endif

namespace fluxgrain::tool {

#if FLUXGRAIN_TOOL_GPU

struct GpuRun {
  // The run's thread and the one job it has (empty when it is idle).
  std::thread fThread;
  // fChanged is signalled both when a job or fQuit arrives and when a job finishes, so serve, post
  // and waitIdle all wait on this one variable.
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::function<void()> fJob;
  bool fQuit = false;

  // Touched by the jobs only, or by the caller while no job runs.
  EglContext* fContext = nullptr;
  // Set by openGpuRun from the matching record in kEffectRecords before the thread starts.
  const PluginDef* fDef = nullptr;
  PlugObj* fObj = nullptr;
  GpuWalk* fWalk = nullptr;
  GLuint fInput = 0;
  // The frame size the instance, the input texture and the caller's buffers are made for; every
  // frame must be exactly this size.
  std::uint32_t fWidth = 0, fHeight = 0;
  std::string fError;  // the last job's failure, one line
  double fMs = 0;      // the last frame's time
};

namespace {

// The thread's loop. It holds the lock only while waiting and while clearing the slot, so the job
// itself runs unlocked.
void serve(GpuRun& run) {
  std::unique_lock<std::mutex> lock(run.fMutex);
  for (;;) {
    run.fChanged.wait(lock, [&run] { return run.fJob || run.fQuit; });
    // A pending job runs even when fQuit is set; the thread leaves only once the slot is empty.
    if (!run.fJob) return;
    lock.unlock();
    // A job that throws (out of memory) fails like one that reports its failure.
    try {
      run.fJob();
    } catch (const std::exception& e) {
      run.fError = std::string("--gpu: ") + e.what();
    }
    lock.lock();
    // The slot is cleared only after the job has ended, and under the mutex, so a caller returning
    // from waitIdle sees the job's fError, fMs and output bytes.
    run.fJob = nullptr;
    run.fChanged.notify_all();
  }
}

void waitIdle(GpuRun& run) {
  std::unique_lock<std::mutex> lock(run.fMutex);
  run.fChanged.wait(lock, [&run] { return !run.fJob; });
}

// Hands `job` to the run's thread once the job before it is done.
void post(GpuRun& run, std::function<void()> job) {
  std::unique_lock<std::mutex> lock(run.fMutex);
  // Because this waits for an empty slot, at most one job is ever queued; a second post blocks its
  // caller until the job before it has finished.
  run.fChanged.wait(lock, [&run] { return !run.fJob; });
  run.fJob = std::move(job);
  run.fChanged.notify_all();
}

// The run's GL objects made on its thread: the context, the instance, its walk and the input
// texture; fError says what failed.
void openOnThread(GpuRun& run) {
  // createEglContext writes its own reason into fError, which the message below then extends.
  run.fContext = createEglContext(&run.fError);
  if (run.fContext == nullptr) {
    run.fError = "--gpu needs an OpenGL 4.1 core context: " + run.fError;
    return;
  }
  const FrameFormat format{.fWidth = run.fWidth, .fHeight = run.fHeight};
  run.fObj = makeInstance(*run.fDef, format, FrameHome::kGpu).fObj;
  if (run.fObj == nullptr) {
    run.fError = std::string(run.fDef->fName) + " refuses frames of " + std::to_string(run.fWidth) + "x" +
                 std::to_string(run.fHeight);
    return;
  }
  run.fWalk = createGpuWalk(*run.fDef, *run.fObj, &run.fError);
  if (run.fWalk == nullptr) return;
  // The texture's storage is allocated once here with no data; each frame only refills it with
  // glTexSubImage2D.
  glGenTextures(1, &run.fInput);
  glBindTexture(GL_TEXTURE_2D, run.fInput);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(run.fWidth), GLsizei(run.fHeight), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The context is the run's alone: uploads and read-backs take tight rows from here on.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

void closeOnThread(GpuRun& run) {
  // GL objects are deleted only when a context was made, since GL calls need a current context;
  // the instance is released outside that check.
  if (run.fContext != nullptr) {
    if (run.fInput != 0) glDeleteTextures(1, &run.fInput);
    releaseGpuWalk(run.fWalk);
    releaseEglContext(run.fContext);
  }
  releaseInstance(run.fObj);
}

void frameOnThread(GpuRun& run, const void* input, void* output) {
  const auto start = std::chrono::steady_clock::now();
  const GLsizei w = GLsizei(run.fWidth), h = GLsizei(run.fHeight);
  glBindTexture(GL_TEXTURE_2D, run.fInput);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, input);
  const GpuInput frame{run.fInput, w, h, w, h, true};
  // The read-back happens only when the walk succeeds; otherwise runGpuWalk has left its reason in
  // fError for finishGpuFrame to raise.
  if (runGpuWalk(*run.fDef, *run.fObj, *run.fWalk, frame, &run.fError)) {
    glBindTexture(GL_TEXTURE_2D, gpuWalkOutputTexture(*run.fWalk));
    // glGetTexImage writes the whole of level 0, w*h*4 bytes, into output; a 320x240 frame
    // therefore needs 307200 bytes.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, output);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) run.fError = "--gpu: GL error " + std::to_string(error) + " reading the frame back";
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // The time spans upload to read-back, because glGetTexImage cannot return before the GPU has
  // produced the texture.
  run.fMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The teardown is posted as an ordinary job so the GL objects are freed on the thread that owns
// the context. fQuit is set only afterwards, and serve still runs the pending close before it
// returns, so join waits for both.
void GpuRunCloser::operator()(GpuRun* run) const {
  if (run == nullptr) return;
  post(*run, [run] { closeOnThread(*run); });
  {
    std::lock_guard<std::mutex> lock(run->fMutex);
    run->fQuit = true;
    run->fChanged.notify_all();
  }
  run->fThread.join();
  delete run;
}

GpuRunPtr openGpuRun(const PluginInfo& info, std::uint32_t width, std::uint32_t height,
                     std::uint32_t bitsPerPixel) {
  if (bitsPerPixel != 32)
    usageError("--gpu takes 32-bit frames only (the GPU walk has no 24-bit form): leave out --depth 24");
  const PluginDef* def = nullptr;
  // Both the unique ID and the name must match a compiled-in effect record.
  for (const PluginDef* effect : kEffectRecords)
    if (info.fUniqueId == effect->fUniqueId && info.fName == effect->fName) def = effect;
  if (def == nullptr) fail("--gpu runs the Fluxgrain effects only; " + info.fName + " is not one of them");
  GpuRunPtr run(new GpuRun);
  run->fDef = def;
  run->fWidth = width;
  run->fHeight = height;
  // The thread gets a reference to the heap object, which stays where it is while the unique_ptr
  // is moved out on return.
  run->fThread = std::thread(serve, std::ref(*run));
  post(*run, [r = run.get()] { openOnThread(*r); });
  // Setup errors are raised here on the caller's thread. When fail throws, the unique_ptr's closer
  // still posts closeOnThread, which releases whatever setup had made.
  waitIdle(*run);
  if (!run->fError.empty()) fail(run->fError);
  return run;
}

void setGpuParameter(GpuRun& run, FFUInt32 index, float value) {
  // Waits out any frame in flight so the instance is not changed while the thread uses it.
  // setParameter then runs on the caller's thread, not as a job.
  waitIdle(run);
  setParameter(*run.fDef, *run.fObj, int(index), value);
}

void startGpuFrame(GpuRun& run, const void* input, void* output) {
  // The lambda captures the two buffer pointers and the run by reference, so all three must
  // outlive the job; finishGpuFrame ensures this by waiting for it.
  post(run, [&run, input, output] { frameOnThread(run, input, output); });
}

double finishGpuFrame(GpuRun& run) {
  waitIdle(run);
  // Raises the failure that the frame's job recorded in fError.
  if (!run.fError.empty()) fail(run.fError);
  return run.fMs;
}

#else

struct GpuRun {};

void GpuRunCloser::operator()(GpuRun* run) const { delete run; }

GpuRunPtr openGpuRun(const PluginInfo&, std::uint32_t, std::uint32_t, std::uint32_t) {
  fail("--gpu: this build has no GPU walk (it was built without EGL and the GL headers)");
}

void setGpuParameter(GpuRun&, FFUInt32, float) {}

void startGpuFrame(GpuRun&, const void*, void*) {}

double finishGpuFrame(GpuRun&) { return 0; }

#endif

double processGpuFrame(GpuRun& run, const void* input, void* output) {
  startGpuFrame(run, input, output);
  return finishGpuFrame(run);
}

}  // namespace fluxgrain::tool
