// Instance types of Foundation classes shared between the Foundation and CoreFoundation sources.
#pragma once

#include <cstdarg>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "../runtime/RuntimePrivate.h"
#include "../runtime/TwoEndedArray.h"

namespace platform {

// Storage of large texts kept after their strings died (KeptTextStorage.cpp). Before a large
// text is written into `out`, ReserveTextStorage gives `out` a kept block that holds `units`
// code units, when one fits; `out` then holds no text, only room. A string object gives its
// text's storage back as it deallocates; `text` is left empty.
TKV_INTERNAL void ReserveTextStorage(std::u16string &out, size_t units);
TKV_INTERNAL void GiveBackTextStorage(std::u16string &text) noexcept;

// NSString, NSMutableString and CFString are one object type; text is UTF-16.
struct StringObject : objc_object {
    std::u16string text;
    std::string utf8;  // what UTF8String last answered; lives as long as the object
    ~StringObject() { GiveBackTextStorage(text); }
};

struct ArrayObject : objc_object {
    // Each retained. Adding or removing at either end costs the same however long the array is
    // (a view's subviews are often removed from the front), and reading by index stays one add.
    rt::TwoEndedArray<id> items;
    ~ArrayObject() {
        for (id item : items) Release(item);
    }
};

// The default notification center once something has asked for it, else nil: before then no
// one observes anything, so a post may be skipped without making the center.
TKV_INTERNAL id DefaultNotificationCenterIfMade();

TKV_INTERNAL Class StringClass();
TKV_INTERNAL Class MutableStringClass();
TKV_INTERNAL StringObject *AsString(id obj);  // nullptr when not a string
// A new string object (+1) holding `text`; mutable picks NSMutableString.
TKV_INTERNAL StringObject *NewStringObject(std::u16string text, bool isMutable = false);

// Runs `work` and answers what it answers; when memory runs out on the way (std::bad_alloc, or
// a length no container can hold), runs `undo` and answers the failure, false or NULL, as
// CoreFoundation's functions fail: nothing is thrown through their callers.
template <class Work, class Undo> auto WithoutExhaustion(Work &&work, Undo &&undo) -> decltype(work()) {
    try {
        return work();
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    undo();
    return {};
}
template <class Work> auto WithoutExhaustion(Work &&work) -> decltype(work()) {
    return WithoutExhaustion(static_cast<Work &&>(work), [] {});
}

// Encoding conversions through ICU. `encoding` is a CFStringEncoding.
TKV_INTERNAL bool DecodeBytes(const unsigned char *bytes, size_t length, CFStringEncoding encoding,
                              bool checkByteOrderMark, std::u16string &out);
TKV_INTERNAL bool EncodeText(const std::u16string &text, CFStringEncoding encoding, std::string &out);
TKV_INTERNAL bool IsKnownEncoding(CFStringEncoding encoding);
// Width of one code unit of `encoding` in bytes: 2 for UTF-16, 4 for UTF-32, else 1.
TKV_INTERNAL int EncodingUnitSize(CFStringEncoding encoding);
// NSStringEncoding to CFStringEncoding; kCFStringEncodingInvalidId when unknown.
TKV_INTERNAL CFStringEncoding EncodingFromNS(NSStringEncoding encoding);

TKV_INTERNAL std::u16string FromUTF8(std::string_view utf8);
TKV_INTERNAL std::string ToUTF8(const std::u16string &text);

// printf-style formatting with %@ for objects; the arguments come from `args`.
TKV_INTERNAL std::u16string FormatText(const std::u16string &format, va_list args);

}  // namespace platform
