// The host's inner state: object, string and array records, the class tables and bookkeeping.
// Private to the TKVHost library.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AddressSet.h"
#include "tkvhost/Host.h"
#include "tkvhost/Lookup.h"

namespace host {

// Every host object starts with this 24-byte header; instance data follows.
struct ObjectHeader {
    int32_t refCount;
    const ClassInfo *cls;
    uint32_t magic;     // kObjectMagic while alive
    uint32_t dataSize;  // bytes of instance data after the header
    uint32_t dying;     // destructors are running
    uint32_t reserved;
};
static_assert(sizeof(ObjectHeader) == kHostObjectHeaderSize);

// Strings use the record plug-ins read; the word at offset 8 carries a magic.
constexpr int32_t kStringMagic = 0x544B5653;  // 'TKVS'

constexpr uint32_t kArrayMagic = 0x544B5641;  // 'TKVA'
struct ArrayRecord {
    uint32_t magic = kArrayMagic;
    int32_t refCount = 1;
    Kind element = Kind::Object;
    std::string elementClass;
    std::vector<Value> elements;
};

struct Host::State {
    std::vector<std::unique_ptr<Bundle>> bundles;
    Bundle *loading = nullptr;  // the bundle whose REALPluginMain is running
    std::map<std::string, int, CaseLess> withheld;

    std::vector<std::unique_ptr<ClassInfo>> records;  // every class and extension, in order
    std::map<std::string, ClassInfo *, CaseLess> classByName;
    std::multimap<std::string, ClassInfo *, CaseLess> extensionsByName;

    AddressSet liveObjects;
    std::map<const ClassInfo *, int32_t> liveByClass;
    AddressSet liveStrings;
    AddressSet liveArrays;
    Host::StringCopies stringCopies;

    REALobject pendingException = nullptr;  // one reference while pending
    int nesting = 0;  // > 0 while the engine or an entry point is inside a call

    std::vector<std::string> messageBoxes;
    std::function<void(const std::string &)> messageBoxCallback;
    std::deque<std::string> entryErrors;  // the most recent, at most Host::kKeptEntryErrors
    size_t entryErrorCount = 0;

    // Host-class storage for the "FolderItem" and exception records.
    std::vector<std::unique_ptr<REALclassDefinition>> ownRecords;
};

// Reports misuse of an entry point by a bundle: kept for tests and printed to stderr.
void EntryError(Host::State &state, const std::string &message);

// Registration, shared by the entry points and RegisterHostClass. Throws CallError when the
// record is malformed; strict also rejects malformed declarations and constants (host classes),
// which bundles otherwise get reported as problems.
ClassInfo &RegisterRecord(Host::State &state, REALclassDefinition *record, bool extension,
                          const Bundle *bundle, bool strict);

// Validation of pointers handed to the host: CallError for anything that is not a live record.
ObjectHeader *CheckedObject(const Host::State &state, REALobject object, const char *who);
REALstringRecord *CheckedString(const Host::State &state, REALstring s, const char *who);
ArrayRecord *CheckedArray(const Host::State &state, REALarray a, const char *who);

// Instances (objects.cpp).
REALobject CreateInstance(Host::State &state, const ClassInfo &cls);
// The class a bundle names for a new instance (PluginNewInstance), nullptr for none.
const ClassInfo *ClassForNewInstance(const Host::State &state, const char *className);
void LockObject(Host::State &state, REALobject object);
void UnlockObject(Host::State &state, REALobject object);
// A record a value holds (an object, a string) is alive unless a plug-in gave back a
// reference it did not own. The record's magic tells the two apart without the search of the
// live set: a dead block keeps its words while it is kept for reuse, and dying clears the magic.
// The record when the magic says alive, else nullptr, which sends the caller to the search that
// names the fault. Under AddressSanitizer a dead block goes back to the heap, whose quarantine
// would report the read, so the search always serves there.
template <class Record, auto Magic, auto Alive>
inline Record *HeldRecord([[maybe_unused]] const void *record) {
#if defined(__SANITIZE_ADDRESS__)
    return nullptr;
#else
    auto *r = static_cast<Record *>(const_cast<void *>(record));
    return r->*Magic == Alive ? r : nullptr;
#endif
}
inline ObjectHeader *HeldObjectHeader(REALobject object) {
    return HeldRecord<ObjectHeader, &ObjectHeader::magic, kObjectMagic>(object);
}
// LockObject and UnlockObject for the object a value holds.
void LockHeldObject(Host::State &state, REALobject object);
void UnlockHeldObject(Host::State &state, REALobject object);

// Strings (strings.cpp).
REALstring MakeString(Host::State &state, std::string_view bytes, uint32_t encoding);
void LockString(Host::State &state, REALstring s);
void UnlockString(Host::State &state, REALstring s);
REALstring ConvertString(Host::State &state, REALstring s, uint32_t encoding);  // nullptr on failure
// Decodes by the string's tag (raw bytes as Mac Roman); lossy substitution on bad bytes.
std::string StringToUTF8(const Host::State &state, REALstring s);
// Strict conversion of bytes between encodings; false when ICU cannot convert every byte.
bool ConvertBytes(std::string_view bytes, uint32_t from, uint32_t to, std::string &out);

// Arrays (arrays.cpp).
REALarray MakeArray(Host::State &state, Kind element, std::string_view elementClass);
void LockArray(Host::State &state, REALarray a);
void UnlockArray(Host::State &state, REALarray a);
void InsertIntoArray(Host::State &state, REALarray a, int32_t index, Value element);

// Folder items (folderitems.cpp).
void RegisterFolderItemClass(Host &host, Host::State &state);
Value MakeFolderItem(Host &host, std::string_view path);

// Exceptions raised by bundles (exceptions.cpp).
void RegisterExceptionClasses(Host &host, Host::State &state);
void RaisePending(Host::State &state, REALobject exception);
// Throws ScriptException when a raise is pending (takes the pending reference).
void ThrowPendingException(Host::State &state);

// Direct fields (objects.cpp).
size_t FieldSize(const TypeRef &type);
Value ReadField(REALobject object, const PropertyInfo &property);
void WriteField(Host::State &state, REALobject object, const PropertyInfo &property, const Value &value);

// Marks a call in progress: pending exceptions are thrown only when the outermost call ends.
struct NestingScope {
    explicit NestingScope(Host::State &s) : state(s) { ++state.nesting; }
    ~NestingScope() { --state.nesting; }
    Host::State &state;
};

// Folder items and file-system records (folderitems.cpp); nil or false on failure.
REALobject FolderItemFromFSSpecRecord(const void *fsSpec);
bool FSSpecFromFolderItemPath(void *fsSpecOut, REALobject item);
bool FSRefFromFolderItemPath(REALobject item, void *fsRefOut, void *leafNameOut);
REALobject FolderItemFromParentRef(const void *parentFSRef, const void *leafName);

// The resolver handed to bundles (entrypoints.cpp).
void *ResolveEntry(const char *name);
Host::State &TheState();

}  // namespace host
