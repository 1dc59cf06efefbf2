#include "HostStrings.h"

#include "HostEntries.h"

#include <cstring>
#include <vector>

namespace siblings {

REALstring HostStringFromUTF8(const std::string &text) {
    if (text.empty()) return nullptr;
    REALstring built = host::REALBuildString(text.data(), static_cast<int32_t>(text.size()));
    if (built) host::REALSetStringEncoding(built, kHostEncodingUTF8);
    return built;
}

std::string UTF8FromCFString(CFStringRef text) {
    if (!text) return {};
    CFIndex units = CFStringGetLength(text);
    if (units < 1) return {};
    // Three UTF-8 bytes at most per UTF-16 unit, and the terminating zero.
    std::vector<char> buffer(static_cast<std::size_t>(units) * 3 + 1, '\0');
    if (!CFStringGetCString(text, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8))
        return {};
    return std::string(buffer.data());
}

REALstring HostStringFromCFString(CFStringRef text) { return HostStringFromUTF8(UTF8FromCFString(text)); }

CFStringRef CreateCFStringFromHostString(REALstring text) {
    if (!text) return nullptr;
    const auto *record = reinterpret_cast<const REALstringRecord *>(text);
    if (!record->storage || record->length <= 0) return nullptr;
    const unsigned char *bytes = record->storage + 1;
    if (record->encoding == kHostEncodingUTF16) {
        // The text starts one byte into the storage: copy the units out to align them.
        std::vector<UniChar> units(static_cast<std::size_t>(record->length) / 2);
        std::memcpy(units.data(), bytes, units.size() * sizeof(UniChar));
        return CFStringCreateWithCharacters(kCFAllocatorDefault, units.data(), static_cast<CFIndex>(units.size()));
    }
    CFStringEncoding encoding =
        record->encoding == kHostEncodingRawBytes ? CFStringEncoding{kCFStringEncodingMacRoman} : record->encoding;
    return CFStringCreateWithBytes(kCFAllocatorDefault, bytes, record->length, encoding, false);
}

}  // namespace siblings
