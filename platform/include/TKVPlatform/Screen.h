// Windows on a real display: the kit's windows shown as X11 windows and the display's input
// turned into the kit's events. Off unless a host turns it on; without it nothing here loads
// or needs a display. Not part of the Mac system's API: what a window server and an
// application's run loop would do, for the host stand-in and its tests.
//
// While the screen is on, every window on screen (ordered in, not miniaturized) has an X11
// window at its frame (the main screen's height turns Cocoa's bottom-left coordinates into X's
// top-left ones) with its title, its place in the window order and its alpha. Its views are
// drawn by -display through their own -drawRect: onto the X window, at the end of every turn of
// the loop for windows whose views need display, and whenever the display loses what was shown.
// Mouse buttons, motion, the wheel and keys become NSEvents in the application's queue, as
// input posted with -[NSApplication postEvent:atStart:] does; focus makes windows key and main;
// the window manager's close button sends -performClose:. A window the user moves, resizes,
// iconifies or restores through the window manager takes that frame or that state. A window
// taken off screen is withdrawn from the display; a miniaturized one is iconified when a window
// manager runs.
#pragma once

#include <AppKit/AppKit.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// What changed in a window, as the kit tells the display.
typedef enum TKVScreenChange {
    TKVScreenWindowOrdered,  // put on screen, or moved in the window order (level included)
    TKVScreenWindowHidden,  // taken off the screen: ordered out, closed or miniaturized
    TKVScreenWindowFrame,  // moved or resized
    TKVScreenWindowTitle,
    TKVScreenWindowAppearance,  // its alpha value, its style or another stored setting
    TKVScreenWindowDisplayed,  // -display drew its views
    TKVScreenWindowGone  // being deallocated
} TKVScreenChange;

// Turns the screen on: loads the display backend and opens the display that DISPLAY names.
// Answers YES, or NO with one line in `message` (naming DISPLAY) when there is no display to
// open; then everything stays headless. Windows already on screen appear at once.
BOOL TKVScreenOpen(char *message, size_t size);
BOOL TKVScreenIsOn(void);
// One turn of the loop: waits up to `seconds` for input (not at all when some is there), turns
// what came into events, dispatches the queued events one at a time, each in its own
// autorelease pool, and runs the display pass. Answers the number of display events handled.
// An exception out of a dispatch or a drawing ends the turn and is reported on standard error in
// one line ("*** uncaught exception in the event loop: NAME: REASON"), as NSApplication reports
// one; the next turn goes on.
unsigned long TKVScreenTurn(double seconds);
// Turns the loop until no window is left on screen or miniaturized, or until SIGINT (Ctrl-C).
// Answers the exit status: 0, or 130 after SIGINT. SIGINT's handling is what it was before
// once this returns.
int TKVScreenRunUntilLastWindowCloses(void);
// Turns the screen off: every X window closes; the kit's windows stay as they are.
void TKVScreenClose(void);

#ifdef __cplusplus
}
#endif
