// The wrapper map the plug-in family shares: one CoreFoundation mutable dictionary per process,
// from toolkit object to the wrapper (host object) that stands for it, whose address whichever
// part starts first publishes through Gestalt. Every part that creates, reads or changes the map
// does so through this header, so that they agree on its layout and on these rules:
//
// - The key is the toolkit object, the value its wrapper; every call here takes them in that
//   order, (map, object, wrapper), as the dictionary does.
// - The map owns neither: no retain, no host reference. Keys are equal only when they are the
//   same address, and a key's hash is its address. Keys and values are described as "object".
// - A nil object is never entered, and an object's first entry stays: entering a second wrapper
//   for a mapped object changes nothing.
// - A dying wrapper removes the object's entry only when the entry names that wrapper, so a
//   second wrapper of one object never takes the first one's entry with it.
// - Without a map (nil: none could be found or made) every operation does nothing and finds
//   nothing.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#include <objc/runtime.h>

#include <cstdint>

namespace tkvsdk {

// Gestalt selector whose value is the map's address.
inline constexpr OSType kWrapperMapSelector = 0x544B5669;  // 'TKVi'
inline constexpr CFIndex kWrapperMapCapacity = 1024;

namespace wrapper_map_callbacks {
inline const void *KeepUnchanged(CFAllocatorRef, const void *value) { return value; }
inline void ReleaseNothing(CFAllocatorRef, const void *) {}
inline CFStringRef DescribeAsObject(const void *) { return CFSTR("object"); }
inline Boolean SameAddress(const void *a, const void *b) { return a == b; }
inline CFHashCode AddressHash(const void *value) { return static_cast<CFHashCode>(reinterpret_cast<uintptr_t>(value)); }
}  // namespace wrapper_map_callbacks

// The callbacks the map is created with; the same retain, release, description and equality for
// keys and values.
inline constexpr CFDictionaryKeyCallBacks kWrapperMapKeyCallBacks = {
    0, wrapper_map_callbacks::KeepUnchanged, wrapper_map_callbacks::ReleaseNothing,
    wrapper_map_callbacks::DescribeAsObject, wrapper_map_callbacks::SameAddress, wrapper_map_callbacks::AddressHash};
inline constexpr CFDictionaryValueCallBacks kWrapperMapValueCallBacks = {
    0, wrapper_map_callbacks::KeepUnchanged, wrapper_map_callbacks::ReleaseNothing,
    wrapper_map_callbacks::DescribeAsObject, wrapper_map_callbacks::SameAddress};

// The map another part published, or nil when none is published.
inline CFMutableDictionaryRef PublishedWrapperMap() {
    SInt32 address = 0;
    if (Gestalt(kWrapperMapSelector, &address) != noErr) return nullptr;
    return reinterpret_cast<CFMutableDictionaryRef>(static_cast<uintptr_t>(static_cast<uint32_t>(address)));
}

// A part's start-up step: the published map, or else a new one, published at once whatever its
// creation answered (so a part that could make none leaves the others none to find either).
inline CFMutableDictionaryRef FindOrPublishWrapperMap() {
    SInt32 address = 0;
    if (Gestalt(kWrapperMapSelector, &address) == noErr)
        return reinterpret_cast<CFMutableDictionaryRef>(static_cast<uintptr_t>(static_cast<uint32_t>(address)));
    CFMutableDictionaryRef made = CFDictionaryCreateMutable(kCFAllocatorDefault, kWrapperMapCapacity,
                                                            &kWrapperMapKeyCallBacks, &kWrapperMapValueCallBacks);
    SetGestaltValue(kWrapperMapSelector, static_cast<SInt32>(reinterpret_cast<uintptr_t>(made)));
    return made;
}

inline REALobject WrapperMapLookUp(CFMutableDictionaryRef map, id object) {
    if (!map || !object) return nullptr;
    return static_cast<REALobject>(const_cast<void *>(CFDictionaryGetValue(map, object)));
}

// Enters the pair unless the object is nil or already mapped.
inline void WrapperMapAdd(CFMutableDictionaryRef map, id object, REALobject wrapper) {
    if (map && object) CFDictionaryAddValue(map, object, wrapper);
}

// Removes the object's entry when it names `wrapper`; any other entry stays.
inline void WrapperMapRemove(CFMutableDictionaryRef map, id object, REALobject wrapper) {
    if (map && object && WrapperMapLookUp(map, object) == wrapper) CFDictionaryRemoveValue(map, object);
}

inline CFIndex WrapperMapCount(CFMutableDictionaryRef map) { return map ? CFDictionaryGetCount(map) : 0; }

}  // namespace tkvsdk
