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

// Room for the UTF-8 form of a toolkit string, kept from one conversion to the next on each
// thread: a long string converted again and again reuses the same pages instead of asking the
// allocator for a fresh block (which glibc serves as a new mapping past its threshold) each time.
// Room past kKeptScratchBytes is given back after the conversion that needed it, so one huge
// string does not hold its buffer for the thread's life.
constexpr size_t kKeptScratchBytes = 16u << 20;

struct Scratch {
    char *bytes = nullptr;
    size_t size = 0;
    ~Scratch() { std::free(bytes); }

    // Nil when the memory cannot be had.
    char *Room(size_t wanted) {
        if (wanted > size) {
            char *grown = static_cast<char *>(std::malloc(wanted));
            if (!grown) return nullptr;
            std::free(bytes);
            bytes = grown;
            size = wanted;
        }
        return bytes;
    }
    void Trim() {
        if (size <= kKeptScratchBytes) return;
        std::free(bytes);
        bytes = nullptr;
        size = 0;
    }
};

thread_local Scratch scratch;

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
    size_t room = static_cast<size_t>(units) * 3 + 1;
    char *buffer = scratch.Room(room);
    if (!buffer) return nullptr;
    // The toolkit refuses a string with a surrogate lacking its other half anywhere in it: such a
    // string has no UTF-8 form. The host's text ends at the first U+0000.
    REALstring result = nullptr;
    if (CFStringGetCString(cf, buffer, static_cast<CFIndex>(room), kCFStringEncodingUTF8))
        result = BuildHostString(buffer, static_cast<int32_t>(std::strlen(buffer)), kEncodingUTF8);
    scratch.Trim();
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
