// The kit's side of windows on a display: loading the display backend (libTKVScreen, beside this
// library) when a host turns the screen on, telling it what windows do, drawing for it, and the
// application's run loop over its input.
//
// The backend is a separate library so that a headless run never loads Xlib code of ours nor
// needs a display: only TKVScreenOpen loads it. The kit keeps the windows that were on screen
// while the screen was on, to know when the last of them has closed.
#include "WindowServer.h"

#include <TKVPlatform/AppKitTesting.h>
#include <TKVPlatform/Screen.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

using appkit::Sel;

namespace appkit {
const TKVScreenBackend *gScreenBackend = nullptr;
}

namespace {

TKVScreenBackend gBackend{};
void *gLibrary = nullptr;
// Windows shown while the screen is on and not deallocated since; not retained.
std::unordered_set<NSWindowObject *> &gShown = *new std::unordered_set<NSWindowObject *>;
int gWakePipe[2] = {-1, -1};
volatile sig_atomic_t gInterrupted = 0;

// ---------- what the kit does for the backend ----------

void DrawWindow(id window, void *cairoContext) {
    NSWindowObject *w = platform::As<NSWindowObject>(window, appkit::WindowClass());
    auto *cr = static_cast<cairo_t *>(cairoContext);
    if (!w || !cr) return;
    platform::InPlatform inside;
    cairo_save(cr);
    CGFloat r = 0, g = 0, b = 0, a = 1;
    if (id color = objc::Send<id>(window, Sel<"backgroundColor">()))
        objc::Send<void>(color, Sel<"getRed:green:blue:alpha:">(), &r, &g, &b, &a);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The frame view's coordinates grow upwards from the frame's bottom-left corner.
    cairo_translate(cr, 0, w->frame.size.height);
    cairo_scale(cr, 1, -1);
    try {
        if (id frameView = w->frameView.get())
            appkit::DrawViewsOnto(frameView, objc::Send<NSRect>(frameView, Sel<"bounds">()), cr);
    } catch (...) {
        cairo_restore(cr);
        throw;
    }
    cairo_restore(cr);
}

CGFloat ScreenHeight() { return appkit::MainScreenFrame().size.height; }

const TKVScreenKit kKit{&DrawWindow, &ScreenHeight};

// ---------- loading the backend ----------

// libTKVScreen.so from the folder this library was loaded from, else wherever the loader finds
// it.
void *LoadBackendLibrary(std::string &error) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&TKVScreenOpen), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        size_t slash = path.rfind('/');
        path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/libTKVScreen.so";
        if (void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        error = dlerror();
    }
    if (void *handle = dlopen("libTKVScreen.so", RTLD_NOW | RTLD_LOCAL)) return handle;
    if (error.empty()) error = dlerror();
    return nullptr;
}

void Put(char *message, size_t size, const std::string &text) {
    if (message && size) std::snprintf(message, size, "%s", text.c_str());
}

// ---------- the run loop ----------

// Runs `body` inside an autorelease pool of its own. An exception out of it is kept alive past
// the pool (it may have been autoreleased there) and goes on to the caller.
template <class Body> void InPool(Body body) {
    // The loop's own pools are the kit's doing: the trace leaves them out.
    auto drain = [](id pool) {
        platform::InPlatform inside;
        objc::Send<void>(pool, Sel<"drain">());
    };
    id pool;
    {
        platform::InPlatform inside;
        pool = objc::Send<id>(objc::Send<id>(objc_getClass("NSAutoreleasePool"), Sel<"alloc">()), Sel<"init">());
    }
    try {
        body();
    } catch (id exception) {
        platform::Retain(exception);
        drain(pool);
        platform::Autorelease(exception);
        throw;
    } catch (...) {
        drain(pool);
        throw;
    }
    drain(pool);
}

// Each queued event in its own autorelease pool, as the host's turn of the event loop does.
void DispatchQueuedEvents() { TKVApplicationDispatchQueuedEvents(); }

// Windows whose views need display are displayed: what Cocoa does on each pass of the loop for
// windows that display automatically.
void DisplayPass() {
    platform::InPlatform inside;
    std::vector<platform::Strong> shown;
    for (NSWindowObject *w : gShown)
        if (w->visible && w->state.autodisplay) shown.emplace_back(w);
    for (const platform::Strong &w : shown)
        if (objc::Send<BOOL>(w.get(), Sel<"viewsNeedDisplay">())) objc::Send<void>(w.get(), Sel<"displayIfNeeded">());
}

bool AnyWindowOpen() {
    for (NSWindowObject *w : gShown)
        if (w->visible || w->miniaturized) return true;
    return false;
}

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
    if (gWakePipe[1] >= 0) {
        char byte = 1;
        ssize_t written = write(gWakePipe[1], &byte, 1);
        (void)written;
    }
}

