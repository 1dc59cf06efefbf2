// The scripting-host stand-in's engine: loads plug-in bundles, keeps the classes they register,
// owns objects, strings and arrays, and calls plug-in functions by their declaration text.
// One Host per process (the entry points handed to bundles are plain C functions).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <tkvsdk/PluginInterface.h>

// The toolkit's runtime header defines Nil as a macro; this header keeps its own meaning.
#pragma push_macro("Nil")
#undef Nil

namespace host {

// CoreFoundation encoding numbers the host tags strings with.
constexpr uint32_t kEncodingMacRoman = 0x0;
constexpr uint32_t kEncodingUTF16 = 0x100;  // host byte order (little-endian here)
constexpr uint32_t kEncodingISOLatin1 = 0x201;
constexpr uint32_t kEncodingWindowsLatin1 = 0x500;
constexpr uint32_t kEncodingASCII = 0x600;
constexpr uint32_t kEncodingUTF8 = 0x8000100;
constexpr uint32_t kEncodingUTF32 = 0xC000100;  // little-endian here
constexpr uint32_t kEncodingRaw = 0xFFFF;      // bytes without an encoding

// The magic word in every host object header; anything else is not a host object.
constexpr uint32_t kObjectMagic = 0x544B564F;  // 'TKVO'

// No such member, no matching overload, wrong types, malformed declaration, bad pointer...
class CallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a value or a declared type is: one enumerator per row of Kinds.def.
enum class Kind : uint8_t {
#define KIND(Name, Storage, Ffi, Spelling, Article) Name,
#include "tkvhost/Kinds.def"
    NoValue = Nil,  // the same as Nil, for code that sees the toolkit's Nil macro
};
static_assert(static_cast<int>(Kind::Nil) == 0, "a zeroed Value is Nil");

// Membership of the groups of Kinds.def.
constexpr bool IsIntegral(Kind k) {
    switch (k) {
#define INTEGRAL_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name:
#include "tkvhost/Kinds.def"
        return true;
    default: return false;
    }
}
constexpr bool IsReal(Kind k) {
    switch (k) {
#define REAL_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name:
#include "tkvhost/Kinds.def"
        return true;
    default: return false;
    }
}
constexpr bool IsNumber(Kind k) { return IsIntegral(k) || IsReal(k); }
// A kind whose Value owns one reference to a host record.
constexpr bool IsReference(Kind k) {
    switch (k) {
#define REFERENCE_KIND(Name, Storage, Ffi, Spelling, Article) case Kind::Name:
#include "tkvhost/Kinds.def"
        return true;
    default: return false;
    }
}
const char *KindName(Kind kind);     // "Integer"
const char *KindArticle(Kind kind);  // "an Integer", as messages name a value of the kind

// A tagged value. String, Object and Array values own one reference; copying adds one,
// destruction gives it back.
class Value {
public:
    Value() = default;  // Nil
    Value(const Value &other) : kind_(other.kind_), v_(other.v_) {
        if (HoldsReference()) Retain();
    }
    Value(Value &&other) noexcept : kind_(other.kind_), v_(other.v_) {
        other.kind_ = Kind::Nil;
        other.v_ = {};
    }
    Value &operator=(const Value &other) {
        if (HoldsReference() || other.HoldsReference()) return AssignHeld(other);
        kind_ = other.kind_;
        v_ = other.v_;
        return *this;
    }
    Value &operator=(Value &&other) noexcept {
        if (this != &other) {
            if (HoldsReference()) Release();
            kind_ = other.kind_;
            v_ = other.v_;
            other.kind_ = Kind::Nil;
            other.v_ = {};
        }
        return *this;
    }
    ~Value() {
        if (HoldsReference()) Release();
    }

