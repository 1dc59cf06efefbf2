// A message whose receiver has no method for it: handed to another object, handed over as an
// NSInvocation, or refused with Cocoa's exception.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <Foundation/Foundation.h>
#include <TKVPlatform/Testing.h>

#include <cstring>
#include <string>

#include "Support.h"

namespace {

using ::testing::MatchesRegex;

bool SameRect(NSRect a, NSRect b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int SumInts(id, SEL, int a, int b) { return a + b; }
NSRect Scaled(id, SEL, NSRect r, float k) { return NSMakeRect(r.origin.x * k, r.origin.y * k, r.size.width * k, r.size.height * k); }
id Echo(id, SEL, id obj) { return obj; }
double Half(id, SEL, double d, signed char negate) { return negate ? -d / 2 : d / 2; }
const char *FirstWord(id, SEL, const char *text) { return text; }

// The object every forwarder hands messages to.
id gTarget = nil;
// The last invocation a forwarder was handed, retained.
id gLastInvocation = nil;

id NameTarget(id, SEL, SEL) { return gTarget; }

id DescribeByTarget(id, SEL, SEL sel) { return objc::Send<id>(gTarget, Sel("methodSignatureForSelector:"), sel); }
void KeepAndInvoke(id, SEL, id invocation) {
    objc::Send<id>(invocation, Sel("retain"));
    objc::Send<void>(gLastInvocation, Sel("release"));
    gLastInvocation = invocation;
    objc::Send<void>(invocation, Sel("invokeWithTarget:"), gTarget);
}

Class Define(const char *name, const char *superclass) {
    if (Class existing = Cls(name)) return existing;
    Class cls = objc_allocateClassPair(Cls(superclass), name, 0);
    objc_registerClassPair(cls);
    return cls;
}

Class TargetClass() {
    static Class cls = [] {
        Class c = Define("ForwardingTarget", "NSObject");
        objc::AddMethod(c, "sum:and:", &SumInts);
        objc::AddMethod(c, "scaled:by:", &Scaled);
        objc::AddMethod(c, "echo:", &Echo);
        objc::AddMethod(c, "half:negate:", &Half);
        objc::AddMethod(c, "firstWord:", &FirstWord);
        return c;
    }();
    return cls;
}

Class FastForwarderClass() {
    static Class cls = [] {
        Class c = Define("FastForwarder", "NSObject");
        objc::AddMethod(c, "forwardingTargetForSelector:", &NameTarget);
        return c;
    }();
    return cls;
}

Class InvocationForwarderClass(const char *superclass) {
    std::string name = std::string("InvocationForwarderFrom") + superclass;
    Class c = Cls(name.c_str());
    if (c) return c;
    c = Define(name.c_str(), superclass);
    objc::AddMethod(c, "methodSignatureForSelector:", &DescribeByTarget);
    objc::AddMethod(c, "forwardInvocation:", &KeepAndInvoke);
    return c;
}

id Make(Class cls) { return objc::Send<id>(objc::Send<id>(cls, Sel("alloc")), Sel("init")); }
id MakeProxy(Class cls) { return objc::Send<id>(cls, Sel("alloc")); }  // NSProxy has no -init

// What every table row sends, and what it must answer, through any forwarder.
void ExpectAnswersAsTheTarget(id forwarder, const std::string &label) {
    SCOPED_TRACE(label);
    id marker = New("NSObject");
    EXPECT_EQ((objc::Send<int, int, int>(forwarder, Sel("sum:and:"), 2, 40)), 42);
    NSRect r = objc::Send<NSRect, NSRect, float>(forwarder, Sel("scaled:by:"), NSMakeRect(1, 2, 3, 4), 2.0f);
    EXPECT_TRUE(SameRect(r, NSMakeRect(2, 4, 6, 8)));
    EXPECT_EQ((objc::Send<id, id>(forwarder, Sel("echo:"), marker)), marker);
    EXPECT_EQ((objc::Send<double, double, signed char>(forwarder, Sel("half:negate:"), 5.0, 1)), -2.5);
    EXPECT_EQ((objc::Send<double, double, signed char>(forwarder, Sel("half:negate:"), 5.0, 0)), 2.5);
    objc::Send<void>(marker, Sel("release"));
}

class ForwardingTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        gTarget = Make(TargetClass());
    }
    void TearDown() override {
        objc::Send<void>(gLastInvocation, Sel("release"));
        gLastInvocation = nil;
        objc::Send<void>(gTarget, Sel("release"));
        gTarget = nil;
        PlatformTest::TearDown();
    }
};

