// Text between host strings and toolkit strings.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace siblings {

constexpr uint32_t kHostEncodingUTF8 = kCFStringEncodingUTF8;
constexpr uint32_t kHostEncodingUTF16 = kCFStringEncodingUnicode;
constexpr uint32_t kHostEncodingRawBytes = 0xFFFF;  // read as Mac Roman

// A new host string in UTF-8 (one reference for the caller), or nil for nil or empty text.
REALstring HostStringFromCFString(CFStringRef text);
REALstring HostStringFromUTF8(const std::string &text);
// A new toolkit string the caller releases, or nil for nil or undecodable text.
CFStringRef CreateCFStringFromHostString(REALstring text);
// The UTF-8 form of a toolkit string; empty for nil.
std::string UTF8FromCFString(CFStringRef text);

// Toolkit strings and CoreFoundation strings are the same objects; messages take and give them
// as objects.
inline id ObjectFromCFString(CFStringRef text) { return reinterpret_cast<id>(const_cast<__CFString *>(text)); }
inline CFStringRef CFStringFromObject(id text) { return reinterpret_cast<CFStringRef>(text); }

// A toolkit string released when the holder goes.
class OwnedCFString {
public:
    explicit OwnedCFString(CFStringRef text) : text_(text) {}
    OwnedCFString(const OwnedCFString &) = delete;
    OwnedCFString &operator=(const OwnedCFString &) = delete;
    ~OwnedCFString() {
        if (text_) CFRelease(text_);
    }
    CFStringRef get() const { return text_; }

private:
    CFStringRef text_;
};

}  // namespace siblings
