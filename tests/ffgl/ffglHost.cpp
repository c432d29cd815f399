// fluxgrain-ffgl-host: an FFGL 2 host for tests. It loads an FFGL plug-in and the FreeFrame 1.0
// plug-in of the same effect, drives the FFGL one in a GL 4.1 core context of its own in the call
// order FFGL hosts use, and checks every output frame against the FreeFrame plug-in's, byte for
// byte, and the GL state after every call:
//   fluxgrain-ffgl-host [--quick] FFGL_PLUGIN FREEFRAME_PLUGIN
//   fluxgrain-ffgl-host --no-shaders FFGL_PLUGIN   (run with Mesa's MESA_GLSL_VERSION_OVERRIDE=330
//                                                   and MESA_GL_VERSION_OVERRIDE=4.1: making an
//                                                   instance must fail with one logged line;
//                                                   with --no-log-callback, on standard error)
// Exit status 0 when everything matched, 1 otherwise, 77 when no GL context can be made (the
// reason on standard output). The last line is "done rc=N" (under Wine a crash can still end
// with exit status 0).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl/glFunctions.h"
#include "ffgl/ffgl.h"
#include "platform/platform.h"
#include "tests/ffgl/glStateCheck.h"
#include "tests/ffgl/hostTarget.h"
#include "tests/ffgl/hostPlatform.h"

