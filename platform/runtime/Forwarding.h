// Handing on a message that its receiver does not implement, as Cocoa's runtime does: the
// receiver may name another object to take it (forwardingTargetForSelector:), or describe it
// (methodSignatureForSelector:) and be handed it as an NSInvocation (forwardInvocation:); when
// neither happens it is told it does not recognize the selector (doesNotRecognizeSelector:),
// which raises. The runtime reaches NSMethodSignature and NSInvocation through the functions
// below, which Foundation provides.
#pragma once

#include "Object.h"

namespace platform::rt {

// Everything the send does once the look-up has found no method: `types` and `args` are the
// sender's, `result` its result buffer. Returns only when a forwarding step took the message.
TKV_INTERNAL void Forward(void *result, id self, SEL op, const char *types, void *const *args, bool traced);

// Raises NSInvalidArgumentException "-[Class selector]: unrecognized selector sent to instance
// 0x..." ("+[...] ... to class ..." for a class).
[[noreturn]] TKV_INTERNAL void RaiseUnrecognized(id self, SEL op);

// The type encoding an NSMethodSignature describes; aborts for anything else, which a
// methodSignatureForSelector: that answers some other object would be.
TKV_INTERNAL const char *MethodSignatureTypes(id signature);
// A new invocation (+1) of `op` on `target` with `signature`, holding copies of the arguments
// the sender passed (one value per argument after self and _cmd, as the typed send gives them).
TKV_INTERNAL id NewInvocationWithArguments(id signature, id target, SEL op, void *const *args);
// Copies the invocation's return value, as big as its signature says, into `result`.
TKV_INTERNAL void CopyInvocationReturnValue(id invocation, void *result);

}  // namespace platform::rt
