#include "HostEvent.h"

#include <AppKit/AppKit.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

namespace tkvscript {

namespace {

int gEventDepth = 0;
objc_object *gEventPool = nullptr;

// The host's own messages are not the plug-in's: the trace leaves them out.
class Untraced {
public:
    Untraced() : was_(TKVTraceIsEnabled()) { TKVTraceSetEnabled(NO); }
    ~Untraced() { TKVTraceSetEnabled(was_); }

private:
    BOOL was_;
};

objc_object *NewPool() {
    Untraced untraced;
    objc_object *pool = objc::Send<objc_object *>(
        reinterpret_cast<objc_object *>(objc_getClass("NSAutoreleasePool")), sel_registerName("alloc"));
    return objc::Send<objc_object *>(pool, sel_registerName("init"));
}

// The end of the loop's pass: the undo groups that registrations opened by themselves during the
// event close (as the run loop's observer closes them), then the event's pool is drained.
void DrainPool() {
    Untraced untraced;
    TKVRunLoopPassEnded();
    if (gEventPool) objc::Send<void>(gEventPool, sel_registerName("drain"));
    gEventPool = nullptr;
}

}  // namespace

HostEvent::HostEvent() {
    if (gEventDepth++ == 0) gEventPool = NewPool();
}

HostEvent::~HostEvent() {
    if (--gEventDepth == 0) DrainPool();
}

void HostEvent::DoEvents() {
    if (gEventDepth == 0) return;
    DrainPool();
    gEventPool = NewPool();
}

}  // namespace tkvscript
