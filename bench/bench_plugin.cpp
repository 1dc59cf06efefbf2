// What the product itself costs the host: plug-in getters called through their function
// pointers, as the real host calls compiled code, against the one toolkit message each sends;
// and a view tree rendered into an image by the plug-in, per view at two depths.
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

// A chain of N views, each the only subview of the one before and covering it, rendered by the
// plug-in's RenderImage with its subviews from a wrapper of the outermost; per view.
void RenderImageOfNestedViews(benchmark::State &state) {
    host::Host &h = bench::HostWithBundles();
    long count = bench::Scaled(state.range(0));
    NSRect frame = NSMakeRect(0, 0, 40, 30);
    auto newView = [&] {
        return objc::Send<id>(objc::Send<id>(reinterpret_cast<id>(objc_getClass("NSView")), sel_registerName("alloc")),
                              sel_registerName("initWithFrame:"), frame);
    };
    id outer = newView(), last = outer;
    for (long i = 1; i < count; ++i) {
        id child = newView();
        objc::Send<void>(last, sel_registerName("addSubview:"), child);
        objc::Send<void>(child, sel_registerName("release"));
        last = child;
    }
    host::Value wrapper = h.New("NSViewTKV", {host::Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(outer)))});
    objc::Send<void>(outer, sel_registerName("release"));
    for (auto _ : state) benchmark::DoNotOptimize(h.Call(wrapper, "RenderImage", {host::Value::Boolean(true)}));
    state.counters[bench::kUnits] = static_cast<double>(count);
}
BENCHMARK(RenderImageOfNestedViews)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

const bench::Ratio kRatios[] = {
    {"RenderImage with subviews per view, 10,000 / 1,000 deep", {"RenderImageOfNestedViews/10000"},
     {"RenderImageOfNestedViews/1000"}, 1.2},
    {"plug-in scalar getter (Width) through its pointer / the bare toolkit message",
     {"WidthGetterThroughPointer", bench::kMeasuredNs}, {"WidthGetterThroughPointer", bench::kFloorNs}, 1.15},
    {"plug-in boolean getter (Visible) through its pointer / the bare toolkit message",
     {"VisibleGetterThroughPointer", bench::kMeasuredNs}, {"VisibleGetterThroughPointer", bench::kFloorNs}, 1.15},
};

}  // namespace

int main(int argc, char **argv) { return bench::Main(argc, argv, kRatios); }
