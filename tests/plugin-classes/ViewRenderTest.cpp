// NSViewTKV: rendering a view and its subviews into an image, judged by the image's pixels and
// the messages sent, and the PDF and EPS exports as raw bytes.
#include <cairo.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>

#include "ClassesFixture.h"
#include "DocumentSource.h"

namespace classes_test {
namespace {

// ---------- Run-time view classes ----------

// What each fill view paints (&hRRGGBB), and the views in the order they were drawn.
std::map<id, uint32_t> &FillColours() {
    static std::map<id, uint32_t> colours;
    return colours;
}
std::vector<id> &DrawLog() {
    static std::vector<id> log;
    return log;
}

// Fills the rectangle it is asked to draw with its colour, through the kit's drawing functions.
void FillDrawRect(objc_object *self, SEL, NSRect rect) {
    DrawLog().push_back(self);
    uint32_t rgb = FillColours()[self];
    id colour = Msg<id>(objc_getClass("NSColor"), "colorWithDeviceRed:green:blue:alpha:",
                        static_cast<CGFloat>(((rgb >> 16) & 0xFF) / 255.0), static_cast<CGFloat>(((rgb >> 8) & 0xFF) / 255.0),
                        static_cast<CGFloat>((rgb & 0xFF) / 255.0), static_cast<CGFloat>(1));
    Msg(colour, "set");
    NSRectFill(rect);
}

void FillDealloc(objc_object *self, SEL) {
    FillColours().erase(self);
    objc::SendSuper<void>(self, objc_getClass("NSView"), sel_registerName("dealloc"));
}

Class FillViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "RenderTestFillView", 0);
        objc::AddMethod(made, "drawRect:", &FillDrawRect);
        objc::AddMethod(made, "dealloc", &FillDealloc);
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// A view whose drawing fails.
Class RaisingViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "RenderTestRaisingView", 0);
        objc::AddMethod(made, "drawRect:", +[](objc_object *self, SEL, NSRect) {
            DrawLog().push_back(self);
            TKVRaiseException(TKVConstantString("NSInternalInconsistencyException"), "the view cannot draw");
        });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// A view whose documents are whatever the test puts in Document().
Class DocumentViewClass() {
    static Class cls = NewDocumentSourceClass("NSView", "RenderTestDocumentView");
    return cls;
}

// ---------- Helpers ----------

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// A new view (+1) of the class, with the frame given.
id NewToolkitView(Class cls, NSRect frame) { return Msg<id>(Msg<id>(cls, "alloc"), "initWithFrame:", frame); }

// A fill view added to `superview` (which keeps the only reference).
id AddFillView(id superview, NSRect frame, uint32_t rgb) {
    id view = NewToolkitView(FillViewClass(), frame);
    FillColours()[view] = rgb;
    Msg(superview, "addSubview:", view);
    Msg(view, "release");
    return view;
}

// An image pixel as opaque &hRRGGBB, counting rows from the image's top edge; ~0 for a pixel
// that is not opaque.
uint32_t PixelFromTop(id image, long x, long yFromTop) {
    NSSize size = Msg<NSSize>(image, "size");
    unsigned long argb = TKVImagePixel(image, x, static_cast<long>(size.height) - 1 - yFromTop);
    return (argb >> 24) == 0xFF ? static_cast<uint32_t>(argb & 0xFFFFFF) : ~0u;
}

// The lines of `lines` that contain any of the fragments, in order.
std::vector<std::string> LinesWith(const std::vector<std::string> &lines, std::initializer_list<const char *> fragments) {
    std::vector<std::string> kept;
    for (const std::string &line : lines)
        for (const char *fragment : fragments)
            if (line.find(fragment) != std::string::npos) {
                kept.push_back(line);
                break;
            }
    return kept;
}

id CurrentContext() { return Msg<id>(objc_getClass("NSGraphicsContext"), "currentContext"); }

