// NSViewTKV: the view's class chain and its subviews.
#include "bridge/WrapperFactory.h"
#include "classes/view/View.h"
#include "core/ExceptionBridge.h"
#include "core/HostEntries.h"
#include "core/Strings.h"
#include "core/Wrapper.h"

#include <tkvrows/Messaging.h>

namespace tkv::view {

namespace {

constexpr NSUInteger kClassPathCapacity = 100;

// A constant string, toll-free bridged.
id ConstantString(CFStringRef text) { return reinterpret_cast<id>(const_cast<__CFString *>(text)); }

}  // namespace

// The view's own class first, the root class last, joined by ":"; nil for an empty wrapper.
REALstring ClassPath(REALobject self) {
    REALstring result = nullptr;
    ToolkitGuard([&] {
        id names = Send<"arrayWithCapacity:", id>(ClassNamed<"NSMutableArray">(), kClassPathCapacity);
        for (Class level = Send<"class", Class>(Handle(self)); level; level = SuperclassOf(level)) {
            id name = Send<"stringWithCString:encoding:", id>(ClassNamed<"NSString">(), class_getName(level),
                                                              NSStringEncoding(NSASCIIStringEncoding));
            Send<"addObject:">(names, name);
        }
        result = HostStringFromNSString(Send<"componentsJoinedByString:", id>(names, ConstantString(CFSTR(":"))));
    });
    return result;
}

// The array exists before anything can fail, so the script always gets one: after an exception
// part-way it holds the wrappers inserted until then.
REALarray Subviews(REALobject self) {
    REALarray views = entries::RuntimeArrayCreateSingleDimBoundedArray(kArrayElementObject, -1);
    ToolkitGuard([&] { FillViewArray(views, Send<"subviews", id>(Handle(self))); });
    return views;
}

}  // namespace tkv::view
