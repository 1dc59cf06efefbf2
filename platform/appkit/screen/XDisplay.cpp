// The backend's entry and its connection to the X display: opening the display that DISPLAY
// names (one line saying why when it cannot), waiting for input, and closing.
#include "XScreen.h"

#include <X11/XKBlib.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace xscreen {
namespace {

Connection *AsConnection(void *context) { return static_cast<Connection *>(context); }

void OnWindowChanged(void *context, id window, NSInteger number, TKVScreenChange change) {
    WindowChanged(*AsConnection(context), window, number, change);
}

// Waits for the display (or the kit's wake-up) unless events are already queued, then handles
// every event that is there.
unsigned long OnReceive(void *context, double seconds) {
    Connection &c = *AsConnection(context);
    if (!XPending(c.display) && seconds > 0) {
        pollfd fds[2] = {{ConnectionNumber(c.display), POLLIN, 0}, {c.wakeFd, POLLIN, 0}};
        int timeout = seconds >= 2147483.0 ? -1 : (int)(seconds * 1000.0);
        while (poll(fds, c.wakeFd >= 0 ? 2 : 1, timeout) < 0 && errno == EINTR) {
            if (c.wakeFd >= 0) break;  // a signal that meant to wake us wrote there too
        }
    }
    unsigned long handled = 0;
    while (XPending(c.display)) {
        XEvent event;
        XNextEvent(c.display, &event);
        HandleEvent(c, event);
        ++handled;
    }
    return handled;
}

void OnFlush(void *context) { FlushMirrors(*AsConnection(context)); }

void OnSetWakeDescriptor(void *context, int fd) { AsConnection(context)->wakeFd = fd; }

void OnClose(void *context) {
    Connection *c = AsConnection(context);
    CloseMirrors(*c);
    XCloseDisplay(c->display);
    delete c;
}

// Xlib's default handler ends the process on any protocol error; a request that fails here (a
// window the server has already let go, focus given to a window just unmapped) costs that
// request only, never the host.
int IgnoreError(Display *, XErrorEvent *) { return 0; }

void Say(char *message, size_t size, const char *text, const char *name) {
    if (message && size) std::snprintf(message, size, text, name);
}

}  // namespace
}  // namespace xscreen

extern "C" __attribute__((visibility("default"))) int TKVScreenBackendOpen(const TKVScreenKit *kit,
                                                                          TKVScreenBackend *backend, char *message,
                                                                          size_t size) {
    using namespace xscreen;
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name) {
        Say(message, size, "no display to show windows on: DISPLAY is not set%s", "");
        return 0;
    }
    Display *display = XOpenDisplay(name);
    if (!display) {
        Say(message, size, "cannot open the display \"%s\" that DISPLAY names", name);
        return 0;
    }
    XSetErrorHandler(&IgnoreError);
    auto *c = new Connection;
    c->display = display;
    c->screen = DefaultScreen(display);
    c->visual = DefaultVisual(display, c->screen);
    c->depth = DefaultDepth(display, c->screen);
    c->root = RootWindow(display, c->screen);
    c->kit = kit;
    c->wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    c->wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    c->netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    c->utf8String = XInternAtom(display, "UTF8_STRING", False);
    c->netWmOpacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    c->motifWmHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    c->wmState = XInternAtom(display, "WM_STATE", False);
    std::string selection = "WM_S" + std::to_string(c->screen);
    c->windowManagerSelection = XInternAtom(display, selection.c_str(), False);
    // A held key sends presses only, so a press of a key that is down is a repeat.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    *backend = TKVScreenBackend{c, &OnWindowChanged, &OnReceive, &OnFlush, &OnSetWakeDescriptor, &OnClose};
    return 1;
}
