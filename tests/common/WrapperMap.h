// The family's wrapper map as every part of the family finds it: published through Gestalt
// under 'TKVi'. Shared by the tests of the plug-in and of the sibling bundle, which read it the
// same way and independently of the parts' own constants.
#pragma once

#include <tkvhost/Host.h>

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/CoreServices.h>
#include <objc/runtime.h>

#include <cstdint>

namespace family_test {

constexpr OSType kWrapperMapSelector = 0x544B5669;  // 'TKVi'

// The map published under 'TKVi', or nil when none is.
inline CFMutableDictionaryRef PublishedWrapperMap() {
    SInt32 address = 0;
    if (Gestalt(kWrapperMapSelector, &address) != noErr) return nullptr;
    return reinterpret_cast<CFMutableDictionaryRef>(static_cast<uintptr_t>(address));
}

// The wrapper the published map holds for a toolkit object, or nullptr (also without a map).
inline REALobject MappedWrapper(id object) {
    CFMutableDictionaryRef map = PublishedWrapperMap();
    return map ? static_cast<REALobject>(const_cast<void *>(CFDictionaryGetValue(map, object))) : nullptr;
}

}  // namespace family_test
