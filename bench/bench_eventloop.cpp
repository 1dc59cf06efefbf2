// What the toolkit's event loop costs a click: a mouse-down and a mouse-up made, posted to the
// application's queue and dispatched by the host's turn of the loop (a pool per event, each the
// current event while it is dispatched), against the same two events made and handed straight
// to the window with -sendEvent: inside one pool. Both reach the same view's mouseDown: and
// mouseUp:.
#include "Alternation.h"
#include "Report.h"

#include <AppKit/AppKit.h>
#include <TKVPlatform/AppKitTesting.h>
#include <objc/message.h>

namespace {

long gClicks = 0;
void CountClick(objc_object *, SEL, id) { ++gClicks; }

// A window whose content view counts the mouse-downs and mouse-ups it gets; the caller releases
// both.
struct Scene {
    id window;
    id view;
};
Scene NewScene() {
    static Class viewClass = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSView"), "BenchClickView", 0);
        objc::AddMethod(cls, "mouseDown:", &CountClick);
        objc::AddMethod(cls, "mouseUp:", &CountClick);
        objc_registerClassPair(cls);
        return cls;
    }();
    NSApplicationLoad();
    id window = objc::Send<id>(objc::Send<id>(objc_getClass("NSWindow"), sel_registerName("alloc")),
                               sel_registerName("initWithContentRect:styleMask:backing:defer:"),
                               NSMakeRect(100, 100, 300, 200), (NSUInteger)NSTitledWindowMask,
                               (NSBackingStoreType)NSBackingStoreBuffered, (BOOL)NO);
    id view = objc::Send<id>(objc::Send<id>(viewClass, sel_registerName("alloc")), sel_registerName("initWithFrame:"),
                             NSMakeRect(0, 0, 300, 200));
    objc::Send<void>(window, sel_registerName("setContentView:"), view);
    objc::Send<void>(window, sel_registerName("makeKeyAndOrderFront:"), (id)nil);
    return {window, view};
}

id Mouse(NSEventType type, NSInteger windowNumber) {
    return objc::Send<id>(objc_getClass("NSEvent"),
                          sel_registerName("mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:"
                                           "eventNumber:clickCount:pressure:"),
                          type, NSMakePoint(150, 100), (NSUInteger)0, 1.0, windowNumber, (id)nil, (NSInteger)1,
                          (NSInteger)1, 1.0f);
}

void PostedClickDispatched(benchmark::State &state) {
    Scene scene = NewScene();
    id app = objc::Send<id>(objc_getClass("NSApplication"), sel_registerName("sharedApplication"));
    NSInteger number = objc::Send<NSInteger>(scene.window, sel_registerName("windowNumber"));
    SEL post = sel_registerName("postEvent:atStart:");
    SEL send = sel_registerName("sendEvent:");
    Class poolClass = objc_getClass("NSAutoreleasePool");
    SEL alloc = sel_registerName("alloc"), init = sel_registerName("init"), drain = sel_registerName("drain");
    gClicks = 0;
    double calls = bench::Alternate(
        state,
        [&] {
            // The events are made where the host makes them, outside the loop's pools.
            id pool = objc::Send<id>(objc::Send<id>(poolClass, alloc), init);
            objc::Send<void>(app, post, Mouse(NSLeftMouseDown, number), (BOOL)NO);
            objc::Send<void>(app, post, Mouse(NSLeftMouseUp, number), (BOOL)NO);
            objc::Send<void>(pool, drain);
            benchmark::DoNotOptimize(TKVApplicationDispatchQueuedEvents());
        },
        [&] {
            id pool = objc::Send<id>(objc::Send<id>(poolClass, alloc), init);
            objc::Send<void>(scene.window, send, Mouse(NSLeftMouseDown, number));
            objc::Send<void>(scene.window, send, Mouse(NSLeftMouseUp, number));
            objc::Send<void>(pool, drain);
        });
    if (gClicks != static_cast<long>(calls) * 4) state.SkipWithError("a click did not reach the view");
    objc::Send<void>(scene.view, sel_registerName("release"));
    objc::Send<void>(scene.window, sel_registerName("release"));
}
BENCHMARK(PostedClickDispatched);

const bench::Ratio kRatios[] = {
    {"posted click dispatched by the loop / the same click sent to the window",
     {"PostedClickDispatched", bench::kMeasuredNs}, {"PostedClickDispatched", bench::kFloorNs}},
};

}  // namespace

int main(int argc, char **argv) { return bench::Main(argc, argv, kRatios); }
