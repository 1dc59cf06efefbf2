// Costs that must stay linear, each per unit at several sizes: string conversions per byte,
// rendering per pixel, window churn per window among many live ones, and the wrapper map per
// look-up over a growing working set. The plug-in is linked in, so that its bridge functions can
// be called directly and by declaration with one copy of its state.
#include "Alternation.h"
#include "CpuSplit.h"
#include "Product.h"
#include "Report.h"

#include "core/Startup.h"
#include "core/Wrapper.h"
#include "core/Strings.h"

#include <AppKit/AppKit.h>
#include <objc/message.h>

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

extern "C" void REALPluginMain(REALResolver resolver);

namespace {

host::Host &Host() {
    static host::Host &h = [] () -> host::Host & {
        host::Host &linked = bench::HostWithLinkedPlugin(&REALPluginMain);
        tkv::EnsureToolkitStarted();
        return linked;
    }();
    return h;
}

// ---- Strings ----

// UTF-8 text of exactly `bytes` bytes (or one character less), mostly ASCII with two- and
// three-byte characters mixed in, as text in a user interface is.
std::string Text(long bytes) {
    const std::string piece = "Grüße aus Köln — 日本語のテキスト and plain words, ";
    std::string text;
    while (static_cast<long>(text.size() + piece.size()) <= bytes) text += piece;
    for (char c : piece) {
        if (static_cast<long>(text.size()) >= bytes) break;
        if ((static_cast<unsigned char>(c) & 0x80) == 0) text += c;
    }
    return text;
}

void StringToToolkit(benchmark::State &state) {
    host::Host &h = Host();
    std::string text = Text(bench::Scaled(state.range(0)));
    host::Value hostString = h.BuildString(text, host::kEncodingUTF8);
    bench::CpuSplit split;
    for (auto _ : state) {
        bench::AutoreleasePool pool;
        benchmark::DoNotOptimize(tkv::NSStringFromHostString(hostString.AsString()));
    }
    split.Report(state, static_cast<double>(text.size()));
    state.counters[bench::kUnits] = static_cast<double>(text.size());
}
BENCHMARK(StringToToolkit)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

void StringToHost(benchmark::State &state) {
    host::Host &h = Host();
    std::string text = Text(bench::Scaled(state.range(0)));
    host::Value hostString = h.BuildString(text, host::kEncodingUTF8);
    CFStringRef toolkitString = tkv::CFStringFromHostString(hostString.AsString());
    bench::CpuSplit split;
    for (auto _ : state) host::Value::AdoptString(tkv::HostStringFromCFString(toolkitString));
    split.Report(state, static_cast<double>(text.size()));
    CFRelease(toolkitString);
    state.counters[bench::kUnits] = static_cast<double>(text.size());
}
BENCHMARK(StringToHost)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20);

// The same conversions against ICU's own on the same text, interleaved: toward the toolkit,
// u_strFromUTF8; toward the host, u_strToUTF8; each into a buffer made once, large enough, so
// that the floor is the conversion alone.
void StringToToolkitBesideICU(benchmark::State &state) {
    host::Host &h = Host();
    std::string text = Text(bench::Scaled(state.range(0)));
    host::Value hostString = h.BuildString(text, host::kEncodingUTF8);
    std::vector<UChar> units(text.size() + 1);
    bench::Interleave(
        state, 4,
        bench::Named(bench::kMeasuredNs,
                     [&] {
                         bench::AutoreleasePool pool;
                         benchmark::DoNotOptimize(tkv::NSStringFromHostString(hostString.AsString()));
                     }),
        bench::Named(bench::kFloorNs, [&] {
            int32_t length = 0;
            UErrorCode status = U_ZERO_ERROR;
            u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                          static_cast<int32_t>(text.size()), &status);
            benchmark::DoNotOptimize(length);
            benchmark::ClobberMemory();
        }));
    state.counters[bench::kUnits] = static_cast<double>(text.size());
}
BENCHMARK(StringToToolkitBesideICU)->Arg(64 << 10)->Arg(1 << 20);

