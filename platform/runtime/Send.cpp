// The typed message send: the receiver checked, the method looked up, the sender's types checked
// against the method's, then the implementation called directly or through libffi. A send goes
// the fast path when nothing asks for more (no trace, no armed fault, a method already in the
// class's cache, the sender's encoding the method's own interned text, a call of a common
// shape); every other send takes the general path, which holds every rule.
#include <TKVPlatform/Testing.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Forwarding.h"
#include "MethodCache.h"
#include "RuntimePrivate.h"
#include "Send.h"

namespace platform {

rt::SendSwitches rt::gSend{};

namespace {

using rt::gSend;

void PrepareCall(rt::Method &m) {
    if (m.cifReady) return;
    const auto &types = m.signature.types;
    for (size_t i = 1; i < types.size(); ++i) m.argumentTypes.push_back(types[i].ffi);
    ffi_type *resultType = types[0].ffi ? types[0].ffi : &ffi_type_void;
    if (ffi_prep_cif(&m.cif, FFI_DEFAULT_ABI, unsigned(m.argumentTypes.size()), resultType,
                     m.argumentTypes.data()) != FFI_OK) {
        Fatal("libffi cannot call a method with encoding \"%s\"", m.types.c_str());
    }
    m.cifReady = true;
}

[[noreturn]] __attribute__((noinline, cold)) void NotLive(id self, SEL op) {
    std::fprintf(stderr,
                 "TKVPlatform: message %s sent to %p, which is not a live object or class "
                 "(a released object or a made-up address)\n",
                 op ? sel_getName(op) : "(null)", static_cast<void *>(self));
    std::fflush(stderr);
    std::abort();
}

inline void CheckReceiver(id self, SEL op) {
    if (__builtin_expect(!rt::IsLive(self), 0)) NotLive(self, op);
}

void CheckTypes(id self, SEL op, const char *types, const rt::Method &m) {
    // The same interned text, or the method's own text as class_getMethodTypeEncoding gives it.
    if (types == m.internedTypes || types == m.types.c_str()) return;
    if (types && std::strcmp(types, m.types.c_str()) == 0) return;
    std::string caller = enc::Canonical(types);
    if (!caller.empty() && caller == m.signature.canonical) return;
    std::fprintf(stderr,
                 "TKVPlatform: wrongly typed message %c[%s %s]: sent with encoding \"%s\" but the "
                 "method's encoding is \"%s\"\n",
                 rt::IsClassObject(self) ? '+' : '-', object_getClassName(self), sel_getName(op),
                 types ? types : "(null)", m.types.c_str());
    std::fflush(stderr);
    std::abort();
}

// What a message to nil leaves in the result, as on 32-bit Intel: whatever comes back in
// registers reads as zero (integers, pointers, floating-point values and structures of 1, 2, 4
// or 8 bytes, such as NSPoint and NSSize). Any other structure (NSRect) comes back through memory
// that the caller provides and that a message to nil never writes, so it keeps what the caller
// had put there; with the test switch on it is filled with the poison pattern instead, standing
// for contents the system leaves undefined.
size_t NilResultSize(const char *code) {
    switch (*code) {
    case 'v': return 0;
    case 'c': case 'C': case 'B': return 1;
    case 's': case 'S': return 2;
    case 'i': case 'I': case 'l': case 'L': case 'f': case '@': case '#': case ':': case '*': case '^': return 4;
    case 'q': case 'Q': case 'd': return 8;
    default: return enc::ResultSize(code);  // structures: laid out as the method's would be
    }
}

// The answers for the encodings messages to nil were sent with lately, by the encoding's
// address; only interned texts enter, which never change or go, so a slot whose address matches
// is right. The empty slot's null address stands for no encoding, which writes nothing.
struct NilAnswerSlot {
    const char *types = nullptr;
    rt::NilResult answer{0, true};
};
NilAnswerSlot gNilAnswers[64];

__attribute__((noinline)) rt::NilResult NilAnswerFor(const char *types, NilAnswerSlot &slot) {
    rt::NilResult answer;
    if (rt::InternedNilResult(types, answer)) {
        slot.types = types;
        slot.answer = answer;
        return answer;
    }
    return rt::NilResultOf(types);
}

inline void WriteNilResult(void *result, const char *types) {
    NilAnswerSlot &slot = gNilAnswers[(reinterpret_cast<uintptr_t>(types) >> 3) % 64];
    rt::NilResult answer = slot.types == types ? slot.answer : NilAnswerFor(types, slot);
    if (answer.inRegisters) {
        switch (answer.size) {
        case 0: break;
        case 1: *static_cast<uint8_t *>(result) = 0; break;
        case 4: std::memset(result, 0, 4); break;
        case 8: std::memset(result, 0, 8); break;
        default: std::memset(result, 0, answer.size); break;
        }
    } else if (gSend.nilStructPoison) {
        std::memset(result, TKVNilStructPoisonByte, answer.size);
    }
}

// A message to nil has no method to give the argument types: the sender's encoding does.
__attribute__((noinline)) void TraceSendToNil(SEL op, const char *types, void *const *args) {
    enc::Signature sig;
    std::string error;
    bool ok = enc::Parse(types, sig, error);
    rt::TraceSend(nil, op, nullptr, ok ? &sig : nullptr, args);
}

void CallThroughFFI(rt::Method &m, void *result, id self, SEL op, void *const *args) {
    size_t argc = m.argumentTypes.size();
    void *stackValues[16];
    std::vector<void *> heapValues;
    void **values = stackValues;
    if (argc + 1 > 16) {
        heapValues.resize(argc + 1);
        values = heapValues.data();
    }
    values[0] = &self;
    values[1] = &op;
    for (size_t i = 2; i < argc; ++i) values[i] = args[i - 2];

    size_t resultSize = m.signature.types[0].size;
    alignas(16) unsigned char small[64];
    std::vector<unsigned char> large;
    void *rvalue = nullptr;
    if (m.signature.types[0].ffi) {
        if (resultSize + sizeof(ffi_arg) <= sizeof small) {
            rvalue = small;
        } else {
            large.resize(resultSize + sizeof(ffi_arg));
            rvalue = large.data();
        }
    }
    {
        rt::MethodDepth inside(m.platform);
        ffi_call(&m.cif, FFI_FN(m.imp), rvalue, values);
    }
    if (result && rvalue) std::memcpy(result, rvalue, resultSize);
}

// Every send the fast path does not take: before loading, with the trace on or a fault armed, a
// selector the class has not answered yet, a sender's encoding that is not the method's own
// interned text, and calls of any other shape.
__attribute__((noinline)) void Dispatch(void *result, id self, Class start, SEL op, const char *types,
                                        void *const *args) {
    if (!gSend.loaded) EnsureLoaded();
    if (!op) Fatal("message with a NULL selector sent to %p", static_cast<void *>(self));
    if (!self) {
        if (gSend.traceEnabled && gSend.platformDepth == 0) TraceSendToNil(op, types, args);
        if (result) WriteNilResult(result, types);
        return;
    }
    CheckReceiver(self, op);
    if (!start) start = self->isa;  // read only once the receiver is known to be live
    rt::Method *m = rt::LookUp(start, op);
    bool traced = gSend.traceEnabled && gSend.platformDepth == 0;
    if (!m) return rt::Forward(result, self, op, types, args, traced);
    CheckTypes(self, op, types, *m);
    if (traced) rt::TraceSend(self, op, m, nullptr, args);
    if (__builtin_expect(gSend.faultCountdown != 0, 0) && gSend.platformDepth == 0) rt::CountTowardFault(self, op);
    PrepareCall(*m);

    if (m->direct.invoke) {
        uint32_t words[rt::kMaxCallWords];
        rt::PackWords(m->direct, self, op, args, words);
        rt::MethodDepth inside(m->platform);
        m->direct.invoke(m->imp, result, m->signature.types[0].size, words);
        return;
    }
    CallThroughFFI(*m, result, self, op, args);
}

// The general path, with the parameters of the send itself.
__attribute__((noipa)) void SendGeneral(void *result, id self, SEL op, const char *types, void *const *args) {
    Dispatch(result, self, Nil, op, types, args);
}

// A structure result of `Bytes` bytes, returned in memory: made in the sender's result itself,
// whose address the call passes as a compiled call would.
template <size_t Bytes> struct InMemoryResult {
    uint32_t words[Bytes / 4];
};
template <size_t Bytes> inline void CallForStruct(IMP imp, void *result, id self, SEL op) {
    auto function = reinterpret_cast<InMemoryResult<Bytes> (*)(id, SEL)>(imp);
    if (result)
        ::new (result) InMemoryResult<Bytes>(function(self, op));
    else
        function(self, op);
}

// Calls another path as an ordinary call rather than a jump: a jump would have the compiler keep
// copies of every argument from the start of the fast path on, to write them back in place.
template <class F, class... A> inline void LeaveFor(F path, A... args) {
    path(args...);
    __asm__ volatile("" ::: "memory");
}

// A direct call of any other shape: the arguments packed in words for its invoker.
__attribute__((noipa)) void CallWithWords(void *result, id self, SEL op, rt::Method *m, void *const *args) {
    uint32_t words[rt::kMaxCallWords];
    rt::PackWords(m->direct, self, op, args, words);
    rt::DepthGuard inside(m->platform);
    m->direct.invoke(m->imp, result, m->signature.types[0].size, words);
}

}  // namespace
}  // namespace platform

