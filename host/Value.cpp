// Tagged values: the currency between scripts, tests and the engine.
#include <cstdio>

#include "HostState.h"

namespace host {

const char *KindName(Kind kind) {
    switch (kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return #Name;
#include "tkvhost/Kinds.def"
    }
    return "?";
}

const char *KindArticle(Kind kind) {
    switch (kind) {
#define KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name: return Article;
#include "tkvhost/Kinds.def"
    }
    return "a value";
}

void Value::Retain() {
    Host::State &state = TheState();
    if (kind_ == Kind::String) LockString(state, v_.str);
    if (kind_ == Kind::Object) LockHeldObject(state, v_.obj);
    if (kind_ == Kind::Array) LockArray(state, v_.arr);
}

Value &Value::AssignHeld(const Value &other) {
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Value::Release() {
    if (!IsReference(kind_)) {
        kind_ = Kind::Nil;  // nothing held
        v_ = {};
        return;
    }
    // Releasing may run plug-in destructors; the value is cleared first so that re-entry sees Nil.
    Kind kind = kind_;
    auto v = v_;
    kind_ = Kind::Nil;
    v_ = {};
    Host::State &state = TheState();
    try {
        if (kind == Kind::String) UnlockString(state, v.str);
        if (kind == Kind::Object) UnlockHeldObject(state, v.obj);
        if (kind == Kind::Array) UnlockArray(state, v.arr);
    } catch (const CallError &e) {
        // Someone else gave this reference back already; report it rather than end the process.
        EntryError(state, std::string("releasing a value: ") + e.what());
    }
}


Value Value::AdoptString(REALstring s) {
    Value r;
    if (s) CheckedString(TheState(), s, "Value::AdoptString");
    r.kind_ = Kind::String;  // nil: the nil host string, a String all the same
    r.v_.str = s;
    return r;
}
Value Value::RetainString(REALstring s) {
    if (s) LockString(TheState(), s);
    return AdoptString(s);
}
Value Value::AdoptObject(REALobject o) {
    Value r;
    if (o) {
        CheckedObject(TheState(), o, "Value::AdoptObject");
        r.kind_ = Kind::Object;
        r.v_.obj = o;
    }
    return r;
}
Value Value::RetainObject(REALobject o) {
    if (o) LockObject(TheState(), o);
    return AdoptObject(o);
}
Value Value::AdoptArray(REALarray a) {
    Value r;
    if (a) {
        CheckedArray(TheState(), a, "Value::AdoptArray");
        r.kind_ = Kind::Array;
        r.v_.arr = a;
    }
    return r;
}
Value Value::RetainArray(REALarray a) {
    if (a) LockArray(TheState(), a);
    return AdoptArray(a);
}
Value Value::ByRef(Value &target) {
    if (target.kind_ == Kind::ByRef) return ByRef(*target.v_.target);
    Value r;
    r.kind_ = Kind::ByRef;
    r.v_.target = &target;
    return r;
}

bool Value::IsNumeric() const { return IsNumber(kind_); }

void Value::WrongKind(Kind expected) const {
    throw CallError(std::string("expected a value of kind ") + KindName(expected) + ", got " + KindName(kind_));
}

double Value::NumberAsDouble() const {
    switch (kind_) {
    case Kind::Integer: return v_.i32;
    case Kind::UInt32: case Kind::Color: return v_.u32;
    case Kind::Int64: return static_cast<double>(v_.i64);
    case Kind::UInt64: return static_cast<double>(v_.u64);
    case Kind::Double: return v_.f64;
    case Kind::Single: return v_.f32;
    default: throw CallError(std::string("expected a number, got ") + KindName(kind_));
    }
}

int64_t Value::NumberAsInt64() const {
    switch (kind_) {
    case Kind::Integer: return v_.i32;
    case Kind::UInt32: case Kind::Color: return v_.u32;
    case Kind::Int64: return v_.i64;
    case Kind::UInt64: return static_cast<int64_t>(v_.u64);
    case Kind::Double: case Kind::Single: {
        double d = NumberAsDouble();
        if (d != d) return 0;
        if (d >= 9.2233720368547758e18) return INT64_MAX;
        if (d <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    default: throw CallError(std::string("expected a number, got ") + KindName(kind_));
    }
}

std::string Value::Describe() const {
    char buffer[64];
    switch (kind_) {
    case Kind::Nil: return "Nil";
    case Kind::Integer: snprintf(buffer, sizeof buffer, "Integer %d", v_.i32); return buffer;
    case Kind::UInt32: snprintf(buffer, sizeof buffer, "UInt32 %u", v_.u32); return buffer;
    case Kind::Int64: snprintf(buffer, sizeof buffer, "Int64 %lld", (long long)v_.i64); return buffer;
    case Kind::UInt64: snprintf(buffer, sizeof buffer, "UInt64 %llu", (unsigned long long)v_.u64); return buffer;
    case Kind::Double: snprintf(buffer, sizeof buffer, "Double %.17g", v_.f64); return buffer;
    case Kind::Single: snprintf(buffer, sizeof buffer, "Single %.9g", v_.f32); return buffer;
    case Kind::Boolean: return v_.b ? "Boolean True" : "Boolean False";
    case Kind::Ptr: snprintf(buffer, sizeof buffer, "Ptr %p", v_.ptr); return buffer;
    case Kind::Color: snprintf(buffer, sizeof buffer, "Color &h%06X", v_.u32); return buffer;
    case Kind::String: return "String \"" + StringToUTF8(TheState(), v_.str) + "\"";
    case Kind::Object: return "Object " + Host::Instance().ClassOf(v_.obj)->name;
    case Kind::Array: return "Array(" + std::to_string(Host::Instance().ArrayCount(v_.arr)) + ")";
    case Kind::ByRef: return "ByRef " + v_.target->Describe();
    }
    return "?";
}

ScriptException::ScriptException(Value exception) : exception_(std::move(exception)) {
    what_ = ClassName();
    std::string message = Message();
    if (!message.empty()) what_ += ": " + message;
}

std::string ScriptException::ClassName() const {
    REALobject o = exception_.AsObject();
    return o ? Host::Instance().ClassOf(o)->name : "Nil";
}

std::string ScriptException::Message() const {
    REALobject o = exception_.AsObject();
    if (!o) return "";
    try {
        Value message = Host::Instance().Get(exception_, "Message");
        if (message.kind() == Kind::String) return Host::Instance().Text(message.AsString());
    } catch (...) {
    }
    return "";
}

}  // namespace host
