// Internal C++ face of the object runtime, for the platform's own sources (runtime, Foundation,
// AppKit, Carbon). Not installed for the plug-in: it uses only platform/include.
//
// A platform class is a C++ struct that begins with objc_object (directly or through another
// platform instance type), registered under its Cocoa name:
//
//     struct NSViewObject : objc_object {          // or : NSResponderObject
//         NSRect frame{};
//         platform::Strong superview;                   // released by the destructor
//     };
//
//     static NSRect ViewFrame(NSViewObject *self, SEL) { return self->frame; }
//     static id ViewDefaultMenu(objc_class *self, SEL) { return nil; }
//
//     TKV_PLATFORM_SETUP(platform::Layer::AppKit, DefineViewClasses) {
//         Class view = platform::DefineClass<NSViewObject>("NSView", objc_getClass("NSResponder"));
//         platform::AddMethods(view, {
//             platform::Method("frame", &ViewFrame),              // "{_NSRect=...}@:"
//         });
//         platform::AddClassMethods(view, {
//             platform::Method("defaultMenu", &ViewDefaultMenu),  // self is Class
//         });
//     }
//
// Rules:
// - `+alloc` on the class, or on any subclass made at run time from it, allocates zeroed storage,
//   runs T's default constructor (placement new), then sets isa. `-dealloc` of NSObject runs
//   T's destructor and frees the storage, so members clean up in destructors (platform::Strong).
//   A platform -dealloc method is optional; if one is added it must end with
//   objc::SendSuper<void>(self, <its own class>, platform::Sel<"dealloc">()).
// - T must not be polymorphic (no virtual functions: isa has to stay at offset 0) and must be
//   default-constructible. The constructor runs before isa is set: do not send messages there.
//   Send nothing to self from the destructor either; the object is already being torn down.
// - Methods are plain functions `R f(T *self, SEL _cmd, A... args)`, one row each in the
//   class's table: platform::AddMethods (instance) or platform::AddClassMethods (class; self is
//   Class / objc_class *). A selector defined twice in one class aborts at start-up.
//   Encodings are derived from the C++ types, so use the toolkit's exact types (CGFloat = float,
//   NSInteger = long, NSUInteger = unsigned long, BOOL = signed char).
// - Classes are defined inside TKV_PLATFORM_SETUP blocks. They run once, on the first use of the
//   runtime, in layer order (Runtime, Foundation, AppKit, Carbon), each layer's blocks in link
//   order. Do not call runtime functions from static initializers (TKVConstantString is the
//   one exception: `id const Name = TKVConstantString("...")` is fine); use a setup block.
// - The last release sends -dealloc at once, except inside deallocs already nested 50 deep:
//   then the object waits until the outermost dealloc has returned (Deallocation.cpp), so a
//   destructor must not count on what it releases being gone when Release returns. Either way
//   it is gone when the release that started the teardown returns.
// - Every instance is counted live under its exact class name from +alloc to dealloc
//   (TKVLiveObjectCount); records that are not objects can be counted with platform::CountLive.
// - Single-threaded, like the host: no locks anywhere.
// - C++ exceptions may be thrown out of methods (platform::Raise throws `id`); they reach the sender.
// - Messages that a platform method sends while it runs are not traced (only outermost sends
//   are), so methods may use objc::Send freely.
#pragma once

#include <Foundation/Foundation.h>
#include <objc/message.h>

#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#define TKV_INTERNAL __attribute__((visibility("hidden")))

namespace platform {

// ---------- Selectors ----------

// A selector named by a literal, interned on its first use and then kept: Sel<"frame">(). Hot
// paths send the same few messages over and over; looking each name up again every time would
// cost more than the send.
template <std::size_t N> struct SelectorName {
    char text[N];
    constexpr SelectorName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
    }
};
template <SelectorName Name> TKV_INTERNAL SEL Sel() {
    static const SEL sel = sel_registerName(Name.text);
    return sel;
}

// ---------- Classes with C++ instance types ----------

// How the runtime makes and unmakes instances of a platform class.
struct InstanceKind {
    size_t size;
    void (*construct)(void *storage);  // placement-new of the C++ type
    void (*destroy)(objc_object *obj);  // runs the C++ destructor
};

