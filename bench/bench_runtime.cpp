// What the platform's object runtime costs a message: a send to a method of a class made at run
// time, interleaved with two floors on the same implementation functions:
// - a direct call: the compiler sees the callee and calls it by name (noinline, so the call is
//   made; the functions touch memory, so no call can be folded away; the result is consumed);
// - gcc's libobjc: objc_msg_lookup and then a call of the implementation it answers, what code
//   compiled for a real runtime does for every message.
#include "Alternation.h"
#include "GnuRuntime.h"
#include "Product.h"
#include "Report.h"

#include <Foundation/Foundation.h>
#include <objc/message.h>

#include <cstdint>
#include <string>

namespace {

constexpr const char *kLibobjcNs = "libobjc_ns";

struct ProbeState {
    int reads = 0;
    float value = 0;
};
ProbeState gProbe;

#define PROBE_METHOD __attribute__((noinline, noclone))
PROBE_METHOD int ProbeTag(objc_object *self, SEL) {
    return static_cast<int>(reinterpret_cast<uintptr_t>(self) >> 4) + ++gProbe.reads;
}
// A frame kept whole, as a view's getter returns it; and one built from four values.
NSRect gKeptFrame{{1, 2}, {3, 4}};
PROBE_METHOD NSRect ProbeFrame(objc_object *, SEL) { return gKeptFrame; }
PROBE_METHOD NSRect ProbeBuiltFrame(objc_object *, SEL) { return NSRect{{1, 2}, {gProbe.value, 4}}; }
PROBE_METHOD void ProbeSetValue(objc_object *, SEL, float value) { gProbe.value = value; }
#undef PROBE_METHOD

// An instance of a class made at run time, with the three methods above.
id NewProbe() {
    static Class probeClass = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "BenchProbe", 0);
        objc::AddMethod(cls, "tag", &ProbeTag);
        objc::AddMethod(cls, "frame", &ProbeFrame);
        objc::AddMethod(cls, "builtFrame", &ProbeBuiltFrame);
        objc::AddMethod(cls, "setValue:", &ProbeSetValue);
        objc_registerClassPair(cls);
        return cls;
    }();
    return objc::Send<id>(objc::Send<id>(probeClass, sel_registerName("alloc")), sel_registerName("init"));
}

void Release(id object) { objc::Send<void>(object, sel_registerName("release")); }

// The same three methods in a class of gcc's runtime, and that runtime's selectors for them.
struct GnuProbe {
    const bench::gnu::Runtime *runtime = nullptr;
    bench::gnu::Id instance = nullptr;
    bench::gnu::Sel tag = nullptr, frame = nullptr, builtFrame = nullptr, setValue = nullptr;
    std::string why;

    GnuProbe() {
        runtime = bench::gnu::Load(why);
        if (!runtime) return;
        const bench::gnu::MethodRow rows[] = {
            {"tag", reinterpret_cast<bench::gnu::Imp>(&ProbeTag), "i@:"},
            {"frame", reinterpret_cast<bench::gnu::Imp>(&ProbeFrame), "{_NSRect={_NSPoint=ff}{_NSSize=ff}}@:"},
            {"builtFrame", reinterpret_cast<bench::gnu::Imp>(&ProbeBuiltFrame), "{_NSRect={_NSPoint=ff}{_NSSize=ff}}@:"},
            {"setValue:", reinterpret_cast<bench::gnu::Imp>(&ProbeSetValue), "v@:f"},
        };
        instance = bench::gnu::NewInstance(*runtime, "BenchGnuProbe", rows, 4, why);
        tag = runtime->registerName("tag");
        frame = runtime->registerName("frame");
        builtFrame = runtime->registerName("builtFrame");
        setValue = runtime->registerName("setValue:");
    }
    ~GnuProbe() { bench::gnu::Dispose(instance); }
    bool Ready(benchmark::State &state) const {
        if (instance) return true;
        state.SkipWithError(why.c_str());
        return false;
    }
    // A message as gcc compiles it for its runtime: look the method up, call what it answers.
    template <class R, class... A> R Send(bench::gnu::Id receiver, bench::gnu::Sel op, A... args) const {
        auto imp = reinterpret_cast<R (*)(bench::gnu::Id, bench::gnu::Sel, A...)>(runtime->msgLookup(receiver, op));
        return imp(receiver, op, args...);
    }
};

void IntegerResultSend(benchmark::State &state) {
    GnuProbe gnu;
    if (!gnu.Ready(state)) return;
    id probe = NewProbe();
    SEL tag = sel_registerName("tag");
    bench::Interleave(
        state, 256, bench::Named(bench::kMeasuredNs, [&] { benchmark::DoNotOptimize(objc::Send<int>(probe, tag)); }),
        bench::Named(bench::kFloorNs, [&] { benchmark::DoNotOptimize(ProbeTag(probe, tag)); }),
        bench::Named(kLibobjcNs, [&] { benchmark::DoNotOptimize(gnu.Send<int>(gnu.instance, gnu.tag)); }));
    Release(probe);
}
BENCHMARK(IntegerResultSend);

void RectResultSend(benchmark::State &state) {
    GnuProbe gnu;
    if (!gnu.Ready(state)) return;
    id probe = NewProbe();
    SEL frame = sel_registerName("frame");
    bench::Interleave(
        state, 256, bench::Named(bench::kMeasuredNs, [&] { benchmark::DoNotOptimize(objc::Send<NSRect>(probe, frame)); }),
        bench::Named(bench::kFloorNs, [&] { benchmark::DoNotOptimize(ProbeFrame(probe, frame)); }),
        bench::Named(kLibobjcNs, [&] { benchmark::DoNotOptimize(gnu.Send<NSRect>(gnu.instance, gnu.frame)); }));
    Release(probe);
}
BENCHMARK(RectResultSend);

