#include "ClassesFixture.h"

#include <strings.h>

#include <cstring>

#include "HostClasses.h"
#include "core/HostEntries.h"
#include "core/Startup.h"

namespace classes_test {

extern "C" void REALPluginMain(REALResolver resolver);

namespace {

#ifndef TKV_WITHOUT_SIBLINGS
void LoadOrFail(const char *path) {
    std::string error;
    if (!host::Host::Instance().LoadBundle(path, &error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, error.c_str());
        std::abort();
    }
}
#endif

}  // namespace

host::Host &TheHost() { return host::Host::Instance(); }

void LoadBundles() {
    static bool loaded = [] {
        host::Host &h = host::Host::Instance();
        tkvscript::RegisterHostClasses(h);  // before the bundles, as tkvhost does
#ifndef TKV_WITHOUT_SIBLINGS
        LoadOrFail(TKV_SIBLINGS_BUNDLE);
#endif
        // The plug-in linked into this test registers its classes, so the functions the tests
        // call directly and the ones the host calls share one copy of the plug-in's state.
        std::string error;
        if (!h.LoadLinkedBundle(TKV_COCOA_BUNDLE, REALPluginMain, &error)) {
            std::fprintf(stderr, "cannot register the plug-in: %s\n", error.c_str());
            std::abort();
        }
        // A rectangle that a message to nil returns comes back as poison, not as zeros: every
        // default the plug-in answers for an empty wrapper must be its own.
        TKVSetNilStructPoison(YES);
        tkv::EnsureToolkitStarted();
        return true;
    }();
    (void)loaded;
}

id NewToolkitObject(const char *className) { return Msg<id>(Msg<id>(objc_getClass(className), "alloc"), "init"); }

id HandleOf(const Value &wrapper) { return *InstanceData<id>(wrapper.AsObject()); }

namespace {

template <std::size_t N>
Value NewGeometry(const char *className, const std::array<float, N> &fields) {
    Value object = Value::AdoptObject(TheHost().NewInstance(className));
    if (object.IsNil())
        ADD_FAILURE() << "the host has no class " << className;
    else
        std::memcpy(InstanceData(object.AsObject()), fields.data(), sizeof fields);
    return object;
}

template <std::size_t N>
std::array<float, N> Fields(const Value &object) {
    std::array<float, N> fields{};
    if (object.IsNil())
        ADD_FAILURE() << "a geometry object was expected, got nil";
    else
        std::memcpy(fields.data(), InstanceData(object.AsObject()), sizeof fields);
    return fields;
}

}  // namespace

Value NewPointObject(float x, float y) { return NewGeometry<2>("NSPointTKV", {x, y}); }
Value NewSizeObject(float width, float height) { return NewGeometry<2>("NSSizeTKV", {width, height}); }
Value NewRectObject(float x, float y, float width, float height) {
    return NewGeometry<4>("NSRectTKV", {x, y, width, height});
}
std::array<float, 2> PairFields(const Value &pointOrSize) { return Fields<2>(pointOrSize); }
std::array<float, 4> RectFields(const Value &rect) { return Fields<4>(rect); }
NSRect FrameOf(id window) { return Msg<NSRect>(window, "frame"); }

Value NewWindow(NSRect content, int32_t styleMask) {
    return TheHost().New("NSWindowTKV",
                         {Value::Double(content.origin.x), Value::Double(content.origin.y),
                          Value::Double(content.size.width), Value::Double(content.size.height),
                          Value::Integer(styleMask), Value::Integer(NSBackingStoreBuffered), Value::Boolean(false)});
}

TraceScope::TraceScope() {
    TKVTraceClear();
    TKVTraceSetEnabled(YES);
}
TraceScope::~TraceScope() {
    TKVTraceSetEnabled(NO);
    TKVTraceClear();
}
std::vector<std::string> TraceScope::Lines() const {
    std::vector<std::string> lines;
    for (size_t i = 0; const char *line = TKVTraceLine(i); ++i) lines.emplace_back(line);
    return lines;
}

namespace {

Value ZeroOf(host::Kind kind) {
    switch (kind) {
        case host::Kind::Integer:
            return Value::Integer(0);
        case host::Kind::UInt32:
            return Value::UInt32(0);
        case host::Kind::Int64:
            return Value::Int64(0);
        case host::Kind::UInt64:
            return Value::UInt64(0);
        case host::Kind::Double:
            return Value::Double(0);
        case host::Kind::Single:
            return Value::Single(0);
        case host::Kind::Boolean:
            return Value::Boolean(false);
        case host::Kind::Color:
            return Value::Color(0);
        default:
            return Value();
    }
}

void ExpectZero(const Value &v, const std::string &what) {
    if (v.IsNil()) return;  // (the toolkit's Nil macro hides Kind::Nil here)
    switch (v.kind()) {
        case host::Kind::Boolean:
            EXPECT_FALSE(v.AsBoolean()) << what;
            return;
        case host::Kind::Array:
            EXPECT_EQ(TheHost().ArrayCount(v.AsArray()), 0) << what;
            return;
        case host::Kind::Object: {
            std::string cls = TheHost().ClassOf(v.AsObject())->name;
            if (cls == "NSRectTKV")
                EXPECT_EQ(RectFields(v), (std::array<float, 4>{})) << what;
            else if (cls == "NSSizeTKV" || cls == "NSPointTKV")
                EXPECT_EQ(PairFields(v), (std::array<float, 2>{})) << what;
            else
                ADD_FAILURE() << what << " gave an object of class " << cls;
            return;
        }
        default:
            if (v.IsNumeric())
                EXPECT_EQ(v.NumberAsDouble(), 0.0) << what;
            else
                ADD_FAILURE() << what << " gave " << v.Describe();
    }
}

}  // namespace

void ExpectEveryMethodAnswersZero(const Value &wrapper) {
    host::Host &h = TheHost();
    const host::ClassInfo *cls = h.ClassOf(wrapper.AsObject());
    ASSERT_FALSE(cls->methods.empty());
    for (const host::MethodInfo &m : cls->methods) {
        const host::Declaration &d = m.declaration;
        if (strcasecmp(d.name.c_str(), "Constructor") == 0) continue;
        try {
            if (m.setter) {
                ExpectZero(h.Get(wrapper, d.name), m.declarationText);
                h.Set(wrapper, d.name, ZeroOf(d.result.kind));
                continue;
            }
            std::vector<Value> storage;
            storage.reserve(d.params.size());
            std::vector<Value> args;
            for (const host::Parameter &p : d.params) {
                if (p.byRef) {
                    storage.push_back(ZeroOf(p.type.kind));
                    args.push_back(Value::ByRef(storage.back()));
                } else {
                    args.push_back(ZeroOf(p.type.kind));
                }
            }
            ExpectZero(h.Call(wrapper, d.name, args), m.declarationText);
            for (const Value &out : storage) ExpectZero(out, m.declarationText + " (byref)");
        } catch (const host::ScriptException &e) {
            ADD_FAILURE() << m.declarationText << " raised " << Describe(e);
        }
    }
}

std::string Describe(const host::ScriptException &e) { return e.ClassName() + ": " + e.Message(); }

void ClassesTest::SetUp() {
    LoadBundles();
    hostObjects_ = host_.LiveObjects();
    toolkitObjects_.clear();
    for (const char *cls : {"NSWindow", "NSView", "NSEvent", "NSUndoManager"})
        toolkitObjects_.emplace_back(cls, TKVLiveObjectCount(cls));
}

void ClassesTest::TearDown() {
    EXPECT_EQ(host_.LiveObjects(), hostObjects_) << "host objects left alive";
    for (const auto &[cls, count] : toolkitObjects_)
        EXPECT_EQ(TKVLiveObjectCount(cls), count) << cls << " objects left alive";
}

}  // namespace classes_test
