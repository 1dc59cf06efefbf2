// NSViewTKV: rendering a view and its subviews into an image, judged by the image's pixels and
// the messages sent, and the PDF and EPS exports as raw bytes.
#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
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

// A fill view that is flipped, as the host's own views are: its frame and its drawing both
// start at the top.
Class FlippedFillViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(FillViewClass(), "RenderTestFlippedFillView", 0);
        objc::AddMethod(made, "isFlipped", +[](objc_object *, SEL) -> BOOL { return YES; });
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
id AddFillView(id superview, NSRect frame, uint32_t rgb, Class cls = FillViewClass()) {
    id view = NewToolkitView(cls, frame);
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
                                "RenderTestFlippedFillView", "RenderTestRaisingView", "RenderTestDocumentView"})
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
    Value NewFillViewWrapper(NSRect frame, uint32_t rgb, Class cls = FillViewClass()) {
        id view = NewToolkitView(cls, frame);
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

// Depth first, back to front; each subview drawn inside its superview's state, so it is moved
// by its ancestors' frame origins as well as its own and clipped by their bounds.
TEST_F(ViewRenderTest, SubviewsAreDrawnDepthFirstEachInItsPlaceClippedByItsAncestors) {
    Value parent = NewFillViewWrapper(NSMakeRect(0, 0, 200, 100), kRed);
    id child = AddFillView(HandleOf(parent), NSMakeRect(10, 20, 30, 40), kGreen);
    id grandchild = AddFillView(child, NSMakeRect(5, 5, 10, 10), kBlue);
    id overflowing = AddFillView(child, NSMakeRect(25, 30, 20, 20), kBlue);  // past the child's edges
    id sibling = AddFillView(HandleOf(parent), NSMakeRect(100, 50, 20, 20), kYellow);

    TraceScope trace;
    Value rendered = host_.Call(parent, "RenderImage", {Value::Boolean(true)});
    id image = ImageOf(rendered);
    ASSERT_NE(image, nil);
    EXPECT_EQ(DrawLog(), (std::vector<id>{HandleOf(parent), child, grandchild, overflowing, sibling}));

    const struct {
        long x, y;
        uint32_t colour;
        const char *what;
    } pixels[] = {
        {7, 7, kRed, "not at the grandchild's own origin (5, 5)"},
        {15, 25, kBlue, "the grandchild at (15, 25), its origin plus the child's"},
        {24, 34, kBlue, "the grandchild's far corner"},
        {25, 35, kGreen, "past the grandchild"},
        {12, 22, kGreen, "the child"},
        {39, 59, kBlue, "the overflowing grandchild inside the child"},
        {36, 51, kBlue, "its near corner at (35, 50)"},
        {40, 55, kRed, "clipped at the child's right edge"},
        {37, 60, kRed, "clipped at the child's lower edge"},
        {110, 60, kYellow, "the sibling"},
        {150, 10, kRed, "the parent"},
    };
    for (const auto &p : pixels) EXPECT_EQ(PixelFromTop(image, p.x, p.y), p.colour) << p.what;

    std::vector<std::string> drawing = LinesWith(trace.Lines(), {"GraphicsState", "drawRect:", "frame]"});
    const std::vector<std::string> leaf = {
        "+[NSGraphicsContext saveGraphicsState]",
        "-[RenderTestFillView frame]",
        "+[NSGraphicsContext saveGraphicsState]",
        "",  // drawRect:
        "+[NSGraphicsContext restoreGraphicsState]",
        "+[NSGraphicsContext restoreGraphicsState]",
    };
    auto leafDrawn = [&](const char *drawRect) {
        std::vector<std::string> lines = leaf;
        lines[3] = drawRect;
        return lines;
    };
    std::vector<std::string> expected = {
        "+[NSGraphicsContext saveGraphicsState]",
        "+[NSGraphicsContext saveGraphicsState]",
        "-[RenderTestFillView drawRect:] {{0, 0}, {200, 100}}",
        "+[NSGraphicsContext restoreGraphicsState]",
        "+[NSGraphicsContext saveGraphicsState]",
        "-[RenderTestFillView frame]",
        "+[NSGraphicsContext saveGraphicsState]",
        "-[RenderTestFillView drawRect:] {{0, 0}, {30, 40}}",
        "+[NSGraphicsContext restoreGraphicsState]",
    };
    for (const char *rect : {"-[RenderTestFillView drawRect:] {{0, 0}, {10, 10}}",
                             "-[RenderTestFillView drawRect:] {{0, 0}, {20, 20}}"}) {
        std::vector<std::string> lines = leafDrawn(rect);
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    expected.push_back("+[NSGraphicsContext restoreGraphicsState]");  // the child's state
    std::vector<std::string> last = leafDrawn("-[RenderTestFillView drawRect:] {{0, 0}, {20, 20}}");
    expected.insert(expected.end(), last.begin(), last.end());
    expected.push_back("+[NSGraphicsContext restoreGraphicsState]");  // the parent's
    EXPECT_EQ(drawing, expected);
}

// The image and the PDF of the same three-level tree show every view at the same place. The PDF
// is rasterised by poppler's pdftoppm, which shares no drawing code with the kit, at 72 dots an
// inch (a pixel a point) without smoothing, and compared with the image pixel for pixel.
TEST_F(ViewRenderTest, ImageAndPDFOfAThreeLevelTreeAgreePixelForPixel) {
    Class flipped = FlippedFillViewClass();
    Value top = NewFillViewWrapper(NSMakeRect(0, 0, 120, 80), kRed, flipped);
    id child = AddFillView(HandleOf(top), NSMakeRect(10, 10, 70, 50), kGreen, flipped);
    AddFillView(child, NSMakeRect(20, 15, 30, 20), kBlue, flipped);
    AddFillView(child, NSMakeRect(55, 40, 30, 30), kYellow, flipped);  // clipped by the child
    id sibling = AddFillView(HandleOf(top), NSMakeRect(90, 30, 25, 40), kBlue, flipped);
    AddFillView(sibling, NSMakeRect(5, 5, 10, 10), kGreen, flipped);

    Value rendered = host_.Call(top, "RenderImage", {Value::Boolean(true)});
    id image = ImageOf(rendered);
    ASSERT_NE(image, nil);
    Value pdf = host_.Call(top, "dataWithPDFInsideRect",
                           {Value::Double(0), Value::Double(0), Value::Double(120), Value::Double(80)});
    ASSERT_FALSE(pdf.IsNil());

    char folder[] = "/tmp/tkv-render-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pdfPath = std::string(folder) + "/tree.pdf", pngBase = std::string(folder) + "/tree";
    std::ofstream(pdfPath, std::ios::binary) << StoredBytes(pdf);
    const std::string command = "pdftoppm -r 72 -aa no -aaVector no -png -singlefile '" + pdfPath + "' '" +
                                pngBase + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "pdftoppm (poppler-utils, installed by ./tkv setup) failed";
    cairo_surface_t *raster = cairo_image_surface_create_from_png((pngBase + ".png").c_str());
    ASSERT_EQ(cairo_surface_status(raster), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(raster), 120);
    ASSERT_EQ(cairo_image_surface_get_height(raster), 80);

    cairo_surface_flush(raster);
    const unsigned char *data = cairo_image_surface_get_data(raster);
    const int stride = cairo_image_surface_get_stride(raster);
    int differing = 0;
    std::string first;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            uint32_t fromPDF = reinterpret_cast<const uint32_t *>(data + y * stride)[x] & 0xFFFFFF;
            uint32_t fromImage = PixelFromTop(image, x, y);
            if (fromPDF == fromImage) continue;
            if (differing++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): image " + std::to_string(fromImage) +
                        ", PDF " + std::to_string(fromPDF);
        }
    EXPECT_EQ(differing, 0) << "first at " << first;
    // The picture is the tree's: the grandchildren in their places, the overflow clipped.
    EXPECT_EQ(PixelFromTop(image, 30, 25), kBlue) << "the grandchild at (10 + 20, 10 + 15)";
    EXPECT_EQ(PixelFromTop(image, 66, 51), kYellow) << "the second grandchild at (65, 50)";
    EXPECT_EQ(PixelFromTop(image, 82, 55), kRed) << "clipped at the child's right edge (80)";
    EXPECT_EQ(PixelFromTop(image, 100, 40), kGreen) << "the sibling's subview at (95, 35)";
    cairo_surface_destroy(raster);
    std::remove((pngBase + ".png").c_str());
    std::remove(pdfPath.c_str());
    rmdir(folder);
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

// A chain of views nested 100,000 deep, built from the bottom up so that each addSubview: meets
// a view with no superview. The wrapper owns the top; the views of the chain, top first, go to
// `chain`. The bottom view is of the class given, the others fill views.
Value NestedChainWrapper(host::Host &host, long depth, Class bottomClass, std::vector<id> &chain) {
    chain.assign(static_cast<size_t>(depth), nil);
    const NSRect frame = NSMakeRect(0, 0, 20, 20);
    id below = NewToolkitView(bottomClass, frame);
    if (bottomClass == FillViewClass()) FillColours()[below] = kBlue;
    chain[static_cast<size_t>(depth - 1)] = below;
    for (long level = depth - 2; level >= 0; --level) {
        id view = NewToolkitView(FillViewClass(), frame);
        FillColours()[view] = kRed;
        Msg(view, "addSubview:", below);
        Msg(below, "release");
        chain[static_cast<size_t>(level)] = below = view;
    }
    Value wrapper = host.New("NSViewTKV", {Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(below)))});
    Msg(below, "release");
    return wrapper;
}

