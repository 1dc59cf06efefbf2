// What calling by declaration costs the host stand-in: the plug-in's getter and setter reached by
// member name, against a call interface prepared once for the same function (the least any
// call through libffi costs), with the heap allocations each call makes.
#include "Allocations.h"
#include "Alternation.h"
#include "Product.h"
#include "Report.h"

#include <ffi.h>

#include <cstdlib>

namespace {

void CountAllocations(benchmark::State &state, long before, double calls) {
    if (bench::Counting() && calls > 0) state.counters["allocs_per_call"] = (bench::Allocations() - before) / calls;
}

// A call interface for `Result f(REALobject, Args...)`, prepared once.
template <class Result, class... Args> struct PreparedCall {
    ffi_cif cif;
    ffi_type *types[1 + sizeof...(Args)];
    void (*function)(void);

    PreparedCall(void (*fn)(void), ffi_type *result, std::initializer_list<ffi_type *> args) : function(fn) {
        types[0] = &ffi_type_pointer;
        size_t i = 1;
        for (ffi_type *t : args) types[i++] = t;
        if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 1 + sizeof...(Args), result, types) != FFI_OK) std::abort();
    }
    Result operator()(REALobject self, Args... args) {
        void *values[] = {&self, &args...};
        alignas(8) unsigned char result[sizeof(Result) > sizeof(ffi_arg) ? sizeof(Result) : sizeof(ffi_arg)];
        ffi_call(&cif, function, result, values);
        Result r;
        __builtin_memcpy(&r, result, sizeof r);
        return r;
    }
};

void WidthGetterByName(benchmark::State &state) {
    host::Host &h = bench::HostWithBundles();
    host::Value window = bench::NewWindow(h);
    PreparedCall<double> prepared(bench::MethodNamed(h, "NSWindowTKV", "Width").function, &ffi_type_double, {});
    REALobject self = window.AsObject();
    long before = bench::Allocations();
    double calls = bench::Alternate(
        state, [&] { benchmark::DoNotOptimize(h.Get(window, "Width")); },
        [&] { benchmark::DoNotOptimize(prepared(self)); });
    CountAllocations(state, before, calls);
}
BENCHMARK(WidthGetterByName);

// Through a call site, as a script reaches the member: resolved once for the receiver's class.
void WidthGetterThroughCallSite(benchmark::State &state) {
    host::Host &h = bench::HostWithBundles();
    host::Value window = bench::NewWindow(h);
    PreparedCall<double> prepared(bench::MethodNamed(h, "NSWindowTKV", "Width").function, &ffi_type_double, {});
    REALobject self = window.AsObject();
    host::CallSite width("Width");
    long before = bench::Allocations();
    double calls = bench::Alternate(
        state, [&] { benchmark::DoNotOptimize(h.Get(window, width)); },
        [&] { benchmark::DoNotOptimize(prepared(self)); });
    CountAllocations(state, before, calls);
}
BENCHMARK(WidthGetterThroughCallSite);

void WidthSetterThroughCallSite(benchmark::State &state) {
    host::Host &h = bench::HostWithBundles();
    host::Value window = bench::NewWindow(h);
    const host::MethodInfo &entry = bench::MethodNamed(h, "NSWindowTKV", "Width");
    host::CallSite width("Width");
    ffi_cif cif;
    ffi_type *types[] = {&ffi_type_pointer, &ffi_type_double};
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 2, &ffi_type_void, types) != FFI_OK) std::abort();
    REALobject self = window.AsObject();
    double value = 400;
    host::Value boxed = host::Value::Double(value);
    long before = bench::Allocations();
    double calls = bench::Alternate(
        state, [&] { h.Set(window, width, boxed); },
        [&] {
            void *values[] = {&self, &value};
            ffi_call(&cif, entry.setter, nullptr, values);
        });
    CountAllocations(state, before, calls);
}
BENCHMARK(WidthSetterThroughCallSite);

// A method with four arguments, converted by the host's rules on every call.
void SetFrameThroughCallSite(benchmark::State &state) {
    host::Host &h = bench::HostWithBundles();
    host::Value window = bench::NewWindow(h);
    const host::MethodInfo &entry = bench::MethodDeclared(
        h, "NSWindowTKV", "SetFrame(left as double, top as double, width as double, height as double)");
    host::CallSite setFrame("SetFrame");
    ffi_cif cif;
    ffi_type *types[] = {&ffi_type_pointer, &ffi_type_double, &ffi_type_double, &ffi_type_double, &ffi_type_double};
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 5, &ffi_type_void, types) != FFI_OK) std::abort();
    REALobject self = window.AsObject();
    double left = 100, top = 100, width = 400, height = 300;
    const host::Value args[] = {host::Value::Double(left), host::Value::Double(top), host::Value::Double(width),
                                host::Value::Double(height)};
    long before = bench::Allocations();
    double calls = bench::Alternate(
        state, [&] { h.Call(window, setFrame, args); },
        [&] {
            void *values[] = {&self, &left, &top, &width, &height};
            ffi_call(&cif, entry.function, nullptr, values);
        });
    CountAllocations(state, before, calls);
}
BENCHMARK(SetFrameThroughCallSite);

const bench::Ratio kRatios[] = {
    {"getter (Width) by declaration through a call site / a prepared ffi_call",
     {"WidthGetterThroughCallSite", bench::kMeasuredNs}, {"WidthGetterThroughCallSite", bench::kFloorNs}, 2},
    {"getter (Width) by declaration by name / a prepared ffi_call",
     {"WidthGetterByName", bench::kMeasuredNs}, {"WidthGetterByName", bench::kFloorNs}},
    {"setter (Width) by declaration through a call site / a prepared ffi_call",
     {"WidthSetterThroughCallSite", bench::kMeasuredNs}, {"WidthSetterThroughCallSite", bench::kFloorNs}},
    {"SetFrame (four doubles) by declaration through a call site / a prepared ffi_call",
     {"SetFrameThroughCallSite", bench::kMeasuredNs}, {"SetFrameThroughCallSite", bench::kFloorNs}},
};

}  // namespace

int main(int argc, char **argv) { return bench::Main(argc, argv, kRatios); }
