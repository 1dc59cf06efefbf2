// CoreFoundation: strings (the same objects as NSString), mutable dictionaries, allocators.
#pragma once

#include <objc/runtime.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Boolean;
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef uint16_t UniChar;
typedef long CFIndex;
typedef unsigned long CFHashCode;
typedef unsigned long CFTypeID;
typedef const void *CFTypeRef;
typedef UInt32 CFStringEncoding;
typedef SInt32 OSStatus;
typedef SInt16 OSErr;

typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFString *CFStringRef;
typedef struct __CFString *CFMutableStringRef;
typedef const struct __CFDictionary *CFDictionaryRef;
typedef struct __CFDictionary *CFMutableDictionaryRef;
typedef const struct __CFData *CFDataRef;
typedef const struct __CFArray *CFArrayRef;
typedef const struct __CFURL *CFURLRef;

typedef struct {
    CFIndex location;
    CFIndex length;
} CFRange;

extern const CFAllocatorRef kCFAllocatorDefault;

enum {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingWindowsLatin1 = 0x0500,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUnicode = 0x0100,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingUTF32 = 0x0c000100,
};
#define kCFStringEncodingInvalidId (0xffffffffU)

typedef enum {
    kCFStringNormalizationFormD = 0,
    kCFStringNormalizationFormKD = 1,
    kCFStringNormalizationFormC = 2,
    kCFStringNormalizationFormKC = 3,
} CFStringNormalizationForm;

// Objects
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFStringRef CFCopyDescription(CFTypeRef cf);
// Equality and hash by the objects' isEqual: and hash.
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
CFHashCode CFHash(CFTypeRef cf);

// Strings. All text is held as UTF-16; encodings other than UTF-16 go through ICU.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr, CFStringEncoding encoding);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar *chars, CFIndex numChars);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef theString);
CFIndex CFStringGetLength(CFStringRef theString);
UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx);
void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar *buffer);
// Writes the zero-terminated text in `encoding`; false when the buffer is too small (or NULL),
// the encoding is unknown, or a character has no form in it.
Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize, CFStringEncoding encoding);
void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm);
Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding);
// A new string from a printf-style format: %@ takes an object (its description; "(null)" for nil),
// and %d %i %u %x %X %o %c %C %s (UTF-8) %S (UniChar *) %f %e %g %p %% with the usual flags, width,
// precision and the length modifiers h hh l ll q z. `formatOptions` is ignored.
CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...);
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                 CFStringRef format, va_list arguments);
#define CFSTR(text) ((CFStringRef)TKVConstantString(text))
// Interned, never-released string for a UTF-8 literal (what CFSTR and @"" make).
id TKVConstantString(const char *utf8);

// URLs (the same objects as NSURL). File URLs read "file:///path", folders ending in "/".
typedef enum { kCFURLPOSIXPathStyle = 0 } CFURLPathStyle;
// NULL when the text is not a URL as RFC 3986 writes one: characters a URL cannot hold (spaces,
// quotes, non-ASCII...), a bad %-escape, a malformed scheme or port, brackets outside the host,
// a second "#". `baseURL` is not used.
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
CFStringRef CFURLGetString(CFURLRef anURL);  // not owned by the caller
CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
// The last component with its escapes removed; an escaped slash stays part of it.
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory);

// Mutable dictionaries with caller-chosen callbacks.
typedef const void *(*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void *value1, const void *value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void *value);

// Keys and values take the same callbacks; keys are hashed as well.
#define TKV_CF_DICTIONARY_CALLBACKS                      \
    CFIndex version;                                     \
    CFDictionaryRetainCallBack retain;                   \
    CFDictionaryReleaseCallBack release;                 \
    CFDictionaryCopyDescriptionCallBack copyDescription; \
    CFDictionaryEqualCallBack equal;

typedef struct {
    TKV_CF_DICTIONARY_CALLBACKS
    CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;

typedef struct {
    TKV_CF_DICTIONARY_CALLBACKS
} CFDictionaryValueCallBacks;

#undef TKV_CF_DICTIONARY_CALLBACKS

extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

// A NULL callback table means identity: no retain or release, pointer equality and hash.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef theDict);
const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key);
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value);
Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key);
// Adds only when the key is absent.
void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
// Adds or replaces.
void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key);
void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict);

#ifdef __cplusplus
}
#include <objc/message.h>
namespace objc {
template <> struct IsCFType<struct __CFString> : std::true_type {};
template <> struct IsCFType<struct __CFDictionary> : std::true_type {};
template <> struct IsCFType<struct __CFData> : std::true_type {};
template <> struct IsCFType<struct __CFArray> : std::true_type {};
template <> struct IsCFType<struct __CFURL> : std::true_type {};
}  // namespace objc
#endif
