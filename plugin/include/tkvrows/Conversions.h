// Conversions between script values and toolkit values that every bundle of the family uses the
// same way. A conversion names the toolkit type, the host type and the name scripts know that
// host type by (the base Conversion<> below), and converts in either direction it is used in:
//
//   struct C : Conversion<ToolkitType, HostType, "integer"> {
//       static Host ToHost(Toolkit); static Toolkit ToToolkit(Host);
//   };
//
// The name is what a declaration-table row is checked against when it is compiled
// (tkvrows/Declarations.h), spelled as declarations spell it, in any case. Conversions that go
// through a bundle's own string or wrapper functions are written beside those functions, in
// that bundle.
#pragma once

#include <tkvrows/Messaging.h>

#include <tkvsdk/PluginInterface.h>

#include <Foundation/Foundation.h>

#include <cstdint>

namespace tkv {

// The script type name a conversion stands for: a built-in type ("integer", "string"...) or a
// class name ("NSPointTKV").
using HostName = const char *;

template <class ToolkitType, class HostType, FixedString HostTypeName>
struct Conversion {
    using Toolkit = ToolkitType;
    using Host = HostType;
    static constexpr HostName Name = HostTypeName.text;
};

// A 32-bit toolkit integer, signed or unsigned, as a host integer with the same 32 bits.
template <class ToolkitInteger>
struct Integer32 : Conversion<ToolkitInteger, int32_t, "integer"> {
    static_assert(sizeof(ToolkitInteger) == 4);
    static int32_t ToHost(ToolkitInteger v) { return static_cast<int32_t>(v); }
    static ToolkitInteger ToToolkit(int32_t v) { return static_cast<ToolkitInteger>(v); }
};

// A 32-bit unsigned toolkit integer as the host's UInt32.
struct UnsignedInteger32 : Conversion<unsigned long, uint32_t, "UInt32"> {
    static Host ToHost(Toolkit v) { return static_cast<Host>(v); }
};

struct SignedInteger16 : Conversion<short, int32_t, "integer"> {
    static Host ToHost(Toolkit v) { return v; }  // sign-extended
};

struct UnsignedInteger16 : Conversion<unsigned short, int32_t, "integer"> {
    static Host ToHost(Toolkit v) { return v; }  // zero-extended
};

struct UnsignedInteger64 : Conversion<unsigned long long, uint64_t, "UInt64"> {
    static Host ToHost(Toolkit v) { return v; }
};

// The toolkit's float32 (coordinates, alpha, pressure...): widened exactly on the way out,
// rounded to the nearest float32 on the way in.
struct Float32 : Conversion<float, double, "double"> {
    static Host ToHost(Toolkit v) { return v; }
    static Toolkit ToToolkit(Host v) { return static_cast<Toolkit>(v); }
};

struct Double : Conversion<double, double, "double"> {
    static Host ToHost(Toolkit v) { return v; }
    static Toolkit ToToolkit(Host v) { return v; }
};

// BOOL and the host boolean are both one byte; the byte passes unchanged both ways.
struct Boolean : Conversion<BOOL, RBBoolean, "boolean"> {
    static Host ToHost(Toolkit v) { return static_cast<Host>(v); }
    static Toolkit ToToolkit(Host v) { return static_cast<Toolkit>(v); }
};

// Geometry values as new geometry objects of the family's class `ClassName` (made by `New`, read
// by `Read`, each bundle's own); a nil argument reads as zeros.
template <class Value, FixedString ClassName, REALobject (*New)(Value), Value (*Read)(REALobject)>
struct GeometryObject : Conversion<Value, REALobject, ClassName> {
    static REALobject ToHost(Value v) { return New(v); }
    static Value ToToolkit(REALobject v) { return Read(v); }
};

}  // namespace tkv
