// A small plug-in bundle that exercises the host: a three-level class chain whose constructors and
// destructors log their calls, direct fields, property functions, methods with every parameter
// type, byref and default parameters, overloads, array results, shared members, a computed
// property, constants, raises, an extension of a host class, a malformed declaration and a record
// with a broken layout.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tkvsdk/PluginInterface.h>

namespace {

REALResolver gResolver = nullptr;
std::vector<std::string> gLog;

template <class Proc> Proc Entry(const char *name) { return reinterpret_cast<Proc>(gResolver(name)); }

REALstring NewString(const std::string &utf8) {
    REALstring s = Entry<REALBuildStringProc>("REALBuildString")(utf8.data(), static_cast<int32_t>(utf8.size()));
    Entry<REALSetStringEncodingProc>("REALSetStringEncoding")(s, 0x8000100);
    return s;
}

std::string Bytes(REALstring s) {
    if (!s) return "";
    auto *r = reinterpret_cast<REALstringRecord *>(s);
    return std::string(reinterpret_cast<const char *>(r->storage) + 1, static_cast<size_t>(r->length));
}

// Instance data shared by the chain: Handle 0, Label 4, Scale 8 (double), Level 16; FixtureMiddle
// adds Extra at 24, beyond FixtureBase's 24 bytes.
struct Data {
    int32_t handle;
    REALstring label;
    double scale;
    int32_t level;
    int32_t unused;
    int32_t extra;
};
Data &Of(REALobject o) { return *InstanceData<Data>(o); }

void Raise(const char *className, const std::string &message);
void RaisingConstructor(REALobject) { Raise("RuntimeException", "from the class constructor"); }

void BaseConstructor(REALobject) { gLog.push_back("construct FixtureBase"); }
void BaseDestructor(REALobject) { gLog.push_back("destruct FixtureBase"); }
void LeafConstructor(REALobject) { gLog.push_back("construct FixtureLeaf"); }
void LeafDestructor(REALobject) { gLog.push_back("destruct FixtureLeaf"); }

// Property functions: the param word is the byte offset of the double they serve.
double ScaleGetter(REALobject o, uint32_t param) {
    double v;
    std::memcpy(&v, InstanceData<unsigned char>(o) + param, sizeof v);
    return v;
}
void ScaleSetter(REALobject o, uint32_t param, double v) { std::memcpy(InstanceData<unsigned char>(o) + param, &v, sizeof v); }

void ConstructEmpty(REALobject o) { Of(o).handle = -1; }
void ConstructWithHandle(REALobject o, int32_t handle) { Of(o).handle = handle; }

int32_t Sum(REALobject, int32_t a, int32_t b) { return a + b; }

// One echo per scalar type: the value goes out and comes back through the declared type.
template <class T> T Echo(REALobject, T value) { return value; }

REALstring EchoString(REALobject, REALstring s) {
    Entry<REALLockStringProc>("REALLockString")(s);
    return s;  // the result carries one reference
}

// Every kind of argument slot in one call, so that a misplaced or mis-sized slot shows.
REALstring Describe(REALobject, RBBoolean b, double d, float f, int64_t l, int32_t i, uint64_t q, REALstring s) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s %.3f %.3f %lld %d %llu %s", b ? "true" : "false", d, static_cast<double>(f),
                  static_cast<long long>(l), i, static_cast<unsigned long long>(q), Bytes(s).c_str());
    return NewString(buffer);
}

// Declared "as boolean": only the low byte is the result.
uint32_t ByteFalseHighBits(REALobject) { return 0xFFFFFF00u; }
uint32_t ByteTrueOnly(REALobject) { return 0x00000001u; }

void GetPair(REALobject, double *a, int32_t *b) {
    *a += 1.5;
    *b = *b * 10 + 7;
}

void Decorate(REALobject, REALstring *s) {
    // The old string stays the caller's; the new one carries a reference for the host.
    *s = NewString("[" + Bytes(*s) + "]");
}

REALstring Scaled(REALobject, double x, double factor, REALstring label, RBBoolean flag) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%s=%g%s", Bytes(label).c_str(), x * factor, flag ? "!" : "");
    return NewString(buffer);
}

REALstring Greeting(REALobject, REALstring name) { return NewString("hello " + Bytes(name)); }

