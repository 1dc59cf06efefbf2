// What a window is asked to show, seen through what it would have told the window server
// (TKVWindowGetCounts): displaying its views, flushing its buffer (held back while flushing is
// disabled, nested as Cocoa documents), and setting up its cursor rectangles (at once in the
// key window, otherwise when it becomes key, never while they are disabled).
#include "AppKitTestSupport.h"

#include <vector>

namespace {

class WindowDisplayTest : public AppKitTest {};

unsigned long Flushes(id w) { return TKVWindowGetCounts(w).flushes; }
unsigned long Displays(id w) { return TKVWindowGetCounts(w).displays; }
unsigned long Resets(id w) { return TKVWindowGetCounts(w).cursorRectResets; }

TEST_F(WindowDisplayTest, FlushesAreHeldBackWhileDisabledAndFlushedIfNeededOnce) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Msg(w, "flushWindow");
    EXPECT_EQ(Flushes(w), 1u);
    Msg(w, "flushWindowIfNeeded");
    EXPECT_EQ(Flushes(w), 1u) << "nothing was held back";

    Msg(w, "disableFlushWindow");
    Msg(w, "disableFlushWindow");
    Msg(w, "flushWindow");
    Msg(w, "flushWindow");
    EXPECT_EQ(Flushes(w), 1u);
    Msg(w, "enableFlushWindow");
    Msg(w, "flushWindowIfNeeded");
    EXPECT_EQ(Flushes(w), 1u) << "still disabled: the disables nest";
    Msg(w, "enableFlushWindow");
    EXPECT_EQ(Flushes(w), 1u) << "enabling does not flush by itself";
    Msg(w, "flushWindowIfNeeded");
    EXPECT_EQ(Flushes(w), 2u) << "the held-back flushes, once";
    Msg(w, "flushWindowIfNeeded");
    EXPECT_EQ(Flushes(w), 2u);
}

TEST_F(WindowDisplayTest, OnlyABufferedWindowHasABufferToFlush) {
    for (NSBackingStoreType type : {NSBackingStoreRetained, NSBackingStoreNonretained}) {
        SCOPED_TRACE(type);
        Owned w(New("NSWindow", "initWithContentRect:styleMask:backing:defer:", NSMakeRect(0, 0, 10, 10),
                    (NSUInteger)NSTitledWindowMask, type, (BOOL)NO));
        Msg(w, "flushWindow");
        Msg(w, "display");
        EXPECT_EQ(Flushes(w), 0u);
        EXPECT_EQ(Displays(w), 1u);
    }
}

TEST_F(WindowDisplayTest, DisplayingDrawsEveryViewAndFlushes) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    id content = Msg<id>(w, "contentView");
    Owned inner(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(content, "addSubview:", inner);
    EXPECT_EQ(Msg<BOOL>(w, "viewsNeedDisplay"), NO);
    Msg(w, "displayIfNeeded");
    EXPECT_EQ(Displays(w), 0u) << "nothing to draw";

    Msg(inner, "setNeedsDisplay:", (BOOL)YES);
    EXPECT_EQ(Msg<BOOL>(w, "viewsNeedDisplay"), YES) << "a view of the window needs display";
    Msg(w, "displayIfNeeded");
    EXPECT_EQ(Displays(w), 1u);
    EXPECT_EQ(Flushes(w), 1u) << "displaying flushes";
    EXPECT_EQ(Msg<BOOL>(inner, "needsDisplay"), NO);
    EXPECT_EQ(Msg<BOOL>(w, "viewsNeedDisplay"), NO);

    Msg(w, "setViewsNeedDisplay:", (BOOL)YES);
    EXPECT_EQ(Msg<BOOL>(w, "viewsNeedDisplay"), YES);
    Msg(w, "disableFlushWindow");
    Msg(w, "displayIfNeeded");
    EXPECT_EQ(Displays(w), 2u);
    EXPECT_EQ(Flushes(w), 1u) << "drawn, but the flush is held back";
    Msg(w, "enableFlushWindow");
    Msg(w, "flushWindowIfNeeded");
    EXPECT_EQ(Flushes(w), 2u);

    Msg(w, "display");
    EXPECT_EQ(Displays(w), 3u) << "display draws whether or not anything needs it";
}

