#include "core/Startup.h"

#include "core/ExceptionBridge.h"
#include "core/Wrapper.h"

#include <tkvrows/Messaging.h>

#include <AppKit/AppKit.h>

namespace tkv {

namespace {

unsigned char gStarted = 0;
id gStartupPool = nil;

void FatalHandler(id exception) { FatalToolkitException(exception); }

}  // namespace

void EnsureToolkitStarted() {
    if (gStarted) return;
    gStarted = 1;  // before the steps, so a call made while they run returns at once
    NSApplicationLoad();
    Send<"sharedApplication", id>(ClassNamed<"NSApplication">());
    AttachSharedWrapperMap();
    NSSetUncaughtExceptionHandler(FatalHandler);
    gStartupPool = Send<"init", id>(Send<"alloc", id>(ClassNamed<"NSAutoreleasePool">()));
}

}  // namespace tkv
