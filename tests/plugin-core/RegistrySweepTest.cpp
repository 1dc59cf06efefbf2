// Every declaration of every class the plug-in registers, taken from the host's registry and
// called through the host as a script calls it, with arguments of its declared types: on an
// empty wrapper, on a live object, and with the toolkit failing at each message the operation
// sends in turn (N = 1, 2, ... until the operation completes before the fault). Every call ends
// with its result or an NSExceptionTKV, and gives back everything it made. The sweep runs again
// with each host entry point withheld, in a process of its own.
#include "HostClasses.h"
#include "PluginCoreTest.h"

#include <TKVPlatform/AppKitTesting.h>

#include <strings.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace plugin_core_test {
namespace {

using V = host::Value;
using host::Kind;

bool Same(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// ---------- Loading: both bundles through the host, with its own Window and Control ----------

// The entry point the host withholds for the whole process, from before either bundle loads;
// "" for none.
std::string &WithheldEntry() {
    static std::string entry = std::getenv("TKV_WITHHOLD") ? std::getenv("TKV_WITHHOLD") : "";
    return entry;
}

host::Bundle *Plugin() {
    static host::Bundle *plugin = [] {
        host::Host &h = host::Host::Instance();
        if (!WithheldEntry().empty()) h.Withhold(WithheldEntry());
        tkvscript::RegisterHostClasses(h);
        LoadBundle(TKV_SIBLINGS_BUNDLE);
        return LoadBundle(TKV_PLUGIN_BUNDLE);
    }();
    return plugin;
}

// ---------- What one call is made of ----------

enum class Mode { EmptyWrapper, LiveObject, Shared };
const char *ModeName(Mode m) {
    switch (m) {
    case Mode::EmptyWrapper: return "on an empty wrapper";
    case Mode::LiveObject: return "on a live object";
    case Mode::Shared: return "shared";
    }
    return "?";
}

// One operation: a method called with arguments, a computed property read or assigned, or a
// direct field read and written back.
struct Operation {
    const host::ClassInfo *owner;  // the class or extension record that registered it
    const host::MethodInfo *method = nullptr;
    const host::PropertyInfo *property = nullptr;
    bool assign = false;  // the setter of a computed property
    std::string Describe() const {
        std::string text = (owner->isExtension ? "extension of " : "") + owner->name + ": ";
        if (method) text += method->declarationText;
        if (property) text += property->name + " (property)";
        return text + (assign ? " (assigned)" : "");
    }
    bool IsConstructor() const { return method && Same(method->declaration.name, "Constructor"); }
};

std::vector<Operation> RegisteredOperations(const host::Bundle *bundle) {
    std::vector<Operation> ops;
    for (const host::ClassInfo *c : host::Host::Instance().ClassesOf(bundle)) {
        for (const host::PropertyInfo &p : c->properties) ops.push_back({c, nullptr, &p});
        for (const std::vector<host::MethodInfo> *list : {&c->methods, &c->sharedMethods}) {
            for (const host::MethodInfo &m : *list) {
                ops.push_back({c, &m});
                if (m.setter) ops.push_back({c, &m, nullptr, true});
            }
        }
    }
    return ops;
}

// The objects one call uses, made before it and given back after it: the receiver, spare
// objects for arguments, and the toolkit objects that only the test owns.
class World {
  public:
    World() : tmp_(std::string(::testing::TempDir()) + "tkv-sweep-item") {}
    World(const World &) = delete;
    ~World() {
        values_.clear();
        // The toolkit window the host made for its window's reference: every wrapper was given
        // back above; what is left beyond the host window's own retain was kept by design, one
        // reference per accessor call or constructor, or is the test's.
        if (refWindow_) {
            while (TKVRetainCount(refWindow_) > 1) Send<void>(refWindow_, "release");
        }
        hostWindow_ = V();
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) Send<void>(*it, "release");
        TKVEventResetInputState();
    }

    V Keep(V value) {
        values_.push_back(value);
        return value;
    }
    id Own(id object) {
        owned_.push_back(object);
        return object;
    }

    // A host window with a reference, for which the host has made the toolkit window, so that
    // the references kept by design stay on that one window.
    V HostWindow() {
        if (hostWindow_.IsNil()) {
            hostWindow_ = h.New("Window");
            auto ref = reinterpret_cast<WindowRef>(static_cast<uintptr_t>(h.Get(hostWindow_, "Handle").AsInteger()));
            RetainWindow(ref);
            refWindow_ = Send<id, void *>(SendToClass("NSWindow", "alloc"), "initWithWindowRef:", ref);
        }
        return hostWindow_;
    }

    // A toolkit window the test owns, with a content view.
    id ToolkitWindow() {
        if (!window_)
            window_ = Own(Send<id, NSRect, NSUInteger, NSBackingStoreType, BOOL>(
                SendToClass("NSWindow", "alloc"), "initWithContentRect:styleMask:backing:defer:",
                NSMakeRect(0, 0, 200, 150), NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask,
                NSBackingStoreBuffered, NO));
        return window_;
    }

    id NewEvent() {
        TKVEventFields fields{};
        fields.type = NSLeftMouseDown;
        fields.window = ToolkitWindow();
        fields.locationInWindow = NSMakePoint(5, 5);
        fields.clickCount = 1;
        return Own(TKVEventCreate(&fields));
    }

    // A wrapper of the class holding a toolkit object the test owns (written to Handle as a
    // script may write it).
    V WrapperHolding(const char *className, id object) {
        V wrapper = Keep(V::AdoptObject(h.NewInstance(className)));
        h.Set(wrapper, "Handle", V::Integer(AddressOf(object)));
        return wrapper;
    }

    V NewViewWrapper() {
        V view = Keep(h.New("NSViewTKV", {V::Double(1), V::Double(2), V::Double(30), V::Double(40)}));
        Send<void, id>(Send(ToolkitWindow(), "contentView"), "addSubview:", HandleOf(view));
        return view;
    }
    V NewWindowWrapper() {
        return Keep(h.New("NSWindowTKV", {V::Double(10), V::Double(20), V::Double(120), V::Double(80),
                                          V::Integer(NSTitledWindowMask | NSClosableWindowMask |
                                                     NSMiniaturizableWindowMask | NSResizableWindowMask),
                                          V::Integer(NSBackingStoreBuffered), V::Boolean(false)}));
    }

    // The receiver of an instance operation of the class, in the mode.
    V Receiver(const host::ClassInfo &c, Mode mode) {
        const std::string &name = c.name;
        if (c.isExtension) {
            if (name == "Window") {
                if (mode == Mode::LiveObject) return HostWindow();
                V closed = Keep(h.New("Window"));
                h.Call(closed, "Close");  // no window reference
                return closed;
            }
            return Keep(h.New(name));
        }
        if (mode == Mode::EmptyWrapper) return Keep(V::AdoptObject(h.NewInstance(name)));
        if (name == "NSViewTKV") return NewViewWrapper();
        if (name == "NSWindowTKV") return NewWindowWrapper();
        if (name == "NSEventTKV") return WrapperHolding("NSEventTKV", NewEvent());
        if (name == "NSResponderTKV") return WrapperHolding("NSResponderTKV", Own(NewObject("NSResponder")));
        if (name == "NSUndoManagerTKV") return WrapperHolding("NSUndoManagerTKV", Own(NewObject("NSUndoManager")));
        throw std::runtime_error("no live object for class " + name);
    }

    // An argument of the declared type; `name` is the parameter's.
    V Argument(const host::TypeRef &type, const std::string &name, const host::ClassInfo &owner) {
        switch (type.kind) {
        case Kind::Integer:
            if (Same(name, "Handle"))  // an object to adopt, of the kind the class wraps
                return V::Integer(AddressOf(Own(owner.name == "NSViewTKV" ? NewObject("NSView")
                                                                          : NewObject("NSResponder"))));
            if (Same(name, "styleMask")) return V::Integer(NSTitledWindowMask | NSClosableWindowMask);
            if (Same(name, "BackingStoreType")) return V::Integer(NSBackingStoreBuffered);
            return V::Integer(1);
        case Kind::UInt32: return V::UInt32(1);
        case Kind::Int64: return V::Int64(1);
        case Kind::UInt64: return V::UInt64(1);
        case Kind::Double: return V::Double(10);
        case Kind::Single: return V::Single(10);
        case Kind::Boolean: return V::Boolean(true);
        case Kind::Color: return V::Color(0x336699);
        case Kind::String: return h.String("x");
        case Kind::Object: return ObjectArgument(type.className);
        default: throw std::runtime_error("no argument for type " + type.text);
        }
    }

    V ObjectArgument(const std::string &cls) {
        auto geometry = [&](const char *className, std::vector<float> fields) {
            V object = Keep(V::AdoptObject(h.NewInstance(className)));
            for (size_t i = 0; i < fields.size(); ++i) InstanceData<float>(object.AsObject())[i] = fields[i];
            return object;
        };
        const char *c = cls.c_str();
        if (cls.empty()) return Keep(h.New("NSImageTKV", {V::Double(8), V::Double(8)}));  // variant: an image
        if (Same(cls, "NSRectTKV")) return geometry("NSRectTKV", {3, 4, 50, 60});
        if (Same(cls, "NSSizeTKV")) return geometry("NSSizeTKV", {50, 60});
        if (Same(cls, "NSPointTKV")) return geometry("NSPointTKV", {3, 4});
        if (Same(cls, "NSViewTKV") || Same(cls, "NSResponderTKV")) return NewViewWrapper();
        if (Same(cls, "NSWindowTKV")) return NewWindowWrapper();
        if (Same(cls, "NSEventTKV")) return WrapperHolding("NSEventTKV", NewEvent());
        if (Same(cls, "NSUndoManagerTKV")) return WrapperHolding("NSUndoManagerTKV", Own(NewObject("NSUndoManager")));
        if (Same(cls, "NSColorTKV"))
            return Keep(h.New("NSColorTKV", {V::Double(0.25), V::Double(0.5), V::Double(0.75), V::Double(1)}));
        if (Same(cls, "NSImageTKV")) return Keep(h.New("NSImageTKV", {V::Double(8), V::Double(8)}));
        if (Same(cls, "NSMenuTKV")) return Keep(h.New("NSMenuTKV", {h.String("menu")}));
        if (Same(cls, "NSScreenTKV")) return Keep(h.CallShared("NSScreenTKV", "mainScreen"));
        if (Same(cls, "NSColorSpaceTKV")) return Keep(h.CallShared("NSColorSpaceTKV", "deviceRGBColorSpace"));
        if (Same(cls, "Window")) return HostWindow();
        if (Same(cls, "FolderItem")) return Keep(h.FolderItem(tmp_));
        throw std::runtime_error(std::string("no argument of class ") + c);
    }

    host::Host &h = host::Host::Instance();

  private:
    std::string tmp_;
    std::vector<V> values_;
    std::vector<id> owned_;
    id window_ = nil;
    V hostWindow_;
    id refWindow_ = nil;
};

// ---------- One call and what it must end with ----------

// A zero result: 0, 0.0, false, nil, an empty array or text, or a geometry object holding zeros
// (never nil: an empty wrapper's geometry is its own zeros).
std::string NotZero(const V &v, const host::TypeRef &declared) {
    host::Host &h = host::Host::Instance();
    // Without PluginNewInstance no geometry object can be made: nil is then the answer.
    const bool geometry = WithheldEntry() != "PluginNewInstance" && declared.kind == Kind::Object &&
                          (Same(declared.className, "NSRectTKV") || Same(declared.className, "NSSizeTKV") ||
                           Same(declared.className, "NSPointTKV"));
    if (v.IsNil()) return geometry ? "nil where a geometry object holding zeros is due" : "";
    switch (v.kind()) {
    case Kind::Boolean: return v.AsBoolean() ? "true" : "";
    case Kind::Array: return h.ArrayCount(v.AsArray()) ? "a non-empty array" : "";
    case Kind::String: return v.AsString() && !h.Text(v.AsString()).empty() ? v.Describe() : "";
    case Kind::Object: {
        const std::string cls = h.ClassOf(v.AsObject())->name;
        const size_t fields = cls == "NSRectTKV" ? 4 : cls == "NSSizeTKV" || cls == "NSPointTKV" ? 2 : 0;
        if (!fields) return "an object of class " + cls;
        for (size_t i = 0; i < fields; ++i)
            if (InstanceData<float>(v.AsObject())[i] != 0) return cls + " not all zeros";
        return "";
    }
    default: return v.IsNumeric() && v.NumberAsDouble() != 0 ? v.Describe() : "";
    }
}

struct Outcome {
    V result;
    std::string exceptionClass;  // "" when none was raised
    std::string exceptionName;   // its "Name" and "Reason", for an NSExceptionTKV
    std::string exceptionReason;
    std::string problem;         // anything else: a thrown object, a call the host refused
    bool faultStillArmed = false;  // the call ended before the message the fault was armed for
};

// The call itself; `armed` runs once the receiver and the arguments are made, just before it.
V Call(const Operation &op, World &world, Mode mode, const std::function<void()> &armed) {
    host::Host &h = world.h;
    V self = mode == Mode::Shared ? V() : world.Receiver(*op.owner, mode);
    if (op.property) {
        armed();
        if (!op.property->directField) return h.Get(self, op.property->name);
        V value = h.Get(self, op.property->name);
        h.Set(self, op.property->name, value);  // written back unchanged
        return value;
    }
    const host::Declaration &d = op.method->declaration;
    if (op.assign) {
        V value = world.Argument(d.result, d.name, *op.owner);
        armed();
        if (op.method->shared) h.SetShared(op.owner->name, d.name, value);
        else h.Set(self, d.name, value);
        return V();
    }
    std::vector<V> storage, args;
    storage.reserve(d.params.size());
    for (const host::Parameter &p : d.params) {
        V value = world.Argument(p.type, p.name, *op.owner);
        if (p.byRef) {
            storage.push_back(value);
            args.push_back(V::ByRef(storage.back()));
        } else {
            args.push_back(value);
        }
    }
    armed();
    return op.method->shared ? h.CallShared(op.owner->name, d.name, args) : h.Call(self, d.name, args);
}

Outcome Perform(const Operation &op, World &world, Mode mode, const std::function<void()> &armed = [] {}) {
    host::Host &h = world.h;
    Outcome out;
    try {
        out.result = Call(op, world, mode, armed);
    } catch (const host::ScriptException &e) {
        out.exceptionClass = e.ClassName();
        if (out.exceptionClass == "NSExceptionTKV") {
            V name = h.Get(e.Exception(), "Name"), reason = h.Get(e.Exception(), "Reason");
            out.exceptionName = name.IsNil() ? "" : h.Text(name.AsString());
            out.exceptionReason = reason.IsNil() ? "" : h.Text(reason.AsString());
        }
    } catch (const host::CallError &e) {
        out.problem = std::string("the host refused the call: ") + e.what();
    } catch (const std::exception &e) {
        out.problem = std::string("the sweep cannot make the call: ") + e.what();
    } catch (id) {
        out.problem = "a toolkit exception left the operation";
    }
    out.faultStillArmed = TKVFaultIsArmed();
    TKVArmFaultAtSend(0);
    return out;
}

// ---------- The sweep ----------

struct SweepFigures {
    size_t operations = 0, calls = 0, faultsInjected = 0, failedInitializers = 0;
};

class Sweep {
  public:
    // `exceptionsAllowed`: whether calls that raise may be made at all (not where raising ends the
    // application: without a way to make NSExceptionTKV); they are the live objects and faults.
    explicit Sweep(bool exceptionsAllowed) : exceptionsAllowed_(exceptionsAllowed) {}

