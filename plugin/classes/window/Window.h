// NSWindowTKV: the operations that are more than one pass-through message, and the conversions
// of the window's own values, shared between the window's source files and its declaration
// tables (WindowTables.cpp).
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <objc/runtime.h>

#include <cstdint>

namespace tkv::window {

// ---------- Construction (WindowConstruction.cpp) ----------

void ConstructWithContentRect(REALobject self, double x, double y, double w, double h, int32_t styleMask,
                              int32_t backingStoreType, RBBoolean deferCreation);
// Raises NilObjectException when the host window has no window reference or the toolkit builds
// no window for it.
void ConstructFromHostWindow(REALobject self, REALobject hostWindow);

// ---------- The frame (WindowFrame.cpp) ----------

void SetFrameRect(REALobject self, REALobject frameRect, RBBoolean display);
void SetFrameFromDoubles(REALobject self, double left, double top, double width, double height);
void GetFrame(REALobject self, double *left, double *top, double *width, double *height);

// One component of the frame as a double; setting it keeps the other three as the toolkit
// returned them and redisplays.
enum class FrameComponent { Left, Top, Width, Height };
template <FrameComponent Component> double GetFrameComponent(REALobject self);
template <FrameComponent Component> void SetFrameComponent(REALobject self, double value);

// The window reference as an integer, 0 for an empty wrapper.
int32_t WindowHandle(REALobject self);
// The responder's object (nil for nil) as the new first responder; the toolkit's answer. An
// empty wrapper sends nothing and answers false.
RBBoolean MakeFirstResponder(REALobject self, REALobject responder);
// Makes the window its own first responder.
void ClearFocus(REALobject self);

// ---------- The represented document (WindowDocument.cpp) ----------

// A file item as the path of the file it names. The toolkit answers an empty path for a window
// that represents no file; that is no path at all, so it gives nil rather than a file item for
// the folder an empty path would resolve against.
struct FileItem {
    using Toolkit = id;
    using Host = REALfolderItem;
    static Host ToHost(Toolkit path);
    static Toolkit ToToolkit(Host item);
};

// A URL as its absolute string: the text that, parsed again with no base, gives the same URL.
// Text that is not a URL gives nil.
struct URLText {
    using Toolkit = id;
    using Host = REALstring;
    static Host ToHost(Toolkit url);
    static Toolkit ToToolkit(Host text);
};

// ---------- Pictures (WindowImages.cpp) ----------

// An image in a variant: read as its one NSImageTKV wrapper; written as the image the variant's
// wrapper holds. A variant may hold any host object, and only a wrapper of the family is known to
// hold a toolkit object in its first word; anything that is not provably a wrapper holding an
// image gives nil.
struct ImageInVariant {
    using Toolkit = id;
    using Host = REALobject;
    static Host ToHost(Toolkit image);
    static Toolkit ToToolkit(Host value);
};

// Document data as the bytes of a raw-byte host string; nil and empty data give nil.
struct DocumentData {
    using Toolkit = id;
    using Host = REALstring;
    static Host ToHost(Toolkit data);
};

}  // namespace tkv::window
