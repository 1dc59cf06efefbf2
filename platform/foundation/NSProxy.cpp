// NSProxy: a second root class, for objects that stand in for others. It has NSObject's
// reference counting and nothing to answer for itself beyond it: every other message goes
// through forwarding, and its own methodSignatureForSelector: and forwardInvocation: raise, so
// a concrete proxy provides them (or forwardingTargetForSelector:). Introspection (class,
// isKindOfClass:, respondsToSelector:...) is forwarded too, so a proxy passes for what it
// stands for; +class answers the proxy class itself.
#include <cstdio>

#include "../runtime/MethodCache.h"
#include "../runtime/RuntimePrivate.h"

namespace platform {
namespace {

id ProxyAlloc(objc_class *cls, SEL) { return AllocateInstance(cls); }
Class ProxyClassItself(objc_class *self, SEL) { return self; }

id ProxyMethodSignature(objc_object *self, SEL, SEL sel) {
    Raise(NSInvalidArgumentException, "-[NSProxy methodSignatureForSelector:] called! (%s sent to a %s)",
          sel ? sel_getName(sel) : "(null)", object_getClassName(self));
}
void ProxyForwardInvocation(objc_object *self, SEL, id) {
    Raise(NSInvalidArgumentException, "-[NSProxy forwardInvocation:] called! (on a %s)", object_getClassName(self));
}

BOOL ProxyIsProxy(objc_object *, SEL) { return YES; }

// The real class name and the address, as Apple describes it.
id ProxyDescription(objc_object *self, SEL) {
    char text[256];
    std::snprintf(text, sizeof text, "<%s: %p>", object_getClassName(self), static_cast<void *>(self));
    return MakeString(text);
}

}  // namespace

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSProxy) {
    Class proxy = DefineClass<objc_object>("NSProxy", Nil);
    AddClassMethods(proxy, {
        Method("alloc", &ProxyAlloc),
        Method("class", &ProxyClassItself),
    });
    // Reference counting is NSObject's own, shared rather than repeated.
    Class object = objc_getClass("NSObject");
    for (const char *name : {"retain", "release", "autorelease", "retainCount", "dealloc"}) {
        rt::Method *m = rt::LookUp(object, sel_registerName(name));
        if (!m) Fatal("NSObject has no -%s for NSProxy to share", name);
        class_addMethod(proxy, m->selector, m->imp, m->types.c_str());
    }
    AddMethods(proxy, {
        Method("methodSignatureForSelector:", &ProxyMethodSignature),
        Method("forwardInvocation:", &ProxyForwardInvocation),
        Method("isProxy", &ProxyIsProxy),
        Method("description", &ProxyDescription),
    });
}

}  // namespace platform