// Whether the graphics state stack is empty: restoring then has nothing to restore.
bool NoSavedGraphicsState() {
    try {
        Msg(objc_getClass("NSGraphicsContext"), "restoreGraphicsState");
        return false;
    } catch (id) {
        return true;
    }
}

class ViewRenderTest : public ClassesTest {
  protected:
    void SetUp() override {
        ClassesTest::SetUp();
        DrawLog().clear();
        Document() = {};
        contextBefore_ = CurrentContext();
        for (const char *cls : {"NSImage", "NSAutoreleasePool", "NSGraphicsContext", "RenderTestFillView",
                                "RenderTestRaisingView", "RenderTestDocumentView"})
            counts_.emplace_back(cls, TKVLiveObjectCount(cls));
        FillViewClass();
        RaisingViewClass();
        DocumentViewClass();
    }
    void TearDown() override {
        EXPECT_EQ(CurrentContext(), contextBefore_) << "a drawing context was left current";
        for (const auto &[cls, count] : counts_) EXPECT_EQ(TKVLiveObjectCount(cls), count) << cls << " objects left alive";
        ClassesTest::TearDown();
    }

    // A wrapper that owns a new fill view.
    Value NewFillViewWrapper(NSRect frame, uint32_t rgb) {
        id view = NewToolkitView(FillViewClass(), frame);
        FillColours()[view] = rgb;
        Value wrapper = host_.New("NSViewTKV", {Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(view)))});
        Msg(view, "release");
        return wrapper;
    }

    // The image inside an NSImageTKV result.
    id ImageOf(const Value &rendered) {
        EXPECT_EQ(rendered.kind(), host::Kind::Object);
        if (rendered.kind() != host::Kind::Object) return nil;
        EXPECT_EQ(host_.ClassOf(rendered.AsObject())->name, "NSImageTKV");
        return HandleOf(rendered);
    }

    std::string ExpectNSExceptionTKV(const std::function<void()> &call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const host::ScriptException &e) {
            EXPECT_EQ(e.ClassName(), "NSExceptionTKV");
            return e.Message();
        }
        return {};
    }

    id contextBefore_ = nil;

  private:
    std::vector<std::pair<const char *, long>> counts_;
};

// ---------- Images ----------

TEST_F(ViewRenderTest, ImageHasTheBoundsSizeIsFlippedAndBelongsToItsWrapper) {
    Value v = NewFillViewWrapper(NSMakeRect(40, 30, 300, 50), kRed);
    Msg(HandleOf(v), "setBounds:", NSMakeRect(0, 0, 200, 100));
    long imagesBefore = TKVLiveObjectCount("NSImage");
    {
        std::vector<std::string> lines;
        Value rendered;
        {
            TraceScope trace;
            rendered = host_.Call(v, "RenderImage");
            lines = trace.Lines();
        }
        id image = ImageOf(rendered);
        ASSERT_NE(image, nil);
        NSSize size = Msg<NSSize>(image, "size");
        EXPECT_EQ(size.width, 200.0f);
        EXPECT_EQ(size.height, 100.0f);
        EXPECT_TRUE(Msg<BOOL>(image, "isFlipped"));
        EXPECT_EQ(MappedWrapper(image), rendered.AsObject());
        EXPECT_EQ(TKVRetainCount(image), 1u) << "the wrapper's retain only";
        EXPECT_EQ(PixelFromTop(image, 0, 0), kRed);
        EXPECT_EQ(PixelFromTop(image, 199, 99), kRed);
        EXPECT_EQ(TKVLiveObjectCount("NSImage"), imagesBefore + 1);

        std::vector<std::string> steps =
            LinesWith(lines, {"NSAutoreleasePool", "NSImage", "GraphicsState", "drawRect:", "bounds]"});
        EXPECT_EQ(steps, (std::vector<std::string>{
                             "+[NSAutoreleasePool alloc]",
                             "-[NSAutoreleasePool init]",
                             "-[RenderTestFillView bounds]",
                             "+[NSImage alloc]",
                             "-[NSImage initWithSize:] {200, 100}",
                             "-[NSImage setFlipped:] YES",
                             "-[NSImage lockFocus]",
                             "+[NSGraphicsContext saveGraphicsState]",
                             "-[RenderTestFillView bounds]",
                             "-[RenderTestFillView drawRect:] {{0, 0}, {200, 100}}",
                             "+[NSGraphicsContext restoreGraphicsState]",
                             "-[NSImage unlockFocus]",
                             "-[NSImage retain]",
                             "-[NSImage release]",
                             "-[NSAutoreleasePool release]",
                         }));
    }
    EXPECT_EQ(TKVLiveObjectCount("NSImage"), imagesBefore);
}

