// The five wrapper classes: who owns the retain behind Handle, when map entries are made and
// removed, one wrapper per object through the shared getters, and their own members.
#include "SiblingHost.h"

#include <vector>

namespace sibling_test {
namespace {

int32_t AddressAsInteger(id object) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(object)); }

id NewImage() { return Send(SendToClass("NSImage", "alloc"), "initWithSize:", NSMakeSize(8, 8)); }
id NewColor() {
    AutoreleasePool pool;
    return Send(SendToClass("NSColor", "colorWithCalibratedRed:green:blue:alpha:", 0.5f, 0.25f, 1.0f, 1.0f),
                "retain");
}
id NewColorSpace() {
    AutoreleasePool pool;
    return Send(SendToClass("NSColorSpace", "genericRGBColorSpace"), "retain");
}
id NewScreen() {
    AutoreleasePool pool;
    return Send(SendToClass("NSScreen", "mainScreen"), "retain");
}
id NewMenu() {
    id title = NewString("Window");
    id menu = Send(SendToClass("NSMenu", "alloc"), "initWithTitle:", title);
    Send<void>(title, "release");
    return menu;
}

// Each wrapper class with a toolkit object of its kind, made with one reference for the caller.
struct WrappedKind {
    const char *wrapperClass;
    id (*make)();
};
const WrappedKind kWrappedKinds[] = {
    {"NSImageTKV", NewImage},   {"NSColorTKV", NewColor}, {"NSColorSpaceTKV", NewColorSpace},
    {"NSScreenTKV", NewScreen}, {"NSMenuTKV", NewMenu},
};

class WrapperClasses : public ::testing::Test {
protected:
    void SetUp() override { StartSiblingToolkit(); }
    host::Host &h = SiblingHost();
};

// What the plug-in's WrapKnown leaves in a sibling wrapper: a retained object in Handle and a
// map entry. The sibling's destructor must give both back.
TEST_F(WrapperClasses, DestructorGivesBackWhatAnotherPartStoredInHandle) {
    for (const WrappedKind &kind : kWrappedKinds) {
        SCOPED_TRACE(kind.wrapperClass);
        id object = kind.make();
        const unsigned long retainsBefore = TKVRetainCount(object);
        {
            host::Value wrapper = host::Value::AdoptObject(h.NewInstance(kind.wrapperClass));
            ASSERT_FALSE(wrapper.IsNil());
            CFMutableDictionaryRef map = PublishedWrapperMap();
            ASSERT_NE(map, nullptr) << "constructing a wrapper starts the toolkit side and the map";
            *InstanceData<id>(wrapper.AsObject()) = Send(object, "retain");
            CFDictionaryAddValue(map, object, wrapper.AsObject());
            EXPECT_EQ(TKVRetainCount(object), retainsBefore + 1);
        }
        EXPECT_EQ(TKVRetainCount(object), retainsBefore);
        EXPECT_EQ(MappedWrapper(object), nullptr);
        Send<void>(object, "release");
    }
}

// A second wrapper of a mapped object (one another part filled without an entry) gives back its
// own retain when it dies, and leaves the entry by which the first keeps the object's identity.
TEST_F(WrapperClasses, DestructorLeavesTheEntryOfAnotherWrapper) {
    for (const WrappedKind &kind : kWrappedKinds) {
        SCOPED_TRACE(kind.wrapperClass);
        id object = kind.make();
        const unsigned long retainsBefore = TKVRetainCount(object);
        host::Value first = host::Value::AdoptObject(h.NewInstance(kind.wrapperClass));
        *InstanceData<id>(first.AsObject()) = Send(object, "retain");
        CFDictionaryAddValue(PublishedWrapperMap(), object, first.AsObject());
        {
            host::Value second = host::Value::AdoptObject(h.NewInstance(kind.wrapperClass));
            *InstanceData<id>(second.AsObject()) = Send(object, "retain");
            EXPECT_EQ(TKVRetainCount(object), retainsBefore + 2);
        }
        EXPECT_EQ(MappedWrapper(object), first.AsObject()) << "the entry names the wrapper that lives";
        EXPECT_EQ(TKVRetainCount(object), retainsBefore + 1);
        first = host::Value();
        EXPECT_EQ(MappedWrapper(object), nullptr);
        EXPECT_EQ(TKVRetainCount(object), retainsBefore);
        Send<void>(object, "release");
    }
}

