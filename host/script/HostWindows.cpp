// The toolkit window behind a host Window: made with the window's Carbon reference, before any
// script can reach it, with the host's flipped content view already in place, and kept by the
// host Window until it closes or goes. Whoever else reaches the window (the plug-in's accessor,
// a view's `window`) finds this same one, since one toolkit window stands for one reference.
#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

#include "HostClasses.h"
#include "QuietTrace.h"
#include "HostEvents.h"

namespace tkvscript {

namespace {

size_t gLiveHostWindows = 0;

SEL S(const char *name) { return sel_registerName(name); }

// The host lays its controls out from the top left of a window's content, so the content view
// it gives its windows is flipped: y grows downwards from the top edge, and a picture of the
// content drawn into a flipped image comes out upright.
BOOL ContentViewIsFlipped(objc_object *, SEL) { return YES; }
// It takes the keyboard while no control has it, so that the window's key events reach it.
BOOL ContentViewAcceptsFirstResponder(objc_object *, SEL) { return YES; }

Class HostContentViewClass() {
    static Class cls = [] {
        Class superclass = objc_getClass("NSView");
        if (!superclass) return Class(Nil);
        if (Class existing = objc_getClass("TKVHostContentView")) return existing;
        Class made = objc_allocateClassPair(superclass, "TKVHostContentView", 0);
        if (!made) return Class(Nil);
        objc::AddMethod(made, "isFlipped", &ContentViewIsFlipped);
        objc::AddMethod(made, "acceptsFirstResponder", &ContentViewAcceptsFirstResponder);
        objc_registerClassPair(made);
        InstallHostEvents(made, "Window");
        return made;
    }();
    return cls;
}

// Gives a new window the host's flipped content view, of the frame its first one has. The
// window is new, so nothing of a script's is in the view it replaces.
void UseHostContentView(id window) {
    Class flipped = HostContentViewClass();
    id content = objc::Send<id>(window, S("contentView"));
    if (!flipped || !content || object_getClass(content) == flipped) return;
    NSRect frame = objc::Send<NSRect>(content, S("frame"));
    id view = objc::Send<id, NSRect>(objc::Send<id>(flipped, S("alloc")), S("initWithFrame:"), frame);
    if (!view) return;
    objc::Send<void, NSUInteger>(view, S("setAutoresizingMask:"), NSUInteger{NSViewWidthSizable | NSViewHeightSizable});
    objc::Send<void, id>(window, S("setContentView:"), view);
    objc::Send<void>(view, S("release"));  // the window holds it now
}

// A new toolkit string (+1) for UTF-8 text; the empty text gives the empty string, never nil,
// since a window's title must not be nil.
id NewToolkitString(const std::string &utf8) {
    id text = objc::Send<id>(objc_getClass("NSString"), S("alloc"));
    return objc::Send<id, const char *>(text, S("initWithUTF8String:"), utf8.c_str());
}

}  // namespace

void AttachHostWindow(objc_object *window, REALobjectStruct *owner) {
    if (!window) return;
    QuietTrace quiet;
    AttachHostObject(window, owner, true);
    id content = objc::Send<id>(window, S("contentView"));
    AttachHostObject(content, owner);
    // The host's windows hear the pointer's moves, and their content takes the keys at first.
    objc::Send<void, BOOL>(window, S("setAcceptsMouseMovedEvents:"), YES);
    if (content) objc::Send<BOOL, id>(window, S("makeFirstResponder:"), content);
}

objc_object *NewHostToolkitWindow(OpaqueWindowPtr *ref, const std::string &title) {
    Class windowClass = objc_getClass("NSWindow");
    if (!ref || !windowClass) return nil;
    QuietTrace quiet;
    // Made as the plug-in makes one: the toolkit window takes over a reference of its own.
    if (RetainWindow(ref) != 0) return nil;
    id window = objc::Send<id>(windowClass, S("alloc"));
    window = objc::Send<id, void *>(window, S("initWithWindowRef:"), ref);
    if (!window) {
        ReleaseWindow(ref);
        return nil;
    }
    // The host Window owns it: a script that closes it through a wrapper or a view's `window`
    // must not release what the host and the wrapper still hold.
    objc::Send<void, BOOL>(window, S("setReleasedWhenClosed:"), NO);
    UseHostContentView(window);
    SetHostToolkitWindowTitle(window, title);
    ++gLiveHostWindows;
    return window;
}

void ReleaseHostToolkitWindow(objc_object *window) {
    if (!window) return;
    QuietTrace quiet;
    // Off the screen with its host Window. A script that asked for the window to be released
    // when closed has had the host's retain given back by the close itself.
    BOOL releasedByClose = objc::Send<BOOL>(window, S("isReleasedWhenClosed"));
    objc::Send<void>(window, S("close"));
    if (!releasedByClose) objc::Send<void>(window, S("release"));
    --gLiveHostWindows;
}

std::string HostToolkitWindowTitle(objc_object *window) {
    if (!window) return std::string();
    QuietTrace quiet;
    id title = objc::Send<id>(window, S("title"));
    const char *utf8 = title ? objc::Send<const char *>(title, S("UTF8String")) : nullptr;
    return utf8 ? std::string(utf8) : std::string();
}

void SetHostToolkitWindowTitle(objc_object *window, const std::string &title) {
    if (!window) return;
    QuietTrace quiet;
    id text = NewToolkitString(title);
    if (!text) return;
    objc::Send<void, id>(window, S("setTitle:"), text);
    objc::Send<void>(text, S("release"));
}

size_t LiveHostToolkitWindows() { return gLiveHostWindows; }

}  // namespace tkvscript