TEST_F(ForwardingTest, EachWayOfHandingOnAnswersAsTheTargetWould) {
    struct Case {
        const char *label;
        id forwarder;
    };
    const Case cases[] = {
        {"forwardingTargetForSelector:", Make(FastForwarderClass())},
        {"forwardInvocation: on an NSObject", Make(InvocationForwarderClass("NSObject"))},
        {"forwardInvocation: on an NSProxy", MakeProxy(InvocationForwarderClass("NSProxy"))},
    };
    for (const Case &c : cases) {
        ExpectAnswersAsTheTarget(c.forwarder, c.label);
        objc::Send<void>(c.forwarder, Sel("release"));
    }
}

TEST_F(ForwardingTest, TheInvocationHoldsTheSentArgumentsByTheirTypes) {
    id forwarder = Make(InvocationForwarderClass("NSObject"));
    NSRect r = objc::Send<NSRect, NSRect, float>(forwarder, Sel("scaled:by:"), NSMakeRect(1, 2, 3, 4), 0.5f);
    EXPECT_TRUE(SameRect(r, NSMakeRect(0.5f, 1, 1.5f, 2)));
    ASSERT_NE(gLastInvocation, nil);
    EXPECT_EQ(objc::Send<SEL>(gLastInvocation, Sel("selector")), Sel("scaled:by:"));
    EXPECT_EQ(objc::Send<id>(gLastInvocation, Sel("target")), gTarget) << "invokeWithTarget: sets the target";
    NSRect sent{};
    float factor = 0;
    objc::Send<void, void *, NSInteger>(gLastInvocation, Sel("getArgument:atIndex:"), &sent, 2);
    objc::Send<void, void *, NSInteger>(gLastInvocation, Sel("getArgument:atIndex:"), &factor, 3);
    EXPECT_TRUE(SameRect(sent, NSMakeRect(1, 2, 3, 4)));
    EXPECT_EQ(factor, 0.5f);
    NSRect returned{};
    objc::Send<void, void *>(gLastInvocation, Sel("getReturnValue:"), &returned);
    EXPECT_TRUE(SameRect(returned, r));

    id signature = objc::Send<id>(gLastInvocation, Sel("methodSignature"));
    EXPECT_EQ(objc::Send<NSUInteger>(signature, Sel("numberOfArguments")), 4u);
    EXPECT_STREQ(objc::Send<const char *>(signature, Sel("methodReturnType")), "{_NSRect={_NSPoint=ff}{_NSSize=ff}}");
    EXPECT_STREQ((objc::Send<const char *, NSUInteger>(signature, Sel("getArgumentTypeAtIndex:"), 3)), "f");
    EXPECT_EQ(objc::Send<NSUInteger>(signature, Sel("methodReturnLength")), sizeof(NSRect));
    objc::Send<void>(forwarder, Sel("release"));
}

