// Calling a method's implementation directly, without libffi, where the 32-bit Intel C
// convention makes it plain: every argument travels on the stack in 4-byte words (smaller
// integers widened by their own signedness, structures and doubles as their bytes), the caller
// removes them, and the result comes back by its kind (integer registers, the x87 stack, or
// memory the caller provides for any structure). So an implementation with N words of arguments
// is called as a function of N words returning the same kind of result. Signatures beyond what
// is covered here (over 16 words, structures over 32 bytes) are left to libffi.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Encoding.h"

namespace platform::rt {

constexpr size_t kMaxCallWords = 16;

// Calls `imp` with `words` and copies `resultSize` bytes of its result to `result` (when not
// null).
using DirectInvoker = void (*)(IMP imp, void *result, size_t resultSize, const uint32_t *words);

// How one argument after self and _cmd goes into the words.
struct ArgumentWords {
    uint8_t size = 0;  // bytes of the value
    uint8_t word = 0;  // its first word
    char widen = 0;  // 's' sign-extend, 'z' zero-extend a value of fewer than 4 bytes, 0 none
};

struct DirectCall {
    DirectInvoker invoke = nullptr;  // nullptr: libffi makes the call
    uint8_t argumentCount = 0;  // after self and _cmd
    ArgumentWords arguments[kMaxCallWords - 2];
};

// The direct call for a signature, or one with a null invoker when libffi must make it.
TKV_INTERNAL DirectCall PrepareDirectCall(const enc::Signature &signature);

// Fills the words from self, _cmd and the argument values the sender passed.
inline void PackWords(const DirectCall &call, id self, SEL op, void *const *args, uint32_t *words) {
    words[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(self));
    words[1] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(op));
    for (size_t i = 0; i < call.argumentCount; ++i) {
        const ArgumentWords &a = call.arguments[i];
        const void *value = args[i];
        uint32_t *to = words + a.word;
        switch (a.size) {
        case 1: *to = a.widen == 's' ? static_cast<uint32_t>(*static_cast<const int8_t *>(value))
                                     : *static_cast<const uint8_t *>(value);
                break;
        case 2: *to = a.widen == 's' ? static_cast<uint32_t>(*static_cast<const int16_t *>(value))
                                     : *static_cast<const uint16_t *>(value);
                break;
        case 4: __builtin_memcpy(to, value, 4); break;
        case 8: __builtin_memcpy(to, value, 8); break;
        default:
            to[(a.size - 1) / 4] = 0;  // the padding of a structure whose size is not a whole word
            __builtin_memcpy(to, value, a.size);
            break;
        }
    }
}

}  // namespace platform::rt
