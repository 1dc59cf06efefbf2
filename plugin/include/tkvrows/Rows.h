// The declaration-table rows of every bundle of the family, and the only place they are defined.
// A row is one entry of a class record's method, property or constant table. Every row's text is
// checked against what it declares when the table is compiled (tkvrows/Declarations.h): a
// pass-through row's against its conversions' host type names, a row with a function of its own
// against the function's C types.
//
// Pass-through rows are made of one toolkit message (tkvrows/MessageRows.h) and name the
// bundle's frame as `Rows`, found where the table is written (the bundle's
// `using Rows = tkv::MessageRows<Frame>`). Conversions are named as they are found there too.
//
// Rows whose script name is the selector's, each name written once:
//
//   TKV_GETTER_ROW(name, type, conversion)                  "name as type"
//   TKV_PROPERTY_ROW(name, setter, type, conversion)        "name as type", set through setter:
//   TKV_SETTER_ROW(name, parameter, type, conversion)       "name(parameter as type)", sends name:
//   TKV_TRANSFORM_ROW(name, parameter, inType, in, outType, out)
//                                                           "name(parameter as inType) as outType"
//   TKV_ACTION_ROW(name)                                    "name", sends name
//   TKV_SENDER_ACTION_ROW(name)                             "name", sends name: with the receiver
//   TKV_SHARED_GETTER_ROW(toolkitClass, name, type, conversion)
//                                                           shared "name as type", sent to the class
//   TKV_NOTIFICATION_NAME(name)                             shared "name as string": the toolkit's
//                                                           constant `name`, through `String`
//
// Rows whose declaration is written out (a script name of its own, a default value...):
//
//   TKV_GETTER(selector, conversion, declaration)
//   TKV_ZERO_DEFAULT_GETTER(selector, conversion, declaration)   an empty wrapper answers zeros
//   TKV_SETTER(selector, conversion, declaration)
//   TKV_STATE(getter, setter, conversion, declaration)           a computed property
//   TKV_ZERO_DEFAULT_STATE(getter, setter, conversion, declaration)
//   TKV_TRANSFORM(selector, in, out, declaration)
//   TKV_TRANSFORM2(selector, in1, in2, out, declaration)
//   TKV_ACTION(selector, declaration)
//   TKV_SENDER_ACTION(selector, declaration)
//   TKV_SHARED_SETTER(toolkitClass, selector, conversion, declaration)
//
// Rows with a function of their own:
//
//   TKV_METHOD(function, declaration)                  an instance method (receiver first)
//   TKV_HOST_CLASS_METHOD(function, declaration)       the same, among the host class's members
//   TKV_FUNCTION_STATE(getter, setter, declaration)    a computed property: getter and setter
//   TKV_PROPERTY(name, type, getter, setter)           a property entry, "name" of "type"
//   TKV_CONSTANT(declaration)                          "Name = value"
#pragma once

#include <tkvrows/Declarations.h>
#include <tkvrows/MessageRows.h>

#include <tkvsdk/PluginInterface.h>

// The checked text of a pass-through row: `result` is the result's conversion (void for none),
// the rest the parameters'.
#define TKV_DECLARED_AS(declaration, ...) \
    (::tkv::rows::Declared<declaration, ::tkv::rows::ConversionShape<__VA_ARGS__>>())
// The checked text of a row whose function is its own instance method.
#define TKV_DECLARED_BY(function, declaration) \
    (::tkv::rows::Declared<declaration, ::tkv::rows::MethodShape<decltype(&function)>>())

// ---------- Pass-through rows, declaration written out ----------

#define TKV_GETTER(selector, conversion, declaration) \
    {Fn(Rows::Get<selector, conversion>), nullptr, TKV_DECLARED_AS(declaration, conversion), kMethodFlags}
#define TKV_ZERO_DEFAULT_GETTER(selector, conversion, declaration)                                  \
    {Fn(Rows::GetWithZeroDefault<selector, conversion>), nullptr, TKV_DECLARED_AS(declaration, conversion), \
     kMethodFlags}
#define TKV_SETTER(selector, conversion, declaration) \
    {Fn(Rows::Set<selector, conversion>), nullptr, TKV_DECLARED_AS(declaration, void, conversion), kMethodFlags}