    static Value Integer(int32_t v) { return Scalar(Kind::Integer, &Payload::i32, v); }
    static Value UInt32(uint32_t v) { return Scalar(Kind::UInt32, &Payload::u32, v); }
    static Value Int64(int64_t v) { return Scalar(Kind::Int64, &Payload::i64, v); }
    static Value UInt64(uint64_t v) { return Scalar(Kind::UInt64, &Payload::u64, v); }
    static Value Double(double v) { return Scalar(Kind::Double, &Payload::f64, v); }
    static Value Single(float v) { return Scalar(Kind::Single, &Payload::f32, v); }
    static Value Boolean(bool v) { return Scalar(Kind::Boolean, &Payload::b, v); }
    static Value Ptr(void *v) { return Scalar(Kind::Ptr, &Payload::ptr, v); }
    static Value Color(uint32_t v) { return Scalar(Kind::Color, &Payload::u32, v); }
    // Adopt* takes over the caller's reference; Retain* adds one. A nil object or array pointer
    // gives Nil; a nil string pointer gives the nil host string, which is the empty String.
    static Value AdoptString(REALstring s);
    static Value RetainString(REALstring s);
    static Value AdoptObject(REALobject o);
    static Value RetainObject(REALobject o);
    static Value AdoptArray(REALarray a);
    static Value RetainArray(REALarray a);
    // A byref argument: the engine passes storage of the parameter's type, initialised from
    // *target, and writes the callee's value back into *target after the call. A string, object
    // or array the callee stores there carries one reference for the engine (the callee leaves
    // the old one alone).
    static Value ByRef(Value &target);

    Kind kind() const { return kind_; }
    // No record: the Nil value, or the nil host string (the empty String). kind() tells them apart.
    bool IsNil() const { return kind_ == Kind::Nil || (kind_ == Kind::String && !v_.str); }
    bool IsNumeric() const;  // Integer, UInt32, Int64, UInt64, Double, Single, Color

    // Strict accessors: a CallError names the expected and the actual kind.
    int32_t AsInteger() const { return Checked(Kind::Integer).i32; }
    uint32_t AsUInt32() const { return Checked(Kind::UInt32).u32; }
    int64_t AsInt64() const { return Checked(Kind::Int64).i64; }
    uint64_t AsUInt64() const { return Checked(Kind::UInt64).u64; }
    double AsDouble() const { return Checked(Kind::Double).f64; }
    float AsSingle() const { return Checked(Kind::Single).f32; }
    bool AsBoolean() const { return Checked(Kind::Boolean).b; }
    void *AsPtr() const { return Checked(Kind::Ptr).ptr; }
    uint32_t AsColor() const { return Checked(Kind::Color).u32; }
    // Borrowed pointers (nil for Nil); CallError for other kinds.
    REALstring AsString() const { return kind_ == Kind::Nil ? nullptr : Checked(Kind::String).str; }
    REALobject AsObject() const { return kind_ == Kind::Nil ? nullptr : Checked(Kind::Object).obj; }
    REALarray AsArray() const { return kind_ == Kind::Nil ? nullptr : Checked(Kind::Array).arr; }
    Value &Target() const { return *Checked(Kind::ByRef).target; }  // ByRef only

    // Makes the value an Integer or Int64 in place, giving back what it held: for a variable
    // rewritten again and again, whose next reader finds the word it needs just as it was stored.
    void SetInteger(int32_t v) {
        if (HoldsReference()) Release();
        kind_ = Kind::Integer;
        v_.i32 = v;
    }
    void SetInt64(int64_t v) {
        if (HoldsReference()) Release();
        kind_ = Kind::Int64;
        v_.i64 = v;
    }
    void SetDouble(double v) {
        if (HoldsReference()) Release();
        kind_ = Kind::Double;
        v_.f64 = v;
    }
    void SetBoolean(bool v) {
        if (HoldsReference()) Release();
        kind_ = Kind::Boolean;
        v_ = {};
        v_.b = v;
    }
    // For a value already of the kind: its payload rewritten, nothing else looked at.
    void ReplaceInteger(int32_t v) { v_.i32 = v; }
    void ReplaceDouble(double v) { v_.f64 = v; }
    // Makes the value Nil in place, giving back what it held (with no Nil made and copied in).
    void Clear() {
        if (HoldsReference()) Release();
        kind_ = Kind::Nil;
        v_ = {};
    }
    // The payload read without a test of the kind, for code that proved the kind beforehand (a
    // script's typed instructions): a value of another kind gives a meaningless number, never a
    // fault, and nothing it holds changes hands.
    int32_t IntegerPayload() const { return v_.i32; }
    double DoublePayload() const { return v_.f64; }
    bool BooleanPayload() const { return *reinterpret_cast<const unsigned char *>(&v_) != 0; }

    // Any numeric kind, widened.
    double NumberAsDouble() const;
    int64_t NumberAsInt64() const;

