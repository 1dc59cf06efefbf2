// NSEvent: fields keep their exact toolkit types and values, fields raise for the wrong event
// type, the classic factories, and the class-level input settings.
#include "AppKitTestSupport.h"

#include <cstring>

// The header's constant tables: 72 consecutive function keys, masks of 1 << type.
static_assert(NSModeSwitchFunctionKey - NSUpArrowFunctionKey == 71);
static_assert(NSHelpFunctionKey == 0xF746);
static_assert(NSScrollWheelMask == 0x400000 && NSEventMaskMagnify == 0x40000000 && NSEventMaskSwipe == 0x80000000UL);

namespace {

class EventTest : public AppKitTest {
protected:
    void TearDown() override {
        TKVEventResetInputState();
        AppKitTest::TearDown();
    }
    // An autoreleased event of `type` with `subtype`.
    static id Event(NSEventType type, short subtype = 0) {
        TKVEventFields f{};
        f.type = type;
        f.subtype = subtype;
        f.characters = "a";
        return Msg<id>(TKVEventCreate(&f), "autorelease");
    }
};

// One field read, with a type it is valid for and one it is not.
struct ValidityCase {
    const char *field;
    std::function<void(id)> read;
    NSEventType validType;
    short validSubtype;
    NSEventType invalidType;
    short invalidSubtype;
};

TEST_F(EventTest, FieldsRaiseForEventTypesThatDoNotCarryThem) {
    const ValidityCase cases[] = {
        {"characters", [](id e) { Msg<id>(e, "characters"); }, NSKeyDown, 0, NSLeftMouseDown, 0},
        {"charactersIgnoringModifiers", [](id e) { Msg<id>(e, "charactersIgnoringModifiers"); }, NSKeyUp, 0,
         NSFlagsChanged, 0},
        {"isARepeat", [](id e) { Msg<BOOL>(e, "isARepeat"); }, NSKeyDown, 0, NSFlagsChanged, 0},
        {"keyCode", [](id e) { Msg<unsigned short>(e, "keyCode"); }, NSFlagsChanged, 0, NSMouseMoved, 0},
        {"clickCount", [](id e) { Msg<NSInteger>(e, "clickCount"); }, NSRightMouseUp, 0, NSKeyDown, 0},
        {"buttonNumber", [](id e) { Msg<NSInteger>(e, "buttonNumber"); }, NSOtherMouseDown, 0, NSScrollWheel, 0},
        {"eventNumber", [](id e) { Msg<NSInteger>(e, "eventNumber"); }, NSMouseEntered, 0, NSKeyUp, 0},
        {"trackingNumber", [](id e) { Msg<NSInteger>(e, "trackingNumber"); }, NSCursorUpdate, 0,
         NSLeftMouseDown, 0},
        {"deltaX", [](id e) { Msg<CGFloat>(e, "deltaX"); }, NSScrollWheel, 0, NSKeyDown, 0},
        {"deltaY", [](id e) { Msg<CGFloat>(e, "deltaY"); }, NSLeftMouseDragged, 0, NSLeftMouseDown, 0},
        {"deltaZ", [](id e) { Msg<CGFloat>(e, "deltaZ"); }, NSTabletPoint, 0, NSMouseEntered, 0},
        {"data1", [](id e) { Msg<NSInteger>(e, "data1"); }, NSApplicationDefined, 0, NSKeyDown, 0},
        {"data2", [](id e) { Msg<NSInteger>(e, "data2"); }, NSPeriodic, 0, NSLeftMouseUp, 0},
        {"subtype", [](id e) { Msg<short>(e, "subtype"); }, NSAppKitDefined, 0, NSKeyDown, 0},
        {"absoluteX", [](id e) { Msg<NSInteger>(e, "absoluteX"); }, NSLeftMouseDown, NSTabletPointEventSubtype,
         NSKeyDown, 0},
        {"tilt", [](id e) { Msg<NSPoint>(e, "tilt"); }, NSTabletPoint, 0, NSFlagsChanged, 0},
        {"rotation", [](id e) { Msg<float>(e, "rotation"); }, NSEventTypeRotate, 0, NSEventTypeMagnify, 0},
        {"vendorID", [](id e) { Msg<NSUInteger>(e, "vendorID"); }, NSTabletProximity, 0, NSKeyUp, 0},
        {"uniqueID", [](id e) { Msg<unsigned long long>(e, "uniqueID"); }, NSMouseMoved,
         NSTabletProximityEventSubtype, NSScrollWheel, 0},
        {"deviceID", [](id e) { Msg<NSUInteger>(e, "deviceID"); }, NSTabletPoint, 0, NSKeyDown, 0},
        {"magnification", [](id e) { Msg<CGFloat>(e, "magnification"); }, NSEventTypeMagnify, 0,
         NSEventTypeSwipe, 0},
        {"pressure", [](id e) { Msg<float>(e, "pressure"); }, NSTabletPoint, 0, NSKeyDown, 0},
    };
    for (const ValidityCase &c : cases) {
        SCOPED_TRACE(c.field);
        id good = Event(c.validType, c.validSubtype);
        id bad = Event(c.invalidType, c.invalidSubtype);
        EXPECT_EQ(RaisedName([&] { c.read(good); }), "");
        EXPECT_EQ(RaisedName([&] { c.read(bad); }), "NSInternalInconsistencyException");
    }
    // Fields every event has.
    id flags = Event(NSFlagsChanged);
    EXPECT_EQ(RaisedName([&] {
                  Msg<NSEventType>(flags, "type");
                  Msg<NSUInteger>(flags, "modifierFlags");
                  Msg<NSTimeInterval>(flags, "timestamp");
                  Msg<id>(flags, "window");
                  Msg<NSInteger>(flags, "windowNumber");
                  Msg<NSPoint>(flags, "locationInWindow");
                  Msg<id>(flags, "description");
              }),
              "");
    EXPECT_NE(RaisedReason([&] { Msg<id>(flags, "characters"); }).find("characters"), std::string::npos)
        << "the reason names the field";
}

// A pointer event that no tablet made carries no tablet data: its tablet fields read as zero,
// whatever was stored, and raise nothing.
TEST_F(EventTest, TabletFieldsOfPointerEventsNoTabletMadeAnswerZero) {
    struct Case {
        const char *field;
        NSEventType type;
        short subtype;
        std::function<bool(id)> readsZero;
    } cases[] = {
        {"absoluteX", NSLeftMouseDown, NSMouseEventSubtype, [](id e) { return Msg<NSInteger>(e, "absoluteX") == 0; }},
        {"absoluteZ", NSMouseMoved, NSTabletProximityEventSubtype,
         [](id e) { return Msg<NSInteger>(e, "absoluteZ") == 0; }},
        {"tilt", NSTabletProximity, 0, [](id e) { return Msg<NSPoint>(e, "tilt") == NSMakePoint(0, 0); }},
        {"tangentialPressure", NSRightMouseDragged, 0,
         [](id e) { return Msg<float>(e, "tangentialPressure") == 0.0f; }},
        {"rotation", NSOtherMouseUp, 0, [](id e) { return Msg<float>(e, "rotation") == 0.0f; }},
        {"vendorID", NSTabletPoint, 0, [](id e) { return Msg<NSUInteger>(e, "vendorID") == 0; }},
        {"uniqueID", NSMouseMoved, NSTabletPointEventSubtype,
         [](id e) { return Msg<unsigned long long>(e, "uniqueID") == 0; }},
        {"isEnteringProximity", NSLeftMouseUp, 0, [](id e) { return Msg<BOOL>(e, "isEnteringProximity") == NO; }},
        {"pointingDeviceType", NSLeftMouseDragged, 0,
         [](id e) { return Msg<NSPointingDeviceType>(e, "pointingDeviceType") == 0; }},
        {"deviceID", NSRightMouseDown, 0, [](id e) { return Msg<NSUInteger>(e, "deviceID") == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        TKVEventFields f{};
        f.type = c.type;
        f.subtype = c.subtype;
        f.absoluteX = f.absoluteZ = 9;
        f.tilt = NSMakePoint(0.5f, 0.5f);
        f.tangentialPressure = f.rotation = 0.75f;
        f.vendorID = f.deviceID = 3;
        f.uniqueID = 44;
        f.isEnteringProximity = YES;
        f.pointingDeviceType = NSPenPointingDevice;
        id e = Msg<id>(TKVEventCreate(&f), "autorelease");
        bool zero = false;
        EXPECT_EQ(RaisedName([&] { zero = c.readsZero(e); }), "");
        EXPECT_TRUE(zero) << "the stored tablet value leaked through";
    }
}

TEST_F(EventTest, FieldsKeepTheirExactToolkitTypesAndValues) {
    TKVEventFields f{};
    f.type = NSLeftMouseDown;
    f.subtype = -2;
    f.modifierFlags = 0x80120000UL;
    f.timestamp = 12345.678901234;
    f.locationInWindow = NSMakePoint(1.25f, -7.5f);
    f.clickCount = 2;
    f.buttonNumber = 0;
    f.eventNumber = 77;
    f.pressure = 0.3f;
    Owned e(TKVEventCreate(&f));
    EXPECT_EQ(Msg<NSEventType>(e, "type"), (NSEventType)NSLeftMouseDown);
    EXPECT_EQ(Msg<short>(e, "subtype"), -2) << "a negative 16-bit subtype stays negative";
    EXPECT_EQ(Msg<NSUInteger>(e, "modifierFlags"), 0x80120000UL);
    EXPECT_EQ(Msg<NSTimeInterval>(e, "timestamp"), 12345.678901234);
    EXPECT_EQ(Msg<NSPoint>(e, "locationInWindow"), NSMakePoint(1.25f, -7.5f));
    EXPECT_EQ(Msg<NSInteger>(e, "clickCount"), 2);
    EXPECT_EQ(Msg<NSInteger>(e, "eventNumber"), 77);
    EXPECT_EQ(Msg<float>(e, "pressure"), 0.3f);
    e.Release();

    TKVEventFields key{};
    key.type = NSKeyDown;
    key.keyCode = 0xFFFF;
    key.characters = "\xC3\xA9";  // é
    key.charactersIgnoringModifiers = "e";
    key.isARepeat = YES;
    e = Owned(TKVEventCreate(&key));
    EXPECT_EQ(Msg<unsigned short>(e, "keyCode"), 0xFFFF) << "codes are unsigned 16-bit";
    EXPECT_EQ(Text(Msg<id>(e, "characters")), "\xC3\xA9");
    EXPECT_EQ(Text(Msg<id>(e, "charactersIgnoringModifiers")), "e");
    EXPECT_EQ(Msg<BOOL>(e, "isARepeat"), YES);
    e.Release();

    TKVEventFields scroll{};
    scroll.type = NSScrollWheel;
    scroll.deltaX = 0.1f;
    scroll.deltaY = -3;
    e = Owned(TKVEventCreate(&scroll));
    EXPECT_EQ(Msg<CGFloat>(e, "deltaX"), 0.1f) << "float32, exactly as stored";
    EXPECT_EQ(Msg<CGFloat>(e, "deltaY"), -3.0f);
    e.Release();

    TKVEventFields prox{};
    prox.type = NSTabletProximity;
    prox.uniqueID = 0x0123456789ABCDEFULL;
    prox.isEnteringProximity = YES;
    prox.pointingDeviceType = NSEraserPointingDevice;
    prox.vendorID = 0x56A;
    e = Owned(TKVEventCreate(&prox));
    EXPECT_EQ(Msg<unsigned long long>(e, "uniqueID"), 0x0123456789ABCDEFULL) << "all 64 bits";
    EXPECT_EQ(Msg<BOOL>(e, "isEnteringProximity"), YES);
    EXPECT_EQ(Msg<NSPointingDeviceType>(e, "pointingDeviceType"), (NSPointingDeviceType)NSEraserPointingDevice);
    EXPECT_EQ(Msg<NSUInteger>(e, "vendorID"), 0x56AUL);
    e.Release();

    TKVEventFields pen{};
    pen.type = NSTabletPoint;
    pen.absoluteX = 1000;
    pen.absoluteY = -20;
    pen.buttonMask = NSPenTipMask | NSPenUpperSideMask;
    pen.tilt = NSMakePoint(0.5f, -0.25f);
    pen.tangentialPressure = -0.5f;
    e = Owned(TKVEventCreate(&pen));
    EXPECT_EQ(Msg<NSInteger>(e, "absoluteX"), 1000);
    EXPECT_EQ(Msg<NSInteger>(e, "absoluteY"), -20);
    EXPECT_EQ(Msg<NSUInteger>(e, "buttonMask"), (NSUInteger)(NSPenTipMask | NSPenUpperSideMask));
    EXPECT_EQ(Msg<NSPoint>(e, "tilt"), NSMakePoint(0.5f, -0.25f));
    EXPECT_EQ(Msg<float>(e, "tangentialPressure"), -0.5f);
}

TEST_F(EventTest, AnEventKeepsItsWindowAlive) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    TKVEventFields f{};
    f.type = NSLeftMouseUp;
    f.window = w;
    Owned e(TKVEventCreate(&f));
    EXPECT_EQ(Msg<id>(e, "window"), w);
    EXPECT_EQ(Msg<NSInteger>(e, "windowNumber"), Msg<NSInteger>(w, "windowNumber"));
    const long windows = TKVLiveObjectCount("NSWindow");
    w.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), windows) << "still held by the event";
    e.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), windows - 1);

    TKVEventFields none{};
    none.type = NSKeyUp;
    e = Owned(TKVEventCreate(&none));
    EXPECT_EQ(Msg<id>(e, "window"), nil);
    EXPECT_EQ(Text(Msg<id>(e, "characters")), "") << "no text reads as the empty string";
}