// Objects the bundle's own constructors make are owned by the wrapper alone (the map retains
// nothing) and die with it.
TEST_F(WrapperClasses, ObjectsMadeByScriptConstructorsDieWithTheWrapper) {
    struct Construction {
        const char *wrapperClass;
        std::vector<host::Value> args;
    };
    const Construction constructions[] = {
        {"NSImageTKV", {host::Value::Double(10), host::Value::Double(20)}},
        {"NSColorTKV", {host::Value::Double(0.1), host::Value::Double(0.2), host::Value::Double(0.3)}},
        {"NSMenuTKV", {host::String("File")}},
    };
    for (const Construction &construction : constructions) {
        SCOPED_TRACE(construction.wrapperClass);
        const long liveBefore = TKVLiveObjectTotal();
        id made = nil;
        {
            host::Value wrapper = h.New(construction.wrapperClass, construction.args);
            made = HandleOf(wrapper);
            ASSERT_NE(made, nil);
            EXPECT_EQ(TKVRetainCount(made), 1u);
            EXPECT_EQ(MappedWrapper(made), wrapper.AsObject());
            EXPECT_EQ(h.Get(wrapper, "Handle").AsInteger(), AddressAsInteger(made));
        }
        EXPECT_EQ(TKVLiveObjectTotal(), liveBefore);
        EXPECT_EQ(MappedWrapper(made), nullptr);
    }
}

// A script may write Handle directly: the host stores the number and takes no retain. The
// wrapper still gives back exactly the object it owns, and never releases what was written.
TEST_F(WrapperClasses, HandleWrittenByAScriptIsNeverReleased) {
    const bool writeAnotherObject[] = {true, false};
    for (bool another : writeAnotherObject) {
        SCOPED_TRACE(another ? "Handle set to another object" : "Handle set to 0");
        const long liveBefore = TKVLiveObjectTotal();
        id written = another ? NewMenu() : nil;
        id owned = nil;
        {
            host::Value image = h.New("NSImageTKV", {host::Value::Double(4), host::Value::Double(4)});
            owned = HandleOf(image);
            h.Set(image, "Handle", host::Value::Integer(AddressAsInteger(written)));
            EXPECT_EQ(HandleOf(image), written);
        }
        EXPECT_EQ(MappedWrapper(owned), nullptr);
        if (written) {
            EXPECT_EQ(TKVRetainCount(written), 1u);
            EXPECT_EQ(MappedWrapper(written), nullptr);
            Send<void>(written, "release");
        }
        EXPECT_EQ(TKVLiveObjectTotal(), liveBefore);
    }
}

TEST_F(WrapperClasses, WrapperWithNilHandleReleasesNothing) {
    for (const WrappedKind &kind : kWrappedKinds) {
        SCOPED_TRACE(kind.wrapperClass);
        const long liveBefore = TKVLiveObjectTotal();
        host::Value wrapper = host::Value::AdoptObject(h.NewInstance(kind.wrapperClass));
        const CFIndex entriesBefore = CFDictionaryGetCount(PublishedWrapperMap());
        wrapper = host::Value();
        EXPECT_EQ(TKVLiveObjectTotal(), liveBefore);
        EXPECT_EQ(CFDictionaryGetCount(PublishedWrapperMap()), entriesBefore);
    }
}

struct SharedGetter {
    const char *wrapperClass;
    const char *member;
    const char *toolkitClass;
    const char *toolkitMessage;
};
const SharedGetter kSharedGetters[] = {
    {"NSScreenTKV", "mainScreen", "NSScreen", "mainScreen"},
    {"NSScreenTKV", "deepestScreen", "NSScreen", "deepestScreen"},
    {"NSColorTKV", "whiteColor", "NSColor", "whiteColor"},
    {"NSColorTKV", "blackColor", "NSColor", "blackColor"},
    {"NSColorSpaceTKV", "genericRGBColorSpace", "NSColorSpace", "genericRGBColorSpace"},
    {"NSColorSpaceTKV", "deviceRGBColorSpace", "NSColorSpace", "deviceRGBColorSpace"},
};

