// fluxgrain-drive: a minimal FreeFrame host, the reference in the comparisons between hosts and
// builds. It loads one built plug-in as a host does (dlopen on Linux, LoadLibraryA on Windows),
// runs a fixed input picture through FF_PROCESSFRAME in place (or FF_PROCESSFRAMECOPY), setting
// parameters between frames, and writes every output frame. Built for Linux x86-64, Linux i386
// and Windows, it gets frames the comparisons expect to be byte-equal, and equal to what Pd + Gem
// (and the frei0r hosts) write.
//
//   fluxgrain-drive [--copy] PLUGIN WxH[:BITS] FRAMES INPUT OUTPUT [K:INDEX=VALUE ...]
//     --copy  FF_PROCESSFRAMECOPY from the input into a separate output frame
//     BITS    32 (the default) or 24 bits per pixel
//     INPUT   a raw image of W*H pixels, row 0 first, or "pattern:SEED"
//     OUTPUT  receives the FRAMES output frames one after another
//     K:INDEX=VALUE  FF_SETPARAMETER(INDEX, VALUE) before frame K (K = 0: before the first), in
//             the order given; a refused parameter is reported and the run goes on, as in a host
//   fluxgrain-drive --fp STATE PLUGIN ...  the same run on a thread left in another floating-point
//             state, as hosts leave theirs: upward, downward, towardzero, ftz (flush-to-zero and
//             denormals-are-zero), x87-single (the x87 unit at single precision); the frames
//             must not change, and the state must be the same after the run (else exit code 1)
//   fluxgrain-drive --message PLUGIN     (Windows) checks the message box of a frame-path error
//
// The last line on standard output is "done rc=N".
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/host/frameDriver.h"

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace fluxgrain::drive;

namespace {

#if defined(_WIN32)
using Library = HMODULE;
Library openLibrary(const char* path) { return LoadLibraryA(path); }
void* findSymbol(Library lib, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(lib, name));
}
std::string loadError() { return "error " + std::to_string(GetLastError()); }
#else
using Library = void*;
Library openLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(Library lib, const char* name) { return dlsym(lib, name); }
std::string loadError() { return dlerror(); }
#endif

// plugMain of the plug-in at path, or nullptr; the library stays loaded, as hosts keep it.
PlugMainFn loadPlugMain(const char* path, Library* loaded = nullptr) {
  Library lib = openLibrary(path);
  if (lib == nullptr) {
    std::fprintf(stderr, "fluxgrain-drive: cannot load %s: %s\n", path, loadError().c_str());
    return nullptr;
  }
  if (loaded != nullptr) *loaded = lib;
  auto fn = reinterpret_cast<PlugMainFn>(findSymbol(lib, "plugMain"));
  if (fn == nullptr) std::fprintf(stderr, "fluxgrain-drive: %s has no plugMain\n", path);
  return fn;
}

#if defined(_WIN32)
// What the stand-in for MessageBoxA was called with.
struct CaughtMessage {
  int fCalls = 0;
  HWND fOwner = nullptr;
  UINT fType = 0;
  std::string fCaption, fText;
};
CaughtMessage gCaught;

int WINAPI catchMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  ++gCaught.fCalls;
  gCaught.fOwner = owner;
  gCaught.fType = type;
  gCaught.fCaption = caption != nullptr ? caption : "(null)";
  gCaught.fText = text != nullptr ? text : "(null)";
  return IDOK;
}

// Points the module's import of dll!function at replacement: the plug-in keeps calling the
// system function through its import table, so the swap catches every call without the plug-in
// exporting anything for tests.
bool hookImport(HMODULE module, const char* dll, const char* function, void* replacement) {
  auto* base = reinterpret_cast<std::uint8_t*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return false;
  for (auto* imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       imp->Name != 0; ++imp) {
    if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
    const DWORD namesAt = imp->OriginalFirstThunk != 0 ? imp->OriginalFirstThunk : imp->FirstThunk;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesAt);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD old = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old))
        return false;
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return true;
    }
  }
  return false;
}

