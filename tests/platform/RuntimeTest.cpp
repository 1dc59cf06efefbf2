// The object runtime: classes, typed sends through libffi, nil and unknown messages, exceptions,
// receiver checks, the message trace and the optional superclass query.
#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "Support.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// ---------- a test class made at run time, with methods of many signatures ----------

int SumInts(id, SEL, int a, int b) { return a + b; }
NSRect Scale(id, SEL, NSRect r, float k) {
    return NSMakeRect(r.origin.x * k, r.origin.y * k, r.size.width * k, r.size.height * k);
}
double Mix(id, SEL, signed char c, long long q, double d, float f, unsigned short s) {
    return double(c) + double(q) + d + double(f) + double(s);
}
NSPoint MakePoint(id, SEL, double x, double y) { return NSMakePoint(float(x), float(y)); }
void SetWidth(id, SEL, float) {}
void SetFrameDisplay(id, SEL, NSRect, BOOL) {}
void Describe3(id, SEL, id, id, Class) {}
void RaiseNamed(id, SEL, id name) { TKVRaiseException(name, "raised inside a method"); }
void ThrowStd(id, SEL) { throw std::runtime_error("a C++ exception"); }
long long Wide(id, SEL, unsigned long long v) { return (long long)(v * 2); }

// Returns the address of the object at `index` in the array, reached through a platform method
// that raises NSRangeException itself.
// A notification's observer, called by the notification center: it sends a message of its own.
void Heard(id self, SEL, id) { objc::Send<void, float>(self, Sel("setWidth:"), 7.0f); }

id Forward(id, SEL, id array, NSUInteger index) {
    return objc::Send<id, NSUInteger>(array, Sel("objectAtIndex:"), index);
}

Class ProbeClass() {
    static Class probe = [] {
        Class cls = objc_allocateClassPair(Cls("NSObject"), "Probe", 0);
        objc::AddMethod(cls, "sum:and:", &SumInts);
        objc::AddMethod(cls, "scale:by:", &Scale);
        objc::AddMethod(cls, "mix:q:d:f:s:", &Mix);
        objc::AddMethod(cls, "pointX:y:", &MakePoint);
        objc::AddMethod(cls, "setWidth:", &SetWidth);
        objc::AddMethod(cls, "setFrame:display:", &SetFrameDisplay);
        objc::AddMethod(cls, "take:and:class:", &Describe3);
        objc::AddMethod(cls, "raiseNamed:", &RaiseNamed);
        objc::AddMethod(cls, "throwStd", &ThrowStd);
        objc::AddMethod(cls, "wide:", &Wide);
        objc::AddMethod(cls, "forward:at:", &Forward);
        objc::AddMethod(cls, "heard:", &Heard);
        objc_registerClassPair(cls);
        return cls;
    }();
    return probe;
}

class RuntimeTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        probe_ = objc::Send<id>(ProbeClass(), Sel("new"));
    }
    void TearDown() override {
        objc::Send<void>(probe_, Sel("release"));
        TKVTraceSetEnabled(NO);
        TKVTraceClear();
        PlatformTest::TearDown();
    }
    id probe_ = nil;
};

// ---------- typed sends reach the method with every argument intact ----------

TEST_F(RuntimeTest, ArgumentsAndResultsOfEveryKindPassThroughTheCall) {
    EXPECT_EQ((objc::Send<int, int, int>(probe_, Sel("sum:and:"), 40, 2)), 42);

    NSRect scaled = objc::Send<NSRect, NSRect, float>(probe_, Sel("scale:by:"), NSMakeRect(1, 2, 3, 4), 2.5f);
    EXPECT_FLOAT_EQ(scaled.origin.x, 2.5f);
    EXPECT_FLOAT_EQ(scaled.origin.y, 5.0f);
    EXPECT_FLOAT_EQ(scaled.size.width, 7.5f);
    EXPECT_FLOAT_EQ(scaled.size.height, 10.0f);

    double mixed = objc::Send<double, signed char, long long, double, float, unsigned short>(
        probe_, Sel("mix:q:d:f:s:"), (signed char)-3, 1LL << 40, 0.25, 0.5f, (unsigned short)65535);
    EXPECT_DOUBLE_EQ(mixed, -3.0 + double(1LL << 40) + 0.25 + 0.5 + 65535.0);

    NSPoint p = objc::Send<NSPoint, double, double>(probe_, Sel("pointX:y:"), 1.5, -2.0);
    EXPECT_FLOAT_EQ(p.x, 1.5f);
    EXPECT_FLOAT_EQ(p.y, -2.0f);

    EXPECT_EQ((objc::Send<long long, unsigned long long>(probe_, Sel("wide:"), 1ULL << 35)), 1LL << 36);
}

