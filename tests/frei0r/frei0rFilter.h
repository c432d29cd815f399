// Loads a built frei0r filter with dlopen and calls it through frei0r's C interface, as FFmpeg,
// GStreamer and MLT do.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <frei0r.h>
}

namespace fluxgrain::test {

struct Frei0rFilter {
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

  // build/frei0r/fluxgrain_EFFECT.so, initialised; a missing file or symbol fails the test.
  explicit Frei0rFilter(const std::string& effect) {
    const std::string path = std::string(FLUXGRAIN_FREI0R_DIR) + "/fluxgrain_" + effect + ".so";
    fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(fHandle, nullptr) << dlerror();
    if (fHandle == nullptr) return;
    bind(fInit, "f0r_init");
    bind(fDeinit, "f0r_deinit");
    bind(fPluginInfo, "f0r_get_plugin_info");
    bind(fParamInfo, "f0r_get_param_info");
    bind(fConstruct, "f0r_construct");
    bind(fDestruct, "f0r_destruct");
    bind(fSet, "f0r_set_param_value");
    bind(fGet, "f0r_get_param_value");
    bind(fUpdate, "f0r_update");
    if (fComplete) {
      EXPECT_EQ(fInit(), 1);
    }
  }
  ~Frei0rFilter() {
    if (loaded()) fDeinit();
    if (fHandle != nullptr) dlclose(fHandle);
  }
  Frei0rFilter(const Frei0rFilter&) = delete;
  Frei0rFilter& operator=(const Frei0rFilter&) = delete;

  bool loaded() const { return fComplete; }

  void set(f0r_instance_t instance, int index, double value) const { fSet(instance, &value, index); }
  double get(f0r_instance_t instance, int index) const {
    double value = -7.0;  // left as it is if the call refuses
    fGet(instance, &value, index);
    return value;
  }

 private:
  bool fComplete = true;  // every entry point found

  template <class Fn>
  void bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(fHandle, name));
    EXPECT_NE(fn, nullptr) << "missing " << name;
    fComplete = fComplete && fn != nullptr;
  }
};

}  // namespace fluxgrain::test