// A tree far deeper than any call stack could hold a level of drawing per view is drawn whole,
// top first and the bottom view last, every view at its place; and a failure at its bottom still
// restores every one of the states saved on the way down.
TEST_F(ViewRenderTest, ChainOfAHundredThousandViewsIsDrawnAndAFailureAtItsBottomUndoesItAll) {
    constexpr long kDepth = 100000;
    std::vector<id> chain;
    {
        Value top = NestedChainWrapper(host_, kDepth, FillViewClass(), chain);
        Value rendered = host_.Call(top, "RenderImage", {Value::Boolean(true)});
        id image = ImageOf(rendered);
        ASSERT_NE(image, nil);
        EXPECT_TRUE(DrawLog() == chain) << DrawLog().size() << " views drawn";
        EXPECT_EQ(PixelFromTop(image, 10, 10), kBlue) << "the bottom view covers the image";
        EXPECT_TRUE(NoSavedGraphicsState());
    }
    DrawLog().clear();
    {
        Value top = NestedChainWrapper(host_, kDepth, RaisingViewClass(), chain);
        long imagesBefore = TKVLiveObjectCount("NSImage");
        std::string message = ExpectNSExceptionTKV([&] { host_.Call(top, "RenderImage", {Value::Boolean(true)}); });
        EXPECT_EQ(message, "A Cocoa NSInternalInconsistencyException was not handled: the view cannot draw");
        EXPECT_EQ(DrawLog().size(), chain.size());
        EXPECT_EQ(TKVLiveObjectCount("NSImage"), imagesBefore);
        EXPECT_TRUE(NoSavedGraphicsState());
        EXPECT_EQ(CurrentContext(), contextBefore_);
    }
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