namespace fluxgrain::ffglhost {

namespace {

using PlugMainFn = FFMixed(FF_CALL*)(FFUInt32, FFMixed, FFInstanceID);
using SetLogCallbackFn = void(FF_CALL*)(FFGLLogCallback);

// Counts every call to fail across the whole run; the exit status is 0 only while it stays at 0,
// and checkDescriptor compares against a saved value to decide whether to print its ok line.
int gFailures = 0;
// Holds the lines the plug-in hands to the log callback, one entry per call. Callers clear it
// right before a call whose logging they check, so gLog[0] and gLog.size() refer to that call
// alone.
std::vector<std::string> gLog;

#if defined(_WIN32)
// On Windows the function carries __stdcall so that it can be handed to SetLogCallback as an
// FFGLLogCallback.
void __stdcall logLine(char* text) { gLog.emplace_back(text); }
#else
void logLine(char* text) { gLog.emplace_back(text); }
#endif

// Each failure prints one FAIL line and bumps gFailures; nothing here stops the run, so later
// checks still execute and report.
void fail(const std::string& what) {
  ++gFailures;
  std::printf("FAIL %s\n", what.c_str());
}

// Compares every byte of the FFMixed union with one holding only FF_FAIL in UIntValue and zeros
// elsewhere. On a 64-bit build a pointer answer whose upper half is not zero therefore never
// counts as a refusal; only the exact whole word does.
bool isFail(FFMixed m) {
  FFMixed failWord{};
  failWord.UIntValue = FF_FAIL;
  return std::memcmp(&m, &failWord, sizeof m) == 0;
}

// Zero-initialising the union first leaves the bytes past UIntValue at zero, which isFail's byte
// comparison relies on.
FFMixed word(FFUInt32 value) {
  FFMixed m{};
  m.UIntValue = value;
  return m;
}

// The plug-in interface takes a non-const pointer, so the constness is dropped here; the host's
// records are passed in this way without being copied.
FFMixed pointer(const void* p) {
  FFMixed m{};
  m.PointerValue = const_cast<void*>(p);
  return m;
}

// Copies the float's bits unchanged, because FFGL 2 moves parameter values as raw 32-bit words.
// For example, 1.0f gives 0x3F800000.
std::uint32_t floatBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Deterministic, non-uniform contents: smooth bands with noise, so that the warp moves visible
// structure and every byte value occurs.
Image pattern(int width, int height, std::uint32_t seed) {
  // Four bytes per pixel, stored row by row with no padding: a 37x23 image is 3404 bytes.
  Image image(std::size_t(width) * std::size_t(height) * 4);
  std::uint32_t state = 0x9E3779B9u * (seed + 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Steps a 32-bit linear congruential generator once per pixel, with wraparound from unsigned
      // overflow, so the same seed always yields the same image.
      state = state * 1664525u + 1013904223u;
      std::uint8_t* p = &image[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
      // The channel wraps modulo 256. For example, x = 60 with seed 0 gives 300, stored as 44.
      p[0] = std::uint8_t(x * 5 + seed * 3);
      // state >> 28 adds 0 to 15 of noise on top of the vertical band.
      p[1] = std::uint8_t(y * 7 + (state >> 28));
      p[2] = std::uint8_t(state >> 24);
      p[3] = std::uint8_t((x ^ y) + seed);
    }
  }
  return image;
}

// The FreeFrame 1.0 plug-in: the reference frames.
struct Reference {
  // The FreeFrame plug-in's entry point, shared by every Reference made from it; fId stays null
  // until an instance exists.
  PlugMainFn fMain = nullptr;
  FFInstanceID fId = nullptr;
  int fWidth = 0, fHeight = 0;
};

// The new instance is made before the old one is released, so a failed instantiation leaves the
// previous instance and its size in place.
bool makeReference(Reference& ref, int width, int height, const std::vector<float>& values) {
  const VideoInfoStruct format{FFUInt32(width), FFUInt32(height), FF_DEPTH_32, 1};
  const FFMixed made = ref.fMain(FF_INSTANTIATE, pointer(&format), nullptr);
  if (isFail(made)) return false;
  // Releases the previous instance, if any, so that a resize never leaves two reference instances
  // alive.
  if (ref.fId != nullptr) ref.fMain(FF_DEINSTANTIATE, word(0), ref.fId);
  ref.fId = made.PointerValue;
  ref.fWidth = width;
  ref.fHeight = height;
  // The reference receives every value by index, so its parameters match what the FFGL instance
  // has been given up to this point.
  for (std::size_t i = 0; i < values.size(); ++i) {
    SetParameterStruct set{};
    set.index = FFUInt32(i);
    set.value.FloatValue = values[i];
    ref.fMain(FF_SETPARAMETER, pointer(&set), ref.fId);
  }
  return true;
}

// One input frame in and an output buffer of the same byte size. A refused frame is recorded as a
// failure but still returns the zero-filled buffer.
Image referenceFrame(Reference& ref, const Image& input) {
  Image output(input.size());
  void* inputs[1] = {const_cast<std::uint8_t*>(input.data())};
  const ProcessFrameCopyStruct copy{1, inputs, output.data()};
  if (ref.fMain(FF_PROCESSFRAMECOPY, pointer(&copy), ref.fId).UIntValue != FF_SUCCESS)
    fail("the FreeFrame plug-in refused a frame");
  return output;
}

// Every host target goes through here, so an incomplete framebuffer is reported for every
// scenario, resize and side that makes one.
HostTarget makeTarget(int width, int height) {
  const HostTarget t = makeHostTarget(width, height);
  if (!t.fComplete) fail("the host's framebuffer is incomplete");
  return t;
}

// The FFGL plug-in as a host holds it.
struct Ffgl {
  PlugMainFn fMain = nullptr;
  std::string fName;
};

// One call, then the GL state check: the host's framebuffer and viewport as they were.
FFMixed call(const Ffgl& p, FFUInt32 code, FFMixed input, FFInstanceID id, const HostTarget& t,
             const std::string& context) {
  // The plug-in gets no further GL setup from the host; any call may leave the framebuffer binding
  // or viewport changed.
  const FFMixed answer = p.fMain(code, input, id);
  // When the state differs, it is put back to the host's values. Without that, one bad call would
  // make every later call report the same difference.
  if (const std::string diff = hostGlStateDifference(t.fFramebuffer, t.fViewport); !diff.empty()) {
    fail(p.fName + " " + context + ": after code " + std::to_string(code) + " " + diff);
    setHostGlState(t.fFramebuffer, t.fViewport);
  }
  return answer;
}

struct Scenario {
  const char* fName;
  int fWidth, fHeight;
  // This can exceed the content size. For example, 50x30 content sits in a 64x32 texture, so the
  // plug-in must sample only the used part.
  int fHardwareWidth, fHardwareHeight;  // the input texture's allocated size
  int fViewportWidth, fViewportHeight;  // the host's output
  int fFrames;
  // When true, the input is uploaded top-left first, the plug-in is asked to enable top-left
  // orientation, and the output comparison flips rows accordingly.
  bool fTopLeft;
  int fResizeAt;  // the frame from which the input is fResizeWidth x fResizeHeight (-1: never)
  int fResizeWidth, fResizeHeight;
  bool fBadCalls;  // the table of refused calls, mid-run
};

// Parameter changes: at a quarter, half and three quarters of the run.
struct Change {
  int fQuarter;
  FFUInt32 fIndex;
  float fValue;
};
// Frame = fFrames * fQuarter / 4 with integer division. With 60 frames the changes fall on frames
// 15, 30 and 45; with 3 frames they fall on 0, 0 and 1, so two changes happen at the very start.
// An fIndex at or above the parameter count is skipped.
constexpr Change kChanges[] = {{1, 0, 0.5f}, {1, 1, 0.9f}, {2, 5, 0.25f},
                               {2, 6, 0.2f}, {3, 7, 0.8f}, {3, 2, 0.05f}};

// Declared ahead because runScenario calls it in mid-run.
void runBadCalls(const Ffgl& p, FFInstanceID id, GLuint goodTexture, const Scenario& s,
                 const HostTarget& t, FFUInt32 numParams);

// One instance through a whole run; false if it could not go on.
void runScenario(const Ffgl& p, PlugMainFn cpuMain, const Scenario& s, FFUInt32 numParams) {
  const std::string where = std::string(s.fName);
  // The target has the viewport's size, not the input's. In the 40x30 scenario it is 80x60, so the
  // plug-in must scale the frame to fill it.
  HostTarget target = makeTarget(s.fViewportWidth, s.fViewportHeight);
  const FFGLViewportStruct viewport{0, 0, FFUInt32(s.fViewportWidth), FFUInt32(s.fViewportHeight)};
  // Cleared so that, if INSTANTIATE_GL fails, gLog[0] is the line logged by that call.
  gLog.clear();
  const FFMixed made = call(p, FFGL_INSTANTIATE_GL, pointer(&viewport), nullptr, target, where);
  // A success word carrying a null pointer is treated as a failure too, since no instance could
  // then be addressed.
  if (isFail(made) || made.PointerValue == nullptr) {
    fail(p.fName + " " + where + ": INSTANTIATE_GL failed" + (gLog.empty() ? "" : ": " + gLog[0]));
    releaseTarget(target);
    return;
  }
  FFInstanceID id = made.PointerValue;
  // Top-left orientation is requested right after instantiation, before any frame, so the first
  // processed frame already uses it.
  if (s.fTopLeft && call(p, FFGL_ENABLE_PLUGIN_CAP, word(FFGL_CAP_TOP_LEFT_TEXTURE_ORIENTATION), id,
                         target, where)
                            .UIntValue != FF_SUCCESS)
    fail(p.fName + " " + where + ": ENABLE_PLUGIN_CAP(16) refused");
  // FFGL_SET_HOSTINFO receives an array of two C strings, name then version. The code only checks
  // that the GL state is unchanged; the answer is not checked.
  const char hostName[] = "fluxgrain-ffgl-host", hostVersion[] = "1";
  const char* hostInfo[2] = {hostName, hostVersion};
  call(p, FFGL_SET_HOSTINFO, pointer(hostInfo), id, target, where);
  call(p, FFGL_SET_SAMPLERATE, word(48000), id, target, where);
  // CONNECT names input 0, the only input these scenarios drive.
  call(p, FFGL_CONNECT, word(0), id, target, where);

  std::vector<float> values;
  for (FFUInt32 i = 0; i < numParams; ++i) {
    // Defaults are read with no instance, as a host does, and reinterpreted bit for bit as floats.
    // These are the values the FreeFrame reference starts from.
    const FFUInt32 bits = p.fMain(FFGL_GET_PARAMETER_DEFAULT, word(i), nullptr).UIntValue;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  // Aggregate initialisation sets only fMain; fId stays null until makeReference succeeds.
  Reference ref{cpuMain};
  int width = s.fWidth, height = s.fHeight, hardwareWidth = s.fHardwareWidth,
      hardwareHeight = s.fHardwareHeight;
  if (!makeReference(ref, width, height, values)) fail("the FreeFrame plug-in made no instance");
  GLuint input = 0;
  int compared = 0;
  // The loop also ends when the reference has no instance, because there would be nothing to
  // compare against.
  for (int frame = 0; frame < s.fFrames && ref.fId != nullptr; ++frame) {
    const std::string at = where + " frame " + std::to_string(frame);
    // At the resize frame the texture, target and reference are all rebuilt at the new size before
    // any parameter change or upload for that frame. In the 12-frame run, frame 6 is also the
    // half-run change, which is then applied to the already resized reference.
    if (frame == s.fResizeAt) {
      width = s.fResizeWidth;
      height = s.fResizeHeight;
      // After a resize the texture is allocated exactly at content size, so any padding from the
      // scenario's hardware size no longer applies.
      hardwareWidth = width;
      hardwareHeight = height;
      // The old input texture is deleted and the name reset to 0, so the next upload does not
      // reuse the texture of the old size.
      glDeleteTextures(1, &input);
      input = 0;
      releaseTarget(target);
      target = makeTarget(width, height);
      const FFGLViewportStruct resized{0, 0, FFUInt32(width), FFUInt32(height)};
      if (call(p, FFGL_RESIZE, pointer(&resized), id, target, at).UIntValue != FF_SUCCESS)
        fail(p.fName + " " + at + ": RESIZE refused");
      // The new reference instance receives the current values, including changes made earlier in
      // the run.
      if (!makeReference(ref, width, height, values))
        fail("the FreeFrame plug-in made no instance");
    }
    for (const Change& c : kChanges) {
      if (frame != s.fFrames * c.fQuarter / 4 || c.fIndex >= numParams) continue;
      // Updating values keeps any later reference instance, such as the one made on a resize, in
      // step with the parameter.
      values[c.fIndex] = c.fValue;
      SetParameterStruct set{};
      set.index = c.fIndex;
      // FFGL 2 receives the raw bits in UIntValue, and the FreeFrame reference gets the same
      // record, so both read the same 32-bit word.
      set.value.UIntValue = floatBits(c.fValue);
      if (call(p, FFGL_SET_PARAMETER, pointer(&set), id, target, at).UIntValue != FF_SUCCESS)
        fail(p.fName + " " + at + ": SET_PARAMETER refused");
      ref.fMain(FF_SETPARAMETER, pointer(&set), ref.fId);
    }
    // Time advances at 60 frames per second: frame 30 is 0.5 seconds. The time is passed by
    // pointer to a double.
    const double seconds = frame / 60.0;
    call(p, FFGL_SET_TIME, pointer(&seconds), id, target, at);
    // Seeding with the frame number gives every frame different contents, so a plug-in that reused
    // a stale input would not match.
    const Image image = pattern(width, height, std::uint32_t(frame));
    input = uploadInput(image, width, height, hardwareWidth, hardwareHeight, s.fTopLeft, input);
    const Image expected = referenceFrame(ref, image);
    // Clearing first means pixels the plug-in fails to write still show up as a difference rather
    // than as leftovers from an earlier frame.
    clearTarget(target);
    FFGLTextureStruct texture{FFUInt32(width), FFUInt32(height), FFUInt32(hardwareWidth),
                              FFUInt32(hardwareHeight), input};
    FFGLTextureStruct* textures[1] = {&texture};
    const ProcessOpenGLStruct process{1, textures, target.fFramebuffer};
    // Cleared here so that a failure message can quote a line logged by this PROCESS_OPENGL call.
    gLog.clear();
    if (call(p, FFGL_PROCESS_OPENGL, pointer(&process), id, target, at).UIntValue != FF_SUCCESS) {
      fail(p.fName + " " + at + ": PROCESS_OPENGL failed" + (gLog.empty() ? "" : ": " + gLog[0]));
      // The run stops at the first failing frame; compared then stays below fFrames, so no ok line
      // is printed.
      break;
    }
    // Reads the target back and compares it byte for byte with the FreeFrame output. fTopLeft
    // tells frameDifference which row order to expect.
    const std::string diff =
        frameDifference(readTarget(target), target, expected, width, height, s.fTopLeft);
    if (!diff.empty()) {
      fail(p.fName + " " + at + ": " + diff);
      break;
    }
    ++compared;
    // Bad calls run after a frame has matched. Every later frame is still compared, so the check
    // also shows that the refused calls left the instance's output unchanged. With 60 frames this
    // happens after frame 20.
    if (s.fBadCalls && frame == s.fFrames / 3) runBadCalls(p, id, input, s, target, numParams);
  }
  if (call(p, FFGL_DEINSTANTIATE_GL, word(0), id, target, where).UIntValue != FF_SUCCESS)
    fail(p.fName + " " + where + ": DEINSTANTIATE_GL failed");
  // The released instance: refused, nothing touched.
  if (!isFail(call(p, FFGL_DEINSTANTIATE_GL, word(0), id, target, where)))
    fail(p.fName + " " + where + ": a second DEINSTANTIATE_GL was not refused");
  // The record describes the last input texture, which still exists until it is deleted below, so
  // only the released instance can make this call fail.
  FFGLTextureStruct texture{FFUInt32(width), FFUInt32(height), FFUInt32(hardwareWidth),
                            FFUInt32(hardwareHeight), input};
  FFGLTextureStruct* textures[1] = {&texture};
  const ProcessOpenGLStruct process{1, textures, target.fFramebuffer};
  if (!isFail(call(p, FFGL_PROCESS_OPENGL, pointer(&process), id, target, where)))
    fail(p.fName + " " + where + ": PROCESS_OPENGL on a released instance was not refused");
  // The reference instance is released only if one was made.
  if (ref.fId != nullptr) ref.fMain(FF_DEINSTANTIATE, word(0), ref.fId);
  // glDeleteTextures silently ignores a name of 0, which covers a run that never uploaded.
  glDeleteTextures(1, &input);
  releaseTarget(target);
  // The ok line requires every frame of the scenario to have been compared.
  if (compared == s.fFrames)
    std::printf("ok   %s %s: %d frames byte-equal\n", p.fName.c_str(), where.c_str(), compared);
}

// Calls a host must not make, each refused with the whole word FF_FAIL, none changing the
// instance (the frames after them still match) or the GL state; only the unreadable textures
// log a line, one each.
void runBadCalls(const Ffgl& p, FFInstanceID id, GLuint goodTexture, const Scenario& s,
                 const HostTarget& t, FFUInt32 numParams) {
  // Sizes come from the scenario's starting dimensions, which match the current input only when no
  // resize happened before the bad calls.
  const FFUInt32 w = FFUInt32(s.fWidth), h = FFUInt32(s.fHeight);
  FFGLTextureStruct good{w, h, FFUInt32(s.fHardwareWidth), FFUInt32(s.fHardwareHeight),
                         goodTexture};
  FFGLTextureStruct noHandle = good, wider = good, notTexture = good, cubeMap = good, small = good;
  noHandle.Handle = 0;
  // One column more than allocated: for example 321 against a hardware width of 320.
  wider.Width = wider.HardwareWidth + 1;
  // A large name used as one that is no texture in this context; the plug-in must detect it and
  // log one line.
  notTexture.Handle = 999999;
  GLuint cube = 0, tiny = 0;
  glGenTextures(1, &cube);
  // Only the +X face is given storage, at 4x4. The binding is reset to 0 afterwards so this setup
  // leaves no cube map bound.
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  cubeMap.Handle = cube;
  glGenTextures(1, &tiny);
  glBindTexture(GL_TEXTURE_2D, tiny);
  // A 2x2 texture that the record claims holds w x h content, so the plug-in must compare against
  // the real allocated size.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  small.Handle = tiny;
  FFGLTextureStruct* goodList[1] = {&good};
  FFGLTextureStruct* nullList[1] = {nullptr};
  FFGLTextureStruct* noHandleList[1] = {&noHandle};
  FFGLTextureStruct* widerList[1] = {&wider};
  FFGLTextureStruct* notTextureList[1] = {&notTexture};
  FFGLTextureStruct* cubeMapList[1] = {&cubeMap};
  FFGLTextureStruct* smallList[1] = {&small};
  const ProcessOpenGLStruct goodProcess{1, goodList, t.fFramebuffer};
  // The texture count is 0 while the list itself is valid, so only the count is wrong.
  const ProcessOpenGLStruct noInputs{0, goodList, t.fFramebuffer};
  const ProcessOpenGLStruct nullInputs{1, nullptr, t.fFramebuffer};
  const ProcessOpenGLStruct nullEntry{1, nullList, t.fFramebuffer};
  const ProcessOpenGLStruct zeroHandle{1, noHandleList, t.fFramebuffer};
  const ProcessOpenGLStruct tooWide{1, widerList, t.fFramebuffer};
  const ProcessOpenGLStruct unknownTexture{1, notTextureList, t.fFramebuffer};
  const ProcessOpenGLStruct cubeMapTexture{1, cubeMapList, t.fFramebuffer};
  const ProcessOpenGLStruct smallTexture{1, smallList, t.fFramebuffer};
  SetParameterStruct outOfRange{};
  // The index equals the count, one past the last valid parameter.
  outOfRange.index = numParams;
  outOfRange.value.UIntValue = floatBits(0.5f);
  SetParameterStruct notANumber{};
  notANumber.value.UIntValue = 0xFFFFFFFF;  // a NaN whose bits are FF_FAIL's
  // Index 0 with 0.5 is a correct record; its row pairs it with a null instance, so only the
  // missing instance is wrong.
  SetParameterStruct valid{};
  valid.value.UIntValue = floatBits(0.5f);
  // The index is one past the last parameter; min and max start at 0 and are not read afterwards.
  GetRangeStruct badRange{numParams, 0.0f, 0.0f};
  // Its address is a pointer that INSTANTIATE_GL never returned.
  int stranger = 0;
  // A viewport with zero width and height, which must not produce an instance.
  const FFGLViewportStruct emptyViewport{0, 0, 0, 0};
  struct Bad {
    const char* fWhat;
    FFUInt32 fCode;
    FFMixed fInput;
    FFInstanceID fId;
    // The exact number of log lines the refusal must produce: 1 for the three unreadable textures,
    // 0 for all other rows.
    std::size_t fLogLines;
  };
  // Each row is a code, an input, an instance pointer and an expected log count. The rows run in
  // order against the same live instance, and every one must be refused. The later codes (1, 3,
  // 11, 12, 14, 16 and the unknown ones) check that FreeFrame 1.0 and unrecognised codes fail as a
  // whole word.
  const Bad table[] = {
      {"PROCESS_OPENGL with no record", FFGL_PROCESS_OPENGL, pointer(nullptr), id, 0},
      {"PROCESS_OPENGL with no input textures", FFGL_PROCESS_OPENGL, pointer(&noInputs), id, 0},
      {"PROCESS_OPENGL with a null texture list", FFGL_PROCESS_OPENGL, pointer(&nullInputs), id, 0},
      {"PROCESS_OPENGL with a null texture entry", FFGL_PROCESS_OPENGL, pointer(&nullEntry), id, 0},
      {"PROCESS_OPENGL with texture handle 0", FFGL_PROCESS_OPENGL, pointer(&zeroHandle), id, 0},
      {"PROCESS_OPENGL with Width > HardwareWidth", FFGL_PROCESS_OPENGL, pointer(&tooWide), id, 0},
      {"PROCESS_OPENGL with a name that is no texture", FFGL_PROCESS_OPENGL,
       pointer(&unknownTexture), id, 1},
      {"PROCESS_OPENGL with a cube map texture", FFGL_PROCESS_OPENGL, pointer(&cubeMapTexture), id,
       1},
      {"PROCESS_OPENGL with a texture smaller than its content", FFGL_PROCESS_OPENGL,
       pointer(&smallTexture), id, 1},
      {"PROCESS_OPENGL without an instance", FFGL_PROCESS_OPENGL, pointer(&goodProcess), nullptr,
       0},
      {"PROCESS_OPENGL on a pointer that is no instance", FFGL_PROCESS_OPENGL,
       pointer(&goodProcess), &stranger, 0},
      {"DEINSTANTIATE_GL on a pointer that is no instance", FFGL_DEINSTANTIATE_GL, word(0),
       &stranger, 0},
      {"INSTANTIATE_GL with no viewport", FFGL_INSTANTIATE_GL, pointer(nullptr), nullptr, 0},
      {"INSTANTIATE_GL with an empty viewport", FFGL_INSTANTIATE_GL, pointer(&emptyViewport),
       nullptr, 0},
      {"SET_PARAMETER with no record", FFGL_SET_PARAMETER, pointer(nullptr), id, 0},
      {"SET_PARAMETER of a parameter out of range", FFGL_SET_PARAMETER, pointer(&outOfRange), id,
       0},
      {"SET_PARAMETER of a NaN", FFGL_SET_PARAMETER, pointer(&notANumber), id, 0},
      {"GET_PARAMETER out of range", FFGL_GET_PARAMETER, word(numParams), id, 0},
      {"GET_PARAMETER_DISPLAY out of range", FFGL_GET_PARAMETER_DISPLAY, word(numParams), id, 0},
      {"GET_PARAMETER_NAME out of range", FFGL_GET_PARAMETER_NAME, word(numParams), nullptr, 0},
      {"GET_PARAMETER_DEFAULT out of range", FFGL_GET_PARAMETER_DEFAULT, word(numParams), nullptr,
       0},
      {"GET_PARAMETER_TYPE out of range", FFGL_GET_PARAMETER_TYPE, word(numParams), nullptr, 0},
      {"GET_RANGE with no record", FFGL_GET_RANGE, pointer(nullptr), nullptr, 0},
      {"GET_RANGE out of range", FFGL_GET_RANGE, pointer(&badRange), nullptr, 0},
      {"GET_INPUT_STATUS of input 1", FFGL_GET_INPUT_STATUS, word(1), id, 0},
      {"ENABLE_PLUGIN_CAP of cap 5", FFGL_ENABLE_PLUGIN_CAP, word(FFGL_CAP_SET_TIME), id, 0},
      {"RESIZE with no viewport", FFGL_RESIZE, pointer(nullptr), id, 0},
      {"SET_TIME with no time", FFGL_SET_TIME, pointer(nullptr), id, 0},
      {"SET_PARAMETER without an instance", FFGL_SET_PARAMETER, pointer(&valid), nullptr, 0},
      {"FreeFrame 1.0 INITIALISE (1)", 1, word(0), nullptr, 0},
      {"FreeFrame 1.0 PROCESSFRAME (3)", 3, pointer(nullptr), id, 0},
      {"FreeFrame 1.0 INSTANTIATE (11)", 11, pointer(nullptr), nullptr, 0},
      {"FreeFrame 1.0 DEINSTANTIATE (12)", 12, word(0), id, 0},
      {"FreeFrame 1.0 PROCESSFRAMECOPY (14)", 14, pointer(nullptr), id, 0},
      {"the shell's code 16 with no instance", 16, word(0), nullptr, 0},
      {"unknown code 52", 52, word(0), id, 0},
      {"unknown code 99", 99, word(0), nullptr, 0},
      {"unknown code 0xFFFF", 0xFFFF, word(0), id, 0},
  };
  // Saves every parameter's raw bits before the table, so that any refused call which changed a
  // value can be reported by index.
  std::vector<std::uint32_t> before;
  for (FFUInt32 i = 0; i < numParams; ++i)
    before.push_back(p.fMain(FFGL_GET_PARAMETER, word(i), id).UIntValue);
  int refused = 0;
  for (const Bad& bad : table) {
    gLog.clear();
    const FFMixed answer = call(p, bad.fCode, bad.fInput, bad.fId, t, bad.fWhat);
    // The answer must first be the whole word FF_FAIL. Only then is the log count checked, so each
    // row reports at most one failure.
    if (!isFail(answer)) {
      fail(p.fName + ": " + bad.fWhat + " was not refused with the whole word FF_FAIL");
    } else if (gLog.size() != bad.fLogLines) {
      fail(p.fName + ": " + bad.fWhat + " logged " + std::to_string(gLog.size()) + " lines, not " +
           std::to_string(bad.fLogLines) + (gLog.empty() ? "" : ": " + gLog[0]));
    } else {
      ++refused;
    }
  }
  // Reading the values again with GET_PARAMETER shows whether any refused call altered the
  // instance's parameters.
  for (FFUInt32 i = 0; i < numParams; ++i)
    if (p.fMain(FFGL_GET_PARAMETER, word(i), id).UIntValue != before[i])
      fail(p.fName + ": a refused call changed parameter " + std::to_string(i));
  // The two extra textures exist only for this table and are deleted before the run continues, so
  // later frames see the same texture set as before.
  glDeleteTextures(1, &cube);
  glDeleteTextures(1, &tiny);
  // The count of refused rows is printed against the table's length; with no failure they are
  // equal.
  std::printf("ok   %s: %d of %zu bad calls refused with FF_FAIL, GL state kept\n", p.fName.c_str(),
              refused, sizeof table / sizeof table[0]);
}

// Two instances of the plug-in in one context, their frames interleaved, each against its own
// FreeFrame instance: one bottom-left, one top-left and of another size.
void runTwoInstances(const Ffgl& p, PlugMainFn cpuMain, FFUInt32 numParams, int frames) {
  // Each side keeps its own target, instance, reference and input texture, so the two instances
  // share only the GL context.
  struct Side {
    int fWidth, fHeight;
    bool fTopLeft;
    HostTarget fTarget;
    FFInstanceID fId = nullptr;
    Reference fRef;
    GLuint fInput = 0;
  };
  // Two sides: 64x48 bottom-left and 40x30 top-left. Each Reference starts with only fMain set.
  Side sides[2] = {{64, 48, false, {}, nullptr, {cpuMain}}, {40, 30, true, {}, nullptr, {cpuMain}}};
  std::vector<float> values;
  for (FFUInt32 i = 0; i < numParams; ++i) {
    const FFUInt32 bits = p.fMain(FFGL_GET_PARAMETER_DEFAULT, word(i), nullptr).UIntValue;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // Parameter 0 is moved off its default to 0.6 for both instances, so both plug-in instances
    // run with a non-default value.
    values.push_back(i == 0 ? 0.6f : value);
  }
  bool ok = true;
  for (Side& side : sides) {
    side.fTarget = makeTarget(side.fWidth, side.fHeight);
    const FFGLViewportStruct viewport{0, 0, FFUInt32(side.fWidth), FFUInt32(side.fHeight)};
    const FFMixed made =
        call(p, FFGL_INSTANTIATE_GL, pointer(&viewport), nullptr, side.fTarget, "two");
    if (isFail(made)) {
      fail(p.fName + " two instances: INSTANTIATE_GL failed");
      return;
    }
    side.fId = made.PointerValue;
    // Only the top-left side enables the cap, so both orientations run together in one context.
    if (side.fTopLeft)
      call(p, FFGL_ENABLE_PLUGIN_CAP, word(FFGL_CAP_TOP_LEFT_TEXTURE_ORIENTATION), side.fId,
           side.fTarget, "two");
    SetParameterStruct set{};
    set.index = 0;
    set.value.UIntValue = floatBits(values[0]);
    // Both instances get the same value; the reference made next already holds it in values.
    call(p, FFGL_SET_PARAMETER, pointer(&set), side.fId, side.fTarget, "two");
    makeReference(side.fRef, side.fWidth, side.fHeight, values);
  }
  for (int frame = 0; frame < frames && ok; ++frame) {
    for (Side& side : sides) {
      // Switching sides sets the host framebuffer and viewport to this side's values, since call()
      // checks against this side's target and the previous side left its own.
      setHostGlState(side.fTarget.fFramebuffer, side.fTarget.fViewport);
      const Image image =
          pattern(side.fWidth, side.fHeight, std::uint32_t(frame * 7 + side.fWidth));
      // Here the hardware size equals the content size, so this test covers only the interleaving
      // and the orientation.
      side.fInput = uploadInput(image, side.fWidth, side.fHeight, side.fWidth, side.fHeight,
                                side.fTopLeft, side.fInput);
      const Image expected = referenceFrame(side.fRef, image);
      clearTarget(side.fTarget);
      FFGLTextureStruct texture{FFUInt32(side.fWidth), FFUInt32(side.fHeight),
                                FFUInt32(side.fWidth), FFUInt32(side.fHeight), side.fInput};
      FFGLTextureStruct* textures[1] = {&texture};
      const ProcessOpenGLStruct process{1, textures, side.fTarget.fFramebuffer};
      const std::string at = "two instances frame " + std::to_string(frame);
      if (call(p, FFGL_PROCESS_OPENGL, pointer(&process), side.fId, side.fTarget, at).UIntValue !=
          FF_SUCCESS) {
        fail(p.fName + " " + at + ": PROCESS_OPENGL failed");
        ok = false;
        // The break leaves the side loop, and ok = false ends the frame loop as well.
        break;
      }
      const std::string diff = frameDifference(readTarget(side.fTarget), side.fTarget, expected,
                                               side.fWidth, side.fHeight, side.fTopLeft);
      if (!diff.empty()) {
        fail(p.fName + " " + at + " (" + std::to_string(side.fWidth) + "x" +
             std::to_string(side.fHeight) + "): " + diff);
        ok = false;
        break;
      }
    }
  }
  // Teardown still runs after a failed frame, and each side's GL state is set before its
  // DEINSTANTIATE_GL so the state check compares against that side.
  for (Side& side : sides) {
    setHostGlState(side.fTarget.fFramebuffer, side.fTarget.fViewport);
    if (call(p, FFGL_DEINSTANTIATE_GL, word(0), side.fId, side.fTarget, "two").UIntValue !=
        FF_SUCCESS)
      fail(p.fName + " two instances: DEINSTANTIATE_GL failed");
    // Each side's FreeFrame instance is released along with its FFGL instance.
    side.fRef.fMain(FF_DEINSTANTIATE, word(0), side.fRef.fId);
    glDeleteTextures(1, &side.fInput);
    releaseTarget(side.fTarget);
  }
  // The ok line means every interleaved frame of both sides matched.
  if (ok)
    std::printf("ok   %s: two instances in one context, %d interleaved frames each byte-equal\n",
                p.fName.c_str(), frames);
}

// What a host reads before making an instance, against the FreeFrame plug-in's record.
void checkDescriptor(const Ffgl& p, PlugMainFn cpuMain, FFUInt32& numParams) {
  // Failures counted before this point are ignored; the ok line below requires that none were
  // added here.
  const int start = gFailures;
  const auto* info =
      static_cast<const PlugInfoStruct*>(p.fMain(FFGL_GET_INFO, word(0), nullptr).PointerValue);
  const auto* cpuInfo =
      static_cast<const PlugInfoStruct*>(cpuMain(FF_GETINFO, word(0), nullptr).PointerValue);
  if (info == nullptr || cpuInfo == nullptr) {
    fail(p.fName + ": GET_INFO gave no record");
    return;
  }
  // The code expects API version 2.1 and plug-in type 0, the effect type.
  if (info->APIMajorVersion != 2 || info->APIMinorVersion != 1 || info->PluginType != 0)
    fail(p.fName + ": not an FFGL 2.1 effect");
  // The first 4 bytes of the unique ID must differ from the FreeFrame plug-in's, so a host can
  // tell the two plug-ins apart.
  if (std::memcmp(info->PluginUniqueID, cpuInfo->PluginUniqueID, 4) == 0)
    fail(p.fName + ": the unique ID is the FreeFrame plug-in's");
  // The name field holds at most 16 characters and need not be terminated, so its length is capped
  // with strnlen.
  const std::string shownName(info->PluginName, strnlen(info->PluginName, 16));
  // The shown name must be non-empty and must appear within the loaded file's name.
  if (p.fName.find(shownName) == std::string::npos || shownName.empty())
    fail(p.fName + ": the name shown is \"" + shownName + "\"");
  // INITIALISE_V2 is called before extended info, caps and instantiation, the order a host uses.
  if (p.fMain(FFGL_INITIALISE_V2, word(0), nullptr).UIntValue != FF_SUCCESS)
    fail(p.fName + ": INITIALISE_V2 failed");
  const auto* ext = static_cast<const PlugExtendedInfoStruct*>(
      p.fMain(FFGL_GET_EXTENDED_INFO, word(0), nullptr).PointerValue);
  const auto* cpuExt = static_cast<const PlugExtendedInfoStruct*>(
      cpuMain(FF_GETEXTENDEDINFO, word(0), nullptr).PointerValue);
  if (ext == nullptr || ext->PluginMajorVersion != cpuExt->PluginMajorVersion ||
      ext->PluginMinorVersion != cpuExt->PluginMinorVersion)
    fail(p.fName + ": the extended info differs from the FreeFrame plug-in's");
  // Exactly one input frame; top-left orientation is offered and SET_TIME is not. SET_TIME is
  // still sent during the runs, and the table checks that enabling it is refused.
  const struct {
    FFUInt32 fCap, fAnswer;
  } caps[] = {{FFGL_CAP_MIN_INPUT_FRAMES, 1},
              {FFGL_CAP_MAX_INPUT_FRAMES, 1},
              {FFGL_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 1},
              {FFGL_CAP_SET_TIME, 0}};
  for (const auto& c : caps)
    if (p.fMain(FFGL_GET_PLUGIN_CAPS, word(c.fCap), nullptr).UIntValue != c.fAnswer)
      fail(p.fName + ": cap " + std::to_string(c.fCap) + " is not " + std::to_string(c.fAnswer));
  // numParams is written through the reference argument, and every later scenario uses it as the
  // parameter count.
  numParams = p.fMain(FFGL_GET_NUM_PARAMETERS, word(0), nullptr).UIntValue;
  if (numParams != cpuMain(FF_GETNUMPARAMETERS, word(0), nullptr).UIntValue)
    fail(p.fName + ": another number of parameters than the FreeFrame plug-in's");
  // The display texts of an instance: made in the host's context, with values set.
  int viewport[4] = {0, 0, 16, 16};
  HostTarget target = makeTarget(viewport[2], viewport[3]);
  const FFGLViewportStruct vp{0, 0, 16, 16};
  const FFMixed made = call(p, FFGL_INSTANTIATE_GL, pointer(&vp), nullptr, target, "descriptor");
  if (isFail(made) || made.PointerValue == nullptr) {
    fail(p.fName + ": INSTANTIATE_GL failed" + (gLog.empty() ? "" : ": " + gLog[0]));
    releaseTarget(target);
    return;
  }
  const FFInstanceID id = made.PointerValue;
  const VideoInfoStruct format{16, 16, FF_DEPTH_32, 1};
  // A FreeFrame instance of the same size supplies the display texts to compare with.
  const FFInstanceID cpuId = cpuMain(FF_INSTANTIATE, pointer(&format), nullptr).PointerValue;
  for (FFUInt32 i = 0; i < numParams; ++i) {
    const std::string index = " of parameter " + std::to_string(i);
    const char* name =
        static_cast<const char*>(p.fMain(FFGL_GET_PARAMETER_NAME, word(i), nullptr).PointerValue);
    const char* cpuName =
        static_cast<const char*>(cpuMain(FF_GETPARAMETERNAME, word(i), nullptr).PointerValue);
    // strnlen(name, 17) > 16 catches names of 17 or more characters; only the first 16 are
    // compared with the FreeFrame name.
    if (name == nullptr || strnlen(name, 17) > 16 || std::strncmp(name, cpuName, 16) != 0)
      fail(p.fName + ": the name" + index + " differs");
    // Every parameter must report type 10.
    if (p.fMain(FFGL_GET_PARAMETER_TYPE, word(i), nullptr).UIntValue != 10)
      fail(p.fName + ": the type" + index + " is not standard (10)");
    if (p.fMain(FFGL_GET_PARAMETER_DEFAULT, word(i), nullptr).UIntValue !=
        cpuMain(FF_GETPARAMETERDEFAULT, word(i), nullptr).UIntValue)
      fail(p.fName + ": the default" + index + " differs");
    // Min and max start at -1, so a success answer that writes nothing still fails the 0..1 check.
    GetRangeStruct range{i, -1.0f, -1.0f};
    if (p.fMain(FFGL_GET_RANGE, pointer(&range), nullptr).UIntValue != FF_SUCCESS ||
        range.min != 0.0f || range.max != 1.0f)
      fail(p.fName + ": the range" + index + " is not 0..1");
    // Each value goes to both plug-ins. GET_PARAMETER must give back the exact bits, including for
    // 0.123456f, which has no short decimal form.
    for (float value : {0.0f, 0.123456f, 1.0f}) {
      SetParameterStruct set{};
      set.index = i;
      set.value.UIntValue = floatBits(value);
      call(p, FFGL_SET_PARAMETER, pointer(&set), id, target, "descriptor");
      cpuMain(FF_SETPARAMETER, pointer(&set), cpuId);
      if (p.fMain(FFGL_GET_PARAMETER, word(i), id).UIntValue != floatBits(value))
        fail(p.fName + ": GET_PARAMETER" + index + " does not give the value set");
      const FFMixed shown = call(p, FFGL_GET_PARAMETER_DISPLAY, word(i), id, target, "descriptor");
      const char* cpuText =
          static_cast<const char*>(cpuMain(FF_GETPARAMETERDISPLAY, word(i), cpuId).PointerValue);
      // The display texts are compared as 16 raw bytes, so everything after a terminator counts as
      // well.
      if (isFail(shown) || shown.PointerValue == nullptr ||
          std::memcmp(shown.PointerValue, cpuText, 16) != 0)
        fail(p.fName + ": the display text" + index + " differs from the FreeFrame plug-in's");
    }
  }
  // GET_INPUT_STATUS must answer 1 for input 0.
  if (p.fMain(FFGL_GET_INPUT_STATUS, word(0), id).UIntValue != 1)
    fail(p.fName + ": input 0 is not in use");
  // Both descriptor instances are released before any scenario begins.
  call(p, FFGL_DEINSTANTIATE_GL, word(0), id, target, "descriptor");
  cpuMain(FF_DEINSTANTIATE, word(0), cpuId);
  releaseTarget(target);
  if (gFailures == start)
    std::printf(
        "ok   %s: FFGL 2.1 effect \"%s\", own ID, caps, %u parameters as the FreeFrame "
        "plug-in's (names, type 10, defaults, range, display texts)\n",
        p.fName.c_str(), shownName.c_str(), numParams);
}

// Releases the context, prints the closing line and flushes stdout so that "done rc=N" is written
// before the process returns.
int finish(int rc) {
  releaseGlContext();
  std::printf("done rc=%d\n", rc);
  std::fflush(stdout);
  return rc;
}

// Loads the plug-in and, unless told not to, hands it the log callback.
bool loadPlugin(const std::string& path, Ffgl& p, bool logCallback = true) {
  // openLibrary writes the reason for a failed load here, and it is quoted in the failure.
  std::string why;
  void* library = openLibrary(path, &why);
  if (library == nullptr) {
    fail("cannot load " + path + ": " + why);
    return false;
  }
  // Both symbols are required even when the callback will not be installed.
  p.fMain = reinterpret_cast<PlugMainFn>(librarySymbol(library, "plugMain"));
  const auto setLog = reinterpret_cast<SetLogCallbackFn>(librarySymbol(library, "SetLogCallback"));
  if (p.fMain == nullptr || setLog == nullptr) {
    fail(path + " does not export plugMain and SetLogCallback");
    return false;
  }
  // With logCallback false, no callback is installed, so the plug-in's logging has nowhere in this
  // host to go.
  if (logCallback) setLog(logLine);
  // The name is the part after the last forward or back slash: "dir\\sub/x.dll" gives "x.dll".
  const std::size_t slash = path.find_last_of("/\\");
  p.fName = path.substr(slash == std::string::npos ? 0 : slash + 1);
  return true;
}

// A context whose GLSL is below 4.10: the plug-in's shaders cannot compile. Without the log
// callback, the line goes to standard error (which the caller checks).
int runNoShaders(const std::string& path, bool logCallback) {
  Ffgl p;
  if (!loadPlugin(path, p, logCallback)) return finish(1);
  // Any version string starting with "4." means the override did not take effect; "3.30", for
  // example, passes this check.
  const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  if (glsl == nullptr || std::strncmp(glsl, "4.", 2) == 0) {
    fail(std::string("the context still offers GLSL ") + (glsl ? glsl : "?") +
         " (MESA_GLSL_VERSION_OVERRIDE not honoured)");
    return finish(1);
  }
  HostTarget target = makeTarget(32, 32);
  // INITIALISE_V2 comes first, as in the normal run, so the only reason for the refusal can be the
  // shader version.
  p.fMain(FFGL_INITIALISE_V2, word(0), nullptr);
  const FFGLViewportStruct viewport{0, 0, 32, 32};
  gLog.clear();
  const FFMixed made =
      call(p, FFGL_INSTANTIATE_GL, pointer(&viewport), nullptr, target, "no shaders");
  // A refusal must come with exactly one logged line when the callback is installed, and none
  // without it.
  if (!isFail(made))
    fail(p.fName + ": INSTANTIATE_GL succeeded with GLSL " + glsl);
  else if (gLog.size() != (logCallback ? 1u : 0u))
    fail(p.fName + ": the failed INSTANTIATE_GL logged " + std::to_string(gLog.size()) + " lines");
  else if (!logCallback)
    std::printf("ok   %s: with GLSL %s and no log callback INSTANTIATE_GL answers FF_FAIL\n",
                p.fName.c_str(), glsl);
  else
    std::printf("ok   %s: with GLSL %s INSTANTIATE_GL answers FF_FAIL and logs \"%s\"\n",
                p.fName.c_str(), glsl, gLog[0].c_str());
  // DEINITIALISE is called whether or not the check passed.
  p.fMain(FFGL_DEINITIALISE, word(0), nullptr);
  releaseTarget(target);
  return finish(gFailures == 0 ? 0 : 1);
}

}  // namespace

int hostMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool quick = false, noShaders = false, logCallback = true;
  // Options must come first. An unknown "--" argument ends option parsing and is left as a
  // positional argument.
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--quick")
      quick = true;
    else if (args[0] == "--no-shaders")
      noShaders = true;
    else if (args[0] == "--no-log-callback")
      logCallback = false;
    else
      break;
    args.erase(args.begin());
  }
  // The --no-shaders form takes one plug-in; the normal form takes two.
  if (args.size() != (noShaders ? 1u : 2u)) {
    std::fprintf(stderr,
                 "usage: fluxgrain-ffgl-host [--quick] FFGL_PLUGIN FREEFRAME_PLUGIN\n"
                 "       fluxgrain-ffgl-host --no-shaders [--no-log-callback] FFGL_PLUGIN\n");
    return 2;
  }
  std::string why;
  // The context is made before any plug-in is loaded. Without one, the run ends with 77 and the
  // reason on stdout.
  if (!makeGlContext(&why)) {
    std::printf("SKIP: no OpenGL 4.1 core context: %s\n", why.c_str());
    return finish(77);
  }
  if (noShaders) return runNoShaders(args[0], logCallback);
  Ffgl p;
  if (!loadPlugin(args[0], p)) return finish(1);
  void* cpu = openLibrary(args[1], &why);
  const auto cpuMain =
      cpu != nullptr ? reinterpret_cast<PlugMainFn>(librarySymbol(cpu, "plugMain")) : nullptr;
  if (cpuMain == nullptr) {
    fail("cannot load the FreeFrame plug-in " + args[1] + ": " + why);
    return finish(1);
  }
  // The FreeFrame plug-in is initialised before checkDescriptor reads its info and parameters.
  cpuMain(FF_INITIALISE, word(0), nullptr);
  FFUInt32 numParams = 0;
  checkDescriptor(p, cpuMain, numParams);
  // In quick mode the large scenario is 64x48 with 12 frames; otherwise it is 320x240 with 60
  // frames.
  const int big = quick ? 64 : 320, bigH = quick ? 48 : 240, frames = quick ? 12 : 60;
  // The fields are, in order: name, content size, hardware size, viewport size, frames, top-left,
  // resize frame and size, bad calls. Only the first scenario runs the bad calls.
  const Scenario scenarios[] = {
      {quick ? "64x48 bottom-left" : "320x240 bottom-left", big, bigH, big, bigH, big, bigH, frames,
       false, -1, 0, 0, true},
      {"37x23 top-left", 37, 23, 37, 23, 37, 23, quick ? 6 : 12, true, -1, 0, 0, false},
      {"50x30 in a 64x32 texture", 50, 30, 64, 32, 50, 30, quick ? 6 : 12, false, -1, 0, 0, false},
      {"50x30 in a 64x32 texture, top-left", 50, 30, 64, 32, 50, 30, quick ? 4 : 8, true, -1, 0, 0,
       false},
      {"64x48 then 48x36 after RESIZE", 64, 48, 64, 48, 64, 48, quick ? 8 : 12, false,
       quick ? 4 : 6, 48, 36, false},
      {"40x30 into an 80x60 viewport", 40, 30, 40, 30, 80, 60, quick ? 3 : 6, false, -1, 0, 0,
       false},
  };
  // The scenarios run one after another, each with its own instance and target.
  for (const Scenario& s : scenarios) runScenario(p, cpuMain, s, numParams);
  runTwoInstances(p, cpuMain, numParams, quick ? 4 : 10);
  // DEINITIALISE is sent only after every instance has been released.
  if (p.fMain(FFGL_DEINITIALISE, word(0), nullptr).UIntValue != FF_SUCCESS)
    fail(p.fName + ": DEINITIALISE failed");
  return finish(gFailures == 0 ? 0 : 1);
}

}  // namespace fluxgrain::ffglhost

// main only forwards to hostMain; the return value becomes the exit status.
int main(int argc, char** argv) { return fluxgrain::ffglhost::hostMain(argc, argv); }
