// What the product itself costs the host: plug-in getters called through their function
// pointers, as the real host calls compiled code, against the one toolkit message each sends.
#include "Alternation.h"
#include "Product.h"
#include "Report.h"

#include <Foundation/Foundation.h>
#include <objc/message.h>

namespace {

template <class Result, class Message>
void GetterThroughPointer(benchmark::State &state, const char *member, const char *selector) {
    host::Host &h = bench::HostWithBundles();
    host::Value window = bench::NewWindow(h);
    id toolkitWindow = bench::HandleOf(window);
    auto getter = reinterpret_cast<Result (*)(REALobject)>(bench::MethodNamed(h, "NSWindowTKV", member).function);
    REALobject self = window.AsObject();
    SEL sel = sel_registerName(selector);
    bench::Alternate(
        state, [&] { benchmark::DoNotOptimize(getter(self)); },
        [&] { benchmark::DoNotOptimize(objc::Send<Message>(toolkitWindow, sel)); });
}

void WidthGetterThroughPointer(benchmark::State &state) { GetterThroughPointer<double, NSRect>(state, "Width", "frame"); }
BENCHMARK(WidthGetterThroughPointer);

void VisibleGetterThroughPointer(benchmark::State &state) {
    GetterThroughPointer<RBBoolean, BOOL>(state, "Visible", "isVisible");
}
BENCHMARK(VisibleGetterThroughPointer);

const bench::Ratio kRatios[] = {
    {"plug-in scalar getter (Width) through its pointer / the bare toolkit message",
     {"WidthGetterThroughPointer", bench::kMeasuredNs}, {"WidthGetterThroughPointer", bench::kFloorNs}, 1.15},
    {"plug-in boolean getter (Visible) through its pointer / the bare toolkit message",
     {"VisibleGetterThroughPointer", bench::kMeasuredNs}, {"VisibleGetterThroughPointer", bench::kFloorNs}, 1.15},
};

}  // namespace

int main(int argc, char **argv) { return bench::Main(argc, argv, kRatios); }