void StringToHostBesideICU(benchmark::State &state) {
    host::Host &h = Host();
    std::string text = Text(bench::Scaled(state.range(0)));
    host::Value hostString = h.BuildString(text, host::kEncodingUTF8);
    CFStringRef toolkitString = tkv::CFStringFromHostString(hostString.AsString());
    std::vector<UChar> units(text.size() + 1);
    int32_t unitCount = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &unitCount, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    std::vector<char> bytes(text.size() + 4);
    bench::Interleave(
        state, 4,
        bench::Named(bench::kMeasuredNs,
                     [&] { host::Value::AdoptString(tkv::HostStringFromCFString(toolkitString)); }),
        bench::Named(bench::kFloorNs, [&] {
            int32_t length = 0;
            UErrorCode error = U_ZERO_ERROR;
            u_strToUTF8(bytes.data(), static_cast<int32_t>(bytes.size()), &length, units.data(), unitCount, &error);
            benchmark::DoNotOptimize(length);
            benchmark::ClobberMemory();
        }));
    CFRelease(toolkitString);
    state.counters[bench::kUnits] = static_cast<double>(text.size());
}
BENCHMARK(StringToHostBesideICU)->Arg(64 << 10)->Arg(1 << 20);

// ---- Rendering ----

void FillDrawRect(objc_object *, SEL, NSRect rect) {
    id colour = objc::Send<id>(reinterpret_cast<id>(objc_getClass("NSColor")),
                               sel_registerName("colorWithDeviceRed:green:blue:alpha:"), CGFloat(0.2), CGFloat(0.4),
                               CGFloat(0.6), CGFloat(1));
    objc::Send<void>(colour, sel_registerName("set"));
    NSRectFill(rect);
}

Class FilledViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "BenchFilledView", 0);
        objc::AddMethod(made, "drawRect:", &FillDrawRect);
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

// RenderImage by declaration on a view of N x N points that fills what it is asked to draw.
void RenderView(benchmark::State &state) {
    host::Host &h = Host();
    long side = bench::Smoke() ? 10 : state.range(0);
    float size = static_cast<float>(side);
    id view = objc::Send<id>(objc::Send<id>(FilledViewClass(), sel_registerName("alloc")),
                             sel_registerName("initWithFrame:"), NSRect{{0, 0}, {size, size}});
    host::Value wrapper =
        h.New("NSViewTKV", {host::Value::Integer(static_cast<int32_t>(reinterpret_cast<uintptr_t>(view)))});
    objc::Send<void>(view, sel_registerName("release"));
    bench::CpuSplit split;
    for (auto _ : state) benchmark::DoNotOptimize(h.Call(wrapper, "RenderImage", {host::Value::Boolean(false)}));
    split.Report(state, static_cast<double>(side * side));
    state.counters[bench::kUnits] = static_cast<double>(side * side);
}
BENCHMARK(RenderView)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// ---- Windows ----

// N window wrappers made by declaration and then let go, per window; the two halves are also
// counted apart (create_ns, teardown_ns per window).
void WindowChurn(benchmark::State &state) {
    host::Host &h = Host();
    long count = bench::Scaled(state.range(0));
    std::vector<host::Value> windows;
    windows.reserve(static_cast<size_t>(count));
    double create = 0, teardown = 0;
    bench::CpuSplit split;
    for (auto _ : state) {
        bench::AutoreleasePool pool;
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) windows.push_back(bench::NewWindow(h));
        auto made = std::chrono::steady_clock::now();
        windows.clear();
        auto gone = std::chrono::steady_clock::now();
        create += std::chrono::duration<double, std::nano>(made - start).count();
        teardown += std::chrono::duration<double, std::nano>(gone - made).count();
    }
    split.Report(state, static_cast<double>(count));
    double windowsMade = static_cast<double>(count) * static_cast<double>(state.iterations());
    state.counters[bench::kUnits] = static_cast<double>(count);
    if (windowsMade > 0) {
        state.counters["create_ns"] = create / windowsMade;
        state.counters["teardown_ns"] = teardown / windowsMade;
    }
}
BENCHMARK(WindowChurn)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// ---- Strings again, with glibc's own policy for large blocks ----

// The string conversions again, once glibc's allocator has its defaults back (every block over
// 512 KiB its own fresh mapping, unmapped on free) instead of the policy the platform sets when
// it loads. Nothing sets the platform's policy again, so these run after every benchmark whose
// allocations it concerns, and before the wrapper map's, whose look-ups allocate nothing but
// whose million views leave a heap that these would find pages in (measured after them, 1 MiB
// costs what 64 KiB does).
void UseGlibcDefaults() {
    static bool done = [] {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        return true;
    }();
    (void)done;
}

void StringToToolkitGlibcDefaults(benchmark::State &state) {
    UseGlibcDefaults();
    StringToToolkit(state);
}
BENCHMARK(StringToToolkitGlibcDefaults)->Arg(64 << 10)->Arg(1 << 20);

void StringToHostGlibcDefaults(benchmark::State &state) {
    UseGlibcDefaults();
    StringToHost(state);
}
BENCHMARK(StringToHostGlibcDefaults)->Arg(64 << 10)->Arg(1 << 20);

// ---- The wrapper map ----

// N view wrappers, each entered in the wrapper map, and the toolkit objects that key them.
struct MappedViews {
    std::vector<host::Value> views;
    std::vector<id> keys;
    explicit MappedViews(long count) {
        for (long i = 0; i < count; ++i) {
            views.push_back(Host().New("NSViewTKV", {host::Value::Double(0), host::Value::Double(0),
                                                     host::Value::Double(10), host::Value::Double(10)}));
            keys.push_back(bench::HandleOf(views.back()));
        }
    }
};

// Look-ups of mapped toolkit objects, cycling in a shuffled order over a working set of N view
// wrappers; 1,024 look-ups per iteration at least.
void WrapperMapLookUp(benchmark::State &state) {
    MappedViews mapped(bench::Scaled(state.range(0)));
    std::vector<id> &keys = mapped.keys;
    std::vector<id> order;
    while (order.size() < 1024 || order.size() < keys.size()) order.insert(order.end(), keys.begin(), keys.end());
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    for (auto _ : state)
        for (id key : order) benchmark::DoNotOptimize(tkv::MapLookUp(key));
    state.counters[bench::kUnits] = static_cast<double>(order.size());
}
BENCHMARK(WrapperMapLookUp)->Arg(1)->Arg(1024)->Arg(16384)->Arg(131072)->Arg(262144)->Arg(524288)->Arg(1000000);

// The same look-ups over N keys interleaved with look-ups of one hot key among them, chunk by
// chunk in one loop, each side indexing its own list of keys the same way.
void WrapperMapBesideHotKey(benchmark::State &state) {
    MappedViews mapped(bench::Scaled(state.range(0)));
    std::vector<id> &keys = mapped.keys;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(12345));
    std::vector<id> hot(keys.size(), keys.front());
    size_t next = 0, nextHot = 0;
    bench::Interleave(
        state, 256,
        bench::Named(bench::kMeasuredNs,
                     [&] {
                         benchmark::DoNotOptimize(tkv::MapLookUp(keys[next]));
                         next = next + 1 == keys.size() ? 0 : next + 1;
                     }),
        bench::Named(bench::kFloorNs, [&] {
            benchmark::DoNotOptimize(tkv::MapLookUp(hot[nextHot]));
            nextHot = nextHot + 1 == hot.size() ? 0 : nextHot + 1;
        }));
}
BENCHMARK(WrapperMapBesideHotKey)->Arg(1024)->Arg(1000000);

