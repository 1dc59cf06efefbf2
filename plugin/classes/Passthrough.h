// Pass-through operations: one toolkit message to the wrapped object (or to a toolkit class),
// with each value converted between its script type and its toolkit type. A declaration table
// row names a selector and a conversion; the template instantiated for that row is the plain
// function the host calls. The mechanism and the conversions that need nothing of the plug-in are
// the family's (core/MessageRows.h, core/Conversions.h); this header runs them in the plug-in's
// frame and adds the conversions through the plug-in's own strings and wrappers.
#pragma once

#include "bridge/Geometry.h"
#include "bridge/WrapperFactory.h"
#include "core/Conversions.h"
#include "core/ExceptionBridge.h"
#include "core/MessageRows.h"
#include "core/Messaging.h"
#include "core/Startup.h"
#include "core/Strings.h"
#include "core/Wrapper.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace tkv {

// ---------- Conversions: a toolkit type, a host type and the two directions ----------

// The integer, floating-point, boolean and geometry conversions are the family's
// (core/Conversions.h): Integer32<>, UnsignedInteger32, SignedInteger16, UnsignedInteger16,
// UnsignedInteger64, Float32, Double, Boolean, GeometryObject<>.

// Toolkit strings; nil and empty give a nil host string, a nil host string gives nil.
struct String {
    using Toolkit = id;
    using Host = REALstring;
    static Host ToHost(Toolkit v) { return HostStringFromNSString(v); }
    static Toolkit ToToolkit(Host v) { return NSStringFromHostString(v); }
};

// Geometry values as new sibling geometry objects; a nil argument reads as zeros.
using PointObject = GeometryObject<NSPoint, NewPointObject, ReadPointObject>;
using SizeObject = GeometryObject<NSSize, NewSizeObject, ReadSizeObject>;
using RectObject = GeometryObject<NSRect, NewRectObject, ReadRectObject>;

// Toolkit objects of a class whose wrapper class the declaration fixes: one wrapper per object
// (WrapKnown). A wrapper argument passes its Handle, nil for nil.
template <FixedString WrapperClass>
struct KnownWrapper {
    using Toolkit = id;
    using Host = REALobject;
    static Host ToHost(Toolkit v) { return WrapKnown<WrapperClass>(v); }
    static Toolkit ToToolkit(Host v) { return Handle(v); }
};

// Toolkit objects wrapped anew on every read, in the most specific registered wrapper class
// (WrapAsView, WrapAsResponder); never entered in the map. A wrapper argument passes its Handle.
template <REALobject (*Wrap)(id)>
struct NewWrapper {
    using Toolkit = id;
    using Host = REALobject;
    static Host ToHost(Toolkit v) { return Wrap(v); }
    static Toolkit ToToolkit(Host v) { return Handle(v); }
};
using ViewWrapper = NewWrapper<WrapAsView>;
using ResponderWrapper = NewWrapper<WrapAsResponder>;

// ---------- Operations on the wrapped object ----------

// The plug-in's frame: the receiver is the wrapper's Handle, shared methods start the toolkit
// with EnsureToolkitStarted, and every operation runs inside ToolkitGuard.
struct PluginFrame {
    static id Receiver(REALobject self) { return Handle(self); }
    static void Start() { EnsureToolkitStarted(); }
    template <class Body> static void Run(Body &&body) { ToolkitGuard(std::forward<Body>(body)); }
};
using PluginRows = MessageRows<PluginFrame>;

// A getter: the message without arguments, its result converted.
template <FixedString Selector, class C>
typename C::Host Get(REALobject self) {
    return PluginRows::Get<Selector, C>(self);
}

// A setter (or a method with one argument and no result).
template <FixedString Selector, class C>
void Set(REALobject self, typename C::Host value) {
    PluginRows::Set<Selector, C>(self, value);
}

// One argument in, one result out.
template <FixedString Selector, class In, class Out>
typename Out::Host Transform(REALobject self, typename In::Host value) {
    return PluginRows::Transform<Selector, In, Out>(self, value);
}

// ---------- Results returned in memory ----------

// On 32-bit Intel a structure of more than 8 bytes (a rectangle) comes back through memory that
// the caller provides, and a message to nil leaves that memory as it was. A send for such a
// result to nil is skipped and the result is zero; every other result a message to nil zeroes
// itself.
template <class R> constexpr bool kReturnedInMemory = std::is_class_v<R> && (sizeof(R) > 8);

