// The send's last resort: a message whose receiver has no method for it is handed on, in the
// order Cocoa's runtime documents, before it is refused.
#include "Forwarding.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "MethodCache.h"
#include "RuntimePrivate.h"
#include "Send.h"

namespace platform {
namespace {

bool Implements(id self, SEL sel) { return rt::LookUp(object_getClass(self), sel) != nullptr; }

// The forwarding messages themselves are never forwarded: a receiver that lacks one of them
// would otherwise be asked about it again without end.
bool IsForwardingSelector(SEL op) {
    return op == Sel<"forwardingTargetForSelector:">() || op == Sel<"methodSignatureForSelector:">() ||
           op == Sel<"forwardInvocation:">() || op == Sel<"doesNotRecognizeSelector:">();
}

// The sender's types must be the described method's, as they must be a found method's.
void CheckForwardedTypes(id self, SEL op, const char *types, const char *described) {
    std::string caller = types ? enc::Canonical(types) : std::string();
    std::string method = enc::Canonical(described);
    if (!caller.empty() && caller == method) return;
    std::fprintf(stderr,
                 "TKVPlatform: wrongly typed message %c[%s %s]: sent with encoding \"%s\" but "
                 "methodSignatureForSelector: describes \"%s\"\n",
                 rt::IsClassObject(self) ? '+' : '-', object_getClassName(self), sel_getName(op),
                 types ? types : "(null)", described);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void rt::RaiseUnrecognized(id self, SEL op) {
    DepthGuard inside(true);
    bool isClass = IsClassObject(self);
    Raise(NSInvalidArgumentException, "%c[%s %s]: unrecognized selector sent to %s %p", isClass ? '+' : '-',
          object_getClassName(self), sel_getName(op), isClass ? "class" : "instance",
          static_cast<void *>(self));
}

void rt::Forward(void *result, id self, SEL op, const char *types, void *const *args, bool traced) {
    if (traced) {
        // No method gives the argument types, so the sender's encoding does.
        enc::Signature callerSig;
        std::string error;
        bool parsed = types && enc::Parse(types, callerSig, error);
        TraceSend(self, op, nullptr, parsed ? &callerSig : nullptr, args);
    }
    // What forwarding sends, the message handed on included, is the runtime's own doing.
    DepthGuard inside(true);
    if (IsForwardingSelector(op)) RaiseUnrecognized(self, op);

    if (Implements(self, Sel<"forwardingTargetForSelector:">())) {
        id target = objc::Send<id>(self, Sel<"forwardingTargetForSelector:">(), op);
        if (target && target != self) {
            objc_msgSendTyped(result, target, op, types, args);
            return;
        }
    }

    id signature = Implements(self, Sel<"methodSignatureForSelector:">())
                       ? objc::Send<id>(self, Sel<"methodSignatureForSelector:">(), op)
                       : nil;
    if (signature && Implements(self, Sel<"forwardInvocation:">())) {
        CheckForwardedTypes(self, op, types, MethodSignatureTypes(signature));
        Strong invocation = Strong::Adopt(NewInvocationWithArguments(signature, self, op, args));
        objc::Send<void>(self, Sel<"forwardInvocation:">(), invocation.get());
        if (result) CopyInvocationReturnValue(invocation, result);
        return;
    }

    if (Implements(self, Sel<"doesNotRecognizeSelector:">()))
        objc::Send<void>(self, Sel<"doesNotRecognizeSelector:">(), op);
    // doesNotRecognizeSelector: must not return; one that does still leaves the message refused.
    RaiseUnrecognized(self, op);
}

}  // namespace platform
