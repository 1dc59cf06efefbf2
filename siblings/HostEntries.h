// The host's entry points as this bundle calls them, host::Name(arguments...): each is resolved
// through the resolver REALPluginMain stored and cached as tkvsdk/HostEntryCache.h describes.
#pragma once

#include <tkvsdk/HostEntryCache.h>
#include <tkvsdk/PluginInterface.h>

namespace siblings::host {

// Stores the resolver; called first thing by REALPluginMain.
void SetResolver(REALResolver resolver);
void *Resolve(const char *entryName);

#define TKV_HOST_ENTRY TKV_CACHED_HOST_ENTRY
#include <tkvsdk/HostEntryPoints.def>

}  // namespace siblings::host
