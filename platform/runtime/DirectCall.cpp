#include "DirectCall.h"

#include "Classes.h"

#include <array>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace platform::rt {
namespace {

// A structure returned in memory: only its size matters to the convention.
template <size_t Bytes> struct InMemory {
    uint32_t words[Bytes / 4];
};

template <size_t> using Word = uint32_t;

template <class R, size_t... I>
void CallWithWords(IMP imp, void *result, size_t resultSize, const uint32_t *words, std::index_sequence<I...>) {
    using Function = R (*)(Word<I>...);
    auto function = reinterpret_cast<Function>(imp);
    if constexpr (std::is_void_v<R>) {
        function(words[I]...);
    } else if constexpr (std::is_class_v<R>) {
        // A structure of exactly the caller's size is made in the caller's memory itself, as a
        // compiled call would make it, so the caller reads back what the method stored.
        if (result && resultSize == sizeof(R)) {
            ::new (result) R(function(words[I]...));
            return;
        }
        R value = function(words[I]...);
        if (result) std::memcpy(result, &value, resultSize);
    } else {
        R value = function(words[I]...);
        if (!result) return;
        switch (resultSize) {
        case 1: std::memcpy(result, &value, 1); break;
        case 2: std::memcpy(result, &value, 2); break;
        case 4: std::memcpy(result, &value, 4); break;
        default: std::memcpy(result, &value, sizeof value); break;
        }
    }
}

template <class R, size_t Words> void Invoke(IMP imp, void *result, size_t resultSize, const uint32_t *words) {
    CallWithWords<R>(imp, result, resultSize, words, std::make_index_sequence<Words>());
}

// One invoker per number of words, for a result of type R.
template <class R, size_t... Words> constexpr auto InvokersFor(std::index_sequence<Words...>) {
    return std::array<DirectInvoker, sizeof...(Words)>{&Invoke<R, Words>...};
}
template <class R> DirectInvoker InvokerFor(size_t words) {
    static constexpr auto table = InvokersFor<R>(std::make_index_sequence<kMaxCallWords + 1>());
    return words >= 2 && words <= kMaxCallWords ? table[words] : nullptr;
}

DirectInvoker InMemoryInvoker(size_t resultSize, size_t words) {
    switch ((resultSize + 3) / 4) {
    case 1: return InvokerFor<InMemory<4>>(words);
    case 2: return InvokerFor<InMemory<8>>(words);
    case 3: return InvokerFor<InMemory<12>>(words);
    case 4: return InvokerFor<InMemory<16>>(words);
    case 5: return InvokerFor<InMemory<20>>(words);
    case 6: return InvokerFor<InMemory<24>>(words);
    case 7: return InvokerFor<InMemory<28>>(words);
    case 8: return InvokerFor<InMemory<32>>(words);
    default: return nullptr;
    }
}

DirectInvoker InvokerForResult(const enc::Type &result, size_t words) {
    switch (result.code) {
    case 'v': return InvokerFor<void>(words);
    case 'f': return InvokerFor<float>(words);
    case 'd': return InvokerFor<double>(words);
    case 'q': case 'Q': return InvokerFor<uint64_t>(words);
    case '{': return InMemoryInvoker(result.size, words);
    default: return result.size <= 4 ? InvokerFor<uint32_t>(words) : nullptr;
    }
}

}  // namespace

DirectCall PrepareDirectCall(const enc::Signature &signature) {
    DirectCall call;
    const auto &types = signature.types;
    size_t words = 2;
    for (size_t i = 3; i < types.size(); ++i) {
        const enc::Type &t = types[i];
        if (t.size == 0 || t.size > 255 || words + (t.size + 3) / 4 > kMaxCallWords) return DirectCall{};
        ArgumentWords &a = call.arguments[call.argumentCount++];
        a.size = static_cast<uint8_t>(t.size);
        a.word = static_cast<uint8_t>(words);
        a.widen = t.code == 'c' || t.code == 's' ? 's' : t.size < 4 ? 'z' : 0;
        words += (t.size + 3) / 4;
    }
    call.invoke = InvokerForResult(types[0], words);
    if (!call.invoke) return DirectCall{};
    return call;
}

CallShape ShapeOf(const enc::Signature &signature, const DirectCall &direct) {
    if (!direct.invoke) return CallShape::kGeneral;
    const enc::Type &result = signature.types[0];
    bool wordResult = result.code != '{' && result.code != 'f' && result.code != 'd' && result.code != 'q' &&
                      result.code != 'Q';
    if (direct.argumentCount == 0) {
        if (result.code == 'v') return CallShape::kNoArgsVoid;
        if (result.code == 'f') return CallShape::kNoArgsFloat;
        if (result.code == '{' && result.size == 8) return CallShape::kNoArgsStruct8;
        if (result.code == '{' && result.size == 16) return CallShape::kNoArgsStruct16;
        if (wordResult && result.size == 4) return CallShape::kNoArgsWord;
        if (wordResult && result.size == 1) return CallShape::kNoArgsByte;
    }
    if (direct.argumentCount == 1 && result.code == 'v' && direct.arguments[0].size == 4)
        return CallShape::kOneWordVoid;
    return CallShape::kWords;
}

}  // namespace platform::rt