// ---------- nil receivers ----------

// A result that 32-bit Intel returns in registers reads as zeros; a structure returned through
// the caller's memory keeps what the caller had there.
struct NilCase {
    const char *encoding;
    size_t resultSize;
    bool zeroed;
};

void PrintTo(const NilCase &c, std::ostream *os) { *os << '"' << c.encoding << '"'; }

class NilReceiverTest : public ::testing::TestWithParam<NilCase> {};

TEST_P(NilReceiverTest, ZeroesRegisterResultsAndLeavesMemoryResultsAsTheCallerHadThem) {
    unsigned char buffer[32];
    std::memset(buffer, 0xAB, sizeof buffer);
    objc_msgSendTyped(buffer, nil, Sel("anything"), GetParam().encoding, nullptr);
    const unsigned char expected = GetParam().zeroed ? 0 : 0xAB;
    for (size_t i = 0; i < GetParam().resultSize; ++i) EXPECT_EQ(buffer[i], expected) << "byte " << i;
    for (size_t i = GetParam().resultSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xAB) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Results, NilReceiverTest,
    ::testing::Values(NilCase{"i@:", 4, true}, NilCase{"d@:", 8, true}, NilCase{"@@:", 4, true},
                      NilCase{"c@:", 1, true}, NilCase{"s@:i", 2, true}, NilCase{"q@:", 8, true},
                      NilCase{"f@:", 4, true}, NilCase{"r^v@:", 4, true}, NilCase{"{_NSPoint=ff}@:", 8, true},
                      NilCase{"{_NSSize=ff}@:", 8, true}, NilCase{"{_NSRange=II}@:", 8, true},
                      NilCase{"{One=c}@:", 1, true}, NilCase{"{Pair=cc}@:", 2, true},
                      NilCase{"{Three=ccc}@:", 3, false}, NilCase{"{Six=sss}@:", 6, false},
                      NilCase{"{_NSRect={_NSPoint=ff}{_NSSize=ff}}@:", 16, false},
                      NilCase{"{_NSRect={_NSPoint=ff}{_NSSize=ff}}@:{_NSPoint=ff}d", 16, false}));

// Restores the switch however the test ends.
struct PoisonOn {
    PoisonOn() { TKVSetNilStructPoison(YES); }
    ~PoisonOn() { TKVSetNilStructPoison(NO); }
};

TEST(NilReceiver, PoisonFillsOnlyTheStructuresReturnedInMemory) {
    const id nothing = nil;
    float poison;
    std::memset(&poison, TKVNilStructPoisonByte, sizeof poison);
    ASSERT_EQ(TKVNilStructPoisonIsOn(), NO) << "off at start";
    {
        PoisonOn on;
        EXPECT_EQ(TKVNilStructPoisonIsOn(), YES);
        NSRect r = objc::Send<NSRect>(nothing, Sel("frame"));
        for (float component : {r.origin.x, r.origin.y, r.size.width, r.size.height})
            EXPECT_EQ(component, poison) << "even over a result the caller had zeroed";
        EXPECT_EQ(objc::Send<NSPoint>(nothing, Sel("origin")).x, 0.0f);
        EXPECT_EQ(objc::Send<NSSize>(nothing, Sel("size")).height, 0.0f);
        EXPECT_EQ(objc::Send<double>(nothing, Sel("doubleValue")), 0.0);
        EXPECT_EQ(objc::Send<long long>(nothing, Sel("longLongValue")), 0);
    }
    NSRect r = objc::Send<NSRect>(nothing, Sel("frame"));
    EXPECT_EQ(r.size.width, 0.0f) << "switched off, the caller's zeroed result is left alone";
    EXPECT_EQ(r.origin.y, 0.0f);
}

