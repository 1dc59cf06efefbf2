#include "core/ExceptionBridge.h"

#include "core/Strings.h"
#include "core/HostEntries.h"

#include <tkvrows/Messaging.h>

#include <Carbon/Carbon.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    if (value) entries::REALSetPropValueString(object, property, value);
}

// One line of UTF-8 text on standard error, flushed, without going through host strings: for a
// host that lacks an entry point the usual way needs.
void WriteLine(CFStringRef text) {
    std::string line;
    if (CFIndex units = text ? CFStringGetLength(text) : 0; units > 0) {
        std::vector<char> buffer(static_cast<size_t>(units) * 6 + 1);
        if (CFStringGetCString(text, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8))
            line = buffer.data();
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// A raise the host cannot take must not pass for success: the failure reaches standard error.
bool HostCanRaise() { return entries::Answers<RuntimeRaiseExceptionEntryName>(); }

}  // namespace

bool IsToolkitException(id thrown) { return InheritsFrom(thrown, ClassNamed<"NSException">()); }

void RaiseToolkitException(id exception) {
    HostObjectRef instance(entries::PluginNewInstance("NSExceptionTKV"));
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

    if (HostCanRaise()) {
        entries::RuntimeRaiseException(instance.get());
        return;
    }
    CFStringRef text = FormatMessage(RaisedFormat(), exceptionName, exceptionReason);
    WriteLine(text);
    if (text) CFRelease(text);
}

void FatalToolkitException(id exception) {
    if (exception) {
        // The name is read before the reason, each in a statement of its own. An object thrown
        // that is not an NSException has neither: its class stands for the name and its
        // description (its class again, when it has none) for the reason.
        CFStringRef className = nullptr;
        id name = nil, reason = nil;
        if (IsToolkitException(exception)) {
            name = Send<"name", id>(exception);
            reason = Send<"reason", id>(exception);
        } else {
            className = CFStringCreateWithCString(kCFAllocatorDefault, object_getClassName(exception),
                                                  kCFStringEncodingUTF8);
            name = reinterpret_cast<id>(const_cast<__CFString *>(className));
            reason = class_respondsToSelector(object_getClass(exception), sel_registerName("description"))
                         ? Send<"description", id>(exception)
                         : name;
        }
        CFStringRef text = FormatMessage(FatalFormat(), name, reason);
        if (className) CFRelease(className);
        HostStringRef message(HostStringFromCFString(text));
        // Printing a host string takes a reference on it for the while; a host that cannot give
        // one gets the same line written from the text itself.
        if (entries::Answers<REALLockStringEntryName>())
            PrintHostString(message.get());
        else
            WriteLine(message ? text : nullptr);
        if (text) CFRelease(text);
        entries::RuntimeMsgBox(message.get());
    }
    ExitToShell();
}

void RaiseNamedException(const char *className, const char *message) {
    // The host keeps its own reference to a raised exception; this one is the plug-in's to give
    // back once the message is set.
    HostObjectRef instance(entries::PluginNewInstance(className));
    if (!instance) return;  // no such class: nothing to raise, and nil is no object to hand the host
    if (!HostCanRaise()) {
        std::fprintf(stderr, "%s: %s\n", className, message ? message : "");
        std::fflush(stderr);
        return;
    }
    HostStringRef text(message ? BuildHostString(message, static_cast<int32_t>(std::strlen(message)), kEncodingASCII)
                               : nullptr);
    entries::RuntimeRaiseException(instance.get());
    entries::REALSetPropValueString(instance.get(), "Message", text.get());
}

}  // namespace tkv
