// NSMethodSignature: the types of one method's result and arguments, read from its encoding.
#include "Invocation.h"

#include <cstring>

#include "../runtime/Forwarding.h"

namespace platform {
namespace {

Class gSignatureClass = Nil;

// Steps over one element of an encoding (its qualifiers, its type, then the offset the compiler
// may write after it) and answers the element's text without the offset.
std::string OneElement(const char *&p) {
    const char *start = p;
    while (*p && std::strchr("rnNoORV", *p)) ++p;
    auto skipType = [&](auto &self) -> void {
        char c = *p;
        if (!c) return;
        ++p;
        if (c == '^') {
            if (*p == '?') ++p;
            else self(self);
        } else if (c == '{' || c == '(') {
            int depth = 1;
            char open = c, close = c == '{' ? '}' : ')';
            while (*p && depth) {
                if (*p == open) ++depth;
                else if (*p == close) --depth;
                ++p;
            }
        }
    };
    skipType(skipType);
    std::string text(start, p);
    while (*p >= '0' && *p <= '9') ++p;
    return text;
}

MethodSignatureObject *AsSignature(id obj) { return As<MethodSignatureObject>(obj, gSignatureClass); }

id SignatureWithObjCTypes(objc_class *, SEL, const char *types) { return Autorelease(NewMethodSignature(types)); }

NSUInteger NumberOfArguments(MethodSignatureObject *self, SEL) { return self->signature.types.size() - 1; }

// Index 0 is self, 1 is _cmd.
const char *ArgumentTypeAtIndex(MethodSignatureObject *self, SEL, NSUInteger index) {
    NSUInteger count = NumberOfArguments(self, nullptr);
    if (index >= count)
        Raise(NSInvalidArgumentException,
              "-[NSMethodSignature getArgumentTypeAtIndex:]: index (%lu) out of bounds [0, %lu]",
              (unsigned long)index, (unsigned long)count - 1);
    return self->typeText[index + 1].c_str();
}

const char *MethodReturnType(MethodSignatureObject *self, SEL) { return self->typeText[0].c_str(); }
NSUInteger MethodReturnLength(MethodSignatureObject *self, SEL) { return self->signature.types[0].size; }

// The bytes the arguments take on the stack, self and _cmd included, each in whole words.
NSUInteger FrameLength(MethodSignatureObject *self, SEL) {
    NSUInteger length = 0;
    for (size_t i = 1; i < self->signature.types.size(); ++i) length += (self->signature.types[i].size + 3) / 4 * 4;
    return length;
}

BOOL IsOneway(MethodSignatureObject *self, SEL) { return self->typeText[0].find('V') != std::string::npos; }

BOOL SignatureIsEqual(MethodSignatureObject *self, SEL, id other) {
    MethodSignatureObject *that = AsSignature(other);
    return that && that->signature.canonical == self->signature.canonical ? YES : NO;
}

NSUInteger SignatureHash(MethodSignatureObject *self, SEL) {
    return std::hash<std::string>{}(self->signature.canonical);
}

}  // namespace

Class MethodSignatureClass() { return gSignatureClass; }

id NewMethodSignature(const char *types) {
    if (!types) return nil;
    enc::Signature parsed;
    std::string error;
    if (!enc::Parse(types, parsed, error) || parsed.types.size() < 3) return nil;
    std::vector<std::string> texts;
    for (const char *p = types; *p;) texts.push_back(OneElement(p));
    if (texts.size() != parsed.types.size()) return nil;
    id obj = objc::Send<id>(gSignatureClass, Sel<"alloc">());
    auto *s = static_cast<MethodSignatureObject *>(obj);
    s->types = types;
    s->signature = std::move(parsed);
    s->typeText = std::move(texts);
    return obj;
}

const char *rt::MethodSignatureTypes(id signature) {
    MethodSignatureObject *s = AsSignature(signature);
    if (!s)
        Fatal("methodSignatureForSelector: answered %s, which is not an NSMethodSignature",
              signature ? object_getClassName(signature) : "nil");
    return s->types.c_str();
}

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSMethodSignature) {
    gSignatureClass = DefineClass<MethodSignatureObject>("NSMethodSignature", objc_getClass("NSObject"));
    AddClassMethods(gSignatureClass, {
        Method("signatureWithObjCTypes:", &SignatureWithObjCTypes),
    });
    AddMethods(gSignatureClass, {
        Method("numberOfArguments", &NumberOfArguments),
        Method("getArgumentTypeAtIndex:", &ArgumentTypeAtIndex),
        Method("methodReturnType", &MethodReturnType),
        Method("methodReturnLength", &MethodReturnLength),
        Method("frameLength", &FrameLength),
        Method("isOneway", &IsOneway),
        Method("isEqual:", &SignatureIsEqual),
        Method("hash", &SignatureHash),
    });
}

}  // namespace platform
