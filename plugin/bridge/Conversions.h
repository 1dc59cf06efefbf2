// The plug-in's conversions between script values and toolkit values: those that go through the
// plug-in's own strings, geometry objects, wrappers and file items. The family's plain number,
// boolean and geometry conversions are in tkvrows/Conversions.h; every conversion carries the
// host type name its rows are checked against (tkvrows/Declarations.h).
#pragma once

#include "bridge/Geometry.h"
#include "bridge/WrapperFactory.h"
#include "core/Strings.h"
#include "core/Wrapper.h"

#include <tkvrows/Conversions.h>
#include <tkvrows/Messaging.h>

#include <tkvsdk/PluginInterface.h>

namespace tkv {

// ---------- Strings ----------

// Toolkit strings; nil and empty give a nil host string, a nil host string gives nil. For
// parameters the toolkit documents as taking nil (a tool tip: nil removes it).
struct String : Conversion<id, REALstring, "string"> {
    static Host ToHost(Toolkit v) { return HostStringFromNSString(v); }
    static Toolkit ToToolkit(Host v) { return NSStringFromHostString(v); }
};

// For parameters the toolkit declares as a string that is never nil (a window title, an undo
// action name): the host's nil string is the script's empty string, and it reaches the toolkit
// as the empty string rather than as nil.
struct NonNilString : Conversion<id, REALstring, "string"> {
    static Host ToHost(Toolkit v) { return HostStringFromNSString(v); }
    static Toolkit ToToolkit(Host v);
};

// Document data as the bytes of a raw-byte host string; nil and empty data give nil.
struct DocumentData : Conversion<id, REALstring, "string"> {
    static Host ToHost(Toolkit data) { return HostStringFromNSData(data); }
};

// A URL as its absolute string: the text that, parsed again with no base, gives the same URL.
// Text that is not a URL gives nil.
struct URLText : Conversion<id, REALstring, "string"> {
    static Host ToHost(Toolkit url);
    static Toolkit ToToolkit(Host text);
};

// A file item as the path of the file it names. The toolkit answers an empty path for a window
// that represents no file; that is no path at all, so it gives nil rather than a file item for
// the folder an empty path would resolve against.
struct FileItem : Conversion<id, REALfolderItem, "folderitem"> {
    static Host ToHost(Toolkit path);
    static Toolkit ToToolkit(Host item);
};

// ---------- Geometry ----------

// Geometry values as new sibling geometry objects; a nil argument reads as zeros.
using PointObject = GeometryObject<NSPoint, "NSPointTKV", NewPointObject, ReadPointObject>;
using SizeObject = GeometryObject<NSSize, "NSSizeTKV", NewSizeObject, ReadSizeObject>;
using RectObject = GeometryObject<NSRect, "NSRectTKV", NewRectObject, ReadRectObject>;

// ---------- Wrappers ----------

// Toolkit objects of a class whose wrapper class the declaration fixes: one wrapper per object
// (WrapKnown). A wrapper argument passes its Handle, nil for nil.
template <FixedString WrapperClass>
struct KnownWrapper : Conversion<id, REALobject, WrapperClass> {
    static REALobject ToHost(id v) { return WrapKnown<WrapperClass>(v); }
    static id ToToolkit(REALobject v) { return Handle(v); }
};

// Toolkit objects wrapped anew on every read, in the most specific registered wrapper class
// (WrapAsView, WrapAsResponder), declared as `DeclaredClass`; never entered in the map. A wrapper
// argument passes its Handle.
template <REALobject (*Wrap)(id), FixedString DeclaredClass>
struct NewWrapper : Conversion<id, REALobject, DeclaredClass> {
    static REALobject ToHost(id v) { return Wrap(v); }
    static id ToToolkit(REALobject v) { return Handle(v); }
};
using ViewWrapper = NewWrapper<WrapAsView, "NSViewTKV">;
using ResponderWrapper = NewWrapper<WrapAsResponder, "NSResponderTKV">;

// An image in a variant: read as its one NSImageTKV wrapper; written as the image the variant's
// wrapper holds. A variant may hold any host object, and only a wrapper of the family is known to
// hold a toolkit object in its first word; anything that is not provably a wrapper holding an
// image gives nil.
struct ImageInVariant : Conversion<id, REALobject, "variant"> {
    static Host ToHost(Toolkit image) { return WrapKnown<"NSImageTKV">(image); }
    static Toolkit ToToolkit(Host value);
};

}  // namespace tkv
