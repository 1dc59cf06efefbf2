// The message trace: one line per message sent from outside the platform, kept for tests to read
// and passed to a sink as it is recorded.
#include <TKVPlatform/Testing.h>

#include <cstdio>
#include <deque>
#include <string>

#include "RuntimePrivate.h"
#include "Send.h"

namespace platform {
namespace {

struct TraceRecord {
    std::deque<std::string> lines;
    TKVTraceSink sink = nullptr;
    void *context = nullptr;
};

TraceRecord &Trace() {
    static auto *record = new TraceRecord;  // never destroyed: sends may trace until the end
    return *record;
}

void RecordTrace(std::string line) {
    TraceRecord &t = Trace();
    if (t.sink) t.sink(line.c_str(), t.context);
    t.lines.push_back(std::move(line));
}

}  // namespace

void rt::TraceSend(id self, SEL op, const Method *method, const enc::Signature *callerSig, void *const *args) {
    bool isClass = self && IsClassObject(self);
    std::string line = isClass ? "+[" : "-[";
    line += self ? object_getClassName(self) : "nil";
    line += ' ';
    line += sel_getName(op);
    line += ']';
    const enc::Signature *sig = method ? &method->signature : callerSig;
    if (sig) {
        for (size_t i = 3; i < sig->types.size(); ++i) {
            line += ' ';
            enc::Format(sig->types[i], args[i - 3], line);
        }
    }
    RecordTrace(std::move(line));
}

void rt::FormatObject(id obj, std::string &out) {
    if (!obj) {
        out += "nil";
    } else if (!IsLive(obj)) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "<dead %p>", static_cast<void *>(obj));
        out += buf;
    } else if (!IsClassObject(obj) && IsStringObject(obj)) {
        out += "@\"";
        out += UTF8(obj);
        out += '"';
    } else {
        out += '<';
        out += object_getClassName(obj);
        out += '>';
    }
}

}  // namespace platform

using namespace platform;

extern "C" {

void TKVTraceSetEnabled(BOOL enabled) { rt::gSend.SetTracing(enabled != NO); }
BOOL TKVTraceIsEnabled(void) { return rt::gSend.traceEnabled ? YES : NO; }
void TKVTraceClear(void) { Trace().lines.clear(); }
size_t TKVTraceCount(void) { return Trace().lines.size(); }
const char *TKVTraceLine(size_t index) {
    TraceRecord &t = Trace();
    return index < t.lines.size() ? t.lines[index].c_str() : nullptr;
}
void TKVTraceSetSink(TKVTraceSink sink, void *context) {
    Trace().sink = sink;
    Trace().context = context;
}

}  // extern "C"