    std::vector<std::string> Run(SweepFigures *figures = nullptr) {
        host::Bundle *plugin = Plugin();
        if (!plugin) return {"the plug-in did not load"};
        std::vector<Operation> ops = RegisteredOperations(plugin);
        // What lives for the whole process (start-up, interned names, the screen, lazily made
        // constants) is made by one unchecked round first.
        for (const Operation &op : ops) RunQuietly(op);
        ArmAndForgetFault();
        problems_.clear();
        for (const Operation &op : ops) {
            for (Mode mode : ModesOf(op)) {
                Check(op, mode);
                if (exceptionsAllowed_) Faults(op, mode);
            }
        }
        if (figures) *figures = {ops.size(), calls_, faults_, failedInitializers_};
        return problems_;
    }

  private:
    std::vector<Mode> ModesOf(const Operation &op) {
        if (op.method && op.method->shared) return {Mode::Shared};
        if (!exceptionsAllowed_) return {Mode::EmptyWrapper};
        return {Mode::EmptyWrapper, Mode::LiveObject};
    }

    void RunQuietly(const Operation &op) {
        for (Mode mode : ModesOf(op)) {
            id pool = NewObject("NSAutoreleasePool");
            {
                World world;
                Perform(op, world, mode);
            }
            Send<void>(pool, "drain");
        }
    }

