// Calls of an entry's function made straight through its pointer, chosen once per prepared call
// interface by the shape of the call: the class of its result and the number of stack words its
// arguments take. On 32-bit Intel every argument of a C call travels on the stack in whole words
// (a Boolean or a Single in one, a Double or an Int64 in two, in order, nothing in registers), so
// a block of those words passed by value is laid out exactly as the separate arguments would be,
// and one typed C call per shape serves every entry of that shape. Where the shape has no such
// call (another processor, more words than kMaxDirectWords, a structure) the interface is called
// through libffi as before. Private to the TKVHost library.
#pragma once

#include <ffi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

// The most argument words a direct call takes: a receiver and a rectangle of four Doubles take
// nine.
constexpr size_t kMaxDirectWords = 12;

// Calls `function` with the first `N` words of `words` as its arguments (N fixed by the shape)
// and writes its result, as libffi writes it, to `result`: an integer result of up to one word
// fills the whole word (narrower kinds are read from its low bytes), a pointer one word, an Int64
// two, a Single or a Double its own storage.
using DirectCall = void (*)(void (*function)(void), const uint32_t *words, void *result);

// The direct call for a call interface's result and argument types, or nullptr when it has none.
DirectCall DirectCallFor(const ffi_type *result, const ffi_type *const *args, size_t count);

// The stack words an argument of the type takes.
inline size_t ArgumentWords(const ffi_type *type) { return (type->size + 3) / 4; }

}  // namespace host
