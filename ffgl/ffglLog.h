// The one line an FFGL plug-in writes when a call fails for a reason the host cannot see (a GL
// error, a shader the driver refuses, memory): to the host's log callback once the host has
// handed one over (SetLogCallback), to standard error before that.
#pragma once

#include <string>

#include "ffgl/ffgl.h"

namespace fluxgrain {

void setFfglLogCallback(FFGLLogCallback callback);

// Writes "SOURCE: TEXT" as one line.
void ffglLog(const char* source, const std::string& text);

}  // namespace fluxgrain
