// Typed sends of every shape a method can have: narrow integers widened by their signedness
// going in and coming out, structures of odd sizes as arguments and results, and signatures
// too large for a call made from stack words, which go through libffi instead.
#include <gtest/gtest.h>

#include <cstring>

#include "Support.h"

namespace {

struct Three {
    unsigned char a, b, c;
};
struct Twelve {
    int x, y, z;
};
struct Forty {
    double d[5];
};

}  // namespace

namespace objc {
template <> struct Encoding<Three> { static const char *value() { return "{Three=CCC}"; } };
template <> struct Encoding<Twelve> { static const char *value() { return "{Twelve=iii}"; } };
template <> struct Encoding<Forty> { static const char *value() { return "{Forty=ddddd}"; } };
}  // namespace objc

namespace {

signed char NegativeChar(id, SEL) { return -5; }
short NegativeShort(id, SEL) { return -300; }
unsigned short LargeUnsignedShort(id, SEL) { return 65000; }
BOOL Yes(id, SEL) { return YES; }

// Each narrow argument as the method sees it, widened to int.
int WeighNarrow(id, SEL, signed char c, unsigned char uc, short s, unsigned short us, BOOL b) {
    return c * 1 + uc * 1000 + s * 1000000 + us + (b ? 7 : 0);
}
Three Swap(id, SEL, Three t, double k) {
    return Three{static_cast<unsigned char>(t.c * k), t.b, t.a};
}
Twelve Spread(id, SEL, int v, Three t) { return Twelve{v, t.a + t.b + t.c, -v}; }
Forty Fill(id, SEL, double base) {
    Forty f{};
    for (int i = 0; i < 5; ++i) f.d[i] = base + i;
    return f;
}
// 2 + 7 * 4 words: beyond what a call from stack words covers.
float SumSevenRects(id, SEL, NSRect a, NSRect b, NSRect c, NSRect d, NSRect e, NSRect f, NSRect g) {
    float sum = 0;
    for (const NSRect &r : {a, b, c, d, e, f, g}) sum += r.origin.x + r.origin.y + r.size.width + r.size.height;
    return sum;
}
// Methods without arguments of each result kind, and a setter of one word, which keep what they
// are given in the instance's probe state.
struct Kept {
    float scale = 0;
    id object = nil;
    int calls = 0;
};
Kept gKept;
float Scale(id, SEL) { return 2.5f; }
NSPoint Corner(id, SEL) { return NSMakePoint(-3, 4.5f); }
NSRect Bounds(id, SEL) { return NSMakeRect(1, -2, 30, 40.25f); }
unsigned int Large(id, SEL) { return 0xFEDCBA98u; }
void Touch(id, SEL) { ++gKept.calls; }
void SetScale(id, SEL, float scale) { gKept.scale = scale; }
void SetObject(id, SEL, id object) { gKept.object = object; }

// Exactly 16 words: self, _cmd, three rectangles and two integers.
long long LastOfSixteenWords(id, SEL, NSRect, NSRect, NSRect, int, int last) { return last * 3LL; }

Class ShapesClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(Cls("NSObject"), "CallShapesProbe", 0);
        objc::AddMethod(made, "negativeChar", &NegativeChar);
        objc::AddMethod(made, "negativeShort", &NegativeShort);
        objc::AddMethod(made, "largeUnsignedShort", &LargeUnsignedShort);
        objc::AddMethod(made, "yes", &Yes);
        objc::AddMethod(made, "weigh:uc:s:us:b:", &WeighNarrow);
        objc::AddMethod(made, "swap:by:", &Swap);
        objc::AddMethod(made, "spread:with:", &Spread);
        objc::AddMethod(made, "fill:", &Fill);
        objc::AddMethod(made, "sumSeven:", &SumSevenRects);
        objc::AddMethod(made, "lastOfSixteen:", &LastOfSixteenWords);
        objc::AddMethod(made, "scale", &Scale);
        objc::AddMethod(made, "corner", &Corner);
        objc::AddMethod(made, "bounds", &Bounds);
        objc::AddMethod(made, "large", &Large);
        objc::AddMethod(made, "touch", &Touch);
        objc::AddMethod(made, "setScale:", &SetScale);
        objc::AddMethod(made, "setObject:", &SetObject);
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

class CallShapesTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        probe_ = objc::Send<id>(ShapesClass(), Sel("new"));
    }
    void TearDown() override {
        objc::Send<void>(probe_, Sel("release"));
        PlatformTest::TearDown();
    }
    id probe_ = nil;
};