    // Short text for messages and debugging: "Integer 5", "String \"abc\"", "Object NSRectTKV"...
    std::string Describe() const;

private:
    union Payload {
        int32_t i32;
        uint32_t u32;
        int64_t i64;
        uint64_t u64;
        double f64;
        float f32;
        bool b;
        void *ptr;
        REALstring str;
        REALobject obj;
        REALarray arr;
        Value *target;
    };
    template <class T> static Value Scalar(Kind kind, T Payload::*field, T v) {
        Value r;
        r.kind_ = kind;
        r.v_.*field = v;
        return r;
    }
    const Payload &Checked(Kind expected) const {
        if (kind_ != expected) WrongKind(expected);
        return v_;
    }
    [[noreturn]] void WrongKind(Kind expected) const;
    bool HoldsReference() const { return IsReference(kind_); }
    void Retain();
    Value &AssignHeld(const Value &other);
    void Release();
    // The kind, kept in a whole word: a value stored and read back at once (a loop's counter) then
    // moves as whole words, never as a byte read back inside a word.
    class KindWord {
    public:
        KindWord() = default;
        KindWord(Kind kind) : word_(static_cast<uint32_t>(kind)) {}
        operator Kind() const { return static_cast<Kind>(word_); }

    private:
        uint32_t word_ = 0;
    };
    KindWord kind_;
    Payload v_{};
};

// A raised host exception object that reached the engine's caller (one reference).
class ScriptException : public std::exception {
public:
    explicit ScriptException(Value exception);
    const Value &Exception() const { return exception_; }
    std::string ClassName() const;
    std::string Message() const;  // its "Message" property, UTF-8 ("" when unset)
    const char *what() const noexcept override { return what_.c_str(); }

private:
    Value exception_;
    std::string what_;
};

// A type as declarations write it: "integer", "NSViewTKV", "NSViewTKV()", "variant"...
struct TypeRef {
    Kind kind = Kind::Nil;   // Nil: none (a method without result)
    std::string className;   // Object: the class name as written ("" for variant: any object);
                             // Array of objects: the element class
    Kind element = Kind::Nil;  // Array: element kind
    std::string text;        // as written
};
// Parses one type name; CallError for an empty or malformed name. Unknown names are class names.
TypeRef ParseType(std::string_view text);

struct Parameter {
    std::string name;
    TypeRef type;
    bool byRef = false;
    bool hasDefault = false;
    std::string defaultText;  // as written, e.g. "false"
    Value defaultValue;       // converted to the parameter's type
};

// One method declaration: "name[(params)] [as Type]".
struct Declaration {
    std::string text;  // as registered
    std::string name;
    bool hasParentheses = false;
    std::vector<Parameter> params;
    TypeRef result;  // kind Nil: no result
    size_t RequiredCount() const;  // parameters without defaults before the first default
};
// Throws CallError: "malformed declaration \"TEXT\" at column N: what".
Declaration ParseDeclaration(std::string_view text);

// "name = value", value decimal or &h hex (hex wraps to 32 bits: &hFFFFFFFF is -1).
struct ConstantInfo {
    std::string declaration;  // as registered
    std::string name;
    Value value;  // Integer
    uint32_t flags = 0;
};
ConstantInfo ParseConstant(std::string_view text);

struct ClassInfo;
struct Bundle;

struct PropertyInfo {
    std::string name;
    TypeRef type;
    uint32_t flags = 0;
    bool directField = false;  // both accessor words 0xFFFFFFFF; param is the byte offset
    uint32_t param = 0;
    void (*getter)(void) = nullptr;  // function entries only
    void (*setter)(void) = nullptr;
    const ClassInfo *owner = nullptr;
};

struct MethodInfo {
    std::string declarationText;  // as registered
    Declaration declaration;      // parsed; empty name when malformed
    std::string problem;          // the parse error for a malformed declaration, else ""
    uint32_t flags = 0;
    void (*function)(void) = nullptr;
    void (*setter)(void) = nullptr;  // computed property when set
    bool shared = false;
    bool extension = false;  // from an extension record: called with the host-class instance
    const ClassInfo *owner = nullptr;  // the class or extension record that registered it
};

// A registered class record, or an extension record (isExtension; name = the extended class).
struct ClassInfo {
    std::string name;
    std::string superName;                // "" for none
    const ClassInfo *superclass = nullptr;  // resolved when both are registered
    const Bundle *bundle = nullptr;       // nullptr for host classes
    const REALclassDefinition *record = nullptr;
    bool isExtension = false;
    uint32_t dataSize = 0;  // as registered
    uint32_t flags = 0;
    void (*constructor)(REALobject) = nullptr;
    void (*destructor)(REALobject) = nullptr;
    std::vector<PropertyInfo> properties;
    std::vector<MethodInfo> methods;
    std::vector<ConstantInfo> constants;
    std::vector<MethodInfo> sharedMethods;
    std::vector<const ClassInfo *> extensions;  // extension records applied to this class
};

struct Bundle {
    std::string path;
    void *handle = nullptr;  // dlopen handle; bundles stay loaded
    int32_t pluginVersion = -1;  // -1 until RegisterPluginVersion is called
    std::vector<const ClassInfo *> records;  // classes and extensions in registration order
    std::vector<std::string> problems;       // layout errors, malformed declarations, duplicates
};

// One place in a program that uses a member by name (a call site in a script): the name is
// resolved against the receiver's class once, without regard to case, and what it means there
// is kept for each of the last few classes met (a site that sees a view and then its window, in
// turn, keeps both), so that later uses go straight to the prepared entry without searching or
// allocating. Registering classes later makes it resolve again. A read or an
// assignment of a property or computed property calls its entry by a typed C call of the
// entry's own signature, and any other call with a typed call chosen by its shape (the result
// and the argument words), libffi serving the shapes that have none; every check of a call by
// name (the receiver, the overload, the conversions, byref, Nil) is kept.
class CallSite {
public:
    explicit CallSite(std::string_view name) : name_(name) {}
    const std::string &Name() const { return name_; }

private:
    friend class Host;
    std::string name_;
    // The members met, by receiver class, the class met last first; a class met beyond them
    // lets the oldest go. All are forgotten once a registration changes what names mean.
    struct Cache {
        static constexpr size_t kClasses = 4;
        struct Entry {
            const ClassInfo *cls = nullptr;
            const void *member = nullptr;
        };
        Entry entries[kClasses];
        size_t generation = 0;
    };
    mutable Cache cache_;
};

class Host {
public:
    // The process's host, created on first use with its own classes registered:
    // "RuntimeException" (direct-field string "Message" at instance-data offset 0: subclasses
    // keep bytes 0..3 for it; a subclass field overlapping it is refused), "NilObjectException",
    // "OutOfBoundsException", "IOException" and "IllegalCastException" (superclass RuntimeException), "FolderItem" (direct-field string
    // "NativePath" at offset 0; "Name as string", "Exists as boolean", "AbsolutePath as string",
    // "Parent as FolderItem", "Child(name as string) as FolderItem").
    static Host &Instance();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // dlopen + REALPluginMain(resolver). nullptr (and *error) when the file cannot be loaded or has
    // no REALPluginMain. Record problems are kept in Bundle::problems and also printed to stderr.
    // Loading the same path twice returns the first Bundle.
    Bundle *LoadBundle(const std::string &path, std::string *error = nullptr);
    // Registers a plug-in linked into this program, as LoadBundle does for a file (`name` stands
    // for the path): for tests that also call the plug-in's own functions directly, so that one
    // copy of the plug-in serves both.
    Bundle *LoadLinkedBundle(const std::string &name, void (*pluginMain)(REALResolver),
                             std::string *error = nullptr);
    const std::vector<std::unique_ptr<Bundle>> &Bundles() const;