REALstring PickInteger(REALobject, int32_t) { return NewString("integer"); }
REALstring PickDouble(REALobject, double) { return NewString("double"); }
REALstring PickString(REALobject, REALstring) { return NewString("string"); }
REALstring PickObject(REALobject, REALobject) { return NewString("FixtureBase"); }
REALstring PickLeaf(REALobject, REALobject) { return NewString("FixtureLeaf"); }
REALstring PickTwo(REALobject, int32_t, int32_t) { return NewString("two"); }
void Ambiguous1(REALobject, int32_t, double) {}
void Ambiguous2(REALobject, double, int32_t) {}

// Leaves in a new array, inserted through the host's insert procedure; index `hole` stays nil.
REALarray Children(REALobject, int32_t count, int32_t hole) {
    REALarray array = Entry<RuntimeArrayCreateSingleDimBoundedArrayProc>("RuntimeArrayCreateSingleDimBoundedArray")(
        kArrayElementObject, -1);
    for (int32_t i = 0; i < count; ++i) {
        REALobject leaf = i == hole ? nullptr : Entry<PluginNewInstanceProc>("PluginNewInstance")("FixtureLeaf");
        if (leaf) Of(leaf).handle = 100 + i;
        RuntimeArrayInsertProc insert = Entry<RuntimeArrayDirectGetInsertProcProc>("RuntimeArrayDirectGetInsertProc")(array);
        if (insert) insert(array, i, leaf);
        if (leaf) Entry<REALUnlockObjectProc>("REALUnlockObject")(leaf);
    }
    return array;
}

int32_t LevelGetter(REALobject o) { return Of(o).level; }
void LevelSetter(REALobject o, int32_t v) { Of(o).level = v * 2; }  // visible: the setter ran
int32_t Twice(REALobject o) { return Of(o).handle * 2; }

void Raise(const char *className, const std::string &message) {
    REALobject e = Entry<PluginNewInstanceProc>("PluginNewInstance")(className);
    REALstring text = NewString(message);
    Entry<REALSetPropValueStringProc>("REALSetPropValueString")(e, "Message", text);
    Entry<REALUnlockStringProc>("REALUnlockString")(text);
    Entry<RuntimeRaiseExceptionProc>("RuntimeRaiseException")(e);
    Entry<REALUnlockObjectProc>("REALUnlockObject")(e);
}

void Fail(REALobject, REALstring message) { Raise("RuntimeException", Bytes(message)); }
// Raising an object that is no exception is refused by the host.
void RaiseNonException(REALobject self) { Entry<RuntimeRaiseExceptionProc>("RuntimeRaiseException")(self); }
void FailTwice(REALobject) {
    Raise("RuntimeException", "first");
    Raise("NilObjectException", "second");
}
REALobject FailWithResult(REALobject) {
    Raise("RuntimeException", "with result");
    return Entry<PluginNewInstanceProc>("PluginNewInstance")("FixtureBase");  // the host must drop it
}

// Resolves the message box entry afresh each call, so withholding shows.
RBBoolean Show(REALobject, REALstring text) {
    auto box = Entry<RuntimeMsgBoxProc>("RuntimeMsgBox");
    if (!box) return 0;
    box(text);
    return 1;
}

int32_t ReadIntProperty(REALobject, REALobject target, REALstring name) {
    int32_t value = -12345;
    RBBoolean ok = Entry<REALGetPropValueIntProc>("REALGetPropValueInt")(target, Bytes(name).c_str(), &value);
    return ok ? value : -99999;
}

int32_t gCounter = 0;
REALobject Make(int32_t handle) {
    REALobject o = Entry<PluginNewInstanceProc>("PluginNewInstance")("FixtureBase");
    Of(o).handle = handle;
    return o;
}
int32_t CounterGetter() { return gCounter; }
void CounterSetter(int32_t v) { gCounter = v; }
double Half(double x) { return x / 2; }

// Extension of the host's RuntimeException: called with the exception instance.
REALstring Shout(REALobject e) {
    REALstring message = *InstanceData<REALstring>(e);
    std::string text = Bytes(message);
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return NewString(text + "!");
}


REALproperty baseProperties[] = {
    {0, "Handle", "Integer", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 0, 0, 0, 0},
    {0, "Label", "String", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 4, 0, 0, 0},
    {0, "Scale", "double", kPropertyFlags, Fn(ScaleGetter), Fn(ScaleSetter), 8, 0, 0, 0},
};