TEST_F(EventTest, ClassicFactoriesCheckTheTypeAndFindTheWindowByNumber) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    const NSInteger number = Msg<NSInteger>(w, "windowNumber");
    id mouse = Msg<id>("NSEvent",
                       "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:"
                       "clickCount:pressure:",
                       (NSEventType)NSRightMouseDown, NSMakePoint(5, 6), (NSUInteger)NSShiftKeyMask, 2.5, number,
                       (id)nil, (NSInteger)9, (NSInteger)3, 1.0f);
    EXPECT_EQ(Msg<id>(mouse, "window"), w);
    EXPECT_EQ(Msg<NSInteger>(mouse, "clickCount"), 3);
    EXPECT_EQ(Msg<NSInteger>(mouse, "buttonNumber"), 1) << "the right button";
    EXPECT_EQ(Msg<NSUInteger>(mouse, "modifierFlags"), (NSUInteger)NSShiftKeyMask);

    id key = Msg<id>("NSEvent",
                     "keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
                     "charactersIgnoringModifiers:isARepeat:keyCode:",
                     (NSEventType)NSKeyDown, NSMakePoint(0, 0), (NSUInteger)0, 1.0, (NSInteger)0, (id)nil,
                     Str("A"), Str("a"), (BOOL)NO, (unsigned short)0);
    EXPECT_EQ(Text(Msg<id>(key, "characters")), "A");
    EXPECT_EQ(Msg<unsigned short>(key, "keyCode"), 0);
    EXPECT_EQ(Msg<id>(key, "window"), nil);

    EXPECT_EQ(RaisedName([] {
                  Msg<id>("NSEvent",
                          "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:"
                          "eventNumber:clickCount:pressure:",
                          (NSEventType)NSKeyDown, NSMakePoint(0, 0), (NSUInteger)0, 0.0, (NSInteger)0, (id)nil,
                          (NSInteger)0, (NSInteger)1, 1.0f);
              }),
              "NSInternalInconsistencyException");
    EXPECT_EQ(RaisedName([] {
                  Msg<id>("NSEvent",
                          "keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
                          "charactersIgnoringModifiers:isARepeat:keyCode:",
                          (NSEventType)NSLeftMouseDown, NSMakePoint(0, 0), (NSUInteger)0, 0.0, (NSInteger)0,
                          (id)nil, Str(""), Str(""), (BOOL)NO, (unsigned short)0);
              }),
              "NSInternalInconsistencyException");
}