// The answer for an encoding may be remembered by its address only when the text there never
// changes: a sender's own buffer, rewritten between two messages, is read afresh each time.
TEST(NilReceiver, AnEncodingRewrittenInTheSendersBufferIsReadAfresh) {
    char types[64];
    unsigned char buffer[16];
    for (int round = 0; round < 2; ++round) {
        std::strcpy(types, "q@:");
        std::memset(buffer, 0xAB, sizeof buffer);
        objc_msgSendTyped(buffer, nil, Sel("value"), types, nullptr);
        EXPECT_EQ(buffer[7], 0) << "a long long reads as zero";
        EXPECT_EQ(buffer[8], 0xAB);
        std::strcpy(types, "{_NSRect={_NSPoint=ff}{_NSSize=ff}}@:");
        std::memset(buffer, 0xAB, sizeof buffer);
        objc_msgSendTyped(buffer, nil, Sel("value"), types, nullptr);
        EXPECT_EQ(buffer[0], 0xAB) << "a rectangle is left as the caller had it";
        std::strcpy(types, "c@:");
        std::memset(buffer, 0xAB, sizeof buffer);
        objc_msgSendTyped(buffer, nil, Sel("value"), types, nullptr);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[1], 0xAB) << "one byte only";
    }
    const char *interned = objc_internTypeEncoding("s@:");
    EXPECT_EQ(interned, objc_internTypeEncoding("s@:"));
    for (int round = 0; round < 2; ++round) {
        std::memset(buffer, 0xAB, sizeof buffer);
        objc_msgSendTyped(buffer, nil, Sel("value"), interned, nullptr);
        EXPECT_EQ(buffer[1], 0);
        EXPECT_EQ(buffer[2], 0xAB) << "two bytes only";
    }
}

TEST(NilReceiver, MessagesToNilAreNeitherCheckedForTypesNorForSelectors) {
    id nothing = nil;
    EXPECT_NO_THROW((objc::Send<void, double>(nothing, Sel("setWidth:"), 3.0))) << "a float setter sent a double";
    EXPECT_NO_THROW(objc::Send<id>(nothing, Sel("noSuchSelectorAnywhere")));
}

// ---------- unknown selectors ----------

TEST_F(RuntimeTest, UnknownSelectorRaisesInvalidArgumentNamingReceiverAndSelector) {
    struct Case {
        id receiver;
        const char *pattern;
    };
    id object = New("NSObject");
    const Case cases[] = {
        {object, "-\\[NSObject fooBar:\\]: unrecognized selector sent to instance 0x[0-9a-f]+"},
        {reinterpret_cast<id>(Cls("NSObject")), "\\+\\[NSObject fooBar:\\]: unrecognized selector sent to class 0x[0-9a-f]+"},
    };
    for (const Case &c : cases) {
        bool caught = false;
        try {
            objc::Send<void, int>(c.receiver, Sel("fooBar:"), 1);
        } catch (id e) {
            caught = true;
            EXPECT_EQ(Text(objc::Send<id>(e, Sel("name"))), "NSInvalidArgumentException");
            EXPECT_THAT(Text(objc::Send<id>(e, Sel("reason"))), MatchesRegex(c.pattern));
            EXPECT_TRUE((objc::Send<BOOL, Class>(e, Sel("isKindOfClass:"), Cls("NSException"))));
        }
        EXPECT_TRUE(caught);
    }
    objc::Send<void>(object, Sel("release"));
}

// ---------- type checking of sends ----------

TEST(TypedSendDeathTest, DoublePassedWhereTheMethodTakesFloatAborts) {
    id probe = objc::Send<id>(ProbeClass(), Sel("new"));
    EXPECT_DEATH((objc::Send<void, double>(probe, Sel("setWidth:"), 3.0)),
                 "wrongly typed message -\\[Probe setWidth:\\]: sent with encoding \"v@:d\" but the method's "
                 "encoding is \"v@:f\"");
    EXPECT_DEATH(objc::Send<int>(probe, Sel("sum:and:")), "wrongly typed message -\\[Probe sum:and:\\]");
    objc::Send<void>(probe, Sel("release"));
}