TEST_F(ViewRenderTest, TwoRendersGiveTwoWrappersForTwoImages) {
    Value v = NewFillViewWrapper(NSMakeRect(0, 0, 20, 10), kBlue);
    Value first = host_.Call(v, "RenderImage", {Value::Boolean(true)});
    Value second = host_.Call(v, "RenderImage", {Value::Boolean(true)});
    ASSERT_NE(ImageOf(first), nil);
    ASSERT_NE(ImageOf(second), nil);
    EXPECT_NE(first.AsObject(), second.AsObject());
    EXPECT_NE(HandleOf(first), HandleOf(second));
    EXPECT_EQ(PixelFromTop(HandleOf(second), 5, 5), kBlue);
}

// Nothing looks at whether a subview is hidden.
TEST_F(ViewRenderTest, DefaultArgumentDrawsTheViewAloneAndTrueDrawsHiddenSubviewsToo) {
    Value parent = NewFillViewWrapper(NSMakeRect(0, 0, 200, 100), kRed);
    id child = AddFillView(HandleOf(parent), NSMakeRect(10, 20, 30, 40), kGreen);
    Msg(child, "setHidden:", YES);

    Value alone = host_.Call(parent, "RenderImage");
    EXPECT_EQ(DrawLog(), std::vector<id>{HandleOf(parent)});
    EXPECT_EQ(PixelFromTop(ImageOf(alone), 20, 30), kRed);

    DrawLog().clear();
    Value all = host_.Call(parent, "RenderImage", {Value::Boolean(true)});
    EXPECT_EQ(DrawLog(), (std::vector<id>{HandleOf(parent), child}));
    EXPECT_EQ(PixelFromTop(ImageOf(all), 20, 30), kGreen);
    EXPECT_EQ(PixelFromTop(ImageOf(all), 5, 30), kRed);
}

