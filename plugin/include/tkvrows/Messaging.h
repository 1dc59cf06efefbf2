// Sending toolkit messages: Send<"selector:", Result>(receiver, args...) with the selector
// interned once per call site. Argument types are the toolkit's own (float for coordinates,
// long for NSInteger, signed char for BOOL); the runtime rejects a send whose types differ from
// the method's.
#pragma once

#include <Foundation/Foundation.h>
#include <objc/message.h>

#include <algorithm>
#include <cstddef>

// A send is a few instructions around the runtime call: kept in the row function that sends it,
// it costs no call frame of its own.
#define TKV_SEND_INLINE __attribute__((always_inline)) inline

namespace tkv {

template <std::size_t N> struct FixedString {
    char text[N];
    constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, text); }
};

template <FixedString Name> TKV_SEND_INLINE SEL Selector() {
    static const SEL sel = sel_registerName(Name.text);
    return sel;
}

// Cached once found; a class that does not exist yet is looked up again next time.
template <FixedString Name> Class ClassNamed() {
    static Class cls = Nil;
    if (!cls) cls = objc_getClass(Name.text);
    return cls;
}

// The runtime's superclass query where the running system has it, else the class record's own
// field.
inline Class SuperclassOf(Class cls) {
    if (class_getSuperclass) return class_getSuperclass(cls);
    return cls->super_class;
}

// Whether the object's class is `cls` or inherits from it, asked of the runtime without a
// message, so that it works for any thrown object.
inline bool InheritsFrom(id object, Class cls) {
    for (Class level = object ? object_getClass(object) : Nil; level; level = SuperclassOf(level))
        if (level == cls) return true;
    return false;
}

template <FixedString Name, class R = void, class... A> TKV_SEND_INLINE R Send(id receiver, A... args) {
    return objc::Send<R, A...>(receiver, Selector<Name>(), args...);
}

template <FixedString Name, class R = void, class... A> TKV_SEND_INLINE R Send(Class receiver, A... args) {
    return objc::Send<R, A...>(reinterpret_cast<id>(receiver), Selector<Name>(), args...);
}


}  // namespace tkv
