#include "HostEvent.h"
#include "QuietTrace.h"

#include <AppKit/AppKit.h>
#include <TKVPlatform/AppKitTesting.h>
#include <TKVPlatform/Screen.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

#include "HostEvents.h"

namespace tkvscript {

namespace {

int gEventDepth = 0;
objc_object *gEventPool = nullptr;

objc_object *NewPool() {
    QuietTrace quiet;
    objc_object *pool = objc::Send<objc_object *>(
        reinterpret_cast<objc_object *>(objc_getClass("NSAutoreleasePool")), sel_registerName("alloc"));
    return objc::Send<objc_object *>(pool, sel_registerName("init"));
}

void Drain(objc_object *pool) {
    QuietTrace quiet;
    if (pool) objc::Send<void>(pool, sel_registerName("drain"));
}

void DrainPool() {
    Drain(gEventPool);
    gEventPool = nullptr;
}

// Where one event of the host's loop ends, whichever event it was.
void EndEvent() { TKVRunLoopPassEnded(); }

id Application() {
    QuietTrace quiet;
    Class app = objc_getClass("NSApplication");
    return app ? objc::Send<id>(app, sel_registerName("sharedApplication")) : nil;
}

id NextQueuedEvent(id app) {
    return objc::Send<id, NSUInteger, id, id, BOOL>(app, sel_registerName("nextEventMatchingMask:untilDate:inMode:dequeue:"),
                                                    NSUInteger{NSAnyEventMask}, nil, NSDefaultRunLoopMode, YES);
}

// The trace as the script had it when the dispatch under way began: -1 outside every dispatch.
int gScriptTrace = -1;
// The dispatches under way, one inside another when a handler calls DoEvents.
int gDispatchDepth = 0;

// Dispatches the next queued event inside a pool of its own, the current event nil again after it.
// A toolkit exception stays in the application's loop (reported there); what comes out is the
// host's own failure, and the event's pass still ends.
void DispatchOne() {
    struct Begun {
        int was = gScriptTrace;
        Begun() {
            gScriptTrace = TKVTraceIsEnabled() ? 1 : 0;
            ++gDispatchDepth;
        }
        ~Begun() {
            gScriptTrace = was;
            --gDispatchDepth;
        }
    } begun;
    try {
        QuietTrace quiet;
        TKVApplicationDispatchNextEvent();
    } catch (...) {
        EndEvent();
        throw;
    }
    EndEvent();
}

// Events a failed script left queued go undispatched, each given back.
void DropQueued(id app) {
    while (app && TKVApplicationQueuedEventCount() > 0) {
        objc_object *pool = NewPool();
        {
            QuietTrace quiet;
            NextQueuedEvent(app);
        }
        Drain(pool);
    }
}

}  // namespace

ScriptTrace::ScriptTrace() : was_(TKVTraceIsEnabled()) {
    if (gScriptTrace >= 0) TKVTraceSetEnabled(gScriptTrace ? YES : NO);
}

ScriptTrace::~ScriptTrace() { TKVTraceSetEnabled(was_ ? YES : NO); }

HostEvent::HostEvent() {
    if (gEventDepth++ == 0) gEventPool = NewPool();
}

HostEvent::~HostEvent() {
    if (--gEventDepth != 0) return;
    DiscardHandlerFailure();
    if (TKVApplicationQueuedEventCount() > 0) DropQueued(Application());
    EndEvent();
    DrainPool();
}

void HostEvent::DispatchQueued() {
    for (NSUInteger n = TKVApplicationQueuedEventCount(); n > 0 && TKVApplicationQueuedEventCount() > 0; --n) {
        DispatchOne();
        RethrowHandlerFailure();
    }
}

void HostEvent::DoEvents() {
    DispatchQueued();
    // Inside a dispatch (a handler's DoEvents) the event under way is the application's, in a
    // pool the application pushed above the script's and drains itself: ending the script's
    // event here would drain that pool under it.
    if (gEventDepth == 0 || gDispatchDepth > 0) return;
    EndEvent();
    DrainPool();
    if (TKVScreenIsOn()) TKVScreenTurn(0);  // the display's input and drawing, between events
    gEventPool = NewPool();
}

}  // namespace tkvscript