template <class T> const InstanceKind &InstanceKindOf() {
    static_assert(std::is_base_of_v<objc_object, T> || std::is_same_v<T, objc_object>,
                  "a platform instance type begins with objc_object");
    static_assert(!std::is_polymorphic_v<T>, "isa must stay at offset 0: no virtual functions");
    static_assert(std::is_default_constructible_v<T>, "instances are made by +alloc");
    static const InstanceKind kind{
        sizeof(T), [](void *storage) { new (storage) T; },
        [](objc_object *obj) { static_cast<T *>(obj)->~T(); }};
    return kind;
}

// Creates and registers a class (and its metaclass) whose instances are of C++ type `kind`.
// Aborts with a message when the name is taken. `superclass` is Nil only for the root class.
TKV_INTERNAL Class DefineClassWithKind(const char *name, Class superclass, const InstanceKind &kind);

template <class T> Class DefineClass(const char *name, Class superclass) {
    return DefineClassWithKind(name, superclass, InstanceKindOf<T>());
}

// A class method from `R f(objc_class *self, SEL _cmd, A...)` (or `Class self`).
template <class R, class... A>
BOOL AddClassMethod(Class cls, const char *name, R (*fn)(objc_class *, SEL, A...)) {
    return objc::AddMethod(object_getClass(reinterpret_cast<id>(cls)), name, fn);
}

// ---------- Method tables ----------
//
// A class's methods are written as one table of rows, each a selector and the plain function
// that implements it; the type encoding comes from the function's C++ type:
//
//     const platform::MethodRow rows[] = {
//         platform::Method("frame", &ViewFrame),
//         platform::Method("setFrame:", &SetViewFrame),
//     };
//     platform::AddMethods(view, rows);            // instance methods
//     platform::AddClassMethods(view, classRows);  // rows whose functions take objc_class *self
//
// Rows are built inside setup blocks (the selectors are interned when the rows are added).
struct MethodRow {
    const char *selector;
    IMP function;
    const char *types;
};

template <class R, class Self, class... A> MethodRow Method(const char *selector, R (*fn)(Self *, SEL, A...)) {
    static_assert(std::is_base_of_v<objc_object, Self> || std::is_same_v<Self, objc_object> ||
                      std::is_same_v<Self, objc_class>,
                  "self must be an object type");
    return MethodRow{selector, reinterpret_cast<IMP>(fn), objc::MethodEncoding<R, A...>().c_str()};
}

// Adds every row; aborts naming the class and selector when a selector appears twice in one
// class's tables (a copy-and-paste slip would otherwise silently replace a method).
TKV_INTERNAL void AddMethods(Class cls, std::span<const MethodRow> rows);
inline void AddMethods(Class cls, std::initializer_list<MethodRow> rows) {
    AddMethods(cls, std::span<const MethodRow>(rows.begin(), rows.size()));
}
inline void AddClassMethods(Class cls, std::span<const MethodRow> rows) {
    AddMethods(object_getClass(reinterpret_cast<id>(cls)), rows);
}
inline void AddClassMethods(Class cls, std::initializer_list<MethodRow> rows) {
    AddClassMethods(cls, std::span<const MethodRow>(rows.begin(), rows.size()));
}

// Allocates an instance of `cls` (what NSObject's +alloc does): retain count 1, counted live.
// Aborts with a message for a class without a platform instance type (cannot happen for classes
// made by DefineClass or objc_allocateClassPair).
TKV_INTERNAL id AllocateInstance(Class cls);
// Runs the C++ destructor and frees the storage (what NSObject's -dealloc does).
TKV_INTERNAL void DestroyInstance(id obj);

// True when `obj` is a live object (allocated and not yet deallocated) or a class.
TKV_INTERNAL bool IsLiveObject(const void *obj);
// True when `cls` is `ancestor` or inherits from it.
TKV_INTERNAL bool ClassInheritsFrom(Class cls, Class ancestor);
// The object, seen as its C++ type, when it is a kind of `cls`; nullptr otherwise (or nil).
template <class T> T *As(id obj, Class cls) {
    return obj && ClassInheritsFrom(object_getClass(obj), cls) ? static_cast<T *>(obj) : nullptr;
}

