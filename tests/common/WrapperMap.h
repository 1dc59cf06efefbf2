// The family's wrapper map as the tests read it: through the same contract header every part
// uses (tkvsdk/WrapperMap.h), so that the tests see the map the parts see. Shared by the tests of
// the plug-in and of the sibling bundle.
#pragma once

#include <tkvhost/Host.h>
#include <tkvsdk/WrapperMap.h>

#include <CoreFoundation/CoreFoundation.h>
#include <objc/runtime.h>

namespace family_test {

// The selector is an interface with parts built elsewhere: it must stay the four characters
// 'TKVi', whatever the contract header says.
constexpr OSType kWrapperMapSelector = (OSType('T') << 24) | (OSType('K') << 16) | (OSType('V') << 8) | OSType('i');
static_assert(tkvsdk::kWrapperMapSelector == kWrapperMapSelector);

// The map published under 'TKVi', or nil when none is.
inline CFMutableDictionaryRef PublishedWrapperMap() { return tkvsdk::PublishedWrapperMap(); }

// The wrapper the published map holds for a toolkit object, or nullptr (also without a map).
inline REALobject MappedWrapper(id object) { return tkvsdk::WrapperMapLookUp(PublishedWrapperMap(), object); }

}  // namespace family_test