#define TKV_STATE(getter, setter, conversion, declaration)                                         \
    {Fn(Rows::Get<getter, conversion>), Fn(Rows::Set<setter, conversion>),                         \
     TKV_DECLARED_AS(declaration, conversion), kMethodFlags}
#define TKV_ZERO_DEFAULT_STATE(getter, setter, conversion, declaration)                            \
    {Fn(Rows::GetWithZeroDefault<getter, conversion>), Fn(Rows::Set<setter, conversion>),          \
     TKV_DECLARED_AS(declaration, conversion), kMethodFlags}
#define TKV_TRANSFORM(selector, in, out, declaration) \
    {Fn(Rows::Transform<selector, in, out>), nullptr, TKV_DECLARED_AS(declaration, out, in), kMethodFlags}
#define TKV_TRANSFORM2(selector, in1, in2, out, declaration)                                       \
    {Fn(Rows::Transform2<selector, in1, in2, out>), nullptr, TKV_DECLARED_AS(declaration, out, in1, in2), \
     kMethodFlags}
#define TKV_ACTION(selector, declaration) \
    {Fn(Rows::Action<selector>), nullptr, TKV_DECLARED_AS(declaration, void), kMethodFlags}
#define TKV_SENDER_ACTION(selector, declaration) \
    {Fn(Rows::ActionWithSender<selector>), nullptr, TKV_DECLARED_AS(declaration, void), kMethodFlags}
#define TKV_SHARED_GETTER(toolkitClass, selector, conversion, declaration)                          \
    {Fn(Rows::SharedGet<toolkitClass, selector, conversion>), nullptr, TKV_DECLARED_AS(declaration, conversion), \
     kMethodFlags}
#define TKV_SHARED_SETTER(toolkitClass, selector, conversion, declaration)                          \
    {Fn(Rows::SharedSet<toolkitClass, selector, conversion>), nullptr,                              \
     TKV_DECLARED_AS(declaration, void, conversion), kMethodFlags}

// ---------- Pass-through rows named by their selector ----------

#define TKV_GETTER_ROW(name, type, conversion) TKV_GETTER(#name, conversion, #name " as " #type)
#define TKV_PROPERTY_ROW(name, setter, type, conversion) \
    TKV_STATE(#name, #setter ":", conversion, #name " as " #type)
#define TKV_SETTER_ROW(name, parameter, type, conversion) \
    TKV_SETTER(#name ":", conversion, #name "(" #parameter " as " #type ")")
#define TKV_TRANSFORM_ROW(name, parameter, inType, in, outType, out) \
    TKV_TRANSFORM(#name ":", in, out, #name "(" #parameter " as " #inType ") as " #outType)
#define TKV_ACTION_ROW(name) TKV_ACTION(#name, #name)
#define TKV_SENDER_ACTION_ROW(name) TKV_SENDER_ACTION(#name ":", #name)
#define TKV_SHARED_GETTER_ROW(toolkitClass, name, type, conversion) \
    TKV_SHARED_GETTER(#toolkitClass, #name, conversion, #name " as " #type)
// An optional constant (a weak import) that the running system lacks answers nil.
#define TKV_NOTIFICATION_NAME(name)                                                                \
    {Fn(Rows::SharedConstant<decltype([] { return &name; }), String>), nullptr,                    \
     TKV_DECLARED_AS(#name " as string", String), kMethodFlags}

// ---------- Rows with a function of their own ----------

#define TKV_METHOD(function, declaration) \
    {Fn(function), nullptr, TKV_DECLARED_BY(function, declaration), kMethodFlags}
#define TKV_HOST_CLASS_METHOD(function, declaration) \
    {Fn(function), nullptr, TKV_DECLARED_BY(function, declaration), kHostClassFlags}
#define TKV_FUNCTION_STATE(getter, setter, declaration) \
    {Fn(getter), Fn(setter), TKV_DECLARED_BY(getter, declaration), kMethodFlags}
// A property entry's getter takes the receiver and the entry's parameter word; `type` is checked
// against the getter's result.
#define TKV_PROPERTY(name, type, getter, setter)                                                   \
    {0, name, ::tkv::rows::TypeDeclared<type, ::tkv::rows::PropertyShape<decltype(&getter)>>(), kPropertyFlags, \
     Fn(getter), Fn(setter), 0, 0, 0, 0}
#define TKV_CONSTANT(declaration) {declaration, 0, kConstantFlags}