REALmethodDefinition baseMethods[] = {
    {Fn(ConstructEmpty), nullptr, "Constructor()", kMethodFlags},
    {Fn(ConstructWithHandle), nullptr, "Constructor(handle as integer)", kMethodFlags},
    {Fn(Sum), nullptr, "Sum(a as integer, b as integer) as integer", kMethodFlags},
    {Fn(Echo<int32_t>), nullptr, "EchoInteger(x as integer) as integer", kMethodFlags},
    {Fn(Echo<uint32_t>), nullptr, "EchoUInt32(x as UInt32) as UInt32", kMethodFlags},
    {Fn(Echo<int64_t>), nullptr, "EchoInt64(x as Int64) as Int64", kMethodFlags},
    {Fn(Echo<uint64_t>), nullptr, "EchoUInt64(x as UInt64) as UInt64", kMethodFlags},
    {Fn(Echo<double>), nullptr, "EchoDouble(x as double) as double", kMethodFlags},
    {Fn(Echo<float>), nullptr, "EchoSingle(x as single) as single", kMethodFlags},
    {Fn(Echo<RBBoolean>), nullptr, "EchoBoolean(x as boolean) as boolean", kMethodFlags},
    {Fn(Echo<uint32_t>), nullptr, "EchoColor(x as color) as color", kMethodFlags},
    {Fn(Echo<void *>), nullptr, "EchoPtr(x as ptr) as ptr", kMethodFlags},
    {Fn(EchoString), nullptr, "EchoString(s as string) as string", kMethodFlags},
    {Fn(Describe), nullptr,
     "Describe(b as boolean, d as double, f as single, l as Int64, i as integer, q as UInt64, s as string) as string",
     kMethodFlags},
    {Fn(ByteFalseHighBits), nullptr, "LowByteFalse as boolean", kMethodFlags},
    {Fn(ByteTrueOnly), nullptr, "LowByteTrue as boolean", kMethodFlags},
    {Fn(GetPair), nullptr, "GetPair(byref a as double, byref b as integer)", kMethodFlags},
    {Fn(Decorate), nullptr, "Decorate(byref s as string)", kMethodFlags},
    {Fn(Scaled), nullptr, "Scaled(x as double, factor as double = 2, label as string = \"x\", flag as boolean=false) as string",
     kMethodFlags},
    {Fn(Echo<void *>), nullptr, "Adopt(x as NotLoadedTKV) as ptr", kMethodFlags},
    {Fn(Greeting), nullptr, "Greeting(name as string = \"world\") as string", kMethodFlags},
    {Fn(PickInteger), nullptr, "Pick(i as integer) as string", kMethodFlags},
    {Fn(PickDouble), nullptr, "Pick(d as double) as string", kMethodFlags},
    {Fn(PickString), nullptr, "Pick(s as string) as string", kMethodFlags},
    {Fn(PickObject), nullptr, "Pick(o as FixtureBase) as string", kMethodFlags},
    {Fn(PickLeaf), nullptr, "Pick(o as FixtureLeaf) as string", kMethodFlags},
    {Fn(PickTwo), nullptr, "Pick(a as integer, b as integer) as string", kMethodFlags},
    {Fn(Ambiguous1), nullptr, "Amb(a as integer, b as double)", kMethodFlags},
    {Fn(Ambiguous2), nullptr, "Amb(a as double, b as integer)", kMethodFlags},
    {Fn(Children), nullptr, "Children(count as integer, hole as integer = -1) as FixtureBase()", kMethodFlags},
    {Fn(LevelGetter), Fn(LevelSetter), "Level as integer", kMethodFlags},
    {Fn(Twice), nullptr, "Twice as integer", kMethodFlags},
    {Fn(Fail), nullptr, "Fail(message as string)", kMethodFlags},
    {Fn(FailTwice), nullptr, "FailTwice()", kMethodFlags},
    {Fn(RaiseNonException), nullptr, "RaiseSelf", kMethodFlags},
    {Fn(FailWithResult), nullptr, "FailWithResult as FixtureBase", kMethodFlags},
    {Fn(Show), nullptr, "Show(text as string) as boolean", kMethodFlags},
    {Fn(ReadIntProperty), nullptr, "ReadIntProperty(target as FixtureBase, name as string) as integer", kMethodFlags},
    {Fn(Sum), nullptr, "Broken(a as integer, b as integer", kMethodFlags},
};