// The same with a rectangle the method builds from four values: the typed send's caller reads
// back the 16 bytes the method stored as four (a load that store forwarding cannot serve at
// once), where the compiled call to libobjc's implementation hands its result on unread.
void BuiltRectResultSend(benchmark::State &state) {
    GnuProbe gnu;
    if (!gnu.Ready(state)) return;
    id probe = NewProbe();
    SEL builtFrame = sel_registerName("builtFrame");
    bench::Interleave(
        state, 256,
        bench::Named(bench::kMeasuredNs, [&] { benchmark::DoNotOptimize(objc::Send<NSRect>(probe, builtFrame)); }),
        bench::Named(bench::kFloorNs, [&] { benchmark::DoNotOptimize(ProbeBuiltFrame(probe, builtFrame)); }),
        bench::Named(kLibobjcNs, [&] { benchmark::DoNotOptimize(gnu.Send<NSRect>(gnu.instance, gnu.builtFrame)); }));
    Release(probe);
}
BENCHMARK(BuiltRectResultSend);

void FloatArgumentSend(benchmark::State &state) {
    GnuProbe gnu;
    if (!gnu.Ready(state)) return;
    id probe = NewProbe();
    SEL setValue = sel_registerName("setValue:");
    float value = 3;
    bench::Interleave(
        state, 256, bench::Named(bench::kMeasuredNs, [&] { objc::Send<void>(probe, setValue, value); }),
        bench::Named(bench::kFloorNs, [&] { ProbeSetValue(probe, setValue, value); }),
        bench::Named(kLibobjcNs, [&] { gnu.Send<void>(gnu.instance, gnu.setValue, value); }));
    Release(probe);
}
BENCHMARK(FloatArgumentSend);

// A message to nil against the same direct call; libobjc's message to nil (its look-up answers
// a method that returns nil) beside them.
void NilReceiverSend(benchmark::State &state) {
    GnuProbe gnu;
    if (!gnu.Ready(state)) return;
    id probe = NewProbe();
    SEL tag = sel_registerName("tag");
    id none = nil;
    bench::Interleave(
        state, 256,
        bench::Named(bench::kMeasuredNs, [&] {
            benchmark::DoNotOptimize(none);
            benchmark::DoNotOptimize(objc::Send<int>(none, tag));
        }),
        bench::Named(bench::kFloorNs, [&] { benchmark::DoNotOptimize(ProbeTag(probe, tag)); }),
        bench::Named(kLibobjcNs, [&] {
            bench::gnu::Id gnuNone = nullptr;
            benchmark::DoNotOptimize(gnuNone);
            benchmark::DoNotOptimize(gnu.Send<int>(gnuNone, gnu.tag));
        }));
    Release(probe);
}
BENCHMARK(NilReceiverSend);

// The toolkit window's own frame, a platform method, against a direct call of a frame method.
void ToolkitWindowFrameSend(benchmark::State &state) {
    host::Host &h = bench::HostWithBundles();
    host::Value window = bench::NewWindow(h);
    id toolkitWindow = bench::HandleOf(window);
    id probe = NewProbe();
    SEL frame = sel_registerName("frame");
    bench::Alternate(
        state, [&] { benchmark::DoNotOptimize(objc::Send<NSRect>(toolkitWindow, frame)); },
        [&] { benchmark::DoNotOptimize(ProbeFrame(probe, frame)); });
    Release(probe);
}
BENCHMARK(ToolkitWindowFrameSend);

const bench::Ratio kRatios[] = {
    {"send, integer result / libobjc's objc_msg_lookup and call", {"IntegerResultSend", bench::kMeasuredNs},
     {"IntegerResultSend", kLibobjcNs}, 1.5},
    {"send, integer result / a direct call", {"IntegerResultSend", bench::kMeasuredNs},
     {"IntegerResultSend", bench::kFloorNs}, 4},
    {"  libobjc's look-up and call / a direct call", {"IntegerResultSend", kLibobjcNs},
     {"IntegerResultSend", bench::kFloorNs}},
    {"send, NSRect result kept whole / libobjc's look-up and call", {"RectResultSend", bench::kMeasuredNs},
     {"RectResultSend", kLibobjcNs}, 1.5},
    {"send, NSRect result kept whole / a direct call", {"RectResultSend", bench::kMeasuredNs},
     {"RectResultSend", bench::kFloorNs}, 4},
    {"send, NSRect built of four values / libobjc's look-up and call", {"BuiltRectResultSend", bench::kMeasuredNs},
     {"BuiltRectResultSend", kLibobjcNs}, 1.5},
    {"send, NSRect built of four values / a direct call", {"BuiltRectResultSend", bench::kMeasuredNs},
     {"BuiltRectResultSend", bench::kFloorNs}, 4},
    {"send, float argument / libobjc's look-up and call", {"FloatArgumentSend", bench::kMeasuredNs},
     {"FloatArgumentSend", kLibobjcNs}, 1.5},
    {"send, float argument / a direct call", {"FloatArgumentSend", bench::kMeasuredNs},
     {"FloatArgumentSend", bench::kFloorNs}, 4},
    {"message to nil / a direct call", {"NilReceiverSend", bench::kMeasuredNs}, {"NilReceiverSend", bench::kFloorNs},
     2},
    {"  libobjc's message to nil / a direct call", {"NilReceiverSend", kLibobjcNs},
     {"NilReceiverSend", bench::kFloorNs}},
    {"toolkit window's frame / a direct call of a frame method", {"ToolkitWindowFrameSend", bench::kMeasuredNs},
     {"ToolkitWindowFrameSend", bench::kFloorNs}},
};

}  // namespace

int main(int argc, char **argv) { return bench::Main(argc, argv, kRatios); }