    // The injected fault's name is a constant string made once.
    void ArmAndForgetFault() {
        id pool = NewObject("NSAutoreleasePool");
        TKVArmFaultAtSend(1);
        try {
            Send<Class>(reinterpret_cast<id>(objc_getClass("NSObject")), "class");
        } catch (id) {
        }
        TKVArmFaultAtSend(0);
        Send<void>(pool, "drain");
    }

    void Report(const Operation &op, const std::string &how, const std::string &what) {
        problems_.push_back(op.Describe() + " [" + how + "]: " + what);
    }

    // Runs the call in a world of its own and proves that the world's objects, and everything
    // the call made, are gone afterwards; the body says how many toolkit objects may stay.
    template <class Body> void Counted(const Operation &op, const std::string &how, Body body) {
        LiveCounts before = LiveCounts::Now();
        lastFault_.clear();
        const size_t misuses = before.entryMisuses;
        id pool = NewObject("NSAutoreleasePool");
        long mayStay = 0;
        {
            World world;
            mayStay = body(world);
        }
        Send<void>(pool, "drain");
        ++calls_;
        LiveCounts after = LiveCounts::Now();
        before.toolkitObjects += mayStay;
        // A host that cannot take a reference back keeps every one the plug-in gives it (and an
        // object kept so keeps its strings).
        if (WithheldEntry() == "REALUnlockObject") after.hostObjects = before.hostObjects;
        if (WithheldEntry() == "REALUnlockObject" || WithheldEntry() == "REALUnlockString")
            after.hostStrings = before.hostStrings;
        if (!(after == before)) {
            std::ostringstream text;
            text << "left " << after << " where there were " << before;
            if (after.entryMisuses > misuses) text << "; " << host::Host::Instance().EntryErrors().back();
            if (!lastFault_.empty()) text << " (the fault fell on " << lastFault_ << ")";
            Report(op, how, text.str());
        }
    }