TEST(TypedSend, LongMatchesIntAndQualifiersAndOffsetsAreIgnored) {
    Class cls = objc_allocateClassPair(Cls("NSObject"), "EncodingProbe", 0);
    ASSERT_TRUE(class_addMethod(cls, Sel("sum:and:"), reinterpret_cast<IMP>(&SumInts), "i16@0:4l8i12"));
    objc_registerClassPair(cls);
    id obj = objc::Send<id>(cls, Sel("new"));
    int a = 5, b = 6, result = 0;
    void *args[] = {&a, &b};
    objc_msgSendTyped(&result, obj, Sel("sum:and:"), "i@:il", args);
    EXPECT_EQ(result, 11);
    EXPECT_EQ((objc::Send<int, long, int>(obj, Sel("sum:and:"), 1L, 2)), 3);
    objc::Send<void>(obj, Sel("release"));
}

TEST(TypedSendDeathTest, MethodWithAnUnparsableEncodingIsRefused) {
    Class cls = objc_allocateClassPair(Cls("NSObject"), "BadEncodingProbe", 0);
    EXPECT_DEATH(class_addMethod(cls, Sel("bad"), reinterpret_cast<IMP>(&SetWidth), "v@:[4i]"),
                 "bad type encoding \"v@:\\[4i\\]\"");
    EXPECT_DEATH(class_addMethod(cls, Sel("bad"), reinterpret_cast<IMP>(&SetWidth), "vf"),
                 "bad type encoding \"vf\"");
}

// ---------- receivers are checked before their memory is read ----------

TEST(ReceiverCheckDeathTest, MadeUpOrReleasedReceiverAbortsWithSelectorAndAddress) {
    EXPECT_DEATH(objc::Send<id>(reinterpret_cast<id>(0x1234), Sel("retain")),
                 "message retain sent to 0x1234, which is not a live object");
    id obj = New("NSObject");
    objc::Send<void>(obj, Sel("release"));
    EXPECT_DEATH((objc::Send<void, float>(obj, Sel("setWidth:"), 1.0f)), "message setWidth: sent to 0x[0-9a-f]+, which is not a live object");
}

// ---------- exceptions cross libffi ----------

TEST_F(RuntimeTest, ExceptionsThrownInsideMethodsReachTheSender) {
    id name = TKVConstantString("ProbeException");
    try {
        objc::Send<void, id>(probe_, Sel("raiseNamed:"), name);
        ADD_FAILURE() << "no exception";
    } catch (id e) {
        EXPECT_EQ(objc::Send<id>(e, Sel("name")), name);
        EXPECT_EQ(Text(objc::Send<id>(e, Sel("reason"))), "raised inside a method");
    }

    EXPECT_THROW(objc::Send<void>(probe_, Sel("throwStd")), std::runtime_error);

    // Two levels of ffi: the test method sends to a platform method that raises.
    id array = objc::Send<id>(Cls("NSMutableArray"), Sel("array"));
    try {
        objc::Send<id, id, NSUInteger>(probe_, Sel("forward:at:"), array, 3);
        ADD_FAILURE() << "no exception";
    } catch (id e) {
        EXPECT_EQ(objc::Send<id>(e, Sel("name")), NSRangeException);
    }
}

void ExitWithExceptionName(id exception) {
    std::fprintf(stderr, "handler saw %s\n", Text(objc::Send<id>(exception, Sel("name"))).c_str());
    std::fflush(stderr);
    std::_Exit(3);
}

[[noreturn]] void ThrowUncaught(id exception) noexcept { objc_exception_throw(exception); }

TEST(UncaughtExceptionDeathTest, HandlerIsCalledWithTheExceptionThatEscaped) {
    id pool = New("NSAutoreleasePool");
    NSSetUncaughtExceptionHandler(&ExitWithExceptionName);
    EXPECT_EQ(NSGetUncaughtExceptionHandler(), &ExitWithExceptionName);
    id exception = objc::Send<id, id, id, id>(Cls("NSException"), Sel("exceptionWithName:reason:userInfo:"),
                                              TKVConstantString("EscapedException"), TKVConstantString("why"), nil);
    EXPECT_EXIT(ThrowUncaught(exception), ::testing::ExitedWithCode(3), "handler saw EscapedException");
    NSSetUncaughtExceptionHandler(nullptr);
    EXPECT_DEATH(ThrowUncaught(exception), "uncaught exception of class NSException: why");
    objc::Send<void>(pool, Sel("drain"));
}

// ---------- run-time subclasses ----------

