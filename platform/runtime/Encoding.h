// Type encodings: parsing them into libffi types, comparing them, and printing values by them.
#pragma once

#include <ffi.h>

#include <string>
#include <vector>

#include "Object.h"

namespace platform::enc {

// One parsed type. Struct types share their ffi_type through a process-wide cache.
struct Type {
    char code = 'v';  // encoding letter; '{' for a struct, '^' for a pointer
    ffi_type *ffi = nullptr;  // nullptr for void
    size_t size = 0;
    std::vector<Type> fields;  // struct members
    std::vector<size_t> offsets;
};

// A method's whole signature: result, self, _cmd, then the arguments.
struct Signature {
    std::string canonical;  // the encoding without qualifiers and offsets, 'l'->'i', 'L'->'I'
    std::vector<Type> types;
};

// Parses `text`; on failure returns false and says why in `error`.
TKV_INTERNAL bool Parse(const char *text, Signature &out, std::string &error);
// The canonical form, or "" when the text does not parse.
TKV_INTERNAL std::string Canonical(const char *text);
// Size of the result type of an encoding (0 for void or bad text).
TKV_INTERNAL size_t ResultSize(const char *text);
// Appends a readable form of the value at `data` (of type `type`) to `out`.
TKV_INTERNAL void Format(const Type &type, const void *data, std::string &out);

}  // namespace platform::enc