// A frame-path error (code 16 without a descriptor) must fail the call after showing its
// message with MessageBoxA: no owner window, style 0, the caption and the text of that error.
int checkMessageBox(const char* path) {
  Library lib = nullptr;
  const PlugMainFn plugMain = loadPlugMain(path, &lib);
  if (plugMain == nullptr) return finish(1);
  if (!hookImport(lib, "USER32.dll", "MessageBoxA", reinterpret_cast<void*>(&catchMessageBox)))
    return fail("the plug-in does not import USER32.dll!MessageBoxA");
  const VideoInfoStruct info{16, 8, FF_DEPTH_32, 1};
  plugMain(FF_INITIALISE, mixedWord(0), nullptr);
  const FFMixed created = plugMain(FF_INSTANTIATE, mixedPointer(&info), nullptr);
  if (created.UIntValue == FF_FAIL) return fail("FF_INSTANTIATE failed");
  const FFUInt32 answer = plugMain(FF_PROCESSMULTI, mixedPointer(nullptr), created.PointerValue).UIntValue;
  plugMain(FF_DEINSTANTIATE, mixedWord(0), created.PointerValue);
  plugMain(FF_DEINITIALISE, mixedWord(0), nullptr);
  std::printf("message: calls %d, owner %p, style %u, \"%s\": \"%s\"\n", gCaught.fCalls,
              static_cast<void*>(gCaught.fOwner), unsigned(gCaught.fType), gCaught.fCaption.c_str(),
              gCaught.fText.c_str());
  const bool ok = answer == FF_FAIL && gCaught.fCalls == 1 && gCaught.fOwner == nullptr &&
                  gCaught.fType == 0 && gCaught.fCaption == "Oxa_Multi" &&
                  gCaught.fText == "Error: pFrameData == NULL";
  return ok ? finish(0) : fail("the message box was not shown as expected");
}
#endif

#if defined(__i386__) || defined(__x86_64__)
std::uint64_t fpControlState() {
  std::uint16_t x87;
  __asm__ volatile("fnstcw %0" : "=m"(x87));
  return (std::uint64_t(x87) << 32) | (_mm_getcsr() & ~0x3Fu);  // controls, not flags
}

// Sets the named state on this thread; false if the name is unknown.
bool setFpState(const std::string& name) {
  if (name == "upward") return std::fesetround(FE_UPWARD) == 0;
  if (name == "downward") return std::fesetround(FE_DOWNWARD) == 0;
  if (name == "towardzero") return std::fesetround(FE_TOWARDZERO) == 0;
  if (name == "ftz") {
    _mm_setcsr(_mm_getcsr() | 0x8040);
    return true;
  }
  if (name == "x87-single") {
    std::uint16_t control;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = std::uint16_t(control & ~0x300u);
    __asm__ volatile("fldcw %0" : : "m"(control));
    return true;
  }
  return false;
}
#else
std::uint64_t fpControlState() { return std::uint64_t(std::fegetround()); }
bool setFpState(const std::string&) { return false; }
#endif

// One run: the frames, or the message box check.
int drive(int argc, char** argv) {
#if defined(_WIN32)
  if (argc == 3 && std::strcmp(argv[1], "--message") == 0) return checkMessageBox(argv[2]);
#endif
  const bool copy = argc > 1 && std::strcmp(argv[1], "--copy") == 0;
  if (copy) {
    --argc;
    ++argv;
  }
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: %s [--copy] PLUGIN WxH[:BITS] FRAMES INPUT OUTPUT [K:INDEX=VALUE ...]\n",
                 argv[0]);
    return finish(2);
  }
  const PlugMainFn plugMain = loadPlugMain(argv[1]);
  const FrameCall call = copy ? FrameCall::kCopy : FrameCall::kInPlace;
  return plugMain != nullptr ? runFrames(plugMain, argc - 2, argv + 2, call) : finish(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--fp") == 0) {
    if (!setFpState(argv[2])) {
      std::fprintf(stderr, "fluxgrain-drive: unknown floating-point state %s\n", argv[2]);
      return finish(2);
    }
    const std::uint64_t state = fpControlState();
    const int rc = drive(argc - 2, argv + 2);
    if (fpControlState() == state) return rc;
    std::fprintf(stderr, "fluxgrain-drive: the plug-in left the thread's floating-point state changed\n");
    return 1;
  }
  return drive(argc, argv);
}
