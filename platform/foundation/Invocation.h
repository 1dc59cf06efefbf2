// Instance types of NSMethodSignature and NSInvocation, shared by their sources.
#pragma once

#include <string>
#include <vector>

#include "../runtime/Encoding.h"
#include "../runtime/RuntimePrivate.h"

namespace platform {

// One method's types: the result, self, _cmd, then each argument.
struct MethodSignatureObject : objc_object {
    std::string types;  // as given
    enc::Signature signature;  // parsed
    std::vector<std::string> typeText;  // each element's own text, qualifiers kept, offsets left out
};

TKV_INTERNAL Class MethodSignatureClass();
// A new signature (+1) for `types`, or nil when the text is not a method's encoding.
TKV_INTERNAL id NewMethodSignature(const char *types);

}  // namespace platform
