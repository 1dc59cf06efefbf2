#include "Toolkit.h"

#include "HostEntries.h"
#include "HostStrings.h"

#include <AppKit/AppKit.h>
#include <CoreServices/CoreServices.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace siblings {

namespace {

bool gToolkitStarted = false;
CFMutableDictionaryRef gWrapperMap = nullptr;

// The map's callbacks, the same for keys and values in every part of the family: it owns
// nothing, and entries are found by address alone.
const void *KeepUnchanged(CFAllocatorRef, const void *value) { return value; }
void ReleaseNothing(CFAllocatorRef, const void *) {}
CFStringRef DescribeAsObject(const void *) { return CFSTR("object"); }
Boolean SameAddress(const void *a, const void *b) { return a == b; }
CFHashCode AddressHash(const void *value) { return static_cast<CFHashCode>(reinterpret_cast<uintptr_t>(value)); }

const CFDictionaryKeyCallBacks kMapKeyCallBacks = {0, KeepUnchanged, ReleaseNothing, DescribeAsObject, SameAddress,
                                                   AddressHash};
const CFDictionaryValueCallBacks kMapValueCallBacks = {0, KeepUnchanged, ReleaseNothing, DescribeAsObject,
                                                       SameAddress};

void FindOrPublishWrapperMap() {
    SInt32 published = 0;
    if (Gestalt(kWrapperMapSelector, &published) == noErr) {
        gWrapperMap = reinterpret_cast<CFMutableDictionaryRef>(static_cast<intptr_t>(published));
        return;
    }
    gWrapperMap = CFDictionaryCreateMutable(kCFAllocatorDefault, kWrapperMapCapacity, &kMapKeyCallBacks,
                                            &kMapValueCallBacks);
    if (gWrapperMap)
        SetGestaltValue(kWrapperMapSelector, static_cast<SInt32>(reinterpret_cast<intptr_t>(gWrapperMap)));
}

}  // namespace

void EnsureToolkitStarted() {
    if (gToolkitStarted) return;
    // Set first, so that a call made while start-up runs returns at once.
    gToolkitStarted = true;
    NSApplicationLoad();
    Send<"sharedApplication", id>(ClassNamed<"NSApplication">());
    FindOrPublishWrapperMap();
}

void MapAdd(id object, REALobject wrapper) {
    if (object && gWrapperMap) CFDictionaryAddValue(gWrapperMap, object, wrapper);
}

void MapRemove(id object) {
    if (object && gWrapperMap) CFDictionaryRemoveValue(gWrapperMap, object);
}

REALobject MapLookup(id object) {
    if (!object || !gWrapperMap) return nullptr;
    return static_cast<REALobject>(const_cast<void *>(CFDictionaryGetValue(gWrapperMap, object)));
}

bool IsToolkitException(id thrown) {
    return thrown && Send<"isKindOfClass:", BOOL>(thrown, ClassNamed<"NSException">());
}

void RaiseHostException(id exception) {
    const std::string nameText = UTF8FromCFString(CFStringFromObject(Send<"name", id>(exception)));
    const std::string reasonText = UTF8FromCFString(CFStringFromObject(Send<"reason", id>(exception)));
    const std::string messageText = "A Cocoa " + nameText + " was not handled: " + reasonText;

    REALobject raised = host::PluginNewInstance("NSExceptionTKV");
    if (!raised) {
        // Without the host's exception class the toolkit exception must not be lost: say so and
        // let it go on to the toolkit's uncaught-exception handler.
        std::fprintf(stderr, "TKVSiblings: no NSExceptionTKV class for: %s\n", messageText.c_str());
        std::fflush(stderr);
        throw;
    }
    REALstring message = HostStringFromUTF8(messageText);
    REALstring nameString = HostStringFromUTF8(nameText);
    REALstring reasonString = HostStringFromUTF8(reasonText);
    if (message) host::REALSetPropValueString(raised, "Message", message);
    if (nameString) host::REALSetPropValueString(raised, "Name", nameString);
    if (reasonString) host::REALSetPropValueString(raised, "Reason", reasonString);
    host::RuntimeRaiseException(raised);
    for (REALstring text : {reasonString, nameString, message})
        if (text) host::REALUnlockString(text);
    host::REALUnlockObject(raised);
}

}  // namespace siblings
