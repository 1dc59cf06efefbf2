// What NSObject answers when the runtime hands on a message it has no method for: no other
// target, the signature of its own method (none for a selector it lacks), and a refusal.
#include "Invocation.h"

#include "../runtime/Forwarding.h"
#include "../runtime/MethodCache.h"

namespace platform {
namespace {

id SignatureFor(Class cls, SEL sel) {
    rt::Method *m = sel ? rt::LookUp(cls, sel) : nullptr;
    return m ? Autorelease(NewMethodSignature(m->types.c_str())) : nil;
}

id ForwardingTarget(objc_object *, SEL, SEL) { return nil; }

// An instance describes its class's instance methods; a class, its class methods.
id MethodSignatureForSelector(objc_object *self, SEL, SEL sel) { return SignatureFor(object_getClass(self), sel); }
id InstanceMethodSignatureForSelector(objc_class *self, SEL, SEL sel) { return SignatureFor(self, sel); }

void ForwardInvocation(objc_object *self, SEL, id invocation) {
    objc::Send<void>(self, Sel<"doesNotRecognizeSelector:">(), objc::Send<SEL>(invocation, Sel<"selector">()));
}

void DoesNotRecognizeSelector(objc_object *self, SEL, SEL sel) { rt::RaiseUnrecognized(self, sel); }

BOOL IsProxy(objc_object *, SEL) { return NO; }

}  // namespace

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSObjectForwarding) {
    Class object = objc_getClass("NSObject");
    AddClassMethods(object, {
        Method("instanceMethodSignatureForSelector:", &InstanceMethodSignatureForSelector),
    });
    AddMethods(object, {
        Method("forwardingTargetForSelector:", &ForwardingTarget),
        Method("methodSignatureForSelector:", &MethodSignatureForSelector),
        Method("forwardInvocation:", &ForwardInvocation),
        Method("doesNotRecognizeSelector:", &DoesNotRecognizeSelector),
        Method("isProxy", &IsProxy),
    });
}

}  // namespace platform
