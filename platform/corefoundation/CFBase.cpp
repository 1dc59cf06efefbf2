// CFRetain and friends: CoreFoundation objects are runtime objects, so these send messages.
#include "../foundation/FoundationPrivate.h"

namespace platform {
namespace {

id CheckedObject(CFTypeRef cf, const char *function) {
    if (!cf) Fatal("%s called with NULL", function);
    if (!IsLiveObject(cf)) Fatal("%s: %p is not a live object (released already, or not an object)", function, cf);
    return reinterpret_cast<id>(const_cast<void *>(cf));
}

}  // namespace
}  // namespace platform

using namespace platform;

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

const NSPoint NSZeroPoint = {0, 0};
const NSSize NSZeroSize = {0, 0};
const NSRect NSZeroRect = {{0, 0}, {0, 0}};

CFTypeRef CFRetain(CFTypeRef cf) {
    id obj = CheckedObject(cf, "CFRetain");
    InPlatform inside;
    Retain(obj);
    return cf;
}

void CFRelease(CFTypeRef cf) {
    id obj = CheckedObject(cf, "CFRelease");
    InPlatform inside;
    Release(obj);
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    id obj = CheckedObject(cf, "CFGetRetainCount");
    InPlatform inside;
    return CFIndex(objc::Send<NSUInteger>(obj, platform::Sel<"retainCount">()));
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
    if (!cf) return nullptr;
    id obj = CheckedObject(cf, "CFCopyDescription");
    InPlatform inside;
    id text = objc::Send<id>(obj, platform::Sel<"description">());
    if (!AsString(text)) text = NewString("<" + std::string(object_getClassName(obj)) + ">");
    else Retain(text);
    return reinterpret_cast<CFStringRef>(text);
}

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
    id a = CheckedObject(cf1, "CFEqual");
    id b = CheckedObject(cf2, "CFEqual");
    if (a == b) return true;
    InPlatform inside;
    return objc::Send<BOOL, id>(a, platform::Sel<"isEqual:">(), b) != NO;
}

CFHashCode CFHash(CFTypeRef cf) {
    id obj = CheckedObject(cf, "CFHash");
    InPlatform inside;
    return objc::Send<NSUInteger>(obj, platform::Sel<"hash">());
}

}  // extern "C"