// Depth first, back to front; each subview moved by its own frame origin in the image's
// (flipped) coordinates, not by its ancestors' as well.
TEST_F(ViewRenderTest, SubviewsAreDrawnDepthFirstEachMovedByItsOwnFrameOriginOnly) {
    Value parent = NewFillViewWrapper(NSMakeRect(0, 0, 200, 100), kRed);
    id child = AddFillView(HandleOf(parent), NSMakeRect(10, 20, 30, 40), kGreen);
    id grandchild = AddFillView(child, NSMakeRect(5, 5, 10, 10), kBlue);
    id sibling = AddFillView(HandleOf(parent), NSMakeRect(100, 50, 20, 20), kYellow);

    TraceScope trace;
    Value rendered = host_.Call(parent, "RenderImage", {Value::Boolean(true)});
    id image = ImageOf(rendered);
    ASSERT_NE(image, nil);
    EXPECT_EQ(DrawLog(), (std::vector<id>{HandleOf(parent), child, grandchild, sibling}));

    EXPECT_EQ(PixelFromTop(image, 7, 7), kBlue) << "the grandchild at its own origin (5, 5)";
    EXPECT_EQ(PixelFromTop(image, 14, 14), kBlue);
    EXPECT_EQ(PixelFromTop(image, 17, 27), kGreen) << "not at (15, 25), its origin plus the child's";
    EXPECT_EQ(PixelFromTop(image, 39, 59), kGreen);
    EXPECT_EQ(PixelFromTop(image, 40, 60), kRed);
    EXPECT_EQ(PixelFromTop(image, 110, 60), kYellow);
    EXPECT_EQ(PixelFromTop(image, 150, 10), kRed);

    std::vector<std::string> drawing = LinesWith(trace.Lines(), {"GraphicsState", "drawRect:", "frame]"});
    EXPECT_EQ(drawing, (std::vector<std::string>{
                           "+[NSGraphicsContext saveGraphicsState]",
                           "-[RenderTestFillView drawRect:] {{0, 0}, {200, 100}}",
                           "+[NSGraphicsContext restoreGraphicsState]",
                           "+[NSGraphicsContext saveGraphicsState]",
                           "-[RenderTestFillView frame]",
                           "-[RenderTestFillView drawRect:] {{0, 0}, {30, 40}}",
                           "+[NSGraphicsContext restoreGraphicsState]",
                           "+[NSGraphicsContext saveGraphicsState]",
                           "-[RenderTestFillView frame]",
                           "-[RenderTestFillView drawRect:] {{0, 0}, {10, 10}}",
                           "+[NSGraphicsContext restoreGraphicsState]",
                           "+[NSGraphicsContext saveGraphicsState]",
                           "-[RenderTestFillView frame]",
                           "-[RenderTestFillView drawRect:] {{0, 0}, {20, 20}}",
                           "+[NSGraphicsContext restoreGraphicsState]",
                       }));
}

// A drawing that fails part-way leaves no image focused, no saved graphics state, no image
// and no pool behind, and a later render works as before.
TEST_F(ViewRenderTest, InterruptedDrawingGivesBackTheFocusTheStateAndTheImage) {
    for (bool inSubview : {false, true}) {
        SCOPED_TRACE(inSubview ? "a subview fails" : "the view itself fails");
        Value v;
        if (inSubview) {
            v = NewFillViewWrapper(NSMakeRect(0, 0, 50, 50), kRed);
            id child = AddFillView(HandleOf(v), NSMakeRect(0, 0, 20, 20), kGreen);
            id failing = NewToolkitView(RaisingViewClass(), NSMakeRect(5, 5, 5, 5));
            Msg(child, "addSubview:", failing);
            Msg(failing, "release");
        } else {
            id failing = NewToolkitView(RaisingViewClass(), NSMakeRect(0, 0, 50, 50));
            v = host_.New("NSViewTKV", {Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(failing)))});
            Msg(failing, "release");
        }
        long imagesBefore = TKVLiveObjectCount("NSImage");
        std::string message = ExpectNSExceptionTKV([&] { host_.Call(v, "RenderImage", {Value::Boolean(true)}); });
        EXPECT_EQ(message, "A Cocoa NSInternalInconsistencyException was not handled: the view cannot draw");
        EXPECT_EQ(TKVLiveObjectCount("NSImage"), imagesBefore);
        EXPECT_TRUE(NoSavedGraphicsState());
        EXPECT_EQ(CurrentContext(), contextBefore_);
    }

    Value fine = NewFillViewWrapper(NSMakeRect(0, 0, 10, 10), kGreen);
    Value rendered = host_.Call(fine, "RenderImage");
    EXPECT_EQ(PixelFromTop(ImageOf(rendered), 5, 5), kGreen);
    EXPECT_EQ(CurrentContext(), contextBefore_);
}

// An image of empty size cannot take the focus: the script is told, and nothing stays.
TEST_F(ViewRenderTest, ViewWithEmptyBoundsRaisesAndLeavesNothing) {
    Value v = NewFillViewWrapper(NSMakeRect(10, 10, 0, 0), kRed);
    long imagesBefore = TKVLiveObjectCount("NSImage");
    std::string message = ExpectNSExceptionTKV([&] { host_.Call(v, "RenderImage"); });
    EXPECT_NE(message.find("NSImageCacheException"), std::string::npos) << message;
    EXPECT_EQ(TKVLiveObjectCount("NSImage"), imagesBefore);
    EXPECT_TRUE(DrawLog().empty());
    EXPECT_TRUE(NoSavedGraphicsState());
}

