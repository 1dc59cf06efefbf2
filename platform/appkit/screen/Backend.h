// The contract between the kit (libTKVPlatform) and a display backend (libTKVScreen, loaded
// only when windows are to be shown): the kit tells the backend what changed in a window, the
// backend mirrors it on a real display, draws through the kit, and turns the display's input into
// the kit's events. Plain C types, since the two sides are separate libraries.
//
// Calls in both directions happen on the one thread the kit runs on.
#pragma once

#include <TKVPlatform/Screen.h>

#ifdef __cplusplus
extern "C" {
#endif

// What the kit offers the backend.
typedef struct TKVScreenKit {
    // Draws the window's view hierarchy onto `cairoContext` (a cairo_t whose user space has its
    // origin at the window frame's top-left corner, y growing downwards, one unit per point):
    // the window's background first, then each view through its own -drawRect:. Called while
    // -display runs (TKVScreenWindowDisplayed).
    void (*drawWindow)(id window, void *cairoContext);
    // The height of the main screen, in points: Cocoa's y grows upwards from its bottom.
    CGFloat (*screenHeight)(void);
} TKVScreenKit;

// What the backend offers the kit. `context` is handed back on every call.
typedef struct TKVScreenBackend {
    void *context;
    // The window changed. For TKVScreenWindowGone the window is being deallocated and must not
    // be sent messages: only its number is good. Messages sent from here are sent from inside
    // the kit's method that made the change.
    void (*windowChanged)(void *context, id window, NSInteger windowNumber, TKVScreenChange change);
    // Waits up to `seconds` for input, then turns all that came into the kit's events (posted in
    // the application's queue) and actions (focus, closing). Answers how many display events were
    // handled.
    unsigned long (*receive)(void *context, double seconds);
    // Copies each window's drawing to the display where it is not shown yet, and flushes what
    // the display was told.
    void (*flush)(void *context);
    // A descriptor to wait on besides the display's own work (the kit's wake-up), or -1.
    void (*setWakeDescriptor)(void *context, int fd);
    // Closes every mirror and the display.
    void (*close)(void *context);
} TKVScreenBackend;

// The backend's one entry (exported by libTKVScreen): opens the display named by DISPLAY.
// Answers 1 and fills `backend`, or answers 0 and writes one line saying why into `message`.
typedef int (*TKVScreenBackendOpenFunction)(const TKVScreenKit *kit, TKVScreenBackend *backend, char *message,
                                            size_t size);
#define TKV_SCREEN_BACKEND_ENTRY "TKVScreenBackendOpen"

#ifdef __cplusplus
}
#endif
