// Host strings and toolkit strings. Every host string returned carries one reference for the
// caller; arguments are never consumed.
#pragma once

#include "core/HostEntries.h"

#include <tkvsdk/PluginInterface.h>

#include <CoreFoundation/CoreFoundation.h>
#include <objc/runtime.h>

namespace tkv {

constexpr uint32_t kEncodingMacRoman = 0x0;
constexpr uint32_t kEncodingUTF16 = 0x100;
constexpr uint32_t kEncodingWindowsLatin1 = 0x500;
constexpr uint32_t kEncodingASCII = 0x600;
constexpr uint32_t kEncodingUTF8 = 0x8000100;
constexpr uint32_t kEncodingUTF32 = 0xC000100;
constexpr uint32_t kEncodingRawBytes = 0xFFFF;

// The string itself with one more reference when it already is in (or, for ASCII, compatible
// with) the wanted encoding; otherwise the host's converted copy. Nil for nil or failure.
REALstring EnsureEncoding(REALstring s, uint32_t wanted);
// One line of UTF-8 text on standard error, flushed; nil prints an empty line.
void PrintHostString(REALstring s);
REALstring BuildHostString(const void *bytes, int32_t length, uint32_t encoding);
REALstring HostStringFromCFString(CFStringRef cf);
REALstring HostStringFromNSString(id ns);
// Created for the caller, who releases it.
CFStringRef CFStringFromHostString(REALstring s);
// Autoreleased into the current pool.
id NSStringFromHostString(REALstring s);
REALstring HostStringFromNSData(id data);

}  // namespace tkv