// One wrapper per toolkit object while it lives, found again through the map; once the script
// lets go, its retain and its entry are gone.
TEST_F(WrapperClasses, SharedGettersReuseTheLiveWrapperAndLetItGo) {
    for (const SharedGetter &getter : kSharedGetters) {
        SCOPED_TRACE(std::string(getter.wrapperClass) + "." + getter.member);
        id object = nil;
        unsigned long retainsWithoutWrapper = 0;
        {
            AutoreleasePool pool;
            object = Send(SendToClass(getter.toolkitClass, getter.toolkitMessage), "retain");
        }
        retainsWithoutWrapper = TKVRetainCount(object);
        {
            host::Value first = h.CallShared(getter.wrapperClass, getter.member);
            host::Value second = h.CallShared(getter.wrapperClass, getter.member);
            ASSERT_FALSE(first.IsNil());
            EXPECT_EQ(first.AsObject(), second.AsObject());
            EXPECT_TRUE(h.IsA(first, getter.wrapperClass));
            EXPECT_EQ(HandleOf(first), object);
            EXPECT_EQ(MappedWrapper(object), first.AsObject());
            EXPECT_EQ(TKVRetainCount(object), retainsWithoutWrapper + 1);
        }
        EXPECT_EQ(MappedWrapper(object), nullptr);
        EXPECT_EQ(TKVRetainCount(object), retainsWithoutWrapper);
        Send<void>(object, "release");
    }
}

// The map is shared by the family: a wrapper another part entered is handed out unchanged.
TEST_F(WrapperClasses, SharedGetterReturnsTheWrapperAnotherPartEntered) {
    host::Value entered = host::Value::AdoptObject(h.NewInstance("NSScreenTKV"));
    id screen = SendToClass("NSScreen", "mainScreen");
    CFDictionaryAddValue(PublishedWrapperMap(), screen, entered.AsObject());
    const int32_t referencesBefore = h.RefCount(entered.AsObject());
    {
        host::Value found = h.CallShared("NSScreenTKV", "mainScreen");
        EXPECT_EQ(found.AsObject(), entered.AsObject());
        EXPECT_EQ(h.RefCount(entered.AsObject()), referencesBefore + 1);
        EXPECT_EQ(HandleOf(found), nil) << "the found wrapper is not refilled";
    }
    EXPECT_EQ(h.RefCount(entered.AsObject()), referencesBefore);
    CFDictionaryRemoveValue(PublishedWrapperMap(), screen);
}

TEST_F(WrapperClasses, ColorComponentsAreTheToolkitsFloat32Widened) {
    struct Case {
        std::vector<double> args;
        float red, green, blue, alpha;
    };
    const Case cases[] = {
        {{0.1, 0.2, 0.3, 0.4}, 0.1f, 0.2f, 0.3f, 0.4f},
        {{1, 0.5, 0}, 1.0f, 0.5f, 0.0f, 1.0f},  // alpha defaults to opaque
    };
    for (const Case &c : cases) {
        std::vector<host::Value> args;
        for (double a : c.args) args.push_back(host::Value::Double(a));
        host::Value color = h.New("NSColorTKV", args);
        const char *names[] = {"redComponent", "greenComponent", "blueComponent", "alphaComponent"};
        const float expected[] = {c.red, c.green, c.blue, c.alpha};
        for (int i = 0; i < 4; ++i) {
            host::Value component = h.Get(color, names[i]);
            EXPECT_EQ(component.kind(), host::Kind::Double);
            EXPECT_EQ(component.AsDouble(), static_cast<double>(expected[i])) << names[i];
            EXPECT_EQ(Send<CGFloat>(HandleOf(color), names[i]), expected[i]) << names[i];
        }
    }
}