    // The resolver's answers; withheld names answer nil.
    void *Resolve(const char *entryName) const;
    void Withhold(std::string_view entryName);
    void Unwithhold(std::string_view entryName);
    void UnwithholdAll();

    // Registers a host class from a record in the plug-in format (the record must outlive the
    // host). CallError when the record is malformed or the name is taken.
    const ClassInfo &RegisterHostClass(REALclassDefinition *record);

    const ClassInfo *FindClass(std::string_view name) const;  // case-insensitive; nullptr if none
    // Registration order; nullptr gives the host's own classes.
    std::vector<const ClassInfo *> ClassesOf(const Bundle *bundle) const;
    int32_t PluginVersion(const Bundle *bundle) const;
    const ClassInfo *ClassOf(REALobject object) const;  // CallError for a non-host pointer
    bool IsA(const Value &object, std::string_view className) const;
    bool IsA(REALobject object, std::string_view className) const;

    // Calls that run bundle or host-class functions: a raise (RuntimeRaiseException) during the
    // call is thrown as ScriptException once the outermost engine call returns (calls made from
    // inside a function leave it pending for their caller). A Nil receiver raises
    // NilObjectException. A C++ exception thrown by a host-class function passes through to the
    // caller. Lookups are case-insensitive and walk the class chain leaf first, including the
    // extension records of each level; a derived entry hides an inherited one of the same
    // signature.
    //
    // "New C(args)": a new instance (class constructors run) and then the "Constructor" overload
    // the arguments choose; with no Constructor declared, only an empty argument list is accepted.
    Value New(std::string_view className, std::vector<Value> args = {});
    // `argumentsAs` here and below: for each argument (or none), the class the program declared an
    // object argument as, which the overload choice takes it by when it is not of that class or a
    // subclass (nullptr: by its own class).
    Value New(const ClassInfo &cls, std::span<const Value> args, std::span<const ClassInfo *const> argumentsAs = {});
    // Instance methods (including extension methods of host classes) and their overloads.
    Value Call(const Value &self, std::string_view name, std::vector<Value> args = {});
    // Shared methods through the class name.
    Value CallShared(std::string_view className, std::string_view name, std::vector<Value> args = {});
    // Properties: direct fields, property entries with functions, computed properties (method
    // entries with a setter) and getters (methods with a result and no parameters, or only
    // parameters with defaults, as a call without parentheses).
    Value Get(const Value &self, std::string_view name);
    void Set(const Value &self, std::string_view name, Value value);
    // Through the class name: constants, then parameterless shared getters / shared computed
    // properties.
    Value GetShared(std::string_view className, std::string_view name);
    // The same uses through a call site (see CallSite): no search once resolved for the class.
    Value Get(const Value &self, const CallSite &site);
    void Set(const Value &self, const CallSite &site, const Value &value);
    Value Call(const Value &self, const CallSite &site, std::span<const Value> args);
    Value CallShared(const ClassInfo &cls, const CallSite &site, std::span<const Value> args,
                     std::span<const ClassInfo *const> argumentsAs = {});
    // The same uses for `self` declared as the class `as`, as the host's compiler binds a member
    // by the declared class: looked up on the object's own class when that is `as` or a subclass
    // of it (so that a subclass's own declaration is found), else on `as` itself. Every wrapper
    // of the plug-in family keeps its Handle first, so that an object the plug-in declared as a
    // class it is not of works through the declared class's functions.
    // `valueAs` and `argumentsAs`: the classes the program declared object values as, as for New.
    Value Get(const Value &self, const ClassInfo &as, const CallSite &site);
    void Set(const Value &self, const ClassInfo &as, const CallSite &site, const Value &value,
             const ClassInfo *valueAs = nullptr);
    Value Call(const Value &self, const ClassInfo &as, const CallSite &site, std::span<const Value> args,
               std::span<const ClassInfo *const> argumentsAs = {});
    void SetShared(std::string_view className, std::string_view name, Value value);
    Value Constant(std::string_view className, std::string_view name);
    // Converts a value to a declared type by the host's rules (tkvhost/Conversions.h, which also
    // ranks the fits that choose an overload); CallError when it cannot.
    Value Convert(const Value &value, const TypeRef &type);

