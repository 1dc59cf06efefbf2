/* The typed message send: the receiver checked, the method looked up, the sender's types checked
   against the method's, then the implementation called directly or through libffi. */
#include <TKVPlatform/Testing.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MethodCache.h"
#include "RuntimePrivate.h"
#include "Send.h"

namespace tkv {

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
    m.direct = rt::PrepareDirectCall(m.signature);
    m.cifReady = true;
}

inline void CheckReceiver(id self, SEL op) {
    if (__builtin_expect(!rt::IsLive(self), 0)) {
        std::fprintf(stderr,
                     "TKVPlatform: message %s sent to %p, which is not a live object or class "
                     "(a released object or a made-up address)\n",
                     op ? sel_getName(op) : "(null)", static_cast<void *>(self));
        std::fflush(stderr);
        std::abort();
    }
}

void CheckTypes(id self, SEL op, const char *types, const rt::Method &m) {
    /* The same interned text, or the method's own text as class_getMethodTypeEncoding gives it. */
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

/* What a message to nil leaves in the result, as on 32-bit Intel: whatever comes back in
   registers reads as zero (integers, pointers, floating-point values and structures of 1, 2, 4
   or 8 bytes, such as NSPoint and NSSize). Any other structure (NSRect) comes back through memory
   that the caller provides and that a message to nil never writes, so it keeps what the caller
   had put there; with the test switch on it is filled with the poison pattern instead, standing
   for contents the system leaves undefined. */
size_t NilResultSize(const char *code) {
    switch (*code) {
    case 'v': return 0;
    case 'c': case 'C': case 'B': return 1;
    case 's': case 'S': return 2;
    case 'i': case 'I': case 'l': case 'L': case 'f': case '@': case '#': case ':': case '*': case '^': return 4;
    case 'q': case 'Q': case 'd': return 8;
    default: return enc::ResultSize(code); /* structures: laid out as the method's would be */
    }
}

void WriteNilResult(void *result, const char *types) {
    if (!types) return;
    const char *code = types;
    while (*code && std::strchr("rnNoORV", *code)) ++code;
    size_t size = NilResultSize(code);
    bool aggregate = *code == '{' || *code == '(';
    bool inRegisters = !aggregate || size == 1 || size == 2 || size == 4 || size == 8;
    if (inRegisters)
        std::memset(result, 0, size);
    else if (gSend.nilStructPoison)
        std::memset(result, TKVNilStructPoisonByte, size);
}

/* A message to nil has no method to give the argument types: the sender's encoding does. */
__attribute__((noinline)) void TraceSendToNil(SEL op, const char *types, void *const *args) {
    enc::Signature sig;
    std::string error;
    bool ok = enc::Parse(types, sig, error);
    rt::TraceSend(nil, op, nullptr, ok ? &sig : nullptr, args);
}

[[noreturn]] __attribute__((noinline)) void Unrecognized(id self, SEL op, bool traced, void *const *args) {
    if (traced) rt::TraceSend(self, op, nullptr, nullptr, args);
    rt::DepthGuard inside(true);
    bool isClass = rt::IsClassObject(self);
    Raise(NSInvalidArgumentException, "%c[%s %s]: unrecognized selector sent to %s %p", isClass ? '+' : '-',
          object_getClassName(self), sel_getName(op), isClass ? "class" : "instance",
          static_cast<void *>(self));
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

void Dispatch(void *result, id self, Class start, SEL op, const char *types, void *const *args) {
    if (!gSend.loaded) EnsureLoaded();
    if (!op) Fatal("message with a NULL selector sent to %p", static_cast<void *>(self));
    if (!self) {
        if (gSend.traceEnabled && gSend.platformDepth == 0) TraceSendToNil(op, types, args);
        if (result) WriteNilResult(result, types);
        return;
    }
    CheckReceiver(self, op);
    if (!start) start = self->isa; /* read only once the receiver is known to be live */
    rt::Method *m = rt::LookUp(start, op);
    bool traced = gSend.traceEnabled && gSend.platformDepth == 0;
    if (!m) Unrecognized(self, op, traced, args);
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

}  // namespace

InPlatform::InPlatform() { ++gSend.platformDepth; }
InPlatform::~InPlatform() { --gSend.platformDepth; }

}  // namespace tkv

using namespace tkv;

extern "C" {

void objc_msgSendTyped(void *result, id self, SEL op, const char *types, void *const *args) {
    Dispatch(result, self, Nil, op, types, args);
}

void objc_msgSendSuperTyped(void *result, id self, Class cls, SEL op, const char *types, void *const *args) {
    if (self && !cls) Fatal("message %s to super without a class", sel_getName(op));
    if (self) {
        CheckReceiver(self, op);
        if (!rt::IsClassObject(cls)) Fatal("message to super with %p, which is not a class", static_cast<void *>(cls));
        /* For a class receiver, the look-up runs along the metaclass chain. */
        if (rt::IsClassObject(self) && !class_isMetaClass(cls) && !class_isMetaClass(reinterpret_cast<Class>(self)))
            cls = cls->isa;
    }
    Dispatch(result, self, cls, op, types, args);
}

}  // extern "C"