    bool RaiseWithheld() const { return WithheldEntry() == "RuntimeRaiseException"; }

    void Check(const Operation &op, Mode mode) {
        Counted(op, ModeName(mode), [&](World &world) -> long {
            Outcome out = Perform(op, world, mode);
            const std::string how = ModeName(mode);
            if (!out.problem.empty()) return Report(op, how, out.problem), 0;
            if (!out.exceptionClass.empty() && out.exceptionClass != "NSExceptionTKV" && !Documented(op, out))
                return Report(op, how, "raised " + out.exceptionClass), 0;
            if (mode != Mode::EmptyWrapper || op.IsConstructor() || !out.exceptionClass.empty()) return 0;
            const host::TypeRef &declared = op.method ? op.method->declaration.result : op.property->type;
            if (op.assign || (op.property && op.property->directField)) return 0;
            if (std::string notZero = NotZero(out.result, declared); !notZero.empty()) Report(op, how, "gave " + notZero);
            return 0;
        });
    }

    // The one other exception an operation raises by design: the window constructor's
    // NilObjectException when the host window yields no reference (a host that cannot read it).
    static bool Documented(const Operation &op, const Outcome &out) {
        return out.exceptionClass == "NilObjectException" && op.IsConstructor() &&
               op.method->declaration.params.size() == 1 && Same(op.method->declaration.params[0].type.text, "window");
    }