TEST_F(CallShapesTest, NarrowResultsKeepTheirSignAndNarrowArgumentsArriveWidenedByTheirOwnType) {
    EXPECT_EQ(objc::Send<signed char>(probe_, Sel("negativeChar")), -5);
    EXPECT_EQ(objc::Send<short>(probe_, Sel("negativeShort")), -300);
    EXPECT_EQ(objc::Send<unsigned short>(probe_, Sel("largeUnsignedShort")), 65000);
    EXPECT_EQ(objc::Send<BOOL>(probe_, Sel("yes")), YES);
    int weighed = objc::Send<int, signed char, unsigned char, short, unsigned short, BOOL>(
        probe_, Sel("weigh:uc:s:us:b:"), static_cast<signed char>(-1), static_cast<unsigned char>(255),
        static_cast<short>(-2), static_cast<unsigned short>(65535), static_cast<BOOL>(YES));
    EXPECT_EQ(weighed, -1 + 255000 - 2000000 + 65535 + 7);
}

TEST_F(CallShapesTest, StructuresOfOddSizesPassBothWays) {
    Three swapped = objc::Send<Three, Three, double>(probe_, Sel("swap:by:"), Three{1, 2, 30}, 2.0);
    EXPECT_EQ(swapped.a, 60);
    EXPECT_EQ(swapped.b, 2);
    EXPECT_EQ(swapped.c, 1);

    Twelve spread = objc::Send<Twelve, int, Three>(probe_, Sel("spread:with:"), 9, Three{1, 2, 3});
    EXPECT_EQ(spread.x, 9);
    EXPECT_EQ(spread.y, 6);
    EXPECT_EQ(spread.z, -9);

    Forty filled = objc::Send<Forty, double>(probe_, Sel("fill:"), 0.5);
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(filled.d[i], 0.5 + i) << "element " << i;
}

// The first send of a selector to a class learns its method; later ones take the short way
// that a method already learnt allows. Both must give the same answers.
TEST_F(CallShapesTest, EveryShortShapeAnswersAlikeOnTheFirstSendAndTheNext) {
    gKept = Kept{};
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(objc::Send<float>(probe_, Sel("scale")), 2.5f);
        NSPoint corner = objc::Send<NSPoint>(probe_, Sel("corner"));
        EXPECT_EQ(corner.x, -3.0f);
        EXPECT_EQ(corner.y, 4.5f);
        NSRect bounds = objc::Send<NSRect>(probe_, Sel("bounds"));
        EXPECT_EQ(bounds.origin.x, 1.0f);
        EXPECT_EQ(bounds.origin.y, -2.0f);
        EXPECT_EQ(bounds.size.width, 30.0f);
        EXPECT_EQ(bounds.size.height, 40.25f);
        EXPECT_EQ(objc::Send<unsigned int>(probe_, Sel("large")), 0xFEDCBA98u);
        EXPECT_EQ(objc::Send<signed char>(probe_, Sel("negativeChar")), -5);
        objc::Send<void>(probe_, Sel("touch"));
        EXPECT_EQ(gKept.calls, round);
        objc::Send<void, float>(probe_, Sel("setScale:"), 0.125f * round);
        EXPECT_EQ(gKept.scale, 0.125f * round);
        objc::Send<void, id>(probe_, Sel("setObject:"), round % 2 ? probe_ : nil);
        EXPECT_EQ(gKept.object, round % 2 ? probe_ : nil);
    }
}

TEST_F(CallShapesTest, SignaturesAtAndBeyondSixteenWordsPassEveryArgument) {
    NSRect r[7];
    for (int i = 0; i < 7; ++i) r[i] = NSMakeRect(i, 10 * i, 100 * i, 1000 * i);
    float sum = objc::Send<float, NSRect, NSRect, NSRect, NSRect, NSRect, NSRect, NSRect>(
        probe_, Sel("sumSeven:"), r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
    EXPECT_FLOAT_EQ(sum, 1111.0f * (0 + 1 + 2 + 3 + 4 + 5 + 6));

    long long last = objc::Send<long long, NSRect, NSRect, NSRect, int, int>(probe_, Sel("lastOfSixteen:"), r[1], r[2],
                                                                             r[3], 8, 1 << 30);
    EXPECT_EQ(last, 3LL << 30);
}

}  // namespace
