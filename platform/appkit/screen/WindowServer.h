// The kit's side of showing windows on a display (WindowServer.cpp): the one call through which
// a window tells the display that it changed. Nothing happens while the screen is off, and then
// the call costs one test of a pointer. Internal to the platform library.
#pragma once

#include "../AppKitObjects.h"
#include "Backend.h"

namespace __attribute__((visibility("hidden"))) appkit {

extern const TKVScreenBackend *gScreenBackend;  // nullptr while the screen is off

void NoticeWindow(NSWindowObject *window, TKVScreenChange change);

inline void ScreenNotice(NSWindowObject *window, TKVScreenChange change) {
    if (gScreenBackend) NoticeWindow(window, change);
}

}  // namespace appkit