// ---------- Reference counting (these send the messages, so overrides run) ----------

TKV_INTERNAL id Retain(id obj);  // nil-safe; returns obj
TKV_INTERNAL void Release(id obj);  // nil-safe
TKV_INTERNAL id Autorelease(id obj);  // nil-safe; returns obj

// An owning reference: retains what it is given, releases in its destructor or on reassignment.
// Use it for instance members that hold objects.
class Strong {
public:
    Strong() = default;
    explicit Strong(id obj) : obj_(Retain(obj)) {}
    Strong(const Strong &other) : obj_(Retain(other.obj_)) {}
    Strong &operator=(const Strong &other) { return Reset(other.obj_); }
    Strong &operator=(id obj) { return Reset(obj); }
    ~Strong() { Release(obj_); }
    // Takes over a reference the caller already owns (+1), without retaining again.
    static Strong Adopt(id owned) { Strong s; s.obj_ = owned; return s; }
    Strong &Reset(id obj = nil) {
        id old = obj_;
        obj_ = Retain(obj);
        Release(old);
        return *this;
    }
    id get() const { return obj_; }
    operator id() const { return obj_; }
    explicit operator bool() const { return obj_ != nil; }

private:
    id obj_ = nil;
};

// ---------- Exceptions ----------

// Creates an NSException with `name` (an NSString such as NSInternalInconsistencyException) and a
// printf-style reason and throws it as `id`.
[[noreturn]] TKV_INTERNAL void Raise(id name, const char *reasonFormat, ...)
    __attribute__((format(printf, 2, 3)));

// ---------- Strings ----------

// A new NSString (+1: the caller releases it) from UTF-8 / UTF-16 text.
TKV_INTERNAL id NewString(std::string_view utf8);
TKV_INTERNAL id NewString(std::u16string_view utf16);
// The same, autoreleased (needs a pool, like Cocoa).
TKV_INTERNAL id MakeString(std::string_view utf8);
// The text of an NSString as UTF-8 / UTF-16 (empty for nil). Aborts for a non-string.
TKV_INTERNAL std::string UTF8(id string);
TKV_INTERNAL std::u16string UTF16(id string);
// The -description of any object as UTF-8 ("nil" for nil).
TKV_INTERNAL std::string Describe(id obj);

// ---------- Platform C functions that send messages ----------

// While one of these lives, sends are treated as made from inside the platform: they are not
// traced. Put one at the top of a platform C function (CFRelease, NSApplicationLoad...) that
// sends messages, so the trace shows only what the caller itself sent.
class InPlatform {
public:
    TKV_INTERNAL InPlatform();
    TKV_INTERNAL ~InPlatform();
    InPlatform(const InPlatform &) = delete;
    InPlatform &operator=(const InPlatform &) = delete;
};

// ---------- Counting things that are not objects ----------

// Adds `delta` to the live count reported by TKVLiveObjectCount(kind) and TKVLiveObjectTotal,
// for platform records that are not objects (Carbon window references use "WindowRef").
TKV_INTERNAL void CountLive(const char *kind, long delta);

// ---------- Loud failure ----------

// Prints "TKVPlatform: <message>" to stderr and aborts.
[[noreturn]] TKV_INTERNAL void Fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---------- Start-up ----------

enum class Layer { Runtime = 0, Foundation = 1, AppKit = 2, Carbon = 3 };

struct SetupEntry {
    Layer layer;
    void (*run)();
};

// Runs every setup block once (the runtime calls it on first use; calling it again is free).
TKV_INTERNAL void EnsureLoaded();

}  // namespace platform

// Declares a setup block: TKV_PLATFORM_SETUP(platform::Layer::AppKit, DefineWindow) { ... }
// Entries are placed in a linker section and gathered at start-up, so no static-initialisation
// order matters.
#define TKV_PLATFORM_SETUP(layer, name)                                                      \
    static void name();                                                                      \
    __attribute__((section("tkv_setup"), used)) static const ::platform::SetupEntry name##Entry = \
        {layer, &name};                                                                      \
    static void name()