void DrainWakePipe() {
    char bytes[64];
    while (gWakePipe[0] >= 0 && read(gWakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

// One turn of the loop; an exception out of it goes on to the caller.
unsigned long Turn(double seconds) {
    unsigned long handled = 0;
    // What the backend does with input that is not an event in the queue (focus, closing) has a
    // pool of its own, as the drawing has.
    InPool([&] {
        platform::InPlatform inside;
        handled = gBackend.receive(gBackend.context, seconds);
    });
    DispatchQueuedEvents();
    InPool([] {
        DisplayPass();
        platform::InPlatform inside;
        gBackend.flush(gBackend.context);
    });
    return handled;
}

// An exception out of an event's dispatch or a window's drawing is reported on one line, as
// NSApplication's run loop reports one and goes on with the next event.
void Report(id exception) {
    platform::InPlatform inside;
    std::string what = object_getClassName(exception);
    if (objc::Send<BOOL>(exception, Sel<"isKindOfClass:">(), (Class)objc_getClass("NSException")))
        what = platform::UTF8(objc::Send<id>(exception, Sel<"name">())) + ": " +
               platform::UTF8(objc::Send<id>(exception, Sel<"reason">()));
    std::fflush(stdout);
    std::fprintf(stderr, "*** uncaught exception in the event loop: %s\n", what.c_str());
}

}  // namespace

namespace appkit {

void NoticeWindow(NSWindowObject *window, TKVScreenChange change) {
    if (change == TKVScreenWindowGone)
        gShown.erase(window);
    else if (change == TKVScreenWindowOrdered)
        gShown.insert(window);
    gBackend.windowChanged(gBackend.context, window, window->windowNumber, change);
}

}  // namespace appkit

extern "C" {

BOOL TKVScreenOpen(char *message, size_t size) {
    platform::EnsureLoaded();
    if (appkit::gScreenBackend) return YES;
    std::string error;
    gLibrary = LoadBackendLibrary(error);
    if (!gLibrary) {
        Put(message, size, "cannot load the display backend libTKVScreen.so: " + error);
        return NO;
    }
    auto open = reinterpret_cast<TKVScreenBackendOpenFunction>(dlsym(gLibrary, TKV_SCREEN_BACKEND_ENTRY));
    TKVScreenBackend backend{};
    if (!open || !open(&kKit, &backend, message, size)) {
        if (!open) Put(message, size, "libTKVScreen.so has no " TKV_SCREEN_BACKEND_ENTRY);
        dlclose(gLibrary);
        gLibrary = nullptr;
        return NO;
    }
    gBackend = backend;
    if (pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) == 0) gBackend.setWakeDescriptor(gBackend.context, gWakePipe[0]);
    appkit::gScreenBackend = &gBackend;
    InPool([] {
        platform::InPlatform inside;
        id app = objc::Send<id>(objc_getClass("NSApplication"), Sel<"sharedApplication">());
        id windows = objc::Send<id>(app, Sel<"orderedWindows">());
        NSUInteger count = objc::Send<NSUInteger>(windows, Sel<"count">());
        for (NSUInteger i = count; i > 0; --i)  // back to front: each new one goes in front
            appkit::NoticeWindow(
                static_cast<NSWindowObject *>(objc::Send<id>(windows, Sel<"objectAtIndex:">(), i - 1)),
                TKVScreenWindowOrdered);
    });
    return YES;
}

BOOL TKVScreenIsOn(void) { return appkit::gScreenBackend ? YES : NO; }

unsigned long TKVScreenTurn(double seconds) {
    if (!appkit::gScreenBackend) return 0;
    try {
        return Turn(seconds);
    } catch (id exception) {
        Report(exception);
        return 0;
    }
}

int TKVScreenRunUntilLastWindowCloses(void) {
    if (!appkit::gScreenBackend) return 0;
    struct sigaction action {}, previous {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    gInterrupted = 0;
    DrainWakePipe();
    sigaction(SIGINT, &action, &previous);
    struct Restore {
        struct sigaction *previous;
        ~Restore() { sigaction(SIGINT, previous, nullptr); }
    } restore{&previous};
    TKVScreenTurn(0);  // the end of the script's own event
    while (!gInterrupted && AnyWindowOpen()) TKVScreenTurn(1.0);
    DrainWakePipe();
    return gInterrupted ? 130 : 0;
}

void TKVScreenClose(void) {
    if (!appkit::gScreenBackend) return;
    appkit::gScreenBackend = nullptr;
    gBackend.close(gBackend.context);
    gBackend = TKVScreenBackend{};
    gShown.clear();
    for (int &fd : gWakePipe)
        if (fd >= 0) close(fd), fd = -1;
    // The backend stays loaded: Xlib's own atexit work may still refer to it.
}

}  // extern "C"
