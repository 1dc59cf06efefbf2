// Carbon: window references and ExitToShell.
#pragma once

#include <CoreServices/CoreServices.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OpaqueWindowPtr *WindowRef;
typedef UInt32 WindowClass;
typedef UInt32 WindowAttributes;
enum { kDocumentWindowClass = 6 };
enum { kWindowNoAttributes = 0, kWindowCloseBoxAttribute = 1, kWindowStandardDocumentAttributes = 0x1F };

typedef struct Rect {
    short top;
    short left;
    short bottom;
    short right;
} Rect;

// A new window reference with a retain count of 1.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect *contentBounds,
                         WindowRef *outWindow);
OSStatus RetainWindow(WindowRef window);
OSStatus ReleaseWindow(WindowRef window);
UInt32 GetWindowRetainCount(WindowRef window);
OSStatus GetWindowBounds(WindowRef window, UInt16 regionCode, Rect *globalBounds);
enum { kWindowStructureRgn = 32, kWindowContentRgn = 33 };
enum { errInvalidWindowRef = -5600 };

// Ends the process.
void ExitToShell(void) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif
