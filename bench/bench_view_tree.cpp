// Costs of the view tree and of the undo limit that must not grow with the size of the tree or of
// the undo stack: removing subviews one by one, rendering a chain of nested views as a document,
// building such a chain from the top down, and registering undo groups once the undo limit is reached, each per operation at a small and a
// large size. The toolkit is driven directly, as the plug-in drives it.
#include "Report.h"

#include <AppKit/AppKit.h>
#include <objc/message.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

template <class R = void, class... A> R Msg(id receiver, const char *selector, A... args) {
    return objc::Send<R, A...>(receiver, sel_registerName(selector), args...);
}
template <class R = void, class... A> R Msg(const char *className, const char *selector, A... args) {
    return Msg<R>(reinterpret_cast<id>(objc_getClass(className)), selector, args...);
}

id NewView(NSRect frame) { return Msg<id>(Msg<id>("NSView", "alloc"), "initWithFrame:", frame); }

// A view holding `count` subviews (each held by it alone), in the order they were added.
id ViewWithSubviews(long count, std::vector<id> &subviews) {
    id parent = NewView(NSMakeRect(0, 0, 400, 300));
    subviews.clear();
    for (long i = 0; i < count; ++i) {
        id child = NewView(NSMakeRect(float(i % 40) * 10, float(i % 30) * 10, 10, 10));
        Msg(parent, "addSubview:", child);
        Msg(child, "release");
        subviews.push_back(child);
    }
    return parent;
}

using Clock = std::chrono::steady_clock;

// N subviews removed with -removeFromSuperview, one by one: last first (`fromFront` false), or
// first first, as a loop over a copy of -subviews does it. Only the removals are timed.
void RemoveSubviews(benchmark::State &state, bool fromFront) {
    long count = bench::Scaled(state.range(0));
    std::vector<id> subviews;
    for (auto _ : state) {
        id parent = ViewWithSubviews(count, subviews);
        for (id child : subviews) Msg<id>(child, "retain");  // so that the removal alone is timed
        auto start = Clock::now();
        if (fromFront)
            for (id child : subviews) Msg(child, "removeFromSuperview");
        else
            for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) Msg(*it, "removeFromSuperview");
        auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        for (id child : subviews) Msg(child, "release");
        Msg(parent, "release");
    }
    state.counters[bench::kUnits] = static_cast<double>(count);
}
void RemoveSubviewsLastFirst(benchmark::State &state) { RemoveSubviews(state, false); }
void RemoveSubviewsFirstFirst(benchmark::State &state) { RemoveSubviews(state, true); }
BENCHMARK(RemoveSubviewsLastFirst)->Arg(1000)->Arg(80000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RemoveSubviewsFirstFirst)->Arg(1000)->Arg(80000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A chain of `count` views of `frame`, each the only subview of the one before; `added` sees
// each view as it joins. The caller releases the outermost, which it gets.
template <class Added> id NestedChain(long count, NSRect frame, Added added) {
    id outer = NewView(frame);
    id last = outer;
    for (long i = 1; i < count; ++i) {
        id child = NewView(frame);
        Msg(last, "addSubview:", child);
        Msg(child, "release");
        added(child);
        last = child;
    }
    return outer;
}

// A chain of N views, each the only subview of the one before and covering it, rendered from the
// outermost as a PDF document of its bounds; per view.
void RenderNestedViews(benchmark::State &state) {
    long count = bench::Scaled(state.range(0));
    NSRect frame = NSMakeRect(0, 0, 200, 100);
    id outer = NestedChain(count, frame, [](id) {});
    for (auto _ : state) {
        id pool = Msg<id>(Msg<id>("NSAutoreleasePool", "alloc"), "init");
        benchmark::DoNotOptimize(Msg<id>(outer, "dataWithPDFInsideRect:", frame));
        Msg(pool, "release");
    }
    Msg(outer, "release");
    state.counters[bench::kUnits] = static_cast<double>(count);
}
BENCHMARK(RenderNestedViews)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A chain of N views built from the top down, each new view added to the last one and asked for
// its window, as code that builds a tree and checks where it is does; per view, building and
// letting the chain go together.
void BuildNestedViewsTopDown(benchmark::State &state) {
    long count = bench::Scaled(state.range(0));
    NSRect frame = NSMakeRect(0, 0, 200, 100);
    for (auto _ : state) {
        id outer = NestedChain(count, frame, [](id child) { benchmark::DoNotOptimize(Msg<id>(child, "window")); });
        Msg(outer, "release");
    }
    state.counters[bench::kUnits] = static_cast<double>(count);
}
BENCHMARK(BuildNestedViewsTopDown)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Undo groups registered at a limit of N levels that is already reached, so that every new group
// drops the oldest; 1,000 groups an iteration.
void RegisterUndoAtLimit(benchmark::State &state) {
    long limit = bench::Scaled(state.range(0));
    const long perIteration = bench::Scaled(1000);
    id manager = Msg<id>(Msg<id>("NSUndoManager", "alloc"), "init");
    id target = Msg<id>(Msg<id>("NSObject", "alloc"), "init");
    Msg(manager, "setGroupsByEvent:", BOOL(NO));
    Msg(manager, "setLevelsOfUndo:", NSUInteger(limit));
    SEL action = sel_registerName("self");
    auto group = [&] {
        Msg(manager, "beginUndoGrouping");
        Msg(manager, "registerUndoWithTarget:selector:object:", target, action, id(nil));
        Msg(manager, "endUndoGrouping");
    };
    for (long i = 0; i < limit; ++i) group();
    for (auto _ : state) {
        id pool = Msg<id>(Msg<id>("NSAutoreleasePool", "alloc"), "init");
        for (long i = 0; i < perIteration; ++i) group();
        Msg(pool, "release");
    }
    Msg(manager, "removeAllActions");
    Msg(manager, "release");
    Msg(target, "release");
    state.counters[bench::kUnits] = static_cast<double>(perIteration);
}
BENCHMARK(RegisterUndoAtLimit)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

const bench::Ratio kRatios[] = {
    {"subview removal, last first, per removal, 80,000 / 1,000", {"RemoveSubviewsLastFirst/80000/manual_time"},
     {"RemoveSubviewsLastFirst/1000/manual_time"}, 1.2},
    {"subview removal, first first, per removal, 80,000 / 1,000", {"RemoveSubviewsFirstFirst/80000/manual_time"},
     {"RemoveSubviewsFirstFirst/1000/manual_time"}},
    {"nested rendering per view, 10,000 / 1,000 deep", {"RenderNestedViews/10000"}, {"RenderNestedViews/1000"}, 1.2},
    {"building a chain top down per view, 10,000 / 1,000 deep", {"BuildNestedViewsTopDown/10000"},
     {"BuildNestedViewsTopDown/1000"}, 1.2},
    {"undo group at the limit, 40,000 / 1,000 levels", {"RegisterUndoAtLimit/40000"}, {"RegisterUndoAtLimit/1000"},
     1.2},
};

}  // namespace

int main(int argc, char **argv) { return bench::Main(argc, argv, kRatios); }