const bench::Ratio kRatios[] = {
    {"string to the toolkit per byte, 1 MiB / 64 KiB", {"StringToToolkit/1048576"}, {"StringToToolkit/65536"}, 1.2},
    {"  the same, user time only", {"StringToToolkit/1048576", "user_per_unit_ns"},
     {"StringToToolkit/65536", "user_per_unit_ns"}},
    {"string to the host per byte, 1 MiB / 64 KiB", {"StringToHost/1048576"}, {"StringToHost/65536"}, 1.2},
    {"  the same, user time only", {"StringToHost/1048576", "user_per_unit_ns"},
     {"StringToHost/65536", "user_per_unit_ns"}},
    {"string to the toolkit, 64 KiB / ICU's u_strFromUTF8 on the same text", {"StringToToolkitBesideICU/65536", bench::kMeasuredNs},
     {"StringToToolkitBesideICU/65536", bench::kFloorNs}, 1.2},
    {"string to the toolkit, 1 MiB / ICU's u_strFromUTF8 on the same text", {"StringToToolkitBesideICU/1048576", bench::kMeasuredNs},
     {"StringToToolkitBesideICU/1048576", bench::kFloorNs}, 1.2},
    {"string to the host, 64 KiB / ICU's u_strToUTF8 on the same text", {"StringToHostBesideICU/65536", bench::kMeasuredNs},
     {"StringToHostBesideICU/65536", bench::kFloorNs}, 1.2},
    {"string to the host, 1 MiB / ICU's u_strToUTF8 on the same text", {"StringToHostBesideICU/1048576", bench::kMeasuredNs},
     {"StringToHostBesideICU/1048576", bench::kFloorNs}, 1.2},
    {"string to the toolkit per byte, 1 MiB / 64 KiB, glibc's defaults", {"StringToToolkitGlibcDefaults/1048576"},
     {"StringToToolkitGlibcDefaults/65536"}, 1.2},
    {"string to the host per byte, 1 MiB / 64 KiB, glibc's defaults", {"StringToHostGlibcDefaults/1048576"},
     {"StringToHostGlibcDefaults/65536"}, 1.2},
    {"rendering per pixel, 2000x2000 / 100x100", {"RenderView/2000"}, {"RenderView/100"}, 1.2},
    {"  the same, user time only", {"RenderView/2000", "user_per_unit_ns"}, {"RenderView/100", "user_per_unit_ns"}},
    {"cost per window, 20,000 / 1,000 live", {"WindowChurn/20000"}, {"WindowChurn/1000"}, 1.2},
    {"window teardown per window, 20,000 / 1,000 live", {"WindowChurn/20000", "teardown_ns"},
     {"WindowChurn/1000", "teardown_ns"}, 1.2},
    {"wrapper map per look-up, 1,000,000 keys / one hot key among them, interleaved",
     {"WrapperMapBesideHotKey/1000000", bench::kMeasuredNs}, {"WrapperMapBesideHotKey/1000000", bench::kFloorNs}, 2},
    {"wrapper map per look-up, 1,024 keys / one hot key among them, interleaved",
     {"WrapperMapBesideHotKey/1024", bench::kMeasuredNs}, {"WrapperMapBesideHotKey/1024", bench::kFloorNs}, 1.5},
    {"wrapper map per look-up, 1,000,000-key working set / one hot key", {"WrapperMapLookUp/1000000"},
     {"WrapperMapLookUp/1"}, 2},
    {"wrapper map per look-up, 16,384-key working set / one hot key", {"WrapperMapLookUp/16384"},
     {"WrapperMapLookUp/1"}},
    {"wrapper map per look-up, 1,024-key working set / one hot key", {"WrapperMapLookUp/1024"},
     {"WrapperMapLookUp/1"}, 1.5},
};

}  // namespace

int main(int argc, char **argv) { return bench::Main(argc, argv, kRatios); }