    // Raw object services (what the entry points do).
    REALobject NewInstance(std::string_view className);  // +1 reference, or nullptr
    void Lock(REALobject object);
    void Unlock(REALobject object);
    int32_t RefCount(REALobject object) const;
    // Raises from host code as the entry point does (locks it; thrown when the engine call returns).
    void RaiseException(REALobject exception);

    // Strings. The empty string is the nil host string, in every encoding.
    Value String(std::string_view utf8);  // tagged UTF-8
    Value BuildString(std::string_view bytes, uint32_t encoding);
    std::string Text(REALstring s) const;  // UTF-8; nil gives ""
    int32_t RefCount(REALstring s) const;
    // Appends UTF-8 text to a String value that holds the only reference to its UTF-8 record, in
    // that record (its storage grows by doubling, so a string built by appending costs time in
    // proportion to what is appended); a nil string becomes a new record. False, with `s` as it
    // was, when the record is shared or in another encoding: the caller makes a new string then.
    bool AppendInPlace(Value &s, std::string_view utf8) { return AppendInPlace(s, utf8.data(), utf8.size()); }
    // The same with the text given as its first byte and its count: two words, each read as it was
    // passed (a view passed whole on the stack is read back as one wider word, which waits for
    // the two narrower stores to land).
    bool AppendInPlace(Value &s, const char *utf8, size_t size);
    void LockString(REALstring s);    // as REALLockString (nil: nothing)
    void UnlockString(REALstring s);  // as REALUnlockString (nil: nothing)