TEST_F(ViewRenderTest, EmptyWrapperRendersAndExportsNil) {
    Value empty = host_.New("NSViewTKV", {Value::Integer(0)});
    TraceScope trace;
    EXPECT_TRUE(host_.Call(empty, "RenderImage", {Value::Boolean(true)}).IsNil());
    EXPECT_EQ(LinesWith(trace.Lines(), {"NSAutoreleasePool", "NSImage"}),
              (std::vector<std::string>{"+[NSAutoreleasePool alloc]", "-[NSAutoreleasePool init]",
                                        "-[NSAutoreleasePool release]"}));
    std::vector<Value> rect = {Value::Double(0), Value::Double(0), Value::Double(10), Value::Double(10)};
    EXPECT_TRUE(host_.Call(empty, "dataWithPDFInsideRect", rect).IsNil());
    EXPECT_TRUE(host_.Call(empty, "dataWithEPSInsideRect", rect).IsNil());
}

// ---------- The host's controls ----------

// Opaque pixels of one colour (&hRRGGBB) in a PNG file, over the whole image and inside a
// rectangle given from the image's top left.
struct ColourCount {
    long inside = 0, total = 0;
};
ColourCount CountInPNG(const std::string &path, uint32_t rgb, NSRect area) {
    ColourCount count;
    cairo_surface_t *png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        ADD_FAILURE() << "cannot read " << path;
        cairo_surface_destroy(png);
        return count;
    }
    int width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
    int stride = cairo_image_surface_get_stride(png);
    const unsigned char *data = cairo_image_surface_get_data(png);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t argb = reinterpret_cast<const uint32_t *>(data + y * stride)[x];
            if (argb != (0xFF000000u | rgb)) continue;
            ++count.total;
            if (x >= area.origin.x && x < area.origin.x + area.size.width && y >= area.origin.y &&
                y < area.origin.y + area.size.height)
                ++count.inside;
        }
    cairo_surface_destroy(png);
    return count;
}

// A host window's content view, rendered with its subviews and saved as PNG through the image
// wrapper, shows a filled Rectangle's colour over the rectangle's whole inside (within its
// one-pixel border) and nowhere else, beside another control; rendered alone, the content view
// shows none of it.
TEST_F(ViewRenderTest, HostRectangleShowsItsFillInThePNGOnlyWhenSubviewsAreDrawn) {
    constexpr uint32_t kFill = 0x3366CC;
    Value window = host_.New("Window", {Value::Integer(100), Value::Integer(100), Value::Integer(200), Value::Integer(150)});
    Value rectangle =
        host_.New("Rectangle", {window, Value::Integer(20), Value::Integer(30), Value::Integer(60), Value::Integer(40)});
    host_.Set(rectangle, "FillColor", Value::Integer(kFill));
    host_.Set(rectangle, "BorderColor", Value::Integer(0x000000));
    Value box = host_.New("Rectangle", {window, Value::Integer(100), Value::Integer(90), Value::Integer(50),
                                        Value::Integer(30)});
    Value control = host_.New("NSViewTKV", {host_.Get(rectangle, "Handle")});
    Value content = host_.Get(control, "superview");
    ASSERT_FALSE(content.IsNil());
    // The image is flipped: a subview is drawn at its frame origin counted from the image's top.
    NSRect frame = Msg<NSRect>(HandleOf(control), "frame");
    NSRect inside = NSMakeRect(frame.origin.x + 1, frame.origin.y + 1, frame.size.width - 2, frame.size.height - 2);
    long expected = static_cast<long>(inside.size.width * inside.size.height);

    char folder[] = "/tmp/tkv-view-render-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (bool subviews : {true, false}) {
        SCOPED_TRACE(subviews ? "with subviews" : "the content view alone");
        std::string path = std::string(folder) + (subviews ? "/with.png" : "/alone.png");
        {
            Value image = host_.Call(content, "RenderImage", {Value::Boolean(subviews)});
            ASSERT_NE(ImageOf(image), nil);
            ASSERT_TRUE(host_.Call(image, "SaveAsPNG", {host_.String(path)}).AsBoolean());
        }
        ColourCount count = CountInPNG(path, kFill, inside);
        EXPECT_EQ(count.inside, subviews ? expected : 0);
        EXPECT_EQ(count.total, count.inside);
        unlink(path.c_str());
    }
    rmdir(folder);
}