// The paths the send's entry jumps to, with the sender's stack as it is: they take the send's own
// parameters. A message to nil needs only the word of switches and its encoding's answer.
extern "C" TKV_INTERNAL __attribute__((noipa, used)) void tkv_SendToNil(void *result, id self, SEL op, const char *types,
                                                                     void *const *args) {
    using namespace platform;
    if (__builtin_expect(gSend.attention != 0 || !op, 0)) return SendGeneral(result, self, op, types, args);
    if (result) WriteNilResult(result, types);
}

// The fast path: one word of switches read; the receiver checked live in its region's bitmap;
// the method from the class's cache; the sender's encoding compared by address with the
// method's interned text; the implementation called by its shape. Anything else goes to the
// general path, which repeats the checks and makes every other rule hold.
extern "C" TKV_INTERNAL __attribute__((noipa, used)) void tkv_SendToObject(void *result, id self, SEL op,
                                                                        const char *types, void *const *args) {
    using namespace platform;
    if (__builtin_expect(gSend.attention != 0, 0)) return LeaveFor(SendGeneral, result, self, op, types, args);
    // Once loaded, the record of live objects exists: the classes made while loading are in it.
    if (__builtin_expect(!rt::gObjectAddresses->IsLive(self), 0)) NotLive(self, op);
    // A null selector is never in a cache: its look-up finds the empty slot, and the general path
    // reports it.
    const auto *hit = rt::InfoOf(self->isa)->cache.Find(op);
    if (__builtin_expect(!hit || types != hit->value.types, 0)) return LeaveFor(SendGeneral, result, self, op, types, args);
    const rt::CachedMethod *m = &hit->value;
    rt::CallShape shape = m->shape;
    if (shape == rt::CallShape::kWords) return LeaveFor(CallWithWords, result, self, op, m->method, args);
    if (shape == rt::CallShape::kGeneral) return LeaveFor(SendGeneral, result, self, op, types, args);
    rt::DepthGuard inside(m->platform);
    // The commonest shapes first, each a compare the branch predictor learns per call site.
    if (shape == rt::CallShape::kNoArgsWord) {
        uint32_t value = reinterpret_cast<uint32_t (*)(id, SEL)>(m->imp)(self, op);
        if (result) std::memcpy(result, &value, 4);
        return;
    }
    if (shape == rt::CallShape::kNoArgsStruct16) {
        CallForStruct<16>(m->imp, result, self, op);
        return;
    }
    if (shape == rt::CallShape::kOneWordVoid) {
        uint32_t word;
        std::memcpy(&word, args[0], 4);
        reinterpret_cast<void (*)(id, SEL, uint32_t)>(m->imp)(self, op, word);
        return;
    }
    switch (shape) {
    case rt::CallShape::kNoArgsVoid:
        reinterpret_cast<void (*)(id, SEL)>(m->imp)(self, op);
        return;
    case rt::CallShape::kNoArgsByte: {
        uint8_t value = reinterpret_cast<uint8_t (*)(id, SEL)>(m->imp)(self, op);
        if (result) *static_cast<uint8_t *>(result) = value;
        return;
    }
    case rt::CallShape::kNoArgsFloat: {
        float value = reinterpret_cast<float (*)(id, SEL)>(m->imp)(self, op);
        if (result) std::memcpy(result, &value, 4);
        return;
    }
    case rt::CallShape::kNoArgsStruct8:
        CallForStruct<8>(m->imp, result, self, op);
        return;
    case rt::CallShape::kNoArgsStruct16:
    case rt::CallShape::kOneWordVoid:
    case rt::CallShape::kNoArgsWord:
    case rt::CallShape::kWords:
    case rt::CallShape::kGeneral: break;
    }
}

