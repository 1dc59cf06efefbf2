// Toolkit classes whose PDF and EPS documents are whatever a test puts in Document(), and the raw
// bytes of the host strings the exports come back as.
#pragma once

#include <string>

#include "ClassesFixture.h"

namespace classes_test {

// The bytes the next dataWithPDFInsideRect: or dataWithEPSInsideRect: answers; nil when `none`.
struct NextDocument {
    std::string bytes;
    bool none = false;
};
inline NextDocument &Document() {
    static NextDocument next;
    return next;
}

inline id DocumentData(objc_object *, SEL, NSRect) {
    if (Document().none) return nil;
    return Msg<id>(objc_getClass("NSData"), "dataWithBytes:length:", static_cast<const void *>(Document().bytes.data()),
                   static_cast<NSUInteger>(Document().bytes.size()));
}

// A new subclass `name` of `superclass` (NSView or NSWindow) that answers both document messages
// from Document(). Call once per name.
inline Class NewDocumentSourceClass(const char *superclass, const char *name) {
    Class made = objc_allocateClassPair(objc_getClass(superclass), name, 0);
    objc::AddMethod(made, "dataWithPDFInsideRect:", &DocumentData);
    objc::AddMethod(made, "dataWithEPSInsideRect:", &DocumentData);
    objc_registerClassPair(made);
    return made;
}

// The raw bytes of a host string, and its encoding tag.
inline std::string StoredBytes(const Value &s) {
    auto *record = reinterpret_cast<const REALstringRecord *>(s.AsString());
    return std::string(reinterpret_cast<const char *>(record->storage + 1), static_cast<size_t>(record->length));
}
inline uint32_t EncodingOf(const Value &s) {
    return reinterpret_cast<const REALstringRecord *>(s.AsString())->encoding;
}

}  // namespace classes_test
