// NSViewTKV when no sibling part is loaded: a rendered image has no wrapper class to go into.
#include <algorithm>

#include "ClassesFixture.h"

namespace classes_test {
namespace {

class ViewWithoutSiblingsTest : public ClassesTest {};

// The view is still drawn; the image is freed there and then.
TEST_F(ViewWithoutSiblingsTest, RenderImageDrawsAndGivesNilWithoutTheImageClass) {
    ASSERT_EQ(host_.FindClass("NSImageTKV"), nullptr);
    long imagesBefore = TKVLiveObjectCount("NSImage");
    long poolsBefore = TKVLiveObjectCount("NSAutoreleasePool");
    Value v = host_.New("NSViewTKV", {Value::Double(0), Value::Double(0), Value::Double(20), Value::Double(10)});
    {
        TraceScope trace;
        EXPECT_TRUE(host_.Call(v, "RenderImage", {Value::Boolean(true)}).IsNil());
        std::vector<std::string> lines = trace.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "-[NSView drawRect:] {{0, 0}, {20, 10}}"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "-[NSImage release]"), lines.end());
    }
    EXPECT_EQ(TKVLiveObjectCount("NSImage"), imagesBefore);
    EXPECT_EQ(TKVLiveObjectCount("NSAutoreleasePool"), poolsBefore);
}

}  // namespace
}  // namespace classes_test