TEST_F(EventTest, ClassLevelSettingsReportTheCurrentInputState) {
    EXPECT_EQ(Msg<BOOL>("NSEvent", "isMouseCoalescingEnabled"), YES);
    Msg("NSEvent", "setMouseCoalescingEnabled:", (BOOL)NO);
    EXPECT_EQ(Msg<BOOL>("NSEvent", "isMouseCoalescingEnabled"), NO);
    Msg("NSEvent", "setMouseCoalescingEnabled:", (BOOL)YES);
    EXPECT_EQ(Msg<BOOL>("NSEvent", "isMouseCoalescingEnabled"), YES);

    EXPECT_GT(Msg<NSTimeInterval>("NSEvent", "doubleClickInterval"), 0.0);
    TKVEventSetPressedMouseButtons(0x5);
    TKVEventSetCurrentModifierFlags(0xffff0000UL);
    TKVEventSetMouseLocation(NSMakePoint(720.5f, 10));
    TKVEventSetKeyRepeatInterval(0.03);
    TKVEventSetKeyRepeatDelay(0.25);
    TKVEventSetDoubleClickInterval(0.75);
    EXPECT_EQ(Msg<NSUInteger>("NSEvent", "pressedMouseButtons"), 0x5UL);
    EXPECT_EQ(Msg<NSUInteger>("NSEvent", "modifierFlags"), 0xffff0000UL);
    EXPECT_EQ(Msg<NSPoint>("NSEvent", "mouseLocation"), NSMakePoint(720.5f, 10));
    EXPECT_EQ(Msg<NSTimeInterval>("NSEvent", "keyRepeatInterval"), 0.03);
    EXPECT_EQ(Msg<NSTimeInterval>("NSEvent", "keyRepeatDelay"), 0.25);
    EXPECT_EQ(Msg<NSTimeInterval>("NSEvent", "doubleClickInterval"), 0.75);
}

TEST_F(EventTest, DescriptionNamesTheTypeAndLocation) {
    TKVEventFields f{};
    f.type = NSLeftMouseDown;
    f.locationInWindow = NSMakePoint(3, 4);
    Owned e(TKVEventCreate(&f));
    std::string text = Text(Msg<id>(e, "description"));
    EXPECT_NE(text.find("type=LMouseDown"), std::string::npos) << text;
    EXPECT_NE(text.find("loc=(3,4)"), std::string::npos) << text;
}

}  // namespace
