// What the plug-in core tests share: loading bundles into the host, short ways to message the
// toolkit, the family's wrapper map as Gestalt publishes it, toolkit objects whose messages
// raise, and the live counts that prove every reference was given back.
#pragma once

#include <tkvhost/Host.h>

#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>
#include <CoreServices/CoreServices.h>
#include <Foundation/Foundation.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../common/WrapperMap.h"

namespace plugin_core_test {

using family_test::kWrapperMapSelector;
using family_test::MappedWrapper;
using family_test::PublishedWrapperMap;

// Loads a bundle once per process; fails the calling test when it does not load.
inline host::Bundle *LoadBundle(const char *path) {
    std::string error;
    host::Bundle *bundle = host::Host::Instance().LoadBundle(path, &error);
    EXPECT_NE(bundle, nullptr) << "cannot load " << path << ": " << error;
    return bundle;
}

template <class R = id, class... A> R Send(id receiver, const char *selector, A... args) {
    return objc::Send<R, A...>(receiver, sel_registerName(selector), args...);
}
template <class R = id, class... A> R SendToClass(const char *className, const char *selector, A... args) {
    return objc::Send<R, A...>(objc_getClass(className), sel_registerName(selector), args...);
}

// A new toolkit object of the class (+1, the caller releases it).
inline id NewObject(const char *className) { return Send(SendToClass(className, "alloc"), "init"); }

// A new NSString (+1) and the UTF-8 text of one.
inline id NewString(const char *utf8) {
    return reinterpret_cast<id>(
        const_cast<__CFString *>(CFStringCreateWithCString(kCFAllocatorDefault, utf8, kCFStringEncodingUTF8)));
}
inline std::string TextOf(CFStringRef string) {
    if (!string) return {};
    std::vector<char> buffer(static_cast<size_t>(CFStringGetLength(string)) * 6 + 1);
    CFStringGetCString(string, buffer.data(), static_cast<CFIndex>(buffer.size()), kCFStringEncodingUTF8);
    return buffer.data();
}
inline std::string TextOf(id string) { return TextOf(reinterpret_cast<CFStringRef>(string)); }

// A toolkit object as the script's integer Handle sees it.
inline int32_t AddressOf(id object) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(object)); }

inline CFIndex MapCount() {
    CFMutableDictionaryRef map = PublishedWrapperMap();
    return map ? CFDictionaryGetCount(map) : 0;
}

// The first instance-data word of a wrapper: its Handle.
inline id HandleOf(REALobject wrapper) { return *InstanceData<id>(wrapper); }
inline id HandleOf(const host::Value &wrapper) { return HandleOf(wrapper.AsObject()); }

// The message trace as lines, from the given index on.
inline std::vector<std::string> TraceLines(size_t from = 0) {
    std::vector<std::string> lines;
    for (size_t i = from; i < TKVTraceCount(); ++i) lines.push_back(TKVTraceLine(i));
    return lines;
}
inline size_t CountLinesContaining(const std::vector<std::string> &lines, const std::string &part) {
    size_t n = 0;
    for (const std::string &line : lines) n += line.find(part) != std::string::npos;
    return n;
}

// Toolkit objects whose "retain" fails, to provoke exceptions inside plug-in operations:
// "TKVTestRaisingObject" raises an NSException with the name and reason in NextRaise();
// "TKVTestThrowingObject" throws an object that is not an NSException (a plain NSObject).
struct RaisedException {
    std::string name;
    std::string reason;
};
inline RaisedException &NextRaise() {
    static RaisedException next{"NSInternalInconsistencyException", "retain refused"};
    return next;
}
// An interned name string: made once per text and kept, so raising leaves no new object behind.
inline id ExceptionName(const std::string &name) { return TKVConstantString(name.c_str()); }
// The object that "TKVTestThrowingObject" threw last (+1, the catcher releases it).
inline id &LastThrownObject() {
    static id last = nil;
    return last;
}
inline Class RaisingObjectClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSObject"), "TKVTestRaisingObject", 0);
        objc::AddMethod(made, "retain", +[](objc_object *, SEL) -> id {
            TKVRaiseException(ExceptionName(NextRaise().name), NextRaise().reason.c_str());
        });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}
inline Class ThrowingObjectClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSObject"), "TKVTestThrowingObject", 0);
        objc::AddMethod(made, "retain", +[](objc_object *, SEL) -> id {
            id thrown = NewObject("NSObject");
            LastThrownObject() = thrown;
            objc_exception_throw(thrown);
        });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}
inline id NewRaisingObject() { return Send(Send(reinterpret_cast<id>(RaisingObjectClass()), "alloc"), "init"); }
inline id NewThrowingObject() { return Send(Send(reinterpret_cast<id>(ThrowingObjectClass()), "alloc"), "init"); }

// Everything a test can leak (host objects, strings and arrays, toolkit objects), and the host's
// count of entry points misused by a bundle, which no path of the plug-in may raise.
struct LiveCounts {
    int32_t hostObjects;
    int32_t hostStrings;
    int32_t hostArrays;
    long toolkitObjects;
    size_t entryMisuses;
    static LiveCounts Now() {
        host::Host &h = host::Host::Instance();
        return {h.LiveObjects(), h.LiveStrings(), h.LiveArrays(), TKVLiveObjectTotal(), h.EntryErrorCount()};
    }
    bool operator==(const LiveCounts &) const = default;
};
inline std::ostream &operator<<(std::ostream &out, const LiveCounts &c) {
    out << "{host objects " << c.hostObjects << ", host strings " << c.hostStrings << ", host arrays "
        << c.hostArrays << ", toolkit objects " << c.toolkitObjects << ", entry misuses " << c.entryMisuses;
    const auto &errors = host::Host::Instance().EntryErrors();
    if (!errors.empty()) out << ", last: " << errors.back();
    return out << "}";
}

// The fatal line as the plug-in writes it, for a death test's regular expression.
inline std::string EscapedForRegex(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}
inline std::string FatalMessage(const std::string &name, const std::string &reason) {
    return "A Cocoa " + name + " was not handled: " + reason +
           ". Please report to the application developer. The application will quit now. (use NSExceptionTKV "
           "class to catch this exception)";
}

// In a child process that is about to end: shows each message box and the end of the process on
// standard error, where the death test's expression reads them.
inline void ReportMessageBoxesAndExitOnStderr() {
    host::Host::Instance().SetMessageBoxCallback(
        [](const std::string &text) { std::fprintf(stderr, "[message box] %s\n", text.c_str()); });
    TKVSetExitToShellHook(+[] { std::fprintf(stderr, "[ExitToShell]\n"); });
}

// In a child process: hands an NSRangeException with the given reason to the toolkit's
// uncaught-exception handler, as the toolkit does when nothing caught it.
inline void HandUncaughtRangeException(const char *reason) {
    ReportMessageBoxesAndExitOnStderr();
    id exception = Send<id, id, id, id>(SendToClass("NSException", "alloc"), "initWithName:reason:userInfo:",
                                        ExceptionName("NSRangeException"), NewString(reason), nil);
    NSGetUncaughtExceptionHandler()(exception);
}

}  // namespace plugin_core_test