    // An initializer that fails leaves its allocation to the toolkit's convention (it may have
    // released itself, or not): the caller cannot give it back. A window reference handed to
    // the failed initializer stays with it too. Such leftovers are allowed, and counted.
    long LeftByAFailedInitializer(const std::string &fault) {
        const std::string selector = fault.substr(fault.find(' ') + 1);
        const bool initFamily = selector.rfind("init", 0) == 0 && (selector[4] == ']' || std::isupper(selector[4]));
        if (!initFamily) return 0;
        ++failedInitializers_;
        return selector.rfind("initWithWindowRef:", 0) == 0 ? 2 : 1;
    }

    // N = 1, 2, ...: the Nth toolkit message of the call fails, until the call ends before the
    // fault. A failed message must reach the script as an NSExceptionTKV.
    void Faults(const Operation &op, Mode mode) {
        for (unsigned long n = 1; n < 10000; ++n) {
            const std::string how = std::string(ModeName(mode)) + ", message " + std::to_string(n) + " failing";
            bool reached = false;
            Counted(op, how, [&](World &world) -> long {
                Outcome out = Perform(op, world, mode, [n] { TKVArmFaultAtSend(n); });
                reached = !out.faultStillArmed && out.problem.empty();
                if (!out.problem.empty()) return Report(op, how, out.problem), 0;
                if (!reached) return 0;
                ++faults_;
                lastFault_ = TKVLastInjectedFault();
                if (out.exceptionClass.empty() && !RaiseWithheld())
                    Report(op, how, "the failure passed for success: nothing was raised");
                else if (!out.exceptionClass.empty() && out.exceptionClass != "NSExceptionTKV")
                    Report(op, how, "raised " + out.exceptionClass);
                return LeftByAFailedInitializer(lastFault_);
            });
            if (!reached) return;
        }
        Report(op, ModeName(mode), "still sending messages after 10000 faults");
    }