    // Arrays (elements are Values of the element kind; object/string elements hold a reference).
    Value NewArray(Kind element, std::string_view elementClass = {});
    int32_t ArrayCount(REALarray array) const;
    int32_t ArrayUBound(REALarray array) const;  // count - 1
    Value ArrayElement(REALarray array, int32_t index) const;
    void ArrayAppend(REALarray array, const Value &element);
    Kind ArrayElementKind(REALarray array) const;
    // The declared type of the elements: their kind, and the class of object elements.
    TypeRef ArrayElementType(REALarray array) const;
    // The same for an array a Value holds (and so keeps alive): without the search for a live
    // array that a pointer from a plug-in needs. HeldArrayElement gives nullptr for an index
    // outside the array; HeldArrayAppend takes the element by the rules of ArrayAppend.
    const Value *HeldArrayElement(const Value &array, int32_t index) const;
    int32_t HeldArrayUBound(const Value &array) const;
    Kind HeldArrayElementKind(const Value &array) const;
    void HeldArrayAppend(const Value &array, Value element);

    // Folder items over the real file system, for items that exist or not: an absolute path is
    // taken as it is, a relative one from the current folder, "." and ".." resolved by the text;
    // nil for an empty path or one holding a NUL.
    Value FolderItem(std::string_view path);
    std::string PathOf(REALobject folderItem) const;

    // Live counts, so tests can prove ownership.
    int32_t LiveObjects() const;
    int32_t LiveObjects(std::string_view className) const;  // instances of exactly that class
    int32_t LiveStrings() const;
    int32_t LiveArrays() const;
    // What string records have cost in copies since the host started, so that tests can prove
    // what building a string costs without timing it: the text bytes copied into new records,
    // and the storage grown in place with the bytes it held then (which growing may move).
    struct StringCopies {
        uint64_t bytesCopied = 0;  // into new records
        uint64_t growths = 0;      // storage grown
        uint64_t bytesMoved = 0;   // held by the storage when it grew
    };
    StringCopies StringCopyCounts() const;
    // The memory of given-back string records that the host keeps for the records it makes next
    // (process-wide), so that tests can prove it is used again and stays bounded: record blocks
    // and large storage blocks kept now, the bytes of the latter, and how many records since the
    // host started took a kept block for themselves or for their storage.
    struct KeptStringMemory {
        size_t recordBlocks = 0;
        size_t storageBlocks = 0;
        size_t storageBytes = 0;
        uint64_t recordBlocksTaken = 0;
        uint64_t storageBlocksTaken = 0;
    };
    KeptStringMemory KeptStringMemoryCounts() const;

    // Message boxes shown by bundles (UTF-8), in order; an optional callback sees each one.
    const std::vector<std::string> &MessageBoxes() const;
    void ClearMessageBoxes();
    void SetMessageBoxCallback(std::function<void(const std::string &)> callback);

    // Misuse of entry points by bundles (bad pointers, sizes, unknown encodings...): the most
    // recent kKeptEntryErrors messages, oldest first, and how many there have been in all, so a
    // long run keeps a bounded record. Each is also printed to stderr. The call itself answered
    // 0, nil or false.
    static constexpr size_t kKeptEntryErrors = 256;
    const std::deque<std::string> &EntryErrors() const;
    size_t EntryErrorCount() const;

    struct State;

private:
    Bundle *RegisterBundle(const std::string &path, void *handle, void (*main)(REALResolver));
    Host();
    ~Host();
    std::unique_ptr<State> state_;
};

// Shorthands for Host::Instance().String / .Text.
Value String(std::string_view utf8);
std::string Text(REALstring s);

}  // namespace host

#pragma pop_macro("Nil")
