// Foundation: NSObject, NSString, NSData, NSArray, NSException, NSAutoreleasePool and friends.
// Objects are used through messages (objc/message.h); this header gives the C-level names.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSGeometry.h>
#include <objc/runtime.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef NSUInteger NSStringEncoding;
enum {
    NSASCIIStringEncoding = 1,
    NSUTF8StringEncoding = 4,
    NSISOLatin1StringEncoding = 5,
    NSUnicodeStringEncoding = 10,
    NSUTF16StringEncoding = 10,
    NSWindowsCP1252StringEncoding = 12,
    NSMacOSRomanStringEncoding = 30,
};
#define NSUTF32StringEncoding ((NSStringEncoding)0x8c000100)

// The run loop's default mode (an NSString constant).
extern id const NSDefaultRunLoopMode;

// Exception names (NSString constants).
extern id const NSGenericException;
extern id const NSInvalidArgumentException;
extern id const NSInternalInconsistencyException;
extern id const NSRangeException;

typedef void NSUncaughtExceptionHandler(id exception);
void NSSetUncaughtExceptionHandler(NSUncaughtExceptionHandler *handler);
NSUncaughtExceptionHandler *NSGetUncaughtExceptionHandler(void);

// Creates an NSException with a name and a UTF-8 reason and throws it.
void TKVRaiseException(id name, const char *reasonUTF8) __attribute__((noreturn));

// A range of a string's UTF-16 units, or of an array's indexes.
typedef struct _NSRange {
    NSUInteger location;
    NSUInteger length;
} NSRange;
static inline NSRange NSMakeRange(NSUInteger location, NSUInteger length) {
    NSRange r = {location, length};
    return r;
}
static inline NSUInteger NSMaxRange(NSRange range) { return range.location + range.length; }
enum { NSNotFound = 0x7fffffff };

// Notification names are strings; NSNotificationCenter's +defaultCenter delivers them.
typedef id NSNotificationName;

#ifdef __cplusplus
}
#include <objc/message.h>
namespace objc {
template <> struct Encoding<NSRange> { static const char *value() { return "{_NSRange=LL}"; } };
}  // namespace objc
#endif
