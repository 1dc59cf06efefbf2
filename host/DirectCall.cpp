// The typed C calls by shape: one function per result class and number of argument words.
#include "DirectCall.h"

#include <array>
#include <utility>

namespace host {

namespace {

#if defined(__i386__) && !defined(_WIN32)

// The arguments' words as one value; passed by value, it occupies the caller's argument area as
// the words themselves would.
template <size_t N> struct Words {
    uint32_t word[N];
};

template <class Result, size_t N> void CallWith(void (*function)(void), const uint32_t *words, void *result) {
    Result r;
    if constexpr (N == 0) {
        r = reinterpret_cast<Result (*)()>(function)();
    } else {
        Words<N> block;
        std::memcpy(block.word, words, sizeof block.word);
        r = reinterpret_cast<Result (*)(Words<N>)>(function)(block);
    }
    std::memcpy(result, &r, sizeof r);
}

template <size_t N> void CallWithoutResult(void (*function)(void), const uint32_t *words, void *) {
    if constexpr (N == 0) {
        reinterpret_cast<void (*)()>(function)();
    } else {
        Words<N> block;
        std::memcpy(block.word, words, sizeof block.word);
        reinterpret_cast<void (*)(Words<N>)>(function)(block);
    }
}

// The classes of result a C call hands back differently: nothing, one word in a register (every
// integer of up to 32 bits and every pointer), two words in a register pair, and a Single or a
// Double on the floating-point stack.
enum class ResultClass { None, Word, TwoWords, Single, Double, Count };

template <size_t... N> constexpr auto Table(std::index_sequence<N...>) {
    struct Row {
        DirectCall calls[static_cast<size_t>(ResultClass::Count)];
    };
    return std::array<Row, sizeof...(N)>{
        Row{{&CallWithoutResult<N>, &CallWith<uint32_t, N>, &CallWith<uint64_t, N>, &CallWith<float, N>,
             &CallWith<double, N>}}...};
}

bool ClassOf(const ffi_type *type, ResultClass &out) {
    switch (type->type) {
    case FFI_TYPE_VOID: out = ResultClass::None; return true;
    case FFI_TYPE_UINT8:
    case FFI_TYPE_SINT8:
    case FFI_TYPE_UINT16:
    case FFI_TYPE_SINT16:
    case FFI_TYPE_UINT32:
    case FFI_TYPE_SINT32:
    case FFI_TYPE_INT:
    case FFI_TYPE_POINTER: out = ResultClass::Word; return true;
    case FFI_TYPE_UINT64:
    case FFI_TYPE_SINT64: out = ResultClass::TwoWords; return true;
    case FFI_TYPE_FLOAT: out = ResultClass::Single; return true;
    case FFI_TYPE_DOUBLE: out = ResultClass::Double; return true;
    default: return false;  // structures, long double: libffi's
    }
}

bool IsScalar(const ffi_type *type) {
    ResultClass unused;
    return type->type != FFI_TYPE_VOID && ClassOf(type, unused);
}

#endif

}  // namespace

DirectCall DirectCallFor([[maybe_unused]] const ffi_type *result, [[maybe_unused]] const ffi_type *const *args,
                         [[maybe_unused]] size_t count) {
#if defined(__i386__) && !defined(_WIN32)
    static constexpr auto kCalls = Table(std::make_index_sequence<kMaxDirectWords + 1>());
    ResultClass resultClass;
    if (!ClassOf(result, resultClass)) return nullptr;
    size_t words = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!IsScalar(args[i])) return nullptr;
        words += ArgumentWords(args[i]);
    }
    if (words > kMaxDirectWords) return nullptr;
    return kCalls[words].calls[static_cast<size_t>(resultClass)];
#else
    return nullptr;
#endif
}

}  // namespace host
