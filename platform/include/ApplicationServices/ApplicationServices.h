// Core Graphics, as far as drawing into the kit's graphics contexts needs it. A CGContextRef is
// what -[NSGraphicsContext graphicsPort] returns; here that is a cairo context (cairo_t *), so
// code may also draw on it with cairo directly.
#pragma once

#include <Foundation/NSGeometry.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CGContext *CGContextRef;

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(CGContextRef c, CGFloat angleInRadians);
void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);

#ifdef __cplusplus
}
#endif