    bool exceptionsAllowed_;
    std::vector<std::string> problems_;
    size_t calls_ = 0, faults_ = 0, failedInitializers_ = 0;
    std::string lastFault_;  // the message the fault fell on in the call being counted
};

std::string Listed(const std::vector<std::string> &problems) {
    std::string text;
    for (const std::string &p : problems) text += "\n  " + p;
    return text;
}

TEST(RegistrySweep, EveryDeclarationEndsWithItsResultOrAnNSExceptionTKVAndGivesBackEverything) {
    SweepFigures figures;
    std::vector<std::string> problems = Sweep(true).Run(&figures);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems:" << Listed(problems);
    EXPECT_GT(figures.operations, 400u) << "the registry's declarations";
    std::printf("swept %zu operations: %zu calls, %zu of them with a failing message (%zu failing an initializer)\n",
                figures.operations, figures.calls, figures.faultsInjected, figures.failedInitializers);
}

// Shared methods and the host classes' accessors are the first call into the plug-in for many
// scripts: each one, as the first call of a process, starts the toolkit side (whose uncaught-
// exception handler is installed by the plug-in's start-up alone).
TEST(RegistrySweepDeathTest, EverySharedMethodAndAccessorStartsTheToolkitFirst) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";  // a fresh process: nothing started yet
    std::vector<std::pair<Operation, Mode>> firstCalls;
    {
        host::Bundle *plugin = Plugin();
        ASSERT_NE(plugin, nullptr);
        for (const Operation &op : RegisteredOperations(plugin)) {
            if (op.method && op.method->shared && !op.assign) firstCalls.push_back({op, Mode::Shared});
            if (op.owner->isExtension) firstCalls.push_back({op, Mode::LiveObject});
        }
    }
    EXPECT_GT(firstCalls.size(), 30u);
    for (const auto &[op, mode] : firstCalls) {
        SCOPED_TRACE(op.Describe());
        auto firstCall = [&, op = op, mode = mode] {
            if (NSGetUncaughtExceptionHandler()) std::_Exit(3);  // started before the call
            World world;
            Outcome out = Perform(op, world, mode);
            std::_Exit(!out.problem.empty() ? 4 : NSGetUncaughtExceptionHandler() ? 0 : 1);
        };
        EXPECT_EXIT(firstCall(), ::testing::ExitedWithCode(0), "") << "exit 1: not started; 3: started before";
    }
}

// Every entry point of the host's list, by name.
#define TKV_HOST_ENTRY(name, result, parameters) #name,
const char *const kHostEntries[] = {
#include <tkvsdk/HostEntryPoints.def>
};

// The same sweep in a process of its own per entry point, withheld from before either bundle
// loads; the process reports its problems on standard error and ends with their number.
TEST(RegistrySweepDeathTest, EveryDeclarationWithEachHostEntryPointWithheld) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";  // a fresh process: no entry resolved yet
    for (const char *entry : kHostEntries) {
        SCOPED_TRACE(entry);
        auto sweepWithout = [entry] {
            WithheldEntry() = entry;
            // Nothing here may end the application.
            TKVSetExitToShellHook(+[] {
                std::fprintf(stderr, "the application ended through the fatal path\n");
                std::_Exit(2);
            });
            // Where no NSExceptionTKV can be made (no way to make instances, or no classes
            // registered), a toolkit exception ends the application by design: only the calls that
            // raise nothing are made.
            Plugin();
            const bool exceptionsAllowed =
                std::string(entry) != "PluginNewInstance" && host::Host::Instance().FindClass("NSExceptionTKV");
            SweepFigures figures;
            std::vector<std::string> problems = Sweep(exceptionsAllowed).Run(&figures);
            std::fprintf(stderr, "without %s: %zu operations, %zu calls, %zu faults; %zu problems:%s\n", entry,
                         figures.operations, figures.calls, figures.faultsInjected, problems.size(),
                         Listed(problems).c_str());
            std::fflush(stderr);
            std::_Exit(problems.empty() ? 0 : 1);
        };
        EXPECT_EXIT(sweepWithout(), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace plugin_core_test