int gChildAllocs = 0;
id ChildAlloc(objc_class *self, SEL) {
    ++gChildAllocs;
    return objc::SendSuper<id>(reinterpret_cast<id>(self), Cls("NSMutableArray"), Sel("alloc"));
}
id ChildDescription(id self, SEL) {
    id inherited = objc::SendSuper<id>(self, Cls("NSMutableArray"), Sel("description"));
    return objc::Send<id, id>(TKVConstantString("child "), Sel("stringByAppendingString:"), inherited);
}

TEST_F(RuntimeTest, SubclassOfAPlatformClassGetsItsStorageAndInheritsAndOverrides) {
    static Class child = [] {
        Class cls = objc_allocateClassPair(Cls("NSMutableArray"), "ChildArray", 0);
        objc::AddMethod(object_getClass(reinterpret_cast<id>(cls)), "alloc", &ChildAlloc);
        objc::AddMethod(cls, "description", &ChildDescription);
        objc_registerClassPair(cls);
        return cls;
    }();
    EXPECT_EQ(objc_allocateClassPair(Cls("NSObject"), "ChildArray", 0), Nil) << "names are unique";
    EXPECT_EQ(objc_getClass("ChildArray"), child);
    EXPECT_EQ(child->super_class, Cls("NSMutableArray"));

    long arraysBefore = TKVLiveObjectCount("NSMutableArray");
    int allocsBefore = gChildAllocs;
    id array = objc::Send<id>(child, Sel("new"));
    EXPECT_EQ(gChildAllocs, allocsBefore + 1) << "the overriding class method ran";
    EXPECT_EQ(TKVLiveObjectCount("ChildArray"), 1);
    EXPECT_EQ(TKVLiveObjectCount("NSMutableArray"), arraysBefore) << "counted under its exact class only";

    id element = New("NSObject");
    objc::Send<void, id>(array, Sel("addObject:"), element);
    EXPECT_EQ(TKVRetainCount(element), 2u);
    EXPECT_EQ(objc::Send<NSUInteger>(array, Sel("count")), 1u);
    EXPECT_THAT(Text(objc::Send<id>(array, Sel("description"))), HasSubstr("child ("));

    objc::Send<void>(array, Sel("release"));
    EXPECT_EQ(TKVLiveObjectCount("ChildArray"), 0);
    EXPECT_EQ(TKVRetainCount(element), 1u) << "the inherited C++ destructor released the element";
    objc::Send<void>(element, Sel("release"));
}

TEST(ClassRecords, MethodTablesAnswerAddReplaceAndRespond) {
    Class cls = objc_allocateClassPair(Cls("NSObject"), "TableProbe", 0);
    EXPECT_EQ(objc_getClass("TableProbe"), Nil) << "not found before it is registered";
    EXPECT_TRUE(objc::AddMethod(cls, "sum:and:", &SumInts));
    EXPECT_FALSE(objc::AddMethod(cls, "sum:and:", &SumInts)) << "a second add of the same name fails";
    objc_registerClassPair(cls);
    EXPECT_EQ(class_replaceMethod(cls, Sel("sum:and:"), reinterpret_cast<IMP>(&SumInts), "i@:ii"),
              reinterpret_cast<IMP>(&SumInts));
    EXPECT_STREQ(class_getMethodTypeEncoding(cls, Sel("sum:and:")), "i@:ii");
    EXPECT_STREQ(class_getMethodTypeEncoding(cls, Sel("retain")), "@@:") << "inherited from NSObject";
    EXPECT_TRUE(class_respondsToSelector(cls, Sel("retain")));
    EXPECT_FALSE(class_respondsToSelector(cls, Sel("fooBar")));
    EXPECT_TRUE(class_respondsToSelector(object_getClass(reinterpret_cast<id>(cls)), Sel("alloc")));
    EXPECT_TRUE(class_isMetaClass(object_getClass(reinterpret_cast<id>(cls))));
    EXPECT_FALSE(class_isMetaClass(cls));
    EXPECT_STREQ(class_getName(cls), "TableProbe");
    EXPECT_EQ(sel_registerName("sum:and:"), sel_getUid("sum:and:"));
    EXPECT_STREQ(sel_getName(Sel("sum:and:")), "sum:and:");
}

// ---------- the optional superclass query ----------

bool RunningAgainstLegacyPlatform() {
    const char *path = std::getenv("LD_LIBRARY_PATH");
    return path && std::strstr(path, "/lib/legacy");
}

