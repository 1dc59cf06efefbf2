// Bytes under every encoding tag the plug-in meets, both ways: a host string so tagged becomes a
// toolkit string (or nil) and back, is re-encoded for each tag, and the bytes as toolkit data
// come back as raw bytes unchanged. Every host string and toolkit object made is given back.
#include "core/HostEntries.h"
#include "core/Strings.h"

#include <tkvhost/Host.h>

#include <Foundation/Foundation.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Tags a host string may carry: the CoreFoundation encoding numbers the plug-in uses, the
// Unicode forms with and without a byte order, and raw bytes.
constexpr uint32_t kTags[] = {0x0,        0x100,      0x201,      0x500,      0x600,      0x8000100,
                              0xC000100,  0x10000100, 0x14000100, 0x18000100, 0x1C000100, 0xFFFF};

id Send(id receiver, const char *selector) { return objc::Send<id>(receiver, sel_registerName(selector)); }

void Check(bool condition, const char *what) {
    if (condition) return;
    std::fprintf(stderr, "string fuzz: %s\n", what);
    std::abort();
}

void Prepare() {
    static bool prepared = [] {
        tkv::entries::SetResolver(+[](const char *name) { return host::Host::Instance().Resolve(name); });
        return true;
    }();
    (void)prepared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Prepare();
    if (size < 1) return 0;
    host::Host &h = host::Host::Instance();
    const uint32_t tag = kTags[data[0] % std::size(kTags)];
    const uint32_t other = kTags[(size > 1 ? data[1] : 0) % std::size(kTags)];
    std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);

    const int32_t strings = h.LiveStrings();
    const long objects = TKVLiveObjectTotal();
    id pool = Send(Send(reinterpret_cast<id>(objc_getClass("NSAutoreleasePool")), "alloc"), "init");
    {
        host::Value s = h.BuildString(bytes, tag);
        id text = tkv::NSStringFromHostString(s.AsString());
        host::Value back = host::Value::AdoptString(tkv::HostStringFromNSString(text));
        host::Value encoded = host::Value::AdoptString(tkv::EnsureEncoding(s.AsString(), other));
        host::Value built = host::Value::AdoptString(
            tkv::BuildHostString(bytes.data(), static_cast<int32_t>(bytes.size()), tag));
        (void)back, (void)encoded, (void)built;

        id dataObject = objc::Send<id, const void *, NSUInteger>(reinterpret_cast<id>(objc_getClass("NSData")),
                                                                sel_registerName("dataWithBytes:length:"),
                                                                bytes.data(), bytes.size());
        host::Value raw = host::Value::AdoptString(tkv::HostStringFromNSData(dataObject));
        if (!bytes.empty()) {
            Check(raw.AsString() != nullptr, "data gave no host string");
            const auto &record = *reinterpret_cast<const REALstringRecord *>(raw.AsString());
            Check(record.encoding == host::kEncodingRaw, "data came back with another tag than raw bytes");
            Check(record.length == static_cast<int32_t>(bytes.size()) &&
                      std::memcmp(record.storage + 1, bytes.data(), bytes.size()) == 0,
                  "data came back changed");
        }
    }
    objc::Send<void>(pool, sel_registerName("drain"));
    Check(h.LiveStrings() == strings, "a host string was left behind");
    Check(TKVLiveObjectTotal() == objects, "a toolkit object was left behind");
    return 0;
}
