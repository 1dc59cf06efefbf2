// What the platform's object runtime costs a message: a send to a method of a class made at run
// time, against a direct C call of the function that implements it.
#include "Alternation.h"
#include "Product.h"
#include "Report.h"

#include <Foundation/Foundation.h>
#include <objc/message.h>

#include <cstdint>

namespace {

struct ProbeState {
    float value = 0;
};
ProbeState gProbe;

__attribute__((noinline)) int ProbeTag(objc_object *self, SEL) {
    return static_cast<int>(reinterpret_cast<uintptr_t>(self) >> 4);
}
__attribute__((noinline)) NSRect ProbeFrame(objc_object *, SEL) { return NSRect{{1, 2}, {gProbe.value, 4}}; }
__attribute__((noinline)) void ProbeSetValue(objc_object *, SEL, float value) { gProbe.value = value; }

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

// The direct calls go through pointers the compiler cannot see through, as a send's would.
int (*volatile gTag)(objc_object *, SEL) = &ProbeTag;
NSRect (*volatile gFrame)(objc_object *, SEL) = &ProbeFrame;
void (*volatile gSetValue)(objc_object *, SEL, float) = &ProbeSetValue;

void IntegerResultSend(benchmark::State &state) {
    id probe = NewProbe();
    SEL tag = sel_registerName("tag");
    bench::Alternate(
        state, [&] { benchmark::DoNotOptimize(objc::Send<int>(probe, tag)); },
        [&] { benchmark::DoNotOptimize(gTag(probe, tag)); });
    objc::Send<void>(probe, sel_registerName("release"));
}
BENCHMARK(IntegerResultSend);

void RectResultSend(benchmark::State &state) {
    id probe = NewProbe();
    SEL frame = sel_registerName("frame");
    bench::Alternate(
        state, [&] { benchmark::DoNotOptimize(objc::Send<NSRect>(probe, frame)); },
        [&] { benchmark::DoNotOptimize(gFrame(probe, frame)); });
    objc::Send<void>(probe, sel_registerName("release"));
}
BENCHMARK(RectResultSend);

void FloatArgumentSend(benchmark::State &state) {
    id probe = NewProbe();
    SEL setValue = sel_registerName("setValue:");
    float value = 3;
    bench::Alternate(
        state, [&] { objc::Send<void>(probe, setValue, value); }, [&] { gSetValue(probe, setValue, value); });
    objc::Send<void>(probe, sel_registerName("release"));
}
BENCHMARK(FloatArgumentSend);

// A message to nil, and the toolkit window's own frame, against the same direct call.
void NilReceiverSend(benchmark::State &state) {
    id probe = NewProbe();
    SEL tag = sel_registerName("tag");
    bench::Alternate(
        state, [&] { benchmark::DoNotOptimize(objc::Send<int>(nil, tag)); },
        [&] { benchmark::DoNotOptimize(gTag(probe, tag)); });
    objc::Send<void>(probe, sel_registerName("release"));
}
BENCHMARK(NilReceiverSend);

void ToolkitWindowFrameSend(benchmark::State &state) {
    host::Host &h = bench::HostWithBundles();
    host::Value window = bench::NewWindow(h);
    id toolkitWindow = bench::HandleOf(window);
    id probe = NewProbe();
    SEL frame = sel_registerName("frame");
    bench::Alternate(
        state, [&] { benchmark::DoNotOptimize(objc::Send<NSRect>(toolkitWindow, frame)); },
        [&] { benchmark::DoNotOptimize(gFrame(probe, frame)); });
    objc::Send<void>(probe, sel_registerName("release"));
}
BENCHMARK(ToolkitWindowFrameSend);

const bench::Ratio kRatios[] = {
    {"message send, integer result / a direct C call", {"IntegerResultSend", bench::kMeasuredNs},
     {"IntegerResultSend", bench::kFloorNs}, 10},
    {"message send, NSRect result / a direct C call", {"RectResultSend", bench::kMeasuredNs},
     {"RectResultSend", bench::kFloorNs}, 10},
    {"message send, float argument / a direct C call", {"FloatArgumentSend", bench::kMeasuredNs},
     {"FloatArgumentSend", bench::kFloorNs}, 10},
    {"message to nil / a direct C call", {"NilReceiverSend", bench::kMeasuredNs},
     {"NilReceiverSend", bench::kFloorNs}},
    {"toolkit window's frame / a direct C call of a frame method", {"ToolkitWindowFrameSend", bench::kMeasuredNs},
     {"ToolkitWindowFrameSend", bench::kFloorNs}},
};

}  // namespace

int main(int argc, char **argv) { return bench::Main(argc, argv, kRatios); }
