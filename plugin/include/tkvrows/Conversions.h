// Conversions between script values and toolkit values that every bundle of the family uses the
// same way. A conversion names the toolkit type, the host type and the name scripts know that
// host type by, and converts in either direction it is used in:
//
//   struct C {
//       using Toolkit = ...; using Host = ...;
//       static constexpr HostName Name = "integer";   // as declarations spell it, in any case
//       static Host ToHost(Toolkit); static Toolkit ToToolkit(Host);
//   };
//
// The name is what a declaration-table row is checked against when it is compiled
// (tkvrows/Declarations.h). Conversions that go through a bundle's own string or wrapper
// functions are written beside those functions, in that bundle.
#pragma once

#include <tkvrows/Messaging.h>

#include <tkvsdk/PluginInterface.h>

#include <Foundation/Foundation.h>

#include <cstdint>

namespace tkv {

// The script type name a conversion stands for: a built-in type ("integer", "string"...) or a
// class name ("NSPointTKV").
using HostName = const char *;

// A 32-bit toolkit integer, signed or unsigned, as a host integer with the same 32 bits.
template <class ToolkitInteger>
struct Integer32 {
    static_assert(sizeof(ToolkitInteger) == 4);
    using Toolkit = ToolkitInteger;
    using Host = int32_t;
    static constexpr HostName Name = "integer";
    static Host ToHost(Toolkit v) { return static_cast<Host>(v); }
    static Toolkit ToToolkit(Host v) { return static_cast<Toolkit>(v); }
};

// A 32-bit unsigned toolkit integer as the host's UInt32.
struct UnsignedInteger32 {
    using Toolkit = unsigned long;
    using Host = uint32_t;
    static constexpr HostName Name = "UInt32";
    static Host ToHost(Toolkit v) { return static_cast<Host>(v); }
};

struct SignedInteger16 {
    using Toolkit = short;
    using Host = int32_t;
    static constexpr HostName Name = "integer";
    static Host ToHost(Toolkit v) { return v; }  // sign-extended
};

struct UnsignedInteger16 {
    using Toolkit = unsigned short;
    using Host = int32_t;
    static constexpr HostName Name = "integer";
    static Host ToHost(Toolkit v) { return v; }  // zero-extended
};

struct UnsignedInteger64 {
    using Toolkit = unsigned long long;
    using Host = uint64_t;
    static constexpr HostName Name = "UInt64";
    static Host ToHost(Toolkit v) { return v; }
};

// The toolkit's float32 (coordinates, alpha, pressure...): widened exactly on the way out,
// rounded to the nearest float32 on the way in.
struct Float32 {
    using Toolkit = float;
    using Host = double;
    static constexpr HostName Name = "double";
    static Host ToHost(Toolkit v) { return v; }
    static Toolkit ToToolkit(Host v) { return static_cast<Toolkit>(v); }
};

struct Double {
    using Toolkit = double;
    using Host = double;
    static constexpr HostName Name = "double";
    static Host ToHost(Toolkit v) { return v; }
    static Toolkit ToToolkit(Host v) { return v; }
};

// BOOL and the host boolean are both one byte; the byte passes unchanged both ways.
struct Boolean {
    using Toolkit = BOOL;
    using Host = RBBoolean;
    static constexpr HostName Name = "boolean";
    static Host ToHost(Toolkit v) { return static_cast<Host>(v); }
    static Toolkit ToToolkit(Host v) { return static_cast<Toolkit>(v); }
};

// Geometry values as new geometry objects of the family's class `ClassName` (made by `New`, read
// by `Read`, each bundle's own); a nil argument reads as zeros.
template <class Value, FixedString ClassName, REALobject (*New)(Value), Value (*Read)(REALobject)>
struct GeometryObject {
    using Toolkit = Value;
    using Host = REALobject;
    static constexpr HostName Name = ClassName.text;
    static Host ToHost(Toolkit v) { return New(v); }
    static Toolkit ToToolkit(Host v) { return Read(v); }
};

}  // namespace tkv
