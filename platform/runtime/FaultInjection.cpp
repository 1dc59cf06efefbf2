// Fault injection for tests (TKVArmFaultAtSend): the armed message raises in place of its
// method, as a toolkit method that fails raises.
#include <TKVPlatform/Testing.h>

#include <cstring>
#include <string>

#include "RuntimePrivate.h"
#include "Send.h"

namespace platform {
namespace {

// The message the last injected fault fell on; never destroyed.
std::string &LastFault() {
    static auto *text = new std::string;
    return *text;
}

}  // namespace

// Memory management and an exception's own accessors never fail in Cocoa, so their messages are
// not counted.
void rt::CountTowardFault(id self, SEL op) {
    const char *name = sel_getName(op);
    for (const char *never : {"alloc", "retain", "release", "autorelease", "drain", "dealloc", "retainCount"})
        if (std::strcmp(name, never) == 0) return;
    static Class exceptionClass = objc_getClass("NSException");
    if (!IsClassObject(self) && ClassInheritsFrom(self->isa, exceptionClass)) return;
    gSend.SetFaultCountdown(gSend.faultCountdown - 1);
    if (gSend.faultCountdown != 0) return;
    std::string &last = LastFault();
    last = std::string(IsClassObject(self) ? "+[" : "-[") + object_getClassName(self) + " " + name + "]";
    DepthGuard inside(true);
    Raise(TKVConstantString("TKVInjectedFault"), "fault injected at %s", last.c_str());
}

}  // namespace platform

using namespace platform;

extern "C" {

void TKVArmFaultAtSend(unsigned long n) { rt::gSend.SetFaultCountdown(n); }
BOOL TKVFaultIsArmed(void) { return rt::gSend.faultCountdown != 0 ? YES : NO; }
const char *TKVLastInjectedFault(void) { return LastFault().empty() ? nullptr : LastFault().c_str(); }

}  // extern "C"
