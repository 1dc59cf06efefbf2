#include "Product.h"

#include <objc/message.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

namespace bench {

namespace {

void LoadOrExit(host::Host &h, const char *path) {
    std::string error;
    if (!h.LoadBundle(path, &error)) {
        std::fprintf(stderr, "bench: cannot load %s: %s\n", path, error.c_str());
        std::exit(1);
    }
}

}  // namespace

host::Host &HostWithBundles() {
    static host::Host &h = []() -> host::Host & {
        host::Host &instance = host::Host::Instance();
        LoadOrExit(instance, TKV_SIBLINGS_PATH);
        LoadOrExit(instance, TKV_PLUGIN_PATH);
        return instance;
    }();
    return h;
}

host::Host &HostWithLinkedPlugin(void (*pluginMain)(REALResolver)) {
    static host::Host &h = [pluginMain]() -> host::Host & {
        host::Host &instance = host::Host::Instance();
        LoadOrExit(instance, TKV_SIBLINGS_PATH);
        std::string error;
        if (!instance.LoadLinkedBundle("TKVCocoa (linked)", pluginMain, &error)) {
            std::fprintf(stderr, "bench: cannot register the linked plug-in: %s\n", error.c_str());
            std::exit(1);
        }
        return instance;
    }();
    return h;
}

host::Value NewWindow(host::Host &host) {
    using host::Value;
    return host.New("NSWindowTKV", {Value::Double(100), Value::Double(100), Value::Double(400), Value::Double(300),
                                    Value::Integer(1), Value::Integer(2), Value::Boolean(false)});
}

id HandleOf(const host::Value &wrapper) {
    id handle;
    std::memcpy(&handle, reinterpret_cast<const unsigned char *>(wrapper.AsObject()) + kHostObjectHeaderSize,
                sizeof handle);
    return handle;
}

const host::MethodInfo &MethodNamed(host::Host &host, const char *className, const char *name) {
    const host::ClassInfo *cls = host.FindClass(className);
    const host::MethodInfo *found = nullptr;
    int count = 0;
    if (cls) {
        for (const host::MethodInfo &m : cls->methods)
            if (strcasecmp(m.declaration.name.c_str(), name) == 0) found = &m, ++count;
    }
    if (count == 1) return *found;
    std::fprintf(stderr, "bench: %s has %s member %s\n", className, count ? "more than one" : "no", name);
    std::exit(1);
}

const host::MethodInfo &MethodDeclared(host::Host &host, const char *className, const char *declaration) {
    if (const host::ClassInfo *cls = host.FindClass(className)) {
        for (const host::MethodInfo &m : cls->methods)
            if (m.declarationText == declaration) return m;
    }
    std::fprintf(stderr, "bench: %s has no member declared \"%s\"\n", className, declaration);
    std::exit(1);
}

AutoreleasePool::AutoreleasePool()
    : pool_(objc::Send<id>(objc::Send<id>(reinterpret_cast<id>(objc_getClass("NSAutoreleasePool")),
                                          sel_registerName("alloc")),
                           sel_registerName("init"))) {}

AutoreleasePool::~AutoreleasePool() { objc::Send<void>(pool_, sel_registerName("drain")); }

}  // namespace bench
