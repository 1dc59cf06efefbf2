// The host's exception classes, and exceptions raised by bundles: kept pending while the plug-in
// function runs, thrown to the engine's caller once it returns.
#include "HostState.h"

namespace host {

namespace {

REALclassDefinition *OwnRecord(Host::State &state, const char *name, const char *superName, uint32_t dataSize,
                               REALproperty *properties, uint32_t propertyCount) {
    auto record = std::make_unique<REALclassDefinition>();
    *record = {};
    record->version = kRecordVersion;
    record->name = name;
    record->superName = superName;
    record->dataSize = dataSize;
    record->properties = properties;
    record->propertyCount = propertyCount;
    record->flags = kClassFlags;
    state.ownRecords.push_back(std::move(record));
    return state.ownRecords.back().get();
}

}  // namespace

void RegisterExceptionClasses(Host &host, Host::State &state) {
    // "Message" occupies the first instance-data word of every exception class.
    static REALproperty runtimeExceptionProperties[] = {
        {0, "Message", "String", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 0, 0, 0, 0},
    };
    host.RegisterHostClass(OwnRecord(state, "RuntimeException", nullptr, 16, runtimeExceptionProperties, 1));
    host.RegisterHostClass(OwnRecord(state, "NilObjectException", "RuntimeException", 0, nullptr, 0));
    host.RegisterHostClass(OwnRecord(state, "OutOfBoundsException", "RuntimeException", 0, nullptr, 0));
    // A file operation that failed, with the reason in its Message.
    host.RegisterHostClass(OwnRecord(state, "IOException", "RuntimeException", 0, nullptr, 0));
    // A cast, ClassName(object), of an object that is not of that class.
    host.RegisterHostClass(OwnRecord(state, "IllegalCastException", "RuntimeException", 0, nullptr, 0));
}

void RaisePending(Host::State &state, REALobject exception) {
    if (!exception) {
        EntryError(state, "RuntimeRaiseException: the exception is nil; nothing is raised");
        return;
    }
    const ClassInfo *cls = CheckedObject(state, exception, "RuntimeRaiseException")->cls;
    bool isException = false;
    for (const ClassInfo *c = cls; c; c = c->superclass)
        if (c->name == "RuntimeException") isException = true;
    if (!isException) {
        EntryError(state, "RuntimeRaiseException: an object of class " + cls->name +
                              " is no RuntimeException; nothing is raised");
        return;
    }
    LockObject(state, exception);
    REALobject previous = state.pendingException;
    state.pendingException = exception;  // the last raise wins
    if (previous) UnlockObject(state, previous);
}

void ThrowPendingException(Host::State &state) {
    if (!state.pendingException) return;
    REALobject exception = state.pendingException;
    state.pendingException = nullptr;
    throw ScriptException(Value::AdoptObject(exception));
}

void Host::RaiseException(REALobject exception) { RaisePending(*state_, exception); }

}  // namespace host
