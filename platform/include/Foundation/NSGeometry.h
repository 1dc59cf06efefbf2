// Geometry values: float32 coordinates on this 32-bit platform.
#pragma once

#include <objc/runtime.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef float CGFloat;
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;

typedef struct _NSPoint {
    CGFloat x;
    CGFloat y;
} NSPoint;
typedef struct _NSSize {
    CGFloat width;
    CGFloat height;
} NSSize;
typedef struct _NSRect {
    NSPoint origin;
    NSSize size;
} NSRect;
typedef NSPoint CGPoint;
typedef NSSize CGSize;
typedef NSRect CGRect;

static inline NSPoint NSMakePoint(CGFloat x, CGFloat y) { NSPoint p = {x, y}; return p; }
static inline NSSize NSMakeSize(CGFloat w, CGFloat h) { NSSize s = {w, h}; return s; }
static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    NSRect r = {{x, y}, {w, h}};
    return r;
}
extern const NSPoint NSZeroPoint;
extern const NSSize NSZeroSize;
extern const NSRect NSZeroRect;

#ifdef __cplusplus
}
#include <objc/message.h>
namespace objc {
template <> struct Encoding<NSPoint> { static const char *value() { return "{_NSPoint=ff}"; } };
template <> struct Encoding<NSSize> { static const char *value() { return "{_NSSize=ff}"; } };
template <> struct Encoding<NSRect> {
    static const char *value() { return "{_NSRect={_NSPoint=ff}{_NSSize=ff}}"; }
};
}  // namespace objc
#endif