TEST(OptionalNames, SuperclassQueryExistsExceptInTheLegacyVariant) {
    if (RunningAgainstLegacyPlatform()) {
        EXPECT_TRUE(reinterpret_cast<void *>(&class_getSuperclass) == nullptr);
    } else {
        ASSERT_TRUE(reinterpret_cast<void *>(&class_getSuperclass) != nullptr);
        EXPECT_EQ(class_getSuperclass(Cls("NSMutableArray")), Cls("NSArray"));
        EXPECT_EQ(class_getSuperclass(Cls("NSObject")), Nil);
    }
    // The record's head is public either way.
    EXPECT_EQ(Cls("NSMutableArray")->super_class, Cls("NSArray"));
}

// ---------- the message trace ----------

TEST_F(RuntimeTest, TraceRecordsOutermostSendsInTheDocumentedFormat) {
    id element = New("NSObject");
    id array = objc::Send<id>(Cls("NSMutableArray"), Sel("array"));
    std::vector<std::string> sunk;
    TKVTraceSetSink([](const char *line, void *context) { static_cast<std::vector<std::string> *>(context)->push_back(line); },
                    &sunk);
    TKVTraceClear();
    TKVTraceSetEnabled(YES);
    objc::Send<void, NSRect, BOOL>(probe_, Sel("setFrame:display:"), NSMakeRect(10, 20, 300, 200), YES);
    objc::Send<void, float>(probe_, Sel("setWidth:"), 2.5f);
    objc::Send<void, id, id, Class>(probe_, Sel("take:and:class:"), TKVConstantString("text"), nil, Cls("NSArray"));
    objc::Send<void, id>(array, Sel("addObject:"), element);  // retains inside: not traced
    objc::Send<Class>(Cls("NSObject"), Sel("class"));
    CFRetain(element);  // platform C functions do not show their own sends
    CFRelease(element);
    objc::Send<NSRect>(static_cast<id>(nil), Sel("frame"));
    TKVTraceSetEnabled(NO);
    objc::Send<void, float>(probe_, Sel("setWidth:"), 1.0f);
    TKVTraceSetSink(nullptr, nullptr);

    std::vector<std::string> lines;
    for (size_t i = 0; TKVTraceLine(i); ++i) lines.push_back(TKVTraceLine(i));
    EXPECT_THAT(lines, ::testing::ElementsAre("-[Probe setFrame:display:] {{10, 20}, {300, 200}} YES",
                                              "-[Probe setWidth:] 2.5",
                                              "-[Probe take:and:class:] @\"text\" nil NSArray",
                                              "-[NSMutableArray addObject:] <NSObject>", "+[NSObject class]",
                                              "-[nil frame]"));
    EXPECT_EQ(TKVTraceCount(), lines.size());
    EXPECT_EQ(sunk, lines);
    objc::Send<void>(element, Sel("release"));
}

// A method defined outside the platform sends from outside, even when a platform method called
// it: an application's notification handler is traced, the center's own work is not.
class RuntimeCallbackTest : public RuntimeTest {
protected:
    void SetUp() override {
        // The default center lives as long as the process: made before the count starts.
        center = objc::Send<id>(Cls("NSNotificationCenter"), Sel("defaultCenter"));
        RuntimeTest::SetUp();
    }
    id center = nil;
};

TEST_F(RuntimeCallbackTest, TraceRecordsWhatAMethodDefinedOutsideSendsWhenThePlatformCallsIt) {
    id name = TKVConstantString("ProbeHeard");
    objc::Send<void, id, SEL, id, id>(center, Sel("addObserver:selector:name:object:"), probe_, Sel("heard:"), name, nil);
    TKVTraceClear();
    TKVTraceSetEnabled(YES);
    objc::Send<void, id, id>(center, Sel("postNotificationName:object:"), name, nil);
    TKVTraceSetEnabled(NO);
    std::vector<std::string> lines;
    for (size_t i = 0; TKVTraceLine(i); ++i) lines.push_back(TKVTraceLine(i));
    EXPECT_THAT(lines, ::testing::ElementsAre("-[NSNotificationCenter postNotificationName:object:] @\"ProbeHeard\" nil",
                                              "-[Probe setWidth:] 7"));
    objc::Send<void, id>(center, Sel("removeObserver:"), probe_);
}

}  // namespace