// ---------- Exports ----------

TEST_F(ViewRenderTest, DocumentBytesWithZeroBytesArriveWholeAsRawBytes) {
    id view = NewToolkitView(DocumentViewClass(), NSMakeRect(0, 0, 100, 100));
    Value v = host_.New("NSViewTKV", {Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(view)))});
    Msg(view, "release");
    Document().bytes = std::string("%PDF-1.4\0\0binary\0end", 21);
    for (const char *method : {"dataWithPDFInsideRect", "dataWithEPSInsideRect"}) {
        SCOPED_TRACE(method);
        TraceScope trace;
        Value data = host_.Call(v, method, {Value::Double(1.5), Value::Double(-2), Value::Double(30.1), Value::Double(40)});
        std::string selector = std::string(method) + ":";
        EXPECT_EQ(LinesWith(trace.Lines(), {"RenderTestDocumentView"}),
                  std::vector<std::string>{"-[RenderTestDocumentView " + selector + "] {{1.5, -2}, {30.1, 40}}"});
        ASSERT_EQ(data.kind(), host::Kind::String);
        EXPECT_EQ(StoredBytes(data), Document().bytes);
        EXPECT_EQ(EncodingOf(data), 0xFFFFu);
    }

    // Empty or no data gives nil; the zero rectangle reaches the toolkit as it is.
    for (bool none : {false, true}) {
        Document() = NextDocument{"", none};
        TraceScope trace;
        EXPECT_TRUE(host_.Call(v, "dataWithPDFInsideRect", {Value::Double(0), Value::Double(0), Value::Double(0),
                                                            Value::Double(0)})
                        .IsNil());
        EXPECT_EQ(LinesWith(trace.Lines(), {"RenderTestDocumentView"}),
                  std::vector<std::string>{"-[RenderTestDocumentView dataWithPDFInsideRect:] {{0, 0}, {0, 0}}"});
    }
}

TEST_F(ViewRenderTest, ExportsAreTheToolkitsPDFAndEPSDocuments) {
    Value v = NewFillViewWrapper(NSMakeRect(0, 0, 60, 40), kBlue);
    std::vector<Value> rect = {Value::Double(0), Value::Double(0), Value::Double(60), Value::Double(40)};
    Value pdf = host_.Call(v, "dataWithPDFInsideRect", rect);
    Value eps = host_.Call(v, "dataWithEPSInsideRect", rect);
    ASSERT_EQ(pdf.kind(), host::Kind::String);
    ASSERT_EQ(eps.kind(), host::Kind::String);
    std::string pdfBytes = StoredBytes(pdf), epsBytes = StoredBytes(eps);
    EXPECT_EQ(pdfBytes.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdfBytes.find("%%EOF"), std::string::npos);
    EXPECT_EQ(epsBytes.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
    EXPECT_NE(epsBytes.find("%%BoundingBox: 0 0 60 40"), std::string::npos);
    EXPECT_EQ(EncodingOf(pdf), 0xFFFFu);
    EXPECT_EQ(DrawLog(), (std::vector<id>{HandleOf(v), HandleOf(v)}));
}

}  // namespace
}  // namespace classes_test
