// The scripting host's plug-in interface: the host's value types, the registration records and
// the builders plug-ins fill them with, and the types of the entry points a plug-in resolves by
// name (listed once, in HostEntryPoints.def). The host reads the same layouts word by word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

extern "C" {

struct REALobjectStruct;
struct REALstringStruct;
struct REALarrayStruct;
typedef REALobjectStruct *REALobject;
typedef REALstringStruct *REALstring;
typedef REALarrayStruct *REALarray;
typedef REALobject REALfolderItem;
typedef unsigned char RBBoolean;
typedef int32_t RBInteger;

// A plug-in object's instance data begins this far into the host object.
constexpr std::size_t kHostObjectHeaderSize = 24;

// The host string record, as far as plug-ins read it.
struct REALstringRecord {
    int32_t refCount;         // 0
    unsigned char *storage;   // 4: the text begins at storage + 1 and ends with a zero byte
    int32_t reserved;         // 8
    int32_t length;           // 12: bytes of text
    uint32_t encoding;        // 16: CoreFoundation encoding number, or 0xFFFF for raw bytes
};

// Registration records: arrays of 32-bit words.
struct REALmethodDefinition {
    void (*function)(void);
    void (*setterFunction)(void);
    const char *declaration;
    uint32_t flags;
};

struct REALproperty {
    uint32_t reserved0;
    const char *name;
    const char *type;
    uint32_t flags;
    void (*getter)(void);   // or kDirectFieldAccessor
    void (*setter)(void);   // or kDirectFieldAccessor
    uint32_t param;         // byte offset into the instance data for direct fields
    uint32_t reserved7, reserved8, reserved9;
};

struct REALconstant {
    const char *declaration;
    uint32_t reserved;
    uint32_t flags;
};

struct REALclassDefinition {
    uint32_t version;                       // 0
    const char *name;                       // 1
    const char *superName;                  // 2
    uint32_t dataSize;                      // 3
    uint32_t reserved4;                     // 4
    void (*constructor)(REALobject);        // 5
    void (*destructor)(REALobject);         // 6
    REALproperty *properties;               // 7
    uint32_t propertyCount;                 // 8
    REALmethodDefinition *methods;          // 9
    uint32_t methodCount;                   // 10
    uint32_t reserved11_17[7];              // 11 to 17
    REALconstant *constants;                // 18
    uint32_t constantCount;                 // 19
    uint32_t flags;                         // 20
    void *sharedProperties;                 // 21
    uint32_t sharedPropertyCount;           // 22
    REALmethodDefinition *sharedMethods;    // 23
    uint32_t sharedMethodCount;             // 24
};

// Accessor words that make the host serve a property as a field of the instance data.
#define kDirectFieldAccessor (reinterpret_cast<void (*)(void)>(0xFFFFFFFFu))

constexpr uint32_t kRecordVersion = 9;
constexpr uint32_t kPluginInterfaceVersion = 9;
constexpr uint32_t kClassFlags = 4;
constexpr uint32_t kMethodFlags = 4;
constexpr uint32_t kPropertyFlags = 6;
constexpr uint32_t kConstantFlags = 0;
constexpr uint32_t kHostClassFlags = 0x100000;  // records and entries that extend or take Control and Window
constexpr int32_t kArrayElementObject = 4;

typedef void *(*REALResolver)(const char *entryName);

// The insertion function RuntimeArrayDirectGetInsertProc hands out for an array.
typedef void (*RuntimeArrayInsertProc)(REALarray array, int32_t index, void *value);

// The type of each entry point, NameProc.
#define TKV_HOST_ENTRY(name, result, parameters) typedef result(*name##Proc) parameters;
#include "tkvsdk/HostEntryPoints.def"

}  // extern "C"

// The name each entry point is resolved by, NameEntryName.
#define TKV_HOST_ENTRY(name, result, parameters) inline constexpr char name##EntryName[] = #name;
#include "tkvsdk/HostEntryPoints.def"

static_assert(sizeof(void *) == 4, "the host interface is 32-bit");
static_assert(sizeof(REALclassDefinition) == 25 * 4, "class record is 25 words");
static_assert(sizeof(REALmethodDefinition) == 4 * 4, "method entry is 4 words");
static_assert(sizeof(REALproperty) == 10 * 4, "property entry is 10 words");
static_assert(sizeof(REALconstant) == 3 * 4, "constant entry is 3 words");
static_assert(offsetof(REALstringRecord, storage) == 4);
static_assert(offsetof(REALstringRecord, length) == 12);
static_assert(offsetof(REALstringRecord, encoding) == 16);

// What a class record names; designated initializers list only what a class has.
struct ClassRecordParts {
    const char *name = nullptr;
    const char *superName = nullptr;
    uint32_t dataSize = 0;
    void (*constructor)(REALobject) = nullptr;
    void (*destructor)(REALobject) = nullptr;
    std::span<REALproperty> properties{};
    std::span<REALmethodDefinition> methods{};
    std::span<REALconstant> constants{};
    std::span<REALmethodDefinition> sharedMethods{};
    uint32_t flags = kClassFlags;
};

inline REALclassDefinition MakeClassRecord(const ClassRecordParts &parts) {
    auto data = [](auto table) { return table.empty() ? nullptr : table.data(); };
    auto count = [](auto table) { return static_cast<uint32_t>(table.size()); };
    REALclassDefinition record{};
    record.version = kRecordVersion;
    record.name = parts.name;
    record.superName = parts.superName;
    record.dataSize = parts.dataSize;
    record.constructor = parts.constructor;
    record.destructor = parts.destructor;
    record.properties = data(parts.properties);
    record.propertyCount = count(parts.properties);
    record.methods = data(parts.methods);
    record.methodCount = count(parts.methods);
    record.constants = data(parts.constants);
    record.constantCount = count(parts.constants);
    record.flags = parts.flags;
    record.sharedMethods = data(parts.sharedMethods);
    record.sharedMethodCount = count(parts.sharedMethods);
    return record;
}

// A function as a table row holds it: the host calls it with the arguments its declaration
// names, so the row keeps only the address.
template <class F> void (*Fn(F *function))(void) {
    static_assert(std::is_function_v<F>, "a table row holds functions only");
    return reinterpret_cast<void (*)(void)>(function);
}

// A property the host serves itself from the instance data, `offset` bytes in.
inline REALproperty DirectFieldProperty(const char *name, const char *type, uint32_t offset) {
    return REALproperty{0, name, type, kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, offset, 0, 0, 0};
}

// The instance data of a host object.
template <class T = void> inline T *InstanceData(REALobject object) {
    return reinterpret_cast<T *>(reinterpret_cast<unsigned char *>(object) + kHostObjectHeaderSize);
}