namespace platform {

InPlatform::InPlatform() { ++gSend.platformDepth; }
InPlatform::~InPlatform() { --gSend.platformDepth; }

}  // namespace platform

using namespace platform;

extern "C" {

// The send's entry leaves for the path of its receiver's kind by a jump, with the stack as the
// sender made it: on 32-bit Intel it is written in assembly, since a compiler moves the
// arguments through registers first.
#if defined(__i386__)
__asm__(R"(
    .text
    .globl objc_msgSendTyped
    .type objc_msgSendTyped, @function
    .p2align 4
objc_msgSendTyped:
    cmpl $0, 8(%esp)
    je tkv_SendToNil
    jmp tkv_SendToObject
    .size objc_msgSendTyped, .-objc_msgSendTyped
)");
#else
void objc_msgSendTyped(void *result, id self, SEL op, const char *types, void *const *args) {
    if (__builtin_expect(self != nil, 1)) return tkv_SendToObject(result, self, op, types, args);
    return tkv_SendToNil(result, self, op, types, args);
}
#endif

void objc_msgSendSuperTyped(void *result, id self, Class cls, SEL op, const char *types, void *const *args) {
    if (self && !cls) Fatal("message %s to super without a class", sel_getName(op));
    if (self) {
        CheckReceiver(self, op);
        if (!rt::IsClassObject(cls)) Fatal("message to super with %p, which is not a class", static_cast<void *>(cls));
        // For a class receiver, the look-up runs along the metaclass chain.
        if (rt::IsClassObject(self) && !class_isMetaClass(cls) && !class_isMetaClass(reinterpret_cast<Class>(self)))
            cls = cls->isa;
    }
    Dispatch(result, self, cls, op, types, args);
}

}  // extern "C"

namespace platform {

rt::NilResult rt::NilResultOf(const char *types) {
    NilResult answer;
    if (!types) return answer;
    const char *code = types;
    while (*code && std::strchr("rnNoORV", *code)) ++code;
    size_t size = NilResultSize(code);
    bool aggregate = *code == '{' || *code == '(';
    answer.size = static_cast<uint16_t>(size);
    answer.inRegisters = !aggregate || size == 1 || size == 2 || size == 4 || size == 8;
    return answer;
}

}  // namespace platform