REALconstant baseConstants[] = {
    {"FixtureOne = 1", 0, kConstantFlags},
    {"FixtureHex=&hff", 0, kConstantFlags},
    {"FixtureAll = &hFFFFFFFF", 0, kConstantFlags},
    {"FixtureNegative = -5", 0, kConstantFlags},
    {"FixtureBad = &hZZ", 0, kConstantFlags},
};

REALmethodDefinition baseShared[] = {
    {Fn(Make), nullptr, "Make(handle as integer) as FixtureBase", kMethodFlags},
    {Fn(CounterGetter), Fn(CounterSetter), "Counter as integer", kMethodFlags},
    {Fn(Half), nullptr, "Half(x as double) as double", kMethodFlags},
};

REALclassDefinition baseClass = {
    kRecordVersion, "FixtureBase", nullptr, 24, 0, BaseConstructor, BaseDestructor,
    baseProperties, 3, baseMethods, sizeof baseMethods / sizeof baseMethods[0], {0, 0, 0, 0, 0, 0, 0},
    baseConstants, 5, kClassFlags, nullptr, 0, baseShared, 3,
};

REALproperty middleProperties[] = {
    {0, "Extra", "Integer", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 24, 0, 0, 0},
};

// Larger data than its superclass, no constructor or destructor of its own.
REALclassDefinition middleClass = {
    kRecordVersion, "FixtureMiddle", "FixtureBase", 32, 0, nullptr, nullptr,
    middleProperties, 1, nullptr, 0, {0, 0, 0, 0, 0, 0, 0},
    nullptr, 0, kClassFlags, nullptr, 0, nullptr, 0,
};

REALclassDefinition leafClass = {
    kRecordVersion, "FixtureLeaf", "FixtureMiddle", 0, 0, LeafConstructor, LeafDestructor,
    nullptr, 0, nullptr, 0, {0, 0, 0, 0, 0, 0, 0},
    nullptr, 0, kClassFlags, nullptr, 0, nullptr, 0,
};

// Its class constructor raises: the instance must not survive New.
REALclassDefinition raisingClass = {
    kRecordVersion, "FixtureRaising", nullptr, 0, 0, RaisingConstructor, nullptr,
    nullptr, 0, nullptr, 0, {0, 0, 0, 0, 0, 0, 0},
    nullptr, 0, kClassFlags, nullptr, 0, nullptr, 0,
};

REALmethodDefinition exceptionExtensionMethods[] = {
    {Fn(Shout), nullptr, "Shout as string", kHostClassFlags},
};

REALclassDefinition exceptionExtension = {
    kRecordVersion, "RuntimeException", nullptr, 0, 0, nullptr, nullptr,
    nullptr, 0, exceptionExtensionMethods, 1, {0, 0, 0, 0, 0, 0, 0},
    nullptr, 0, kHostClassFlags, nullptr, 0, nullptr, 0,
};

// Word 11 is not zero: the host must refuse this record.
REALclassDefinition brokenLayout = {
    kRecordVersion, "FixtureBrokenLayout", nullptr, 16, 0, nullptr, nullptr,
    nullptr, 0, nullptr, 0, {7, 0, 0, 0, 0, 0, 0},
    nullptr, 0, kClassFlags, nullptr, 0, nullptr, 0,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void REALPluginMain(REALResolver resolver) {
    gResolver = resolver;
    if (auto version = reinterpret_cast<RegisterPluginVersionProc>(resolver("RegisterPluginVersion"))) version(9);
    auto registerClass = Entry<PluginRegisterClassProc>("PluginRegisterClass");
    registerClass(&baseClass);
    registerClass(&middleClass);
    registerClass(&leafClass);
    registerClass(&raisingClass);
    registerClass(&brokenLayout);
    Entry<PluginRegisterClassExtensionProc>("PluginRegisterClassExtension")(&exceptionExtension);
}

// For tests: the constructor and destructor calls so far, one per line; cleared by reading.
extern "C" __attribute__((visibility("default"))) const char *FixtureTakeLog() {
    static std::string text;
    text.clear();
    for (const std::string &line : gLog) text += line + "\n";
    gLog.clear();
    return text.c_str();
}
