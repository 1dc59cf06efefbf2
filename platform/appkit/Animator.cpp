// The animator proxy of a view or window. Cocoa's stands for its object ("treated as if it was
// the receiver itself") and turns set messages into implied animations; this kit animates
// nothing, so every message to the proxy is handed to the object and takes effect at once.
//
// Each object has one proxy, made on the first `animator` and answered again from then on. The
// object owns it (AnimatorSlot); the proxy retains the object only while someone else holds
// the proxy as well, so a script that keeps the proxy keeps the object, and an object that
// nobody else holds goes away together with its proxy: no cycle, no proxy left pointing at a
// released object.
#include "AppKitObjects.h"

using appkit::Sel;

namespace {

struct TKV_INTERNAL AnimatorObject : objc_object {
    id object = nil;  // retained while the proxy's retain count is above the slot's one
};

Class gAnimatorClass = Nil;
Class gProxyClass = Nil;

NSUInteger ProxyRetainCount(AnimatorObject *self) {
    return objc::SendSuper<NSUInteger>(self, gProxyClass, Sel<"retainCount">());
}

id AnimatorRetain(AnimatorObject *self, SEL) {
    objc::SendSuper<id>(self, gProxyClass, Sel<"retain">());
    if (ProxyRetainCount(self) == 2) platform::Retain(self->object);
    return self;
}

void AnimatorRelease(AnimatorObject *self, SEL) {
    id object = self->object;
    bool lastOtherHolder = ProxyRetainCount(self) == 2;
    objc::SendSuper<void>(self, gProxyClass, Sel<"release">());
    // May deallocate the object, whose slot then releases this proxy for the last time.
    if (lastOtherHolder) platform::Release(object);
}

id ForwardingTarget(AnimatorObject *self, SEL, SEL) { return self->object; }

// Forwarding takes the fast way above; these answer whoever asks the proxy directly.
id MethodSignature(AnimatorObject *self, SEL, SEL sel) {
    return objc::Send<id>(self->object, Sel<"methodSignatureForSelector:">(), sel);
}
void ForwardInvocation(AnimatorObject *self, SEL, id invocation) {
    objc::Send<void>(invocation, Sel<"invokeWithTarget:">(), self->object);
}

}  // namespace

AnimatorSlot::~AnimatorSlot() {
    // Only the slot holds the proxy now: any other holder would still be keeping the object.
    if (proxy) objc::SendSuper<void>(proxy, gProxyClass, Sel<"release">());
}

namespace appkit {

id AnimatorFor(id object, AnimatorSlot &slot) {
    if (!slot.proxy) {
        id proxy = objc::Send<id>(gAnimatorClass, Sel<"alloc">());
        static_cast<AnimatorObject *>(proxy)->object = object;
        slot.proxy = proxy;
    }
    return slot.proxy;
}

}  // namespace appkit

TKV_PLATFORM_SETUP(platform::Layer::AppKit, DefineAnimatorProxy) {
    gProxyClass = objc_getClass("NSProxy");
    gAnimatorClass = platform::DefineClass<AnimatorObject>("NSAnimatorProxy", gProxyClass);
    platform::AddMethods(gAnimatorClass, {
        platform::Method("retain", &AnimatorRetain),
        platform::Method("release", &AnimatorRelease),
        platform::Method("forwardingTargetForSelector:", &ForwardingTarget),
        platform::Method("methodSignatureForSelector:", &MethodSignature),
        platform::Method("forwardInvocation:", &ForwardInvocation),
    });
}
