#include "core/Startup.h"

#include "core/ExceptionBridge.h"

#include <tkvrows/Messaging.h>

#include <AppKit/AppKit.h>
#include <CoreServices/CoreServices.h>

namespace tkv {

namespace {

unsigned char gStarted = 0;
CFMutableDictionaryRef gWrapperMap = nullptr;
id gStartupPool = nil;

const void *RetainNothing(CFAllocatorRef, const void *value) { return value; }
void ReleaseNothing(CFAllocatorRef, const void *) {}
CFStringRef DescribeAsObject(const void *) { return CFSTR("object"); }
Boolean SameAddress(const void *a, const void *b) { return a == b; }
CFHashCode AddressHash(const void *value) { return reinterpret_cast<CFHashCode>(value); }

void FatalHandler(id exception) { FatalToolkitException(exception); }

void FindOrPublishWrapperMap() {
    SInt32 published = 0;
    if (Gestalt(kWrapperMapSelector, &published) == noErr) {
        gWrapperMap = reinterpret_cast<CFMutableDictionaryRef>(published);
        return;
    }
    gWrapperMap = CFDictionaryCreateMutable(kCFAllocatorDefault, kWrapperMapCapacity,
                                            &kWrapperMapKeyCallBacks, &kWrapperMapValueCallBacks);
    SetGestaltValue(kWrapperMapSelector, static_cast<SInt32>(reinterpret_cast<uintptr_t>(gWrapperMap)));
}

}  // namespace

const CFDictionaryKeyCallBacks kWrapperMapKeyCallBacks = {0, RetainNothing, ReleaseNothing,
                                                          DescribeAsObject, SameAddress, AddressHash};
const CFDictionaryValueCallBacks kWrapperMapValueCallBacks = {0, RetainNothing, ReleaseNothing,
                                                              DescribeAsObject, SameAddress};

void EnsureToolkitStarted() {
    if (gStarted) return;
    gStarted = 1;  // before the steps, so a call made while they run returns at once
    NSApplicationLoad();
    Send<"sharedApplication", id>(ClassNamed<"NSApplication">());
    FindOrPublishWrapperMap();
    NSSetUncaughtExceptionHandler(FatalHandler);
    gStartupPool = Send<"init", id>(Send<"alloc", id>(ClassNamed<"NSAutoreleasePool">()));
}

CFMutableDictionaryRef SharedWrapperMap() { return gWrapperMap; }

void MapAdd(REALobject wrapper, id object) {
    if (object && gWrapperMap) CFDictionaryAddValue(gWrapperMap, object, wrapper);
}

void MapRemove(REALobject wrapper, id object) {
    if (gWrapperMap && MapLookUp(object) == wrapper) CFDictionaryRemoveValue(gWrapperMap, object);
}

REALobject MapLookUp(id object) {
    if (!gWrapperMap) return nullptr;
    return static_cast<REALobject>(const_cast<void *>(CFDictionaryGetValue(gWrapperMap, object)));
}

}  // namespace tkv