template <FixedString Selector, class R, class... A> R SendWithZeroDefault(id receiver, A... args) {
    if constexpr (kReturnedInMemory<R>) {
        if (!receiver) return R{};
    }
    return Send<Selector, R>(receiver, args...);
}

// A getter whose empty wrapper answers the zero value converted (a rectangle of zeros...).
template <FixedString Selector, class C>
typename C::Host GetWithZeroDefault(REALobject self) {
    typename C::Host result{};
    ToolkitGuard([&] { result = C::ToHost(SendWithZeroDefault<Selector, typename C::Toolkit>(Handle(self))); });
    return result;
}

// Two arguments in, one result out (a value and the view it is converted from or to...).
template <FixedString Selector, class In1, class In2, class Out>
typename Out::Host Transform2(REALobject self, typename In1::Host first, typename In2::Host second) {
    typename Out::Host result{};
    ToolkitGuard([&] {
        result = Out::ToHost(SendWithZeroDefault<Selector, typename Out::Toolkit>(Handle(self), In1::ToToolkit(first),
                                                                                  In2::ToToolkit(second)));
    });
    return result;
}

// An action without arguments; any result is dropped.
template <FixedString Selector>
void Action(REALobject self) {
    PluginRows::Action<Selector>(self);
}

// An action message whose sender is the receiving toolkit object itself.
template <FixedString Selector>
void ActionWithSender(REALobject self) {
    PluginRows::ActionWithSender<Selector>(self);
}

// ---------- Shared methods: messages to a toolkit class; each starts the toolkit first ----------

template <FixedString ClassName, FixedString Selector, class C>
typename C::Host SharedGet() {
    return PluginRows::SharedGet<ClassName, Selector, C>();
}

template <FixedString ClassName, FixedString Selector, class C>
void SharedSet(typename C::Host value) {
    PluginRows::SharedSet<ClassName, Selector, C>(value);
}

// A toolkit global constant (a notification name...), read through its address: `Address` is
// a type whose call gives it. An optional constant that the running system lacks (a weak import)
// has no address and answers the default.
template <class Address, class C>
typename C::Host SharedConstant() {
    typename C::Host result{};
    EnsureToolkitStarted();
    ToolkitGuard([&] {
        const typename C::Toolkit *constant = Address{}();
        if (constant) result = C::ToHost(*constant);
    });
    return result;
}

}  // namespace tkv

// ---------- Rows whose script names are the toolkit's own, each name written once ----------
//
//   TKV_GETTER_ROW(name, type, conversion)                 "name as type"
//   TKV_PROPERTY_ROW(name, setter, type, conversion)       "name as type", set through setter:
//   TKV_SETTER_ROW(name, parameter, type, conversion)      "name(parameter as type)", sends name:
//   TKV_TRANSFORM_ROW(name, parameter, inType, in, outType, out)
//                                                          "name(parameter as inType) as outType"
//   TKV_ACTION_ROW(name)                                   "name", sends name
//   TKV_SHARED_GETTER_ROW(toolkitClass, name, type, conversion)
//                                                          shared "name as type", sent to the class
#define TKV_GETTER_ROW(name, type, conversion) \
    {Fn(tkv::Get<#name, conversion>), nullptr, #name " as " #type, kMethodFlags}
#define TKV_PROPERTY_ROW(name, setter, type, conversion) \
    {Fn(tkv::Get<#name, conversion>), Fn(tkv::Set<#setter ":", conversion>), #name " as " #type, kMethodFlags}
#define TKV_SETTER_ROW(name, parameter, type, conversion) \
    {Fn(tkv::Set<#name ":", conversion>), nullptr, #name "(" #parameter " as " #type ")", kMethodFlags}
#define TKV_TRANSFORM_ROW(name, parameter, inType, in, outType, out)                                      \
    {Fn(tkv::Transform<#name ":", in, out>), nullptr, #name "(" #parameter " as " #inType ") as " #outType, \
     kMethodFlags}
#define TKV_ACTION_ROW(name) {Fn(tkv::Action<#name>), nullptr, #name, kMethodFlags}
#define TKV_SHARED_GETTER_ROW(toolkitClass, name, type, conversion) \
    {Fn(tkv::SharedGet<#toolkitClass, #name, conversion>), nullptr, #name " as " #type, kMethodFlags}
