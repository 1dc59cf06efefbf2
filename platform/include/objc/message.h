// C++ face of the typed message send: the type encoding is derived from the C++ types at the
// call site, the way the compiler's @encode would, so a call and a method declared with
// different types meet at run time and fail loudly.
#pragma once

#include <objc/runtime.h>

#ifdef __cplusplus
#include <string>
#include <type_traits>
#include <utility>

namespace objc {

// A send is a few instructions around the runtime call; keeping them in the caller spares a
// call frame and a position-independent base per message in every image that sends.
#define TKV_OBJC_INLINE __attribute__((always_inline)) inline

// Encoding of one type. Struct types specialise this (see Foundation/NSGeometry.h).
template <class T, class Enable = void> struct Encoding;

#define TKV_OBJC_ENCODING(type, text) \
    template <> struct Encoding<type> { static const char *value() { return text; } };
TKV_OBJC_ENCODING(void, "v")
TKV_OBJC_ENCODING(signed char, "c")
TKV_OBJC_ENCODING(char, "c")
TKV_OBJC_ENCODING(unsigned char, "C")
TKV_OBJC_ENCODING(bool, "B")
TKV_OBJC_ENCODING(short, "s")
TKV_OBJC_ENCODING(unsigned short, "S")
TKV_OBJC_ENCODING(int, "i")
TKV_OBJC_ENCODING(unsigned int, "I")
TKV_OBJC_ENCODING(long, "l")
TKV_OBJC_ENCODING(unsigned long, "L")
TKV_OBJC_ENCODING(long long, "q")
TKV_OBJC_ENCODING(unsigned long long, "Q")
TKV_OBJC_ENCODING(float, "f")
TKV_OBJC_ENCODING(double, "d")
TKV_OBJC_ENCODING(Class, "#")
TKV_OBJC_ENCODING(SEL, ":")
TKV_OBJC_ENCODING(const char *, "*")
TKV_OBJC_ENCODING(char *, "*")
#undef TKV_OBJC_ENCODING

// Pointer conversion, unlike is_base_of, also answers for incomplete types (opaque handles).
template <class T>
constexpr bool IsObjectPointer = std::is_convertible_v<std::remove_cv_t<T> *, objc_object *>;

// Any pointer to an object type (id, or a C++ type that begins with objc_object) is '@'.
template <class T>
struct Encoding<T *, std::enable_if_t<IsObjectPointer<T>>> {
    static const char *value() { return "@"; }
};
// Other pointers are opaque. Pointers to CoreFoundation objects are objects too; those types
// are incomplete structs named __CF..., which the CoreFoundation header marks.
template <class T> struct IsCFType : std::false_type {};
template <class T>
struct Encoding<T *, std::enable_if_t<!IsObjectPointer<T> &&
                                      !std::is_same_v<std::remove_cv_t<T>, char> &&
                                      !std::is_same_v<std::remove_cv_t<T>, struct objc_class> &&
                                      !std::is_same_v<std::remove_cv_t<T>, struct objc_selector>>> {
    static const char *value() { return IsCFType<std::remove_cv_t<T>>::value ? "@" : "^v"; }
};

template <class R, class... A> const std::string &MethodEncoding() {
    static const std::string text = [] {
        std::string s = Encoding<R>::value();
        s += "@:";
        ((s += Encoding<A>::value()), ...);
        return s;
    }();
    return text;
}

// The same text, interned by the runtime once per instantiation.
template <class R, class... A> TKV_OBJC_INLINE const char *InternedMethodEncoding() {
    static const char *const text = objc_internTypeEncoding(MethodEncoding<R, A...>().c_str());
    return text;
}

// Sends `sel` to `receiver` with exactly the argument types given.
//
// A send without a result and one with a result are two functions, so that the result is a
// variable of the function's own outermost scope: the compiler makes it in the caller's object
// itself (the returned value is not copied) and the runtime writes the result there, as a
// compiled call of the implementation would. A copy read back whole right after the method stored
// it field by field (an NSRect of four floats) would wait for those stores to reach the cache.
template <class R, class... A>
    requires std::is_void_v<R>
TKV_OBJC_INLINE void Send(id receiver, SEL sel, A... args) {
    void *argv[sizeof...(A) + 1] = {static_cast<void *>(&args)...};
    objc_msgSendTyped(nullptr, receiver, sel, InternedMethodEncoding<R, A...>(), argv);
}
template <class R, class... A>
    requires(!std::is_void_v<R>)
TKV_OBJC_INLINE R Send(id receiver, SEL sel, A... args) {
    void *argv[sizeof...(A) + 1] = {static_cast<void *>(&args)...};
    R result{};
    objc_msgSendTyped(&result, receiver, sel, InternedMethodEncoding<R, A...>(), argv);
    return result;
}
template <class R, class... A> TKV_OBJC_INLINE R Send(Class receiver, SEL sel, A... args) {
    return Send<R, A...>(reinterpret_cast<id>(receiver), sel, args...);
}
template <class R, class... A> R SendSuper(id receiver, Class cls, SEL sel, A... args) {
    void *argv[sizeof...(A) + 1] = {static_cast<void *>(&args)...};
    if constexpr (std::is_void_v<R>) {
        objc_msgSendSuperTyped(nullptr, receiver, cls, sel, InternedMethodEncoding<R, A...>(), argv);
    } else {
        R result{};
        objc_msgSendSuperTyped(&result, receiver, cls, sel, InternedMethodEncoding<R, A...>(), argv);
        return result;
    }
}

// Adds a method from a plain function `R f(Self *self, SEL _cmd, A... args)`.
template <class R, class Self, class... A>
BOOL AddMethod(Class cls, const char *name, R (*fn)(Self *, SEL, A...)) {
    static_assert(std::is_base_of_v<objc_object, Self> || std::is_same_v<Self, objc_object> ||
                      std::is_same_v<Self, objc_class>,
                  "self must be an object type");
    return class_addMethod(cls, sel_registerName(name), reinterpret_cast<IMP>(fn),
                           MethodEncoding<R, A...>().c_str());
}

}  // namespace objc
#endif
