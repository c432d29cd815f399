// The instances this library has made and not yet released. A host passes instance IDs back as
// it pleases, stale ones included; an ID is used only once it is found here, and for the plug-in
// that made it. Lookups take no lock and write nothing, so that instances driven on different
// threads never wait for one another.
#pragma once

#include "shell/plugin.h"

namespace fluxgrain {

// Records a new instance of `def`; false if the registry could not grow (out of memory).
bool registerInstance(const PluginDef& def, const PlugObj* obj);

// Removes the instance; false if `id` is not a live instance of `def`. Of two threads releasing
// one ID at once, exactly one succeeds.
bool unregisterInstance(const PluginDef& def, const void* id);

// Whether `id` is a live instance of `def` (null never is).
bool isLiveInstance(const PluginDef& def, const void* id);

}  // namespace fluxgrain
