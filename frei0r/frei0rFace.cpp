#include "frei0r/frei0rFace.h"

#include "frei0r/sharedStream.h"

namespace fluxgrain {

namespace {

// The FreeFrame parameter names stay the names; these say what each does to the picture.
// "Dist Mul" and "Step Val" mean what the effect's engine profile makes of them
// (paramExplanation), so their entries here are empty.
constexpr const char* kParamExplanations[kMaxParams] = {
    "How much of the new input comes through each frame: near 0 long trails, near 1 the input "
    "almost clean",
    "Reach of the warp's first corner: small values give broad swirls, large values finer, "
    "busier detail",
    "Reach of the warp's second corner: small values give broad swirls, large values finer, "
    "busier detail",
    "Reach of the warp's third corner: small values give broad swirls, large values finer, "
    "busier detail",
    "Reach of the warp's fourth corner: small values give broad swirls, large values finer, "
    "busier detail",
    nullptr,
    nullptr,
    "How often the direction of the displacement turns across the pattern: low values broad "
    "sweeps, high values a dense, shattered look",
};

const char* paramExplanation(const EngineProfile& profile, int index) {
  if (index == kDistMul) {
    if (profile.fDistMulScalesCorners) return "Zooms the whole pattern in and out";
    if (profile.fOrbit) return "How far the pattern's centre orbits around the middle of the frame";
    return "Does nothing in this effect: its pattern neither zooms nor orbits";
  }
  if (index == kStepVal) {
    return profile.fAdvancePhases
               ? "Animation speed and direction: 0.5 stands still, above it runs one way, below "
                 "it the other"
               : "Does nothing in this effect: its pattern stands still";
  }
  return kParamExplanations[index];
}

bool validIndex(const PluginDef& def, int index) { return index >= 0 && index < def.fNumParams; }

}  // namespace

void frei0rPluginInfo(const Frei0rFace& face, f0r_plugin_info_t* info) {
  if (info == nullptr) return;
  const PlugExtendedInfoStruct& extended = face.fDef.fExtendedInfo;
  info->name = face.fName;
  info->author = "the Fluxgrain developers";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  // Every byte of a pixel is blended alike, so any 4-byte order would do (PACKED32). But hosts
  // convert frames to the orders they pair with PACKED32, and RGBA is not among FFmpeg's: with
  // RGBA8888 FFmpeg, GStreamer and MLT all hand RGBA frames over as they are.
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = int(extended.PluginMajorVersion);
  info->minor_version = int(extended.PluginMinorVersion);
  info->num_params = face.fDef.fNumParams;
  info->explanation = face.fExplanation;
}

void frei0rParamInfo(const PluginDef& def, f0r_param_info_t* info, int index) {
  if (info == nullptr || !validIndex(def, index)) return;
  info->name = def.fParamTable[index].fName;
  info->type = F0R_PARAM_DOUBLE;
  info->explanation = paramExplanation(def.fProfile, index);
}

f0r_instance_t frei0rConstruct(const PluginDef& def, unsigned width, unsigned height) {
  return joinStream(def, width, height);
}

void frei0rDestruct(const PluginDef& /*def*/, f0r_instance_t instance) {
  if (instance != nullptr) leaveStream(instance);
}

void frei0rSetParam(const PluginDef& def, f0r_instance_t instance, const double* value, int index) {
  if (instance == nullptr || value == nullptr || !validIndex(def, index)) return;
  // Rounded to the nearest float as a FreeFrame host's value is; beyond the float range it
  // becomes an infinity, and NaN stays NaN. The frame step limits all of them as it limits a
  // FreeFrame host's.
  setMemberParam(instance, index, static_cast<float>(*value));
}

void frei0rGetParam(const PluginDef& def, f0r_instance_t instance, double* value, int index) {
  if (instance == nullptr || value == nullptr || !validIndex(def, index)) return;
  *value = memberParam(instance, index);
}

void frei0rUpdate(const PluginDef& /*def*/, f0r_instance_t instance, double time,
                  const std::uint32_t* inframe, std::uint32_t* outframe) {
  if (instance == nullptr || inframe == nullptr || outframe == nullptr) return;
  updateInStream(instance, time, inframe, outframe);
}

}  // namespace fluxgrain
