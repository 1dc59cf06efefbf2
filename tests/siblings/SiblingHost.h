// What the sibling tests share: the host with the sibling bundle loaded (once per process) and
// short ways to message the toolkit and read the family's wrapper map.
#pragma once

#include <tkvhost/Host.h>

#include <AppKit/AppKit.h>
#include <CoreServices/CoreServices.h>
#include <Foundation/Foundation.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <string>

#include "../common/WrapperMap.h"

namespace sibling_test {

using family_test::kWrapperMapSelector;
using family_test::MappedWrapper;
using family_test::PublishedWrapperMap;

// The host with libTKVSiblings loaded; fails the calling test when the bundle does not load.
inline host::Host &SiblingHost() {
    static host::Bundle *bundle = [] {
        std::string error;
        host::Bundle *loaded = host::Host::Instance().LoadBundle(TKV_SIBLINGS_BUNDLE, &error);
        if (!loaded) ADD_FAILURE() << "cannot load " << TKV_SIBLINGS_BUNDLE << ": " << error;
        return loaded;
    }();
    EXPECT_NE(bundle, nullptr);
    return host::Host::Instance();
}

// Constructing any wrapper starts the bundle's toolkit side (the application object, the map);
// tests that count live objects take their baseline after that.
inline void StartSiblingToolkit() { host::Value::AdoptObject(SiblingHost().NewInstance("NSMenuTKV")); }

inline const host::Bundle *SiblingBundle() {
    host::Host &h = SiblingHost();
    for (const auto &bundle : h.Bundles())
        if (bundle->path == TKV_SIBLINGS_BUNDLE) return bundle.get();
    return nullptr;
}

template <class R = id, class... A> R Send(id receiver, const char *selector, A... args) {
    return objc::Send<R, A...>(receiver, sel_registerName(selector), args...);
}
template <class R = id, class... A> R SendToClass(const char *className, const char *selector, A... args) {
    return objc::Send<R, A...>(objc_getClass(className), sel_registerName(selector), args...);
}

// A new NSString (+1) and the UTF-8 text of one.
inline id NewString(const char *utf8) {
    return reinterpret_cast<id>(
        const_cast<__CFString *>(CFStringCreateWithCString(kCFAllocatorDefault, utf8, kCFStringEncodingUTF8)));
}
inline std::string TextOf(id string) {
    if (!string) return {};
    char buffer[1024] = {};
    CFStringGetCString(reinterpret_cast<CFStringRef>(string), buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// Objects the toolkit autoreleases while one lives go when it ends.
class AutoreleasePool {
public:
    AutoreleasePool() : pool_(Send(SendToClass("NSAutoreleasePool", "alloc"), "init")) {}
    AutoreleasePool(const AutoreleasePool &) = delete;
    AutoreleasePool &operator=(const AutoreleasePool &) = delete;
    ~AutoreleasePool() { Send<void>(pool_, "drain"); }

private:
    id pool_;
};

// The first instance-data word of a wrapper, as the plug-in and the host see it.
inline id HandleOf(const host::Value &wrapper) { return *InstanceData<id>(wrapper.AsObject()); }

}  // namespace sibling_test
