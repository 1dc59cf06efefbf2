// Toolkit start-up and the wrapper map shared with the sibling parts of the family.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <CoreFoundation/CoreFoundation.h>
#include <objc/runtime.h>

namespace tkv {

// Gestalt selector under which the family publishes the map's address.
constexpr uint32_t kWrapperMapSelector = 0x544B5669;  // 'TKVi'
constexpr CFIndex kWrapperMapCapacity = 1024;

// Starts the toolkit side once per process, on first use.
void EnsureToolkitStarted();

// The map from toolkit object to its wrapper; neither is owned by the map. Nil until start-up,
// and nil for good when it could be neither found nor created.
CFMutableDictionaryRef SharedWrapperMap();
// Enters the pair unless the object is nil or already mapped (the first wrapper stays).
void MapAdd(REALobject wrapper, id object);
// Removes the object's entry when it names this wrapper: a wrapper that dies gives up its own
// entry only, never the one by which another wrapper keeps the object's identity.
void MapRemove(REALobject wrapper, id object);
REALobject MapLookUp(id object);

// The map's callbacks, for parts of the family that create it.
extern const CFDictionaryKeyCallBacks kWrapperMapKeyCallBacks;
extern const CFDictionaryValueCallBacks kWrapperMapValueCallBacks;

}  // namespace tkv
