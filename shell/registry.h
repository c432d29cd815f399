// The instances this library has made and not yet released, each with its owner: the record of
// the plug-in or face that made it. A host passes instance IDs back as it pleases, stale ones
// included; an ID is used only once it is found here, and for the owner that made it. Lookups take no lock and write nothing, so that instances driven on different
// threads never wait for one another.
#pragma once


namespace fluxgrain {

// Records a new instance `id` of `owner`; false if the registry could not grow (out of memory).
bool registerInstance(const void* owner, const void* id);

// Removes the instance; false if `id` is not a live instance of `owner`. Of two threads
// releasing one ID at once, exactly one succeeds.
bool unregisterInstance(const void* owner, const void* id);

// Whether `id` is a live instance of `owner` (null never is).
bool isLiveInstance(const void* owner, const void* id);

}  // namespace fluxgrain
