// TextField and TextArea: the host's text controls. Each one's view is a toolkit text view (a
// run-time subclass of NSTextView) placed in its window's content like every control: a
// TextField's is a field editor (Return and Tab end editing instead of going into the text),
// a TextArea's takes them as text. The view edits, draws and registers undo by itself; the host
// reads and sets its text and selection, and its events (HostEvents.def) come from the view: the
// key and mouse events every control has from its messages, and TextChange from the
// NSTextDidChangeNotification it posts at the end of each of the user's edits.
//
// Text, SelStart, SelLength and SelText count characters (code points) as Len does, while the
// toolkit counts UTF-16 units: they are converted at this border. What a script sets (Text,
// SelText) is the program's change, not the user's: it is not undoable, and the undo actions the
// view registered before it are taken back, since they describe text that is no longer there.
// TextChange is raised for every change of the text, the user's (typing, deleting, undo and
// redo) and the script's.
#include <AppKit/AppKit.h>
#include <TKVPlatform/Testing.h>
#include <cairo.h>
#include <objc/message.h>

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <exception>
#include <string>

#include "HostClasses.h"
#include "QuietTrace.h"
#include "HostEvents.h"
#include "tkvhost/Host.h"

#undef Nil  // the runtime's null class; the engine has a Kind of that name

