// NSInvocation: a message as an object (its target, selector, argument values and, once sent,
// its return value), which can be sent again to any target.
//
// Argument values are kept as their bytes, each as big as its type. Object arguments and the
// target are not retained until -retainArguments, which also copies C-string arguments and
// from then on retains every object set (the return value included) and releases it again.
#include "Invocation.h"

#include <cstring>
#include <memory>

#include "../runtime/Forwarding.h"

namespace platform {
namespace {

struct InvocationObject : objc_object {
    Strong signature;
    std::vector<std::vector<unsigned char>> values;  // 0: target, 1: selector, then the arguments
    std::vector<unsigned char> returnValue;
    std::vector<std::unique_ptr<std::string>> strings;  // C-string copies, once retained
    bool retained = false;
    ~InvocationObject();
};

Class gInvocationClass = Nil;

const MethodSignatureObject &SignatureOf(const InvocationObject *inv) {
    return *static_cast<const MethodSignatureObject *>(inv->signature.get());
}

char CodeAt(const InvocationObject *inv, size_t index) { return SignatureOf(inv).signature.types[index + 1].code; }

template <class T> T Read(const std::vector<unsigned char> &bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}
template <class T> void Write(std::vector<unsigned char> &bytes, T value) { std::memcpy(bytes.data(), &value, sizeof value); }

bool HoldsObject(char code) { return code == '@'; }

InvocationObject::~InvocationObject() {
    if (!retained || !signature) return;
    for (size_t i = 0; i < values.size(); ++i)
        if (HoldsObject(CodeAt(this, i))) Release(Read<id>(values[i]));
    if (SignatureOf(this).signature.types[0].code == '@') Release(Read<id>(returnValue));
}

// Stores `bytes` as the value at `index`: retained objects are swapped, C strings copied.
void Store(InvocationObject *inv, size_t index, const void *bytes) {
    std::vector<unsigned char> &slot = inv->values[index];
    char code = CodeAt(inv, index);
    if (inv->retained && HoldsObject(code)) {
        id old = Read<id>(slot);
        id now;
        std::memcpy(&now, bytes, sizeof now);
        Retain(now);
        Write(slot, now);
        Release(old);
        return;
    }
    std::memcpy(slot.data(), bytes, slot.size());
    if (inv->retained && code == '*') {
        const char *text = Read<const char *>(slot);
        if (!text) return;
        inv->strings.push_back(std::make_unique<std::string>(text));
        Write(slot, inv->strings.back()->c_str());
    }
}

void CheckIndex(InvocationObject *inv, NSInteger index, const char *selector) {
    if (index < 0 || size_t(index) >= inv->values.size())
        Raise(NSInvalidArgumentException, "-[NSInvocation %s]: index (%ld) out of bounds [0, %ld]", selector,
              (long)index, (long)inv->values.size() - 1);
}

id NewInvocation(id signature) {
    auto *s = As<MethodSignatureObject>(signature, MethodSignatureClass());
    if (!s) return nil;
    id obj = objc::Send<id>(gInvocationClass, Sel<"alloc">());
    auto *inv = static_cast<InvocationObject *>(obj);
    inv->signature = signature;
    for (size_t i = 1; i < s->signature.types.size(); ++i) inv->values.emplace_back(s->signature.types[i].size);
    inv->returnValue.resize(s->signature.types[0].size);
    return obj;
}

id InvocationWithMethodSignature(objc_class *, SEL, id signature) { return Autorelease(NewInvocation(signature)); }

id InvocationSignature(InvocationObject *self, SEL) { return self->signature; }
id InvocationTarget(InvocationObject *self, SEL) { return Read<id>(self->values[0]); }
void SetInvocationTarget(InvocationObject *self, SEL, id target) { Store(self, 0, &target); }
SEL InvocationSelector(InvocationObject *self, SEL) { return Read<SEL>(self->values[1]); }
void SetInvocationSelector(InvocationObject *self, SEL, SEL selector) { Store(self, 1, &selector); }

// A null buffer is ignored: there is nothing to copy to or from.
void GetArgument(InvocationObject *self, SEL, void *buffer, NSInteger index) {
    CheckIndex(self, index, "getArgument:atIndex:");
    if (buffer) std::memcpy(buffer, self->values[index].data(), self->values[index].size());
}
void SetArgument(InvocationObject *self, SEL, void *buffer, NSInteger index) {
    CheckIndex(self, index, "setArgument:atIndex:");
    if (buffer) Store(self, size_t(index), buffer);
}

void SetReturnObject(InvocationObject *self, id value) {
    id old = Read<id>(self->returnValue);
    if (self->retained) Retain(value);
    Write(self->returnValue, value);
    if (self->retained) Release(old);
}

void GetReturnValue(InvocationObject *self, SEL, void *buffer) {
    if (buffer) std::memcpy(buffer, self->returnValue.data(), self->returnValue.size());
}
void SetReturnValue(InvocationObject *self, SEL, void *buffer) {
    if (!buffer) return;
    if (SignatureOf(self).signature.types[0].code == '@') {
        SetReturnObject(self, *static_cast<id *>(buffer));
        return;
    }
    std::memcpy(self->returnValue.data(), buffer, self->returnValue.size());
}

void RetainArguments(InvocationObject *self, SEL) {
    if (self->retained) return;
    self->retained = true;
    for (size_t i = 0; i < self->values.size(); ++i) {
        char code = CodeAt(self, i);
        if (HoldsObject(code)) {
            Retain(Read<id>(self->values[i]));
        } else if (code == '*') {
            std::vector<unsigned char> bytes = self->values[i];
            Store(self, i, bytes.data());
        }
    }
    if (SignatureOf(self).signature.types[0].code == '@') Retain(Read<id>(self->returnValue));
}
BOOL ArgumentsRetained(InvocationObject *self, SEL) { return self->retained ? YES : NO; }

// Sends the message with the arguments held; a nil target answers as a message to nil does.
void Send(InvocationObject *self, id target) {
    SEL selector = InvocationSelector(self, nullptr);
    if (!selector) Raise(NSInvalidArgumentException, "-[NSInvocation invoke]: the invocation has no selector");
    std::vector<void *> args;
    for (size_t i = 2; i < self->values.size(); ++i) args.push_back(self->values[i].data());
    const MethodSignatureObject &s = SignatureOf(self);
    if (s.signature.types[0].code == '@') {
        id value = nil;
        objc_msgSendTyped(&value, target, selector, s.types.c_str(), args.data());
        SetReturnObject(self, value);
        return;
    }
    objc_msgSendTyped(self->returnValue.empty() ? nullptr : self->returnValue.data(), target, selector,
                      s.types.c_str(), args.data());
}
void Invoke(InvocationObject *self, SEL) { Send(self, InvocationTarget(self, nullptr)); }
// The target becomes the invocation's own, as Cocoa documents.
void InvokeWithTarget(InvocationObject *self, SEL, id target) {
    Store(self, 0, &target);
    Send(self, target);
}

InvocationObject *AsInvocation(id obj) {
    auto *inv = As<InvocationObject>(obj, gInvocationClass);
    if (!inv) Fatal("%s is not an NSInvocation", obj ? object_getClassName(obj) : "nil");
    return inv;
}

}  // namespace

id rt::NewInvocationWithArguments(id signature, id target, SEL op, void *const *args) {
    id obj = NewInvocation(signature);
    auto *inv = static_cast<InvocationObject *>(obj);
    Store(inv, 0, &target);
    Store(inv, 1, &op);
    for (size_t i = 2; i < inv->values.size(); ++i) Store(inv, i, args[i - 2]);
    return obj;
}

void rt::CopyInvocationReturnValue(id invocation, void *result) {
    InvocationObject *inv = AsInvocation(invocation);
    std::memcpy(result, inv->returnValue.data(), inv->returnValue.size());
}

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSInvocation) {
    gInvocationClass = DefineClass<InvocationObject>("NSInvocation", objc_getClass("NSObject"));
    AddClassMethods(gInvocationClass, {
        Method("invocationWithMethodSignature:", &InvocationWithMethodSignature),
    });
    AddMethods(gInvocationClass, {
        Method("methodSignature", &InvocationSignature),
        Method("target", &InvocationTarget),
        Method("setTarget:", &SetInvocationTarget),
        Method("selector", &InvocationSelector),
        Method("setSelector:", &SetInvocationSelector),
        Method("getArgument:atIndex:", &GetArgument),
        Method("setArgument:atIndex:", &SetArgument),
        Method("getReturnValue:", &GetReturnValue),
        Method("setReturnValue:", &SetReturnValue),
        Method("retainArguments", &RetainArguments),
        Method("argumentsRetained", &ArgumentsRetained),
        Method("invoke", &Invoke),
        Method("invokeWithTarget:", &InvokeWithTarget),
    });
}

}  // namespace platform
