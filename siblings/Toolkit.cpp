#include "Toolkit.h"

#include "HostEntries.h"
#include "HostStrings.h"

#include <AppKit/AppKit.h>
#include <tkvsdk/WrapperMap.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace siblings {

namespace {

bool gToolkitStarted = false;
CFMutableDictionaryRef gWrapperMap = nullptr;

}  // namespace

void EnsureToolkitStarted() {
    if (gToolkitStarted) return;
    // Set first, so that a call made while start-up runs returns at once.
    gToolkitStarted = true;
    NSApplicationLoad();
    Send<"sharedApplication", id>(ClassNamed<"NSApplication">());
    gWrapperMap = tkvsdk::FindOrPublishWrapperMap();
}

CFMutableDictionaryRef WrapperMap() { return gWrapperMap; }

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