// A view that counts the -resetCursorRects it is sent.
std::vector<id> gResetViews;
Class CursorViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "TKVTestCursorView", 0);
        objc::AddMethod(made, "resetCursorRects", +[](objc_object *self, SEL) { gResetViews.push_back(self); });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

TEST_F(WindowDisplayTest, ResettingCursorRectsReachesEveryViewOfTheWindow) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned outer(Msg<id>(Msg<id>(CursorViewClass(), "alloc"), "initWithFrame:", NSMakeRect(0, 0, 50, 50)));
    Owned inner(Msg<id>(Msg<id>(CursorViewClass(), "alloc"), "initWithFrame:", NSMakeRect(0, 0, 5, 5)));
    Msg(Msg<id>(w, "contentView"), "addSubview:", outer);
    Msg(outer, "addSubview:", inner);
    gResetViews.clear();
    Msg(w, "resetCursorRects");
    EXPECT_EQ(gResetViews, (std::vector<id>{outer, inner}));
    EXPECT_EQ(Resets(w), 1u);
    Msg(w, "discardCursorRects");
    EXPECT_EQ(Resets(w), 1u) << "discarding sets nothing up";
}

TEST_F(WindowDisplayTest, InvalidatedCursorRectsAreSetUpAgainInTheKeyWindow) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned other(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned view(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(Msg<id>(w, "contentView"), "addSubview:", view);

    Msg(w, "makeKeyAndOrderFront:", w);
    const unsigned long first = Resets(w);
    EXPECT_EQ(first, 1u) << "set up when the window first became key";
    Msg(w, "invalidateCursorRectsForView:", view);
    EXPECT_EQ(Resets(w), first + 1) << "at once in the key window";

    Msg(other, "makeKeyAndOrderFront:", other);
    Msg(w, "invalidateCursorRectsForView:", view);
    Msg(w, "invalidateCursorRectsForView:", view);
    EXPECT_EQ(Resets(w), first + 1) << "not key: they wait";
    Msg(w, "makeKeyWindow");
    EXPECT_EQ(Resets(w), first + 2) << "once, on becoming key";

    Msg(w, "disableCursorRects");
    EXPECT_EQ(Msg<BOOL>(w, "areCursorRectsEnabled"), NO);
    Msg(w, "invalidateCursorRectsForView:", view);
    Msg(other, "makeKeyWindow");
    Msg(w, "makeKeyWindow");
    EXPECT_EQ(Resets(w), first + 2) << "disabled: no cursor rectangle management";
    Msg(w, "enableCursorRects");
    Msg(other, "makeKeyWindow");
    Msg(w, "makeKeyWindow");
    EXPECT_EQ(Resets(w), first + 3);

    Owned stranger(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(w, "invalidateCursorRectsForView:", stranger);
    Msg(w, "invalidateCursorRectsForView:", (id)nil);
    EXPECT_EQ(Resets(w), first + 3) << "a view outside the window, or nil, changes nothing";
    EXPECT_EQ(RaisedName([&] { Msg(w, "invalidateCursorRectsForView:", other); }), "NSInvalidArgumentException");
}

TEST_F(WindowDisplayTest, AnythingButAWindowHasNoCounts) {
    Owned view(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    TKVWindowCounts counts = TKVWindowGetCounts(view);
    EXPECT_EQ(counts.displays + counts.flushes + counts.cursorRectResets, 0u);
    counts = TKVWindowGetCounts(nil);
    EXPECT_EQ(counts.displays + counts.flushes + counts.cursorRectResets, 0u);
}

}  // namespace
