// Host objects: header and instance data, reference counts, constructors and destructors along
// the chain, direct fields and the references they hold, creation by name.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

using hosttest::Entry;
using hosttest::HostTest;
using hosttest::TakeLog;
using host::Value;

struct LifecycleCase {
    const char *className;
    const char *constructed;
    const char *destructed;
};

void PrintTo(const LifecycleCase &c, std::ostream *os) { *os << c.className; }

class Lifecycle : public HostTest, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(Lifecycle, ConstructorsRunRootFirstAndDestructorsLeafFirstWhenTheLastReferenceGoes) {
    const LifecycleCase &c = GetParam();
    REALobject raw = host.NewInstance(c.className);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(TakeLog(), c.constructed);
    {
        Value a = Value::AdoptObject(raw);
        Value b = a;  // a second reference
        EXPECT_EQ(host.RefCount(raw), 2);
        EXPECT_EQ(host.LiveObjects(c.className), 1);
        a = Value();
        EXPECT_EQ(TakeLog(), "") << "destroyed while referenced";
        EXPECT_EQ(host.RefCount(raw), 1);
    }
    EXPECT_EQ(TakeLog(), c.destructed);
    EXPECT_EQ(host.LiveObjects(c.className), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Chain, Lifecycle,
    ::testing::Values(LifecycleCase{"FixtureBase", "construct FixtureBase\n", "destruct FixtureBase\n"},
                      // no constructor or destructor of its own: its superclass's run
                      LifecycleCase{"FixtureMiddle", "construct FixtureBase\n", "destruct FixtureBase\n"},
                      LifecycleCase{"FixtureLeaf", "construct FixtureBase\nconstruct FixtureLeaf\n",
                                    "destruct FixtureLeaf\ndestruct FixtureBase\n"}));

TEST_F(HostTest, InstanceDataFollowsTheHeaderZeroedAndSizedByTheLargestLevel) {
    Value leaf = Value::AdoptObject(host.NewInstance("FixtureLeaf"));
    TakeLog();
    auto *bytes = reinterpret_cast<unsigned char *>(leaf.AsObject());
    uint32_t magic;
    std::memcpy(&magic, bytes + 8, sizeof magic);
    EXPECT_EQ(magic, host::kObjectMagic);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(bytes[24 + i], 0) << "instance data byte " << i;
    // Every level reads the same block: FixtureMiddle's field at 24 lies beyond FixtureBase's 24 bytes.
    host.Set(leaf, "Extra", Value::Integer(77));
    host.Set(leaf, "Handle", Value::Integer(5));
    EXPECT_EQ(InstanceData<int32_t>(leaf.AsObject())[6], 77);
    EXPECT_EQ(InstanceData<int32_t>(leaf.AsObject())[0], 5);
    EXPECT_EQ(host.Get(leaf, "Extra").AsInteger(), 77);
    EXPECT_EQ(host.Get(leaf, "Twice").AsInteger(), 10) << "a superclass method sees the same data";
    leaf = Value();
    TakeLog();
}

// The block of an instance that died may serve the next instance of its size: whatever the dead
// one held, the new one starts zeroed, and the references its fields held were given back.
TEST_F(HostTest, AnInstanceMadeAfterOneDiedStartsZeroedWhicheverBlockItGets) {
    for (int round = 0; round < 3; ++round) {
        Value leaf = Value::AdoptObject(host.NewInstance("FixtureLeaf"));
        EXPECT_EQ(host.Get(leaf, "Extra").AsInteger(), 0) << "round " << round;
        EXPECT_EQ(host.Get(leaf, "Handle").AsInteger(), 0) << "round " << round;
        EXPECT_TRUE(host.Get(leaf, "Label").IsNil()) << "round " << round;
        EXPECT_EQ(host.Get(leaf, "Scale").AsDouble(), 0.0) << "round " << round;
        host.Set(leaf, "Extra", Value::Integer(77));
        host.Set(leaf, "Handle", Value::Integer(-1));
        host.Set(leaf, "Label", host.String("held"));
        host.Set(leaf, "Scale", Value::Double(2.5));
    }
    EXPECT_EQ(host.LiveObjects("FixtureLeaf"), 0);
    TakeLog();
}

// Records come and go in any order among many: each dead one is refused, each live one answered.
TEST_F(HostTest, LivenessHoldsForEveryObjectWhateverTheOrderTheyDieIn) {
    std::vector<Value> objects;
    std::vector<REALobject> raw;
    for (int i = 0; i < 300; ++i) {
        objects.push_back(NewBase(i));
        raw.push_back(objects.back().AsObject());
    }
    auto check = [&](const char *phase) {
        for (size_t i = 0; i < raw.size(); ++i) {
            if (objects[i].IsNil()) {
                EXPECT_THROW(host.ClassOf(raw[i]), host::CallError) << phase << ", dead object " << i;
            } else {
                EXPECT_EQ(host.ClassOf(raw[i]), host.FindClass("FixtureBase")) << phase << ", live object " << i;
            }
        }
    };
    for (size_t i = 0; i < objects.size(); i += 3) objects[i] = Value();
    check("every third gone");
    for (size_t i = objects.size(); i-- > 0;)
        if (i % 2) objects[i] = Value();
    check("the odd ones gone too, last first");
    EXPECT_EQ(host.LiveObjects(), baseObjects + 100);
    objects.clear();
    EXPECT_EQ(host.LiveObjects(), baseObjects);
    TakeLog();
}

TEST_F(HostTest, DirectStringFieldHoldsAReferenceUntilTheObjectDies) {
    Value label = host.String("label text");
    REALstring raw = label.AsString();
    {
        Value o = NewBase(1);
        host.Set(o, "Label", label);
        EXPECT_EQ(host.RefCount(raw), 2);
        EXPECT_EQ(InstanceData<REALstring>(o.AsObject())[1], raw);
        Value read = host.Get(o, "label");
        EXPECT_EQ(read.AsString(), raw);
        EXPECT_EQ(host.RefCount(raw), 3);
        host.Set(o, "Label", host.String("replacement"));
        EXPECT_EQ(host.RefCount(raw), 2) << "replacing the field gives the old reference back";
        host.Set(o, "Label", label);
    }
    EXPECT_EQ(host.RefCount(raw), 1) << "the dying object gave its field reference back";
    TakeLog();
}

TEST_F(HostTest, ObjectAndArrayFieldsAreGivenBackAfterTheDestructors) {
    static REALproperty properties[] = {
        {0, "Child", "FixtureBase", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 0, 0, 0, 0},
        {0, "Items", "FixtureBase()", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 4, 0, 0, 0},
    };
    static REALclassDefinition record =
        MakeClassRecord({.name = "HolderHostClass", .dataSize = 8, .properties = properties});
    hosttest::HostClassOnce(&record);
    Value child = NewBase(1);
    Value items = host.NewArray(host::Kind::Object, "FixtureBase");
    host.ArrayAppend(items.AsArray(), NewBase(2));
    {
        Value holder = host.New("HolderHostClass");
        host.Set(holder, "Child", child);
        host.Set(holder, "Items", items);
        EXPECT_EQ(host.RefCount(child.AsObject()), 2);
        EXPECT_THROW(host.Set(holder, "Child", host.String("no object")), host::CallError);
        EXPECT_THROW(host.Set(holder, "Child", host.New("RuntimeException")), host::CallError)
            << "an object of another class does not fit";
    }
    EXPECT_EQ(host.RefCount(child.AsObject()), 1);
    EXPECT_EQ(host.LiveArrays(), baseArrays + 1);
    items = Value();
    EXPECT_EQ(host.LiveObjects("FixtureBase"), 1) << "the array gave its element back";
    child = Value();
    TakeLog();
}

// Arrays come and go at a steady count in a loop that reads a getter's array: a dead array's
// handle stays refused, and an array made after it starts empty, of its own element kind.
TEST_F(HostTest, ADeadArrayIsRefusedAndTheArraysMadeAfterItStartEmpty) {
    REALarray dead = nullptr;
    int32_t before = host.LiveObjects("FixtureBase");
    {
        Value items = host.NewArray(host::Kind::Object, "FixtureBase");
        for (int i = 0; i < 3; ++i) host.ArrayAppend(items.AsArray(), NewBase(i));
        dead = items.AsArray();
        EXPECT_EQ(host.LiveObjects("FixtureBase"), before + 3);
    }
    EXPECT_EQ(host.LiveObjects("FixtureBase"), before) << "the dead array gave its elements back";
    EXPECT_EQ(host.LiveArrays(), baseArrays);
    EXPECT_THROW(host.ArrayCount(dead), host::CallError);
    struct Case {
        host::Kind element;
        const char *elementClass;
    };
    for (const Case &c : {Case{host::Kind::String, ""}, Case{host::Kind::Object, "FixtureBase"}, Case{host::Kind::Integer, ""}}) {
        Value next = host.NewArray(c.element, c.elementClass);
        EXPECT_EQ(host.ArrayCount(next.AsArray()), 0);
        EXPECT_EQ(host.ArrayElementKind(next.AsArray()), c.element);
        EXPECT_EQ(host.ArrayElementType(next.AsArray()).className, c.elementClass);
        EXPECT_THROW(host.ArrayAppend(next.AsArray(), Value::Double(1)), host::CallError)
            << "the element kind is the new array's, not the dead one's";
    }
    EXPECT_THROW(host.ArrayCount(dead), host::CallError);
    TakeLog();
}

TEST(Values, StrictAccessorsNameBothKindsAndCopiesCountReferences) {
    try {
        Value::Double(1).AsInteger();
        FAIL() << "no error";
    } catch (const host::CallError &e) {
        EXPECT_STREQ(e.what(), "expected a value of kind Integer, got Double");
    }
    EXPECT_EQ(Value().AsString(), nullptr) << "Nil reads as a nil pointer";
    EXPECT_THROW(Value::Integer(1).AsObject(), host::CallError);
    host::Host &host = host::Host::Instance();
    Value s = host.String("v");
    Value moved = std::move(s);
    EXPECT_TRUE(s.IsNil());
    EXPECT_EQ(host.RefCount(moved.AsString()), 1);
    Value copy;
    copy = moved;
    copy = copy;
    EXPECT_EQ(host.RefCount(moved.AsString()), 2);
    Value target = Value::Integer(1);
    Value ref = Value::ByRef(target);
    EXPECT_EQ(&Value::ByRef(ref).Target(), &target) << "a reference to a reference is the same reference";
}

TEST_F(HostTest, DirectFieldsConvertAssignedValuesOrRefuseThem) {
    Value o = NewBase(0);
    host.Set(o, "Handle", Value::Double(2.9));
    EXPECT_EQ(host.Get(o, "Handle").AsInteger(), 2) << "doubles are truncated toward zero";
    host.Set(o, "Handle", Value::Double(-2.9));
    EXPECT_EQ(host.Get(o, "Handle").AsInteger(), -2);
    host.Set(o, "Handle", Value::Double(1e12));
    EXPECT_EQ(host.Get(o, "Handle").AsInteger(), INT32_MAX) << "out-of-range doubles saturate";
    host.Set(o, "Handle", Value::UInt32(0xFFFFFFFFu));
    EXPECT_EQ(host.Get(o, "Handle").AsInteger(), -1) << "integers wrap to 32 bits";
    EXPECT_THROW(host.Set(o, "Handle", host.String("5")), host::CallError);
    EXPECT_THROW(host.Set(o, "Label", Value::Integer(5)), host::CallError);
    EXPECT_THROW(host.Set(o, "Label", o), host::CallError);
    host.Set(o, "Label", Value());  // Nil is the empty string
    EXPECT_TRUE(host.Get(o, "Label").IsNil());
    o = Value();
    TakeLog();
}

TEST_F(HostTest, PropertyFunctionsReceiveTheParamWord) {
    Value o = NewBase(0);
    host.Set(o, "Scale", Value::Integer(3));
    double stored;
    std::memcpy(&stored, InstanceData<unsigned char>(o.AsObject()) + 8, sizeof stored);
    EXPECT_EQ(stored, 3.0) << "the setter got the param word 8 as its offset";
    EXPECT_EQ(host.Get(o, "scale").AsDouble(), 3.0);
    o = Value();
    TakeLog();
}

TEST_F(HostTest, EntryPointsCreateLockAndUnlockByName) {
    auto newInstance = Entry<PluginNewInstanceProc>("PluginNewInstance");
    auto lock = Entry<REALLockObjectProc>("REALLockObject");
    auto unlock = Entry<REALUnlockObjectProc>("REALUnlockObject");
    EXPECT_EQ(newInstance("NoSuchClass"), nullptr);
    REALobject exception = newInstance("RuntimeException");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(host.LiveObjects("RuntimeException"), 1);
    REALobject e = newInstance("FixtureLeaf");
    EXPECT_EQ(TakeLog(), "construct FixtureBase\nconstruct FixtureLeaf\n");
    EXPECT_EQ(host.RefCount(e), 1);
    lock(e);
    unlock(e);
    EXPECT_EQ(TakeLog(), "");
    unlock(e);
    EXPECT_EQ(TakeLog(), "destruct FixtureLeaf\ndestruct FixtureBase\n");
    EXPECT_EQ(host.LiveObjects(), baseObjects + 1) << "the exception is still alive with its one reference";
    unlock(exception);
}

std::vector<std::string> gLateLog;
void LateParentConstructor(REALobject) { gLateLog.push_back("parent"); }
void LateChildConstructor(REALobject) { gLateLog.push_back("child"); }
void LateChildDestructor(REALobject) { gLateLog.push_back("~child"); }
void LateParentDestructor(REALobject) { gLateLog.push_back("~parent"); }

// A class whose superclass is registered after it: no instance until then, and from then on
// instances of the whole chain, its data as large as the superclass's, every level's hooks run.
TEST_F(HostTest, AClassWhoseSuperclassComesLaterIsMadeWithTheWholeChainOnceItCame) {
    static REALproperty parentFields[] = {
        {0, "Tag", "Integer", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 4, 0, 0, 0}};
    static REALclassDefinition child = [] {
        REALclassDefinition r{};
        r.version = kRecordVersion;
        r.name = "LateChild";
        r.superName = "LateParent";
        r.constructor = LateChildConstructor;
        r.destructor = LateChildDestructor;
        r.flags = kClassFlags;
        return r;
    }();
    static REALclassDefinition parent = [] {
        REALclassDefinition r{};
        r.version = kRecordVersion;
        r.name = "LateParent";
        r.dataSize = 8;
        r.constructor = LateParentConstructor;
        r.destructor = LateParentDestructor;
        r.properties = parentFields;
        r.propertyCount = 1;
        r.flags = kClassFlags;
        return r;
    }();
    if (host.FindClass("LateParent")) GTEST_SKIP() << "registered for good by an earlier run in this process";
    hosttest::HostClassOnce(&child);
    try {
        host.New("LateChild");
        ADD_FAILURE() << "made without its superclass";
    } catch (const host::CallError &e) {
        EXPECT_EQ(std::string(e.what()), "cannot create LateChild: its superclass LateParent is not registered");
    }
    EXPECT_TRUE(gLateLog.empty());
    hosttest::HostClassOnce(&parent);
    {
        Value late = host.New("LateChild");
        EXPECT_EQ(reinterpret_cast<const uint32_t *>(late.AsObject())[3], 8u) << "the header's data size";
        host.Set(late, "Tag", Value::Integer(42));
        EXPECT_EQ(host.Get(late, "Tag").AsInteger(), 42);
        EXPECT_TRUE(host.IsA(late, "LateParent"));
    }
    EXPECT_EQ(gLateLog, (std::vector<std::string>{"parent", "child", "~child", "~parent"}));
    gLateLog.clear();
}

// The class a bundle names is found by its text, wherever the text lies: a buffer that names
// another class the next time names that one.
TEST_F(HostTest, NewInstanceByNameFollowsTheTextNotWhereItLies) {
    auto newInstance = Entry<PluginNewInstanceProc>("PluginNewInstance");
    char name[32] = "RuntimeException";
    for (int round = 0; round < 2; ++round) {
        std::strcpy(name, round ? "runtimeexception" : "RuntimeException");
        Value a = Value::AdoptObject(newInstance(name));
        EXPECT_EQ(host.ClassOf(a.AsObject())->name, "RuntimeException") << "round " << round;
        std::strcpy(name, "IOException");
        Value b = Value::AdoptObject(newInstance(name));
        EXPECT_EQ(host.ClassOf(b.AsObject())->name, "IOException") << "round " << round;
        std::strcpy(name, "NoSuchClassAtAll");
        EXPECT_EQ(newInstance(name), nullptr) << "round " << round;
    }
}

TEST_F(HostTest, BadObjectPointersAreReportedNotFollowed) {
    auto lock = Entry<REALLockObjectProc>("REALLockObject");
    auto unlock = Entry<REALUnlockObjectProc>("REALUnlockObject");
    int32_t notAnObject[16] = {};
    lock(reinterpret_cast<REALobject>(notAnObject));
    ASSERT_FALSE(host.EntryErrors().empty());
    EXPECT_NE(host.EntryErrors().back().find("REALLockObject"), std::string::npos) << host.EntryErrors().back();
    EXPECT_NE(host.EntryErrors().back().find("is not a live host object"), std::string::npos);
    EXPECT_EQ(notAnObject[0], 0) << "nothing was written";
    Value o = NewBase(0);
    REALobject raw = o.AsObject();
    o = Value();  // freed
    size_t before = host.EntryErrorCount();
    unlock(raw);  // a dead object: reported, not touched
    EXPECT_EQ(host.EntryErrorCount(), before + 1);
    EXPECT_THROW(host.ClassOf(raw), host::CallError);
    EXPECT_THROW(Value::RetainObject(reinterpret_cast<REALobject>(notAnObject)), host::CallError);
    TakeLog();
}

// A plug-in that gives back a reference a script's variable holds kills the object under it:
// every use of a member through the variable then gets an error naming the dead object, by name
// and through a call site, and letting go of the variable is reported, not followed.
TEST_F(HostTest, AMemberOfAnObjectKilledUnderItsVariableIsRefused) {
    auto unlock = Entry<REALUnlockObjectProc>("REALUnlockObject");
    Value o = NewBase(0);
    unlock(o.AsObject());
    const host::CallSite site("Label");
    const host::ClassInfo &base = *host.FindClass("FixtureBase");
    const std::function<void()> uses[] = {
        [&] { host.Get(o, "Label"); },
        [&] { host.Get(o, site); },
        [&] { host.Get(o, base, site); },
        [&] { host.Set(o, site, host.String("x")); },
        [&] { host.Set(o, "Label", host.String("x")); },
    };
    for (size_t i = 0; i < std::size(uses); ++i) {
        try {
            uses[i]();
            ADD_FAILURE() << "use " << i << " was followed";
        } catch (const host::CallError &e) {
            EXPECT_NE(std::string(e.what()).find("is not a live host object"), std::string::npos) << i << ": " << e.what();
        }
    }
    size_t before = host.EntryErrorCount();
    o = Value();
    EXPECT_EQ(host.EntryErrorCount(), before + 1);
    TakeLog();
}

// The same for a string a variable holds: appending to it in place, which reads the held record
// without the search of the live set, refuses it once a plug-in has given it back, and letting go
// of the variable is reported.
TEST_F(HostTest, AStringKilledUnderItsVariableIsRefused) {
    auto unlock = Entry<REALUnlockStringProc>("REALUnlockString");
    Value s = host.String("text");
    unlock(s.AsString());
    try {
        host.AppendInPlace(s, "more");
        ADD_FAILURE() << "the append was followed";
    } catch (const host::CallError &e) {
        EXPECT_NE(std::string(e.what()).find("is not a live host string"), std::string::npos) << e.what();
    }
    size_t before = host.EntryErrorCount();
    s = Value();
    EXPECT_EQ(host.EntryErrorCount(), before + 1);
}

// However many misuses a long run makes, the host keeps the most recent messages only, and
// counts them all.
TEST_F(HostTest, EntryErrorsAreARecordOfTheMostRecentWithACountOfAll) {
    auto lock = Entry<REALLockObjectProc>("REALLockObject");
    const size_t before = host.EntryErrorCount();
    const size_t runs = 3 * host::Host::kKeptEntryErrors + 5;
    std::vector<int32_t> notObjects(runs);
    for (size_t i = 0; i < runs; ++i) lock(reinterpret_cast<REALobject>(&notObjects[i]));
    EXPECT_EQ(host.EntryErrorCount(), before + runs);
    ASSERT_EQ(host.EntryErrors().size(), host::Host::kKeptEntryErrors);
    char last[32], oldest[32];
    std::snprintf(last, sizeof last, "%p", static_cast<void *>(&notObjects[runs - 1]));
    std::snprintf(oldest, sizeof oldest, "%p", static_cast<void *>(&notObjects[runs - host::Host::kKeptEntryErrors]));
    EXPECT_NE(host.EntryErrors().back().find(last), std::string::npos) << host.EntryErrors().back();
    EXPECT_NE(host.EntryErrors().front().find(oldest), std::string::npos) << host.EntryErrors().front();
    TakeLog();
}

TEST_F(HostTest, GetPropValueIntReadsIntegerPropertiesAndGettersByName) {
    Value reader = NewBase(0);
    Value target = NewBase(21);
    auto read = [&](const char *name) {
        return host.Call(reader, "ReadIntProperty", {target, host.String(name)}).AsInteger();
    };
    EXPECT_EQ(read("Handle"), 21);
    EXPECT_EQ(read("twice"), 42) << "a parameterless getter counts as a property";
    EXPECT_EQ(read("NoSuchProperty"), -99999) << "answered false";
    EXPECT_EQ(read("Label"), -99999) << "a string property is no integer";
    reader = Value();
    target = Value();
    TakeLog();
}

}  // namespace