TEST_F(WrapperClasses, ScreenFramesAreTheToolkitsRectangles) {
    host::Value screen = h.CallShared("NSScreenTKV", "mainScreen");
    for (const char *member : {"frame", "visibleFrame"}) {
        SCOPED_TRACE(member);
        const NSRect expected = Send<NSRect>(HandleOf(screen), member);
        host::Value rect = h.Get(screen, member);
        ASSERT_TRUE(h.IsA(rect, "NSRectTKV"));
        const NSRect read = *InstanceData<NSRect>(rect.AsObject());
        EXPECT_EQ(read.origin.x, expected.origin.x);
        EXPECT_EQ(read.origin.y, expected.origin.y);
        EXPECT_EQ(read.size.width, expected.size.width);
        EXPECT_EQ(read.size.height, expected.size.height);
        EXPECT_GT(read.size.width, 0.0f);
    }
}

TEST_F(WrapperClasses, ColorSpaceNameAndComponentCountAreTheToolkits) {
    for (const char *member : {"genericRGBColorSpace", "deviceRGBColorSpace"}) {
        SCOPED_TRACE(member);
        host::Value space = h.CallShared("NSColorSpaceTKV", member);
        const std::string expected = TextOf(Send(HandleOf(space), "localizedName"));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(host::Text(h.Get(space, "localizedName").AsString()), expected);
        EXPECT_EQ(h.Get(space, "numberOfColorComponents").AsInteger(),
                  Send<NSInteger>(HandleOf(space), "numberOfColorComponents"));
    }
}

// Titles cross in both directions; host strings of every tag the host uses arrive as the
// characters they mean, and come back as UTF-8.
TEST_F(WrapperClasses, MenuTitleCrossesInEveryHostEncoding) {
    struct Case {
        std::string bytes;
        uint32_t encoding;
        const char *expected;
    };
    const Case cases[] = {
        {"File", host::kEncodingUTF8, "File"},
        {"Fen\xC3\xAAtre", host::kEncodingUTF8, "Fenêtre"},
        {"\xA5" "A", host::kEncodingRaw, "•A"},  // raw bytes read as Mac Roman
        {"caf\xE9", host::kEncodingWindowsLatin1, "café"},
        {std::string("\xE9\x00\x41\x00", 4), host::kEncodingUTF16, "éA"},
    };
    host::Value menu = h.New("NSMenuTKV", {host::String("Start")});
    EXPECT_EQ(TextOf(Send(HandleOf(menu), "title")), "Start");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        h.Set(menu, "title", h.BuildString(c.bytes, c.encoding));
        id expected = NewString(c.expected);
        EXPECT_TRUE(Send<BOOL>(Send(HandleOf(menu), "title"), "isEqualToString:", expected))
            << TextOf(Send(HandleOf(menu), "title"));
        Send<void>(expected, "release");
        host::Value title = h.Get(menu, "title");
        EXPECT_EQ(host::Text(title.AsString()), c.expected);
        EXPECT_EQ(reinterpret_cast<const REALstringRecord *>(title.AsString())->encoding, host::kEncodingUTF8);
    }
    // The empty title reaches the script as the host's empty string: nil, not a string of length 0.
    h.Set(menu, "title", h.String(""));
    EXPECT_TRUE(h.Get(menu, "title").IsNil());
}

TEST_F(WrapperClasses, ImageSizeIsReadAndSetAsNSSizeTKV) {
    host::Value image = h.New("NSImageTKV", {host::Value::Double(32), host::Value::Double(16.5)});
    host::Value size = h.Get(image, "size");
    ASSERT_TRUE(h.IsA(size, "NSSizeTKV"));
    EXPECT_EQ(h.Get(size, "width").AsSingle(), 32.0f);
    EXPECT_EQ(h.Get(size, "height").AsSingle(), 16.5f);

    h.Set(image, "size", h.New("NSSizeTKV", {host::Value::Double(7.25), host::Value::Double(3)}));
    NSSize set = Send<NSSize>(HandleOf(image), "size");
    EXPECT_EQ(set.width, 7.25f);
    EXPECT_EQ(set.height, 3.0f);

    h.Set(image, "size", host::Value());  // nil reads as the zero size
    set = Send<NSSize>(HandleOf(image), "size");
    EXPECT_EQ(set.width, 0.0f);
    EXPECT_EQ(set.height, 0.0f);
}

}  // namespace
}  // namespace sibling_test
