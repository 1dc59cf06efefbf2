#include "core/ExceptionBridge.h"

#include "core/Strings.h"
#include "core/HostEntries.h"
#include "core/Messaging.h"

#include <Carbon/Carbon.h>

#include <cstring>

namespace tkv {

namespace {

// Filled with the exception's name and then its reason.
CFStringRef RaisedFormat() { return CFSTR("A Cocoa %@ was not handled: %@"); }
CFStringRef FatalFormat() {
    return CFSTR("A Cocoa %@ was not handled: %@. Please report to the application developer. The application "
                 "will quit now. (use NSExceptionTKV class to catch this exception)");
}

// Owned by the caller.
CFStringRef FormatMessage(CFStringRef format, id name, id reason) {
    return CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, format, name, reason);
}

REALstring HostStringFromOwnedCFString(CFStringRef cf) {
    REALstring s = HostStringFromCFString(cf);
    if (cf) CFRelease(cf);
    return s;
}

void SetStringProperty(REALobject object, const char *property, REALstring value) {
    if (value) host::REALSetPropValueString(object, property, value);
}

}  // namespace

bool IsToolkitException(id thrown) { return InheritsFrom(thrown, ClassNamed<"NSException">()); }

void RaiseToolkitException(id exception) {
    HostObjectRef instance(host::PluginNewInstance("NSExceptionTKV"));
    if (!instance) FatalToolkitException(exception);

    // Released in the order reason, name, message, then the instance, also when a message to
    // the exception throws.
    id exceptionName = Send<"name", id>(exception);
    id exceptionReason = Send<"reason", id>(exception);
    HostStringRef message(HostStringFromOwnedCFString(FormatMessage(RaisedFormat(), exceptionName, exceptionReason)));
    SetStringProperty(instance.get(), "Message", message.get());
    HostStringRef name(HostStringFromNSString(exceptionName));
    SetStringProperty(instance.get(), "Name", name.get());
    HostStringRef reason(HostStringFromNSString(exceptionReason));
    SetStringProperty(instance.get(), "Reason", reason.get());

    host::RuntimeRaiseException(instance.get());
}

void FatalToolkitException(id exception) {
    if (exception) {
        // The name is read before the reason, each in a statement of its own.
        id name = Send<"name", id>(exception);
        id reason = Send<"reason", id>(exception);
        CFStringRef text = FormatMessage(FatalFormat(), name, reason);
        HostStringRef message(HostStringFromOwnedCFString(text));
        PrintHostString(message.get());
        host::RuntimeMsgBox(message.get());
    }
    ExitToShell();
}

void RaiseNamedException(const char *className, const char *message) {
    // The host keeps its own reference to a raised exception; this one is the plug-in's to give
    // back once the message is set.
    HostObjectRef instance(host::PluginNewInstance(className));
    if (!instance) return;  // no such class: nothing to raise, and nil is no object to hand the host
    HostStringRef text(message ? BuildHostString(message, static_cast<int32_t>(std::strlen(message)), kEncodingASCII)
                               : nullptr);
    host::RuntimeRaiseException(instance.get());
    host::REALSetPropValueString(instance.get(), "Message", text.get());
}

}  // namespace tkv
