// The frei0r face of a plug-in: frei0r's calls answered from the plug-in record and the instance's
// typed calls (shell/instanceApi.h), so that every face shares one instance lifecycle, one
// parameter store and one frame step.
#pragma once

#include <cstdint>

extern "C" {
#include <frei0r.h>
}

#include "shell/plugin.h"

namespace fluxgrain {

// What a frei0r host shows of a plug-in beside its FreeFrame record.
struct Frei0rFace {
  const PluginDef& fDef;
  const char* fName;         // e.g. "Fluxgrain Pellum"
  const char* fExplanation;  // one line
};

void frei0rPluginInfo(const Frei0rFace& face, f0r_plugin_info_t* info);
void frei0rParamInfo(const PluginDef& def, f0r_param_info_t* info, int index);

// A member of the stream this thread's next instance of the size is (sharedStream.h), whose
// instance is made for 32-bit frames; nullptr if that is refused.
f0r_instance_t frei0rConstruct(const PluginDef& def, unsigned width, unsigned height);
void frei0rDestruct(const PluginDef& def, f0r_instance_t instance);

// A double parameter of the instance, held as a float32 as a FreeFrame host's is; reading it
// back gives that float. Null pointers and indices out of range are ignored.
void frei0rSetParam(const PluginDef& def, f0r_instance_t instance, const double* value, int index);
void frei0rGetParam(const PluginDef& def, f0r_instance_t instance, double* value, int index);

// The frame at `time` (seconds) with the bytes of FF_PROCESSFRAMECOPY, in the stream's time order;
// inframe may equal outframe. Null pointers do nothing.
void frei0rUpdate(const PluginDef& def, f0r_instance_t instance, double time,
                  const std::uint32_t* inframe, std::uint32_t* outframe);

}  // namespace fluxgrain
