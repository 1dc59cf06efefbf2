#include "core/Strings.h"

#include "core/HostEntries.h"

#include <tkvrows/Messaging.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tkv {

namespace {

const REALstringRecord &Record(REALstring s) { return *reinterpret_cast<const REALstringRecord *>(s); }
const char *Text(REALstring s) { return reinterpret_cast<const char *>(Record(s).storage + 1); }

// The Unicode forms besides host-order UTF-16, whose code units hold zero bytes: the width of one
// unit in bytes, or 0 for a tag whose text ends at its first zero byte.
int WideUnitBytes(uint32_t tag) {
    constexpr uint32_t kUTF16BE = 0x10000100, kUTF16LE = 0x14000100, kUTF32BE = 0x18000100, kUTF32LE = 0x1C000100;
    switch (tag) {
    case kUTF16BE: case kUTF16LE: return 2;
    case kEncodingUTF32: case kUTF32BE: case kUTF32LE: return 4;
    default: return 0;
    }
}

// Writes the UTF-8 form of the toolkit string's text up to its first U+0000 to `out` (room for
// three bytes per unit), reading the units a block at a time, and says how many bytes it wrote.
// False when a surrogate anywhere in the string lacks its other half: such a string has no UTF-8
// form, and the toolkit refuses to give one.
bool UTF8UpToFirstZero(CFStringRef cf, CFIndex count, char *out, size_t &written) {
    constexpr CFIndex kBlock = 2048;
    UniChar units[kBlock];
    auto *o = reinterpret_cast<unsigned char *>(out);
    bool cut = false;  // past the first U+0000: the rest is only checked
    uint32_t high = 0; // a high surrogate waiting for its low half
    for (CFIndex at = 0; at < count; at += kBlock) {
        CFIndex n = count - at < kBlock ? count - at : kBlock;
        CFStringGetCharacters(cf, CFRange{at, n}, units);
        for (CFIndex i = 0; i < n; ++i) {
            uint32_t u = units[i];
            if (high) {
                if (u < 0xDC00 || u > 0xDFFF) return false;
                if (!cut) {
                    uint32_t c = 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00);
                    *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
                    *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                    *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
                }
                high = 0;
            } else if (u >= 0xD800 && u <= 0xDBFF) {
                high = u;
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                return false;
            } else if (cut) {
            } else if (u == 0) {
                cut = true;
            } else if (u < 0x80) {
                *o++ = static_cast<unsigned char>(u);
            } else if (u < 0x800) {
                *o++ = static_cast<unsigned char>(0xC0 | (u >> 6));
                *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
            } else {
                *o++ = static_cast<unsigned char>(0xE0 | (u >> 12));
                *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
            }
        }
    }
    if (high) return false;
    written = static_cast<size_t>(o - reinterpret_cast<unsigned char *>(out));
    return true;
}

}  // namespace

REALstring EnsureEncoding(REALstring s, uint32_t wanted) {
    if (!s) return nullptr;
    uint32_t tag = Record(s).encoding;
    bool asciiFits = tag == kEncodingASCII &&
                     (wanted == kEncodingWindowsLatin1 || wanted == kEncodingUTF8 || wanted == kEncodingMacRoman);
    if (tag == wanted || asciiFits) {
        entries::REALLockString(s);
        return s;
    }
    return entries::REALConvertString(s, wanted);
}

void PrintHostString(REALstring s) {
    HostStringRef utf8(EnsureEncoding(s, kEncodingUTF8));
    std::fprintf(stderr, "%s\n", utf8 ? Text(utf8.get()) : "");
    std::fflush(stderr);
}

REALstring BuildHostString(const void *bytes, int32_t length, uint32_t encoding) {
    if (!bytes || length == 0) return nullptr;
    REALstring s = entries::REALBuildString(static_cast<const char *>(bytes), length);
    if (!s) return nullptr;
    entries::REALSetStringEncoding(s, encoding);
    if (encoding != kEncodingUTF16 && encoding != kEncodingUTF32) return s;
    REALstring utf8 = entries::REALConvertString(s, kEncodingUTF8);
    entries::REALUnlockString(s);
    return utf8;
}

REALstring HostStringFromCFString(CFStringRef cf) {
    if (!cf) return nullptr;
    CFIndex units = CFStringGetLength(cf);
    if (units < 1) return nullptr;
    // Three bytes hold the UTF-8 form of any UTF-16 unit (a surrogate pair, two units, takes four).
    if (static_cast<size_t>(units) > (static_cast<size_t>(INT32_MAX) - 1) / 3) return nullptr;
    char *buffer = static_cast<char *>(std::malloc(static_cast<size_t>(units) * 3 + 1));
    if (!buffer) return nullptr;
    REALstring result = nullptr;
    size_t length = 0;
    if (UTF8UpToFirstZero(cf, units, buffer, length))
        result = BuildHostString(buffer, static_cast<int32_t>(length), kEncodingUTF8);
    std::free(buffer);
    return result;
}

REALstring HostStringFromNSString(id ns) {
    return ns ? HostStringFromCFString(reinterpret_cast<CFStringRef>(ns)) : nullptr;
}

CFStringRef CFStringFromHostString(REALstring s) {
    if (!s) return nullptr;
    const REALstringRecord &record = Record(s);
    if (record.encoding == kEncodingUTF16) {
        // Units are read by length; an odd last byte is dropped.
        return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar *>(Text(s)),
                                            record.length / 2);
    }
    if (int unit = WideUnitBytes(record.encoding)) {
        // Read by length too; a last partial unit is dropped, and a leading byte-order mark picks
        // the order of host-order UTF-32.
        return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(Text(s)),
                                       record.length - record.length % unit, record.encoding, false);
    }
    uint32_t encoding = record.encoding == kEncodingRawBytes ? kEncodingMacRoman : record.encoding;
    return CFStringCreateWithCString(kCFAllocatorDefault, Text(s), encoding);
}

id NSStringFromHostString(REALstring s) {
    if (!s) return nil;
    CFStringRef cf = CFStringFromHostString(s);
    if (!cf) return nil;
    return Send<"autorelease", id>(reinterpret_cast<id>(const_cast<__CFString *>(cf)));
}

REALstring HostStringFromNSData(id data) {
    if (!data) return nullptr;
    const void *bytes = Send<"bytes", const void *>(data);
    NSUInteger length = Send<"length", NSUInteger>(data);
    return BuildHostString(bytes, static_cast<int32_t>(length), kEncodingRawBytes);
}

}  // namespace tkv