namespace tkvscript {

namespace {

SEL S(const char *name) { return sel_registerName(name); }

// What the host autoreleases while it reads or changes a view is given back at once: a script
// that reads Text a million times in one event does not fill the event's pool. When the toolkit
// fails, its exception may be in this pool: the pool is left to the event's, which drains it
// with everything pushed after it once the failure has been reported.
class LocalPool {
public:
    LocalPool() : failures_(std::uncaught_exceptions()) {
        pool_ = objc::Send<id>(objc::Send<id>(objc_getClass("NSAutoreleasePool"), S("alloc")), S("init"));
    }
    ~LocalPool() {
        if (std::uncaught_exceptions() == failures_) objc::Send<void>(pool_, S("drain"));
    }
    LocalPool(const LocalPool &) = delete;
    LocalPool &operator=(const LocalPool &) = delete;

private:
    id pool_;
    int failures_;
};

std::string TextOfString(id string) {
    const char *utf8 = string ? objc::Send<const char *>(string, S("UTF8String")) : nullptr;
    return utf8 ? utf8 : "";
}

// A member as the host calls it: a toolkit exception raised while the member runs reaches the
// script as a RuntimeException naming it, and the member returns its default (nothing, 0, False
// or the empty string); it never unwinds through the host's frames. Anything else thrown is not
// the toolkit's and goes on.
template <auto F> struct Guarded;
template <class R, class... A, R (*F)(A...)> struct Guarded<F> {
    static R Call(A... args) {
        try {
            return F(args...);
        } catch (id thrown) {
            QuietTrace quiet;
            Class exceptionClass = objc_getClass("NSException");
            if (!thrown || !objc::Send<BOOL, Class>(thrown, S("isKindOfClass:"), exceptionClass)) throw;
            RaiseHostException("RuntimeException", "the toolkit failed: " +
                                                       TextOfString(objc::Send<id>(thrown, S("name"))) + ": " +
                                                       TextOfString(objc::Send<id>(thrown, S("reason"))));
            return R();
        }
    }
};
template <auto F> auto Safe() { return Fn(&Guarded<F>::Call); }

enum class Kind { Field, Area };
const char *ClassName(Kind kind) { return kind == Kind::Field ? "TextField" : "TextArea"; }

// ---------- text at the border: characters for scripts, UTF-16 units for the toolkit ----------

std::u16string UTF16(const std::string &utf8) {
    std::u16string out(utf8.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar *>(out.data()), static_cast<int32_t>(out.size()), &length,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return out;
}

// Characters before `units` UTF-16 units of `s` (a unit past the end counts as the end).
int32_t CharactersBefore(const std::u16string &s, size_t units) {
    units = std::min(units, s.size());
    int32_t characters = 0;
    for (size_t i = 0; i < units; ++characters) U16_FWD_1(s.data(), i, units);
    return characters;
}

// The UTF-16 offset of the `characters`-th character of `s`, kept within the text.
size_t UnitsBefore(const std::u16string &s, int32_t characters) {
    size_t i = 0;
    for (int32_t n = 0; n < characters && i < s.size(); ++n) U16_FWD_1(s.data(), i, s.size());
    return i;
}

std::string ViewText(id view) {
    QuietTrace quiet;
    LocalPool pool;
    return TextOfString(objc::Send<id>(view, S("string")));
}

NSRange ViewSelection(id view) {
    QuietTrace quiet;
    return objc::Send<NSRange>(view, S("selectedRange"));
}

// ---------- the view ----------

Class TextViewClass() { return objc_getClass("NSTextView"); }

// A text control draws a bezel around its text, as the host's text controls look.
void ViewDrawRect(objc_object *self, SEL cmd, NSRect dirty) {
    QuietTrace quiet;
    objc::SendSuper<void, NSRect>(self, TextViewClass(), cmd, dirty);
    id context = objc::Send<id>(objc_getClass("NSGraphicsContext"), S("currentContext"));
    auto *cr = context ? static_cast<cairo_t *>(objc::Send<void *>(context, S("graphicsPort"))) : nullptr;
    if (!cr) return;
    NSRect bounds = objc::Send<NSRect>(self, S("bounds"));
    cairo_save(cr);
    cairo_rectangle(cr, bounds.origin.x + 0.5, bounds.origin.y + 0.5, bounds.size.width - 1, bounds.size.height - 1);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_stroke(cr);
    cairo_restore(cr);
}

Class MakeViewClass(const char *name, const char *hostClass) {
    Class superclass = TextViewClass();
    if (!superclass) return nullptr;
    if (Class existing = objc_getClass(name)) return existing;
    Class cls = objc_allocateClassPair(superclass, name, 0);
    if (!cls) return nullptr;
    objc::AddMethod(cls, "drawRect:", &ViewDrawRect);
    objc_registerClassPair(cls);
    InstallHostEvents(cls, hostClass);
    return cls;
}

Class ViewClass(Kind kind) {
    static Class field = MakeViewClass("TKVTextFieldView", "TextField");
    static Class area = MakeViewClass("TKVTextAreaView", "TextArea");
    return kind == Kind::Field ? field : area;
}

// A new text view (+1) for a control of `kind`: editable and undoable, as the host's text
// controls are.
id NewTextView(Kind kind, id toolkitWindow, int32_t left, int32_t top, int32_t width, int32_t height) {
    id view = NewControlViewOfClass(ViewClass(kind), toolkitWindow, left, top, width, height);
    if (!view) return nil;
    QuietTrace quiet;
    try {
        objc::Send<void, BOOL>(view, S("setFieldEditor:"), kind == Kind::Field ? YES : NO);
        objc::Send<void, BOOL>(view, S("setAllowsUndo:"), YES);
    } catch (...) {
        ReleaseControlView(view, toolkitWindow);
        throw;
    }
    return view;
}

// The script changed the text: the view ends the change as the user's edits end (didChangeText
// posts its change notification), which raises TextChange.
void TextChanged(id view) {
    QuietTrace quiet;
    objc::Send<void>(view, S("didChangeText"));
}

// ---------- the control ----------

template <Kind K> void Construct(REALobject self, REALobject window, int32_t left, int32_t top, int32_t width,
                                 int32_t height) {
    PlaceControl(self, window, left, top, width, height, ClassName(K), [&](id toolkitWindow) {
        return NewTextView(K, toolkitWindow, left, top, width, height);
    });
}

void SetViewText(REALobject self, const std::string &utf8);

template <Kind K> void ConstructWithText(REALobject self, REALobject window, int32_t left, int32_t top,
                                         int32_t width, int32_t height, REALstring text) {
    Construct<K>(self, window, left, top, width, height);
    if (ControlOf(self).view) SetViewText(self, HostText(text));
}

// The placed view, or nil after raising NilObjectException for a control never placed.
id PlacedView(REALobject self, const char *member) {
    id view = ControlOf(self).view;
    if (!view) RaiseHostException("NilObjectException", std::string(member) + ": the control was never placed on a window");
    return view;
}

// The undo actions registered for the view's edits go: the script changed the text under them.
void ForgetUndoActions(id view) {
    id manager = objc::Send<id>(view, S("undoManager"));
    if (manager) objc::Send<void, id>(manager, S("removeAllActionsWithTarget:"), view);
}

// A toolkit string the host made for one message, given back when the message is done (also
// when the toolkit fails at it).
class ToolkitString {
public:
    explicit ToolkitString(const std::string &utf8)
        : string_(objc::Send<id>(objc::Send<id>(objc_getClass("NSString"), S("alloc")), S("initWithUTF8String:"),
                                 utf8.c_str())) {}
    ~ToolkitString() { objc::Send<void>(string_, S("release")); }
    ToolkitString(const ToolkitString &) = delete;
    ToolkitString &operator=(const ToolkitString &) = delete;
    id get() const { return string_; }

private:
    id string_;
};

void SetViewText(REALobject self, const std::string &utf8) {
    id view = ControlOf(self).view;
    if (ViewText(view) == utf8) return;
    {
        QuietTrace quiet;
        ToolkitString text(utf8);
        objc::Send<void, id>(view, S("setString:"), text.get());
        ForgetUndoActions(view);
    }
    TextChanged(view);
}

REALstring GetText(REALobject self, uint32_t) {
    id view = ControlOf(self).view;
    return NewHostString(view ? ViewText(view) : std::string());
}

void SetText(REALobject self, uint32_t, REALstring text) {
    if (PlacedView(self, "Text")) SetViewText(self, HostText(text));
}

// The selection in characters: where it starts and how many it spans.
struct CharacterRange {
    int32_t start, length;
};

CharacterRange Selection(id view) {
    std::u16string text = UTF16(ViewText(view));
    NSRange sel = ViewSelection(view);
    int32_t start = CharactersBefore(text, sel.location);
    return {start, CharactersBefore(text, NSMaxRange(sel)) - start};
}

// Selects `length` characters from `start`, both kept within the text (a negative value counts
// as 0), as the host's text controls take any value.
void Select(id view, int32_t start, int32_t length) {
    std::u16string text = UTF16(ViewText(view));
    size_t from = UnitsBefore(text, std::max(start, 0));
    size_t to = from;
    for (int32_t n = 0; n < length && to < text.size(); ++n) U16_FWD_1(text.data(), to, text.size());
    QuietTrace quiet;
    objc::Send<void, NSRange>(view, S("setSelectedRange:"), NSMakeRange(from, to - from));
}

int32_t GetSelStart(REALobject self, uint32_t) {
    id view = ControlOf(self).view;
    return view ? Selection(view).start : 0;
}

// Moving the start leaves an insertion point there.
void SetSelStart(REALobject self, uint32_t, int32_t start) {
    if (id view = PlacedView(self, "SelStart")) Select(view, start, 0);
}

int32_t GetSelLength(REALobject self, uint32_t) {
    id view = ControlOf(self).view;
    return view ? Selection(view).length : 0;
}

void SetSelLength(REALobject self, uint32_t, int32_t length) {
    if (id view = PlacedView(self, "SelLength")) Select(view, Selection(view).start, length);
}

REALstring GetSelText(REALobject self, uint32_t) {
    id view = ControlOf(self).view;
    if (!view) return NewHostString(std::string());
    std::u16string text = UTF16(ViewText(view));
    NSRange sel = ViewSelection(view);
    size_t from = std::min<size_t>(sel.location, text.size());
    size_t length = std::min<size_t>(sel.length, text.size() - from);
    std::u16string piece = text.substr(from, length);
    std::string utf8(piece.size() * 3, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &written,
                       reinterpret_cast<const UChar *>(piece.data()), static_cast<int32_t>(piece.size()), 0xFFFD,
                       nullptr, &status);
    utf8.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
    return NewHostString(utf8);
}

// The selection's text is replaced and the insertion point follows the new text.
void SetSelText(REALobject self, uint32_t, REALstring text) {
    id view = PlacedView(self, "SelText");
    if (!view) return;
    std::string before = ViewText(view);
    {
        QuietTrace quiet;
        LocalPool pool;
        NSRange sel = objc::Send<NSRange>(view, S("selectedRange"));
        ToolkitString with(HostText(text));
        objc::Send<void, NSRange, id>(view, S("replaceCharactersInRange:withString:"), sel, with.get());
    }
    if (ViewText(view) == before) return;
    {
        QuietTrace quiet;
        ForgetUndoActions(view);
    }
    TextChanged(view);
}

bool GetReadOnly(REALobject self, uint32_t) {
    id view = ControlOf(self).view;
    QuietTrace quiet;
    return view && !objc::Send<BOOL>(view, S("isEditable"));
}

// A read-only control can still be selected and copied from, as the host's can: the text view
// stays selectable when it stops being editable.
void SetReadOnly(REALobject self, uint32_t, bool readOnly) {
    id view = PlacedView(self, "ReadOnly");
    if (!view) return;
    QuietTrace quiet;
    objc::Send<void, BOOL>(view, S("setEditable:"), readOnly ? NO : YES);
}

// The keyboard focus: the control's view becomes its window's first responder.
void SetFocus(REALobject self) {
    id view = PlacedView(self, "SetFocus");
    if (!view) return;
    QuietTrace quiet;
    id window = objc::Send<id>(view, S("window"));
    if (window) objc::Send<BOOL, id>(window, S("makeFirstResponder:"), view);
}

REALproperty gProperties[] = {
    {0, "Text", "String", kPropertyFlags, Safe<&GetText>(), Safe<&SetText>(), 0, 0, 0, 0},
    {0, "SelStart", "Integer", kPropertyFlags, Safe<&GetSelStart>(), Safe<&SetSelStart>(), 0, 0, 0, 0},
    {0, "SelLength", "Integer", kPropertyFlags, Safe<&GetSelLength>(), Safe<&SetSelLength>(), 0, 0, 0, 0},
    {0, "SelText", "String", kPropertyFlags, Safe<&GetSelText>(), Safe<&SetSelText>(), 0, 0, 0, 0},
    {0, "ReadOnly", "Boolean", kPropertyFlags, Safe<&GetReadOnly>(), Safe<&SetReadOnly>(), 0, 0, 0, 0},
};

#define TKV_TEXT_CONTROL_METHODS(K)                                                                                   \
    {Safe<&Construct<K>>(), nullptr,                                                                                    \
     "Constructor(w as Window, left as integer, top as integer, width as integer, height as integer)", kMethodFlags}, \
        {Safe<&ConstructWithText<K>>(), nullptr,                                                                        \
         "Constructor(w as Window, left as integer, top as integer, width as integer, height as integer, text as "    \
         "string)",                                                                                                   \
         kMethodFlags},                                                                                               \
        {Safe<&SetFocus>(), nullptr, "SetFocus", kMethodFlags},

REALmethodDefinition gFieldMethods[] = {TKV_TEXT_CONTROL_METHODS(Kind::Field)};
REALmethodDefinition gAreaMethods[] = {TKV_TEXT_CONTROL_METHODS(Kind::Area)};
#undef TKV_TEXT_CONTROL_METHODS

REALclassDefinition gFieldRecord = MakeClassRecord({.name = "TextField",
                                                   .superName = "Control",
                                                   .dataSize = sizeof(ControlData),
                                                   .properties = gProperties,
                                                   .methods = gFieldMethods});
REALclassDefinition gAreaRecord = MakeClassRecord({.name = "TextArea",
                                                  .superName = "Control",
                                                  .dataSize = sizeof(ControlData),
                                                  .properties = gProperties,
                                                  .methods = gAreaMethods});

}  // namespace

void RegisterTextControls(host::Host &host) {
    host.RegisterHostClass(&gFieldRecord);
    host.RegisterHostClass(&gAreaRecord);
}

}  // namespace tkvscript
