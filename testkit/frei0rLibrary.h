// A frei0r plug-in loaded with dlopen, its entry points looked up by name, as frei0r hosts load
// one: for the tests of our filters and for the benchmarks' reference filter.
#pragma once

#include <dlfcn.h>

#include <string>

extern "C" {
#include <frei0r.h>
}

namespace fluxgrain {

struct Frei0rLibrary {
  void* fHandle = nullptr;
  decltype(&f0r_init) fInit = nullptr;
  decltype(&f0r_deinit) fDeinit = nullptr;
  decltype(&f0r_get_plugin_info) fPluginInfo = nullptr;
  decltype(&f0r_get_param_info) fParamInfo = nullptr;
  decltype(&f0r_construct) fConstruct = nullptr;
  decltype(&f0r_destruct) fDestruct = nullptr;
  decltype(&f0r_set_param_value) fSet = nullptr;
  decltype(&f0r_get_param_value) fGet = nullptr;
  decltype(&f0r_update) fUpdate = nullptr;
  std::string fMissing;  // what could not be loaded or found, if anything

  // Loads the library at path and looks up all nine entry points; true if every one is there.
  // The library stays loaded until close(), initialised by neither.
  bool open(const std::string& path) {
    fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (fHandle == nullptr) {
      fMissing = dlerror();
      return false;
    }
    bind(fInit, "f0r_init");
    bind(fDeinit, "f0r_deinit");
    bind(fPluginInfo, "f0r_get_plugin_info");
    bind(fParamInfo, "f0r_get_param_info");
    bind(fConstruct, "f0r_construct");
    bind(fDestruct, "f0r_destruct");
    bind(fSet, "f0r_set_param_value");
    bind(fGet, "f0r_get_param_value");
    bind(fUpdate, "f0r_update");
    return fMissing.empty();
  }

  void close() {
    if (fHandle != nullptr) dlclose(fHandle);
    *this = Frei0rLibrary{};
  }

 private:
  template <class Fn>
  void bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(fHandle, name));
    if (fn == nullptr) fMissing += std::string(fMissing.empty() ? "" : " ") + "no " + name;
  }
};

}  // namespace fluxgrain
