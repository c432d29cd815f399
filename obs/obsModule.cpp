// The OBS module: the eight effects as video filters of OBS Studio, one per effect record.
//
// Each filter is a sync (GPU) filter: OBS renders it wherever its source is drawn, and that is
// any source (cameras and media, images, colour, text, scenes). It renders the source into a
// texture of 32-bit RGBA pixels, reads that back, steps the effect's instance on the CPU and draws
// the output. OBS may render a source several times in one video frame (projectors, the filter's
// preview, one source in two scenes): the effect steps once per frame, keyed on the frame's time,
// and later renders of that frame draw the output it already has.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

extern "C" {
#include <obs-module.h>
}

#include "effects/effects.h"
#include "obs/obsFace.h"
#include "shell/dispatch.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("fluxgrain-obs", "en-US")

namespace fluxgrain {
namespace {

constexpr std::uint32_t kRgbaBytes = 4;
constexpr const char* kKeepAlphaKey = "keep_source_alpha";

// What OBS knows of one effect's filter: the record, its filter id and name, and the settings
// keys of its parameters ("Scale XY1" -> "scale_xy1").
struct ObsEffect {
  const PluginDef& fDef;
  const char* fId;
  const char* fDisplayName;
  char fKeys[kMaxParams][16];
};

ObsEffect gEffects[] = {
    {kPellum, "fluxgrain_pellum", "Fluxgrain Pellum", {}},
    {kCaldor, "fluxgrain_caldor", "Fluxgrain Caldor", {}},
    {kFennix, "fluxgrain_fennix", "Fluxgrain Fennix", {}},
    {kGralden, "fluxgrain_gralden", "Fluxgrain Gralden", {}},
    {kOrvial, "fluxgrain_orvial", "Fluxgrain Orvial", {}},
    {kZentrik, "fluxgrain_zentrik", "Fluxgrain Zentrik", {}},
    {kLumbra, "fluxgrain_lumbra", "Fluxgrain Lumbra", {}},
    {kSolvane, "fluxgrain_solvane", "Fluxgrain Solvane", {}},
};

const char* paramName(const PluginDef& def, int index) {
  return static_cast<const char*>(
      dispatch(def, FF_GETPARAMETERNAME, mixedWord(FFUInt32(index)), nullptr).PointerValue);
}

float paramDefault(const PluginDef& def, int index) {
  const FFUInt32 bits =
      dispatch(def, FF_GETPARAMETERDEFAULT, mixedWord(FFUInt32(index)), nullptr).UIntValue;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void makeKeys(ObsEffect& effect) {
  for (int i = 0; i < effect.fDef.fNumParams; ++i) {
    const char* name = paramName(effect.fDef, i);
    char* key = effect.fKeys[i];
    int n = 0;
    for (; name[n] != '\0' && n < 15; ++n) {
      const char c = name[n];
      key[n] = c == ' ' ? '_' : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    key[n] = '\0';
  }
}

// One filter on one source. The settings arrive on OBS's UI thread and are read on its graphics
// thread, hence the atomics; everything else belongs to the graphics thread.
struct ObsFilter {
  obs_source_t* fContext;
  const ObsEffect* fEffect;
  ObsInstance fCore;
  std::atomic<float> fParams[kMaxParams];
  std::atomic<bool> fKeepSourceAlpha;
  std::atomic<unsigned> fRestarts;  // presses of "Restart"
  unsigned fRestartsDone;
  gs_texrender_t* fRender;  // the source's picture, as RGBA
  gs_stagesurf_t* fStage;   // its copy that the CPU can read
  gs_texture_t* fOutput;    // the effect's output
  std::uint32_t fTextureWidth, fTextureHeight;
  bool fHasOutput;          // fOutput holds the output of the frame at fFrameTime
  std::uint64_t fFrameTime;
  bool fTexturesRefused;    // reported once until the size changes
};

const ObsEffect& effectOf(void* typeData) { return *static_cast<const ObsEffect*>(typeData); }

const char* filterName(void* typeData) { return effectOf(typeData).fDisplayName; }

void filterDefaults(void* typeData, obs_data_t* settings) {
  const ObsEffect& effect = effectOf(typeData);
  for (int i = 0; i < effect.fDef.fNumParams; ++i) {
    obs_data_set_default_double(settings, effect.fKeys[i], paramDefault(effect.fDef, i));
  }
  obs_data_set_default_bool(settings, kKeepAlphaKey, true);
}

void filterUpdate(void* data, obs_data_t* settings) {
  auto* filter = static_cast<ObsFilter*>(data);
  const ObsEffect& effect = *filter->fEffect;
  // Rounded to the nearest float, as a FreeFrame host's value is.
  for (int i = 0; i < effect.fDef.fNumParams; ++i) {
    filter->fParams[i] = float(obs_data_get_double(settings, effect.fKeys[i]));
  }
  filter->fKeepSourceAlpha = obs_data_get_bool(settings, kKeepAlphaKey);
}

bool restartClicked(obs_properties_t*, obs_property_t*, void* data) {
  ++static_cast<ObsFilter*>(data)->fRestarts;
  return false;
}

obs_properties_t* filterProperties(void* data, void* typeData) {
  const ObsEffect& effect = effectOf(typeData);
  obs_properties_t* props = obs_properties_create();
  for (int i = 0; i < effect.fDef.fNumParams; ++i) {
    obs_properties_add_float_slider(props, effect.fKeys[i], paramName(effect.fDef, i), 0.0, 1.0,
                                    0.001);
  }
  obs_properties_add_bool(props, kKeepAlphaKey, obs_module_text("KeepSourceAlpha"));
  if (data != nullptr) {
    obs_properties_add_button2(props, "restart", obs_module_text("Restart"), restartClicked, data);
  }
  return props;
}

void* filterCreate(obs_data_t* settings, obs_source_t* context) {
  const ObsEffect& effect = effectOf(obs_source_get_type_data(context));
  auto* filter = new (std::nothrow) ObsFilter{.fContext = context,
                                              .fEffect = &effect,
                                              .fCore = obsNewInstance(effect.fDef),
                                              .fParams = {},
                                              .fKeepSourceAlpha = true,
                                              .fRestarts = 0,
                                              .fRestartsDone = 0,
                                              .fRender = nullptr,
                                              .fStage = nullptr,
                                              .fOutput = nullptr,
                                              .fTextureWidth = 0,
                                              .fTextureHeight = 0,
                                              .fHasOutput = false,
                                              .fFrameTime = 0,
                                              .fTexturesRefused = false};
  if (filter == nullptr) {
    blog(LOG_WARNING, "[fluxgrain-obs] %s: out of memory; the filter is not created",
         effect.fDisplayName);
    return nullptr;
  }
  filterUpdate(filter, settings);
  return filter;
}

void releaseTextures(ObsFilter& filter) {
  gs_texrender_destroy(filter.fRender);
  gs_stagesurface_destroy(filter.fStage);
  gs_texture_destroy(filter.fOutput);
  filter.fRender = nullptr;
  filter.fStage = nullptr;
  filter.fOutput = nullptr;
  filter.fTextureWidth = filter.fTextureHeight = 0;
}

void filterDestroy(void* data) {
  auto* filter = static_cast<ObsFilter*>(data);
  obs_enter_graphics();
  releaseTextures(*filter);
  obs_leave_graphics();
  obsRelease(filter->fCore);
  delete filter;
}

// The graphics objects for width x height; false if one cannot be made.
bool prepareTextures(ObsFilter& filter, std::uint32_t width, std::uint32_t height) {
  if (filter.fOutput != nullptr && filter.fTextureWidth == width && filter.fTextureHeight == height) {
    return true;
  }
  releaseTextures(filter);
  filter.fRender = gs_texrender_create(GS_RGBA, GS_ZS_NONE);
  filter.fStage = gs_stagesurface_create(width, height, GS_RGBA);
  filter.fOutput = gs_texture_create(width, height, GS_RGBA, 1, nullptr, GS_DYNAMIC);
  if (filter.fRender == nullptr || filter.fStage == nullptr || filter.fOutput == nullptr) {
    releaseTextures(filter);
    return false;
  }
  filter.fTextureWidth = width;
  filter.fTextureHeight = height;
  return true;
}

// Renders the filter's input (the source and the filters before this one) into fRender and
// copies its bytes into the instance's input frame; false if OBS gives no picture.
bool readInput(ObsFilter& filter, std::uint32_t width, std::uint32_t height) {
  gs_texrender_reset(filter.fRender);
  if (!gs_texrender_begin(filter.fRender, width, height)) return false;
  vec4 clear;
  vec4_zero(&clear);
  gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
  gs_ortho(0.0f, float(width), 0.0f, float(height), -100.0f, 100.0f);
  // The bytes as the source has them, not blended with the cleared texture.
  gs_blend_state_push();
  gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
  const bool rendered =
      obs_source_process_filter_begin(filter.fContext, GS_RGBA, OBS_NO_DIRECT_RENDERING);
  if (rendered) {
    obs_source_process_filter_end(filter.fContext, obs_get_base_effect(OBS_EFFECT_DEFAULT), width,
                                  height);
  }
  gs_blend_state_pop();
  gs_texrender_end(filter.fRender);
  if (!rendered) return false;

  // The map waits for the GPU: the effect needs this frame's picture before it can draw this
  // frame's output.
  gs_stage_texture(filter.fStage, gs_texrender_get_texture(filter.fRender));
  std::uint8_t* bytes = nullptr;
  std::uint32_t lineBytes = 0;
  if (!gs_stagesurface_map(filter.fStage, &bytes, &lineBytes)) return false;
  const std::size_t rowBytes = std::size_t(width) * kRgbaBytes;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(filter.fCore.fInput + y * rowBytes, bytes + std::size_t(y) * lineBytes, rowBytes);
  }
  gs_stagesurface_unmap(filter.fStage);
  return true;
}

void drawOutput(const ObsFilter& filter) {
  gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
  gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), filter.fOutput);
  while (gs_effect_loop(effect, "Draw")) {
    gs_draw_sprite(filter.fOutput, 0, filter.fTextureWidth, filter.fTextureHeight);
  }
}

// A source with no pixels is an ordinary state (a media source before its first frame, a
// camera not started): it is noted as information; the others are warnings.
void logRefusal(const ObsFilter& filter, ObsRefusal refusal, const char* reason,
                std::uint32_t width, std::uint32_t height) {
  blog(refusal == ObsRefusal::kEmpty ? LOG_INFO : LOG_WARNING, "[fluxgrain-obs] %s: %s at %ux%u; the picture is passed through untouched",
       filter.fEffect->fDisplayName, reason, width, height);
}

const char* refusalText(ObsRefusal refusal) {
  switch (refusal) {
    case ObsRefusal::kEmpty:
      return "the source has no pixels";
    case ObsRefusal::kTooLarge:
      return "the source is larger than the effect can address";
    default:
      return "out of memory";
  }
}

void filterRender(void* data, gs_effect_t*) {
  auto* filter = static_cast<ObsFilter*>(data);
  obs_source_t* target = obs_filter_get_target(filter->fContext);
  const std::uint32_t width = obs_source_get_base_width(target);
  const std::uint32_t height = obs_source_get_base_height(target);
  const std::uint64_t frameTime = obs_get_video_frame_time();
  const unsigned restarts = filter->fRestarts;
  const bool restart = restarts != filter->fRestartsDone;

  if (filter->fHasOutput && frameTime == filter->fFrameTime && !restart &&
      width == filter->fTextureWidth && height == filter->fTextureHeight) {
    drawOutput(*filter);
    return;
  }
  filter->fHasOutput = false;
  filter->fRestartsDone = restarts;
  const bool sizeChanged = width != filter->fCore.fWidth || height != filter->fCore.fHeight;
  bool fresh = false;
  const ObsRefusal refusal = obsPrepare(filter->fCore, width, height, restart, fresh);
  if (refusal != ObsRefusal::kNone) {
    if (fresh) logRefusal(*filter, refusal, refusalText(refusal), width, height);
    obs_source_skip_video_filter(filter->fContext);
    return;
  }
  if (sizeChanged) filter->fTexturesRefused = false;
  if (!prepareTextures(*filter, width, height)) {
    if (!filter->fTexturesRefused) {
      logRefusal(*filter, ObsRefusal::kNoMemory, "no graphics memory", width, height);
    }
    filter->fTexturesRefused = true;
    obs_source_skip_video_filter(filter->fContext);
    return;
  }
  if (!readInput(*filter, width, height)) {
    obs_source_skip_video_filter(filter->fContext);
    return;
  }
  float params[kMaxParams];
  for (int i = 0; i < kMaxParams; ++i) params[i] = filter->fParams[i];
  obsStep(filter->fCore, params, filter->fKeepSourceAlpha);
  gs_texture_set_image(filter->fOutput, filter->fCore.fOutput, width * kRgbaBytes, false);
  filter->fHasOutput = true;
  filter->fFrameTime = frameTime;
  drawOutput(*filter);
}

}  // namespace
}  // namespace fluxgrain

bool obs_module_load(void) {
  using namespace fluxgrain;
  for (ObsEffect& effect : gEffects) {
    makeKeys(effect);
    obs_source_info info{};
    info.id = effect.fId;
    info.type = OBS_SOURCE_TYPE_FILTER;
    info.output_flags = OBS_SOURCE_VIDEO;
    info.get_name = filterName;
    info.create = filterCreate;
    info.destroy = filterDestroy;
    info.update = filterUpdate;
    info.video_render = filterRender;
    info.type_data = &effect;
    info.get_defaults2 = filterDefaults;
    info.get_properties2 = filterProperties;
    obs_register_source(&info);
  }
  return true;
}
