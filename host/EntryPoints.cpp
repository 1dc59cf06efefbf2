// The entry points bundles resolve by name. Misuse (bad pointers, bad sizes) never corrupts
// memory: it is reported (stderr and Host::EntryErrors) and answered with 0, nil or false.
#include <cstring>
#include <type_traits>

#include "HostState.h"

namespace host {

namespace {

// Runs an entry point's body; an error becomes a reported misuse and the zero result.
template <class R, class Body> R Guarded(const char *entry, Body body) {
    Host::State &state = TheState();
    NestingScope nesting(state);
    try {
        return body(state);
    } catch (const std::exception &e) {  // CallError mostly; nothing may unwind into a bundle
        std::string what = e.what();
        EntryError(state, what.rfind(entry, 0) == 0 ? what : std::string(entry) + ": " + what);
    }
    if constexpr (!std::is_void_v<R>) return R{};
}

extern "C" {

void EntryRegisterPluginVersion(int32_t version) {
    Guarded<void>("RegisterPluginVersion", [&](Host::State &state) {
        if (!state.loading) throw CallError("called outside a bundle's REALPluginMain");
        state.loading->pluginVersion = version;
    });
}

void RegisterWithProblems(Host::State &state, REALclassDefinition *record, bool extension) {
    try {
        RegisterRecord(state, record, extension, state.loading, false);
    } catch (const CallError &e) {
        if (state.loading) state.loading->problems.push_back(e.what());
        throw;
    }
}

void EntryPluginRegisterClass(REALclassDefinition *record) {
    Guarded<void>("PluginRegisterClass", [&](Host::State &state) { RegisterWithProblems(state, record, false); });
}

void EntryPluginRegisterClassExtension(REALclassDefinition *record) {
    Guarded<void>("PluginRegisterClassExtension",
                  [&](Host::State &state) { RegisterWithProblems(state, record, true); });
}

REALobject EntryPluginNewInstance(const char *className) {
    return Guarded<REALobject>("PluginNewInstance", [&](Host::State &state) -> REALobject {
        if (!className) throw CallError("the class name is nil");
        const ClassInfo *cls = ClassForNewInstance(state, className);
        return cls ? CreateInstance(state, *cls) : nullptr;
    });
}

void EntryREALLockObject(REALobject object) {
    Guarded<void>("REALLockObject", [&](Host::State &state) { LockObject(state, object); });
}

void EntryREALUnlockObject(REALobject object) {
    Guarded<void>("REALUnlockObject", [&](Host::State &state) { UnlockObject(state, object); });
}

REALstring EntryREALBuildString(const char *bytes, int32_t byteCount) {
    return Guarded<REALstring>("REALBuildString", [&](Host::State &state) {
        if (byteCount < 0) throw CallError("byte count " + std::to_string(byteCount) + " is negative");
        if (!bytes && byteCount > 0) throw CallError("bytes are nil but the count is " + std::to_string(byteCount));
        return MakeString(state, std::string_view(bytes ? bytes : "", static_cast<size_t>(byteCount)), kEncodingRaw);
    });
}

void EntryREALSetStringEncoding(REALstring s, uint32_t encoding) {
    Guarded<void>("REALSetStringEncoding", [&](Host::State &state) {
        if (s) CheckedString(state, s, "REALSetStringEncoding")->encoding = encoding;
    });
}

REALstring EntryREALConvertString(REALstring s, uint32_t encoding) {
    return Guarded<REALstring>("REALConvertString",
                               [&](Host::State &state) { return ConvertString(state, s, encoding); });
}

void EntryREALLockString(REALstring s) {
    Guarded<void>("REALLockString", [&](Host::State &state) { LockString(state, s); });
}

void EntryREALUnlockString(REALstring s) {
    Guarded<void>("REALUnlockString", [&](Host::State &state) { UnlockString(state, s); });
}

REALfolderItem EntryFolderItemFromFSSpec(const void *fsSpec) {
    return Guarded<REALobject>("FolderItemFromFSSpec", [&](Host::State &) { return FolderItemFromFSSpecRecord(fsSpec); });
}

RBBoolean EntryREALFSSpecFromFolderItem(void *fsSpecOut, REALfolderItem item) {
    return Guarded<RBBoolean>("REALFSSpecFromFolderItem", [&](Host::State &) -> RBBoolean {
        return FSSpecFromFolderItemPath(fsSpecOut, item) ? 1 : 0;
    });
}

RBBoolean EntryREALFSRefFromFolderItem(REALfolderItem item, void *fsRefOut, void *leafNameOut) {
    return Guarded<RBBoolean>("REALFSRefFromFolderItem", [&](Host::State &) -> RBBoolean {
        return FSRefFromFolderItemPath(item, fsRefOut, leafNameOut) ? 1 : 0;
    });
}

REALfolderItem EntryREALFolderItemFromParentFSRef(const void *parentFSRef, const void *leafName) {
    return Guarded<REALobject>("REALFolderItemFromParentFSRef",
                               [&](Host::State &) { return FolderItemFromParentRef(parentFSRef, leafName); });
}

RBBoolean EntryREALGetPropValueInt(REALobject object, const char *propertyName, int32_t *value) {
    return Guarded<RBBoolean>("REALGetPropValueInt", [&](Host::State &state) -> RBBoolean {
        if (!propertyName || !value) throw CallError("the property name or the result pointer is nil");
        if (!object) return 0;
        CheckedObject(state, object, "REALGetPropValueInt");
        Value v;
        try {
            v = Host::Instance().Get(Value::RetainObject(object), propertyName);
        } catch (const CallError &) {
            return 0;  // no such property: nothing read
        }
        if (!v.IsNumeric()) return 0;
        *value = static_cast<int32_t>(v.NumberAsInt64());
        return 1;
    });
}

void EntryREALSetPropValueString(REALobject object, const char *propertyName, REALstring value) {
    Guarded<void>("REALSetPropValueString", [&](Host::State &state) {
        if (!propertyName) throw CallError("the property name is nil");
        CheckedObject(state, object, "REALSetPropValueString");
        Host::Instance().Set(Value::RetainObject(object), propertyName, Value::RetainString(value));
    });
}

void EntryRuntimeRaiseException(REALobject exception) {
    Guarded<void>("RuntimeRaiseException", [&](Host::State &state) { RaisePending(state, exception); });
}

REALarray EntryRuntimeArrayCreateSingleDimBoundedArray(int32_t elementType, int32_t upperBound) {
    return Guarded<REALarray>("RuntimeArrayCreateSingleDimBoundedArray", [&](Host::State &state) {
        if (elementType != kArrayElementObject)
            throw CallError("element type " + std::to_string(elementType) + " is not served (only 4, objects)");
        if (upperBound < -1) throw CallError("upper bound " + std::to_string(upperBound) + " is below -1");
        REALarray a = MakeArray(state, Kind::Object, "");
        for (int32_t i = 0; i <= upperBound; ++i) InsertIntoArray(state, a, i, Value());
        return a;
    });
}

void EntryRuntimeArrayInsert(REALarray array, int32_t index, void *value) {
    Guarded<void>("RuntimeArrayInsert", [&](Host::State &state) {
        ArrayRecord *r = CheckedArray(state, array, "RuntimeArrayInsert");
        Value element;
        if (r->element == Kind::Object) element = Value::RetainObject(static_cast<REALobject>(value));
        else if (r->element == Kind::String) element = Value::RetainString(static_cast<REALstring>(value));
        else throw CallError(std::string("arrays of ") + KindName(r->element) + " take no insertions here");
        InsertIntoArray(state, array, index, std::move(element));
    });
}

RuntimeArrayInsertProc EntryRuntimeArrayDirectGetInsertProc(REALarray array) {
    return Guarded<RuntimeArrayInsertProc>("RuntimeArrayDirectGetInsertProc", [&](Host::State &state) {
        CheckedArray(state, array, "RuntimeArrayDirectGetInsertProc");
        return &EntryRuntimeArrayInsert;
    });
}

void EntryRuntimeMsgBox(REALstring text) {
    Guarded<void>("RuntimeMsgBox", [&](Host::State &state) {
        std::string utf8 = StringToUTF8(state, text);
        state.messageBoxes.push_back(utf8);
        if (state.messageBoxCallback) state.messageBoxCallback(utf8);
    });
}

}  // extern "C"

struct EntryPoint {
    const char *name;
    void *address;
};

// Every entry point of the interface's list with the function that answers it, EntryName. The
// casts check each function against the interface's signature.
const EntryPoint kEntryPoints[] = {
#define TKV_HOST_ENTRY(name, result, parameters) \
    {name##EntryName, reinterpret_cast<void *>(static_cast<name##Proc>(&Entry##name))},
#include <tkvsdk/HostEntryPoints.def>
};

}  // namespace

void *ResolveEntry(const char *name) {
    if (!name) return nullptr;
    Host::State &state = TheState();
    if (state.withheld.count(std::string_view(name))) return nullptr;
    for (const EntryPoint &entry : kEntryPoints)
        if (std::strcmp(entry.name, name) == 0) return entry.address;
    return nullptr;
}

}  // namespace host
