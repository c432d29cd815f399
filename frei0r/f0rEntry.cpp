// The frei0r entry points of one effect's filter: its record (kPluginDef, from the effect file
// linked in) under the name FLUXGRAIN_FREI0R_EFFECT gives it, e.g. "Pellum" -> "Fluxgrain Pellum".
#include "frei0r/frei0rFace.h"
#include "platform/platform.h"

#ifndef FLUXGRAIN_FREI0R_EFFECT
#error "FLUXGRAIN_FREI0R_EFFECT names the effect: build this file through CMake"
#endif

namespace {

using namespace fluxgrain;

const Frei0rFace kFace = {
    kPluginDef, "Fluxgrain " FLUXGRAIN_FREI0R_EFFECT,
    FLUXGRAIN_DESCRIPTION(FLUXGRAIN_FREI0R_EFFECT)
    "; frames are taken in the order of their times, a seek starts the trails afresh"};

}  // namespace

extern "C" {

// Loading and unloading do no work: every instance is made whole by f0r_construct.
FF_EXPORT int f0r_init() { return 1; }

FF_EXPORT void f0r_deinit() {}

FF_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) { frei0rPluginInfo(kFace, info); }

FF_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
  frei0rParamInfo(kPluginDef, info, param_index);
}

FF_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  return frei0rConstruct(kPluginDef, width, height);
}

FF_EXPORT void f0r_destruct(f0r_instance_t instance) { frei0rDestruct(kPluginDef, instance); }

FF_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
  frei0rSetParam(kPluginDef, instance, static_cast<const double*>(param), param_index);
}

FF_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
  frei0rGetParam(kPluginDef, instance, static_cast<double*>(param), param_index);
}

FF_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe,
                          uint32_t* outframe) {
  frei0rUpdate(kPluginDef, instance, time, inframe, outframe);
}

}  // extern "C"