TEST_F(ForwardingTest, ASelectorNobodyImplementsIsRefusedWithCocoasText) {
    struct Case {
        const char *label;
        id receiver;
        const char *pattern;
    };
    const Case cases[] = {
        {"an NSObject with no other target", Make(FastForwarderClass()),
         "-\\[ForwardingTarget noSuchThing:\\]: unrecognized selector sent to instance 0x[0-9a-f]+"},
        {"an invocation forwarder whose target lacks it", Make(InvocationForwarderClass("NSObject")),
         "-\\[InvocationForwarderFromNSObject noSuchThing:\\]: unrecognized selector sent to instance 0x[0-9a-f]+"},
        {"a bare NSProxy subclass", MakeProxy(Define("BareProxy", "NSProxy")),
         "-\\[NSProxy methodSignatureForSelector:\\] called!.*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::string reason, name;
        try {
            objc::Send<void, int>(c.receiver, Sel("noSuchThing:"), 1);
        } catch (id e) {
            name = Text(objc::Send<id>(e, Sel("name")));
            reason = Text(objc::Send<id>(e, Sel("reason")));
        }
        EXPECT_EQ(name, "NSInvalidArgumentException");
        EXPECT_THAT(reason, MatchesRegex(c.pattern));
        objc::Send<void>(c.receiver, Sel("release"));
    }
}

TEST_F(ForwardingTest, AProxyPassesForItsTargetAndCountsItsOwnReferences) {
    id proxy = MakeProxy(InvocationForwarderClass("NSProxy"));
    EXPECT_EQ(objc::Send<Class>(proxy, Sel("class")), TargetClass()) << "introspection is forwarded";
    EXPECT_TRUE((objc::Send<BOOL, Class>(proxy, Sel("isKindOfClass:"), TargetClass())));
    EXPECT_TRUE((objc::Send<BOOL, SEL>(proxy, Sel("respondsToSelector:"), Sel("echo:"))));
    EXPECT_TRUE(objc::Send<BOOL>(proxy, Sel("isProxy")));
    EXPECT_FALSE(objc::Send<BOOL>(gTarget, Sel("isProxy")));
    EXPECT_EQ(objc::Send<Class>(InvocationForwarderClass("NSProxy"), Sel("class")), InvocationForwarderClass("NSProxy"));
    objc::Send<id>(proxy, Sel("retain"));
    EXPECT_EQ(objc::Send<NSUInteger>(proxy, Sel("retainCount")), 2u);
    objc::Send<void>(proxy, Sel("release"));
    objc::Send<void>(proxy, Sel("release"));
    EXPECT_EQ(TKVLiveObjectCount("InvocationForwarderFromNSProxy"), 0);
}

TEST_F(ForwardingTest, RetainedArgumentsAreKeptUntilTheInvocationGoes) {
    id signature = objc::Send<id, const char *>(Cls("NSMethodSignature"), Sel("signatureWithObjCTypes:"), "@@:@*");
    ASSERT_NE(signature, nil);
    id invocation = objc::Send<id, id>(Cls("NSInvocation"), Sel("invocationWithMethodSignature:"), signature);
    objc::Send<id>(invocation, Sel("retain"));
    id object = New("NSObject");
    char text[] = "first";
    objc::Send<void, void *, NSInteger>(invocation, Sel("setArgument:atIndex:"), &object, 2);
    char *textArg = text;
    objc::Send<void, void *, NSInteger>(invocation, Sel("setArgument:atIndex:"), &textArg, 3);
    objc::Send<void>(invocation, Sel("retainArguments"));
    EXPECT_TRUE(objc::Send<BOOL>(invocation, Sel("argumentsRetained")));
    EXPECT_EQ(objc::Send<NSUInteger>(object, Sel("retainCount")), 2u);
    std::strcpy(text, "later");
    const char *held = nullptr;
    objc::Send<void, void *, NSInteger>(invocation, Sel("getArgument:atIndex:"), &held, 3);
    EXPECT_STREQ(held, "first") << "a retained C string is a copy";

    std::string reason;
    try {
        objc::Send<void, void *, NSInteger>(invocation, Sel("getArgument:atIndex:"), &held, 4);
    } catch (id e) {
        reason = Text(objc::Send<id>(e, Sel("reason")));
    }
    EXPECT_THAT(reason, MatchesRegex(".*index \\(4\\) out of bounds.*"));

    objc::Send<void>(invocation, Sel("release"));
    objc::Send<void>(pool_, Sel("drain"));
    pool_ = New("NSAutoreleasePool");
    EXPECT_EQ(objc::Send<NSUInteger>(object, Sel("retainCount")), 1u) << "the invocation gave its reference back";
    objc::Send<void>(object, Sel("release"));
}

TEST_F(ForwardingTest, SignaturesReadFromEncodingsOrNoneForBadText) {
    struct Case {
        const char *types;
        bool valid;
        NSUInteger arguments;
    };
    const Case cases[] = {
        {"v@:", true, 2}, {"i16@0:4l8i12", true, 4}, {"v@:^{_NSRect={_NSPoint=ff}{_NSSize=ff}}", true, 3},
        {"v", false, 0}, {"v@:[4i]", false, 0}, {"", false, 0}, {nullptr, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.types ? c.types : "(null)");
        id s = objc::Send<id, const char *>(Cls("NSMethodSignature"), Sel("signatureWithObjCTypes:"), c.types);
        EXPECT_EQ(s != nil, c.valid);
        if (s) EXPECT_EQ(objc::Send<NSUInteger>(s, Sel("numberOfArguments")), c.arguments);
    }
    id s = objc::Send<id, const char *>(Cls("NSMethodSignature"), Sel("signatureWithObjCTypes:"), "i16@0:4l8i12");
    EXPECT_STREQ((objc::Send<const char *, NSUInteger>(s, Sel("getArgumentTypeAtIndex:"), 2)), "l") << "offsets left out";
}

TEST(ForwardingDeathTest, ASendTypedOtherwiseThanTheDescribedMethodAborts) {
    id target = Make(TargetClass());
    gTarget = target;
    id forwarder = Make(InvocationForwarderClass("NSObject"));
    EXPECT_DEATH((objc::Send<int, double, int>(forwarder, Sel("sum:and:"), 2.0, 3)),
                 "wrongly typed message -\\[InvocationForwarderFromNSObject sum:and:\\]");
    objc::Send<void>(forwarder, Sel("release"));
    objc::Send<void>(target, Sel("release"));
    gTarget = nil;
}

}  // namespace
