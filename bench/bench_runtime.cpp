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
PROBE_METHOD NSRect ProbeFrame(objc_object *, SEL) { return NSRect{{1, 2}, {gProbe.value, 4}}; }
PROBE_METHOD void ProbeSetValue(objc_object *, SEL, float value) { gProbe.value = value; }
#undef PROBE_METHOD

// An instance of a class made at run time, with the three methods above.
id NewProbe() {
    static Class probeClass = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSObject"), "BenchProbe", 0);
        objc::AddMethod(cls, "tag", &ProbeTag);
        objc::AddMethod(cls, "frame", &ProbeFrame);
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
    bench::gnu::Sel tag = nullptr, frame = nullptr, setValue = nullptr;
    std::string why;

    GnuProbe() {
        runtime = bench::gnu::Load(why);
        if (!runtime) return;
        const bench::gnu::MethodRow rows[] = {
            {"tag", reinterpret_cast<bench::gnu::Imp>(&ProbeTag), "i@:"},
            {"frame", reinterpret_cast<bench::gnu::Imp>(&ProbeFrame), "{_NSRect={_NSPoint=ff}{_NSSize=ff}}@:"},
            {"setValue:", reinterpret_cast<bench::gnu::Imp>(&ProbeSetValue), "v@:f"},
        };
        instance = bench::gnu::NewInstance(*runtime, "BenchGnuProbe", rows, 3, why);
        tag = runtime->registerName("tag");
        frame = runtime->registerName("frame");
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
    {"send, NSRect result / libobjc's look-up and call", {"RectResultSend", bench::kMeasuredNs},
     {"RectResultSend", kLibobjcNs}, 1.5},
    {"send, NSRect result / a direct call", {"RectResultSend", bench::kMeasuredNs},
     {"RectResultSend", bench::kFloorNs}, 4},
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
