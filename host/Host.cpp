// The host: bundle loading, the resolver's withholding, class registration with layout checks.
#include <dlfcn.h>

#include <cstdio>

#include "HostState.h"

namespace host {

void EntryError(Host::State &state, const std::string &message) {
    if (state.entryErrors.size() == Host::kKeptEntryErrors) state.entryErrors.pop_front();
    state.entryErrors.push_back(message);
    ++state.entryErrorCount;
    std::fprintf(stderr, "tkvhost: %s\n", message.c_str());
    std::fflush(stderr);
}

Host &Host::Instance() {
    // Never destroyed: bundles stay loaded and may hold host objects until the process ends.
    static Host *instance = [] {
        Host *h = new Host();
        RegisterExceptionClasses(*h, *h->state_);
        RegisterFolderItemClass(*h, *h->state_);
        return h;
    }();
    return *instance;
}

namespace {
Host::State *gState = nullptr;  // the one host's state, for the C entry points and Values
}

Host::State &TheState() {
    if (!gState) Host::Instance();
    return *gState;
}

Host::Host() : state_(std::make_unique<State>()) { gState = state_.get(); }
Host::~Host() = default;

const std::vector<std::unique_ptr<Bundle>> &Host::Bundles() const { return state_->bundles; }

Bundle *Host::LoadBundle(const std::string &path, std::string *error) {
    for (auto &b : state_->bundles)
        if (b->path == path) return b.get();
    auto fail = [&](const std::string &why) -> Bundle * {
        if (error) *error = why;
        return nullptr;
    };
    if (state_->loading) return fail("cannot load " + path + " while " + state_->loading->path + " is loading");
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        return fail("cannot load bundle " + path + ": " + (why ? why : "unknown error"));
    }
    using MainProc = void (*)(REALResolver);
    auto main = reinterpret_cast<MainProc>(dlsym(handle, "REALPluginMain"));
    if (!main) return fail("bundle " + path + " exports no REALPluginMain");
    return RegisterBundle(path, handle, main);
}

Bundle *Host::LoadLinkedBundle(const std::string &name, void (*pluginMain)(REALResolver), std::string *error) {
    for (auto &b : state_->bundles)
        if (b->path == name) return b.get();
    if (state_->loading) {
        if (error) *error = "cannot load " + name + " while " + state_->loading->path + " is loading";
        return nullptr;
    }
    return RegisterBundle(name, nullptr, pluginMain);
}

Bundle *Host::RegisterBundle(const std::string &path, void *handle, void (*main)(REALResolver)) {
    auto bundle = std::make_unique<Bundle>();
    bundle->path = path;
    bundle->handle = handle;
    Bundle *raw = bundle.get();
    state_->bundles.push_back(std::move(bundle));
    state_->loading = raw;
    main(&ResolveEntry);
    state_->loading = nullptr;
    // A raise during loading has no script to reach; it is reported and dropped.
    if (state_->pendingException) {
        REALobject pending = state_->pendingException;
        state_->pendingException = nullptr;
        raw->problems.push_back("an exception of class " + ClassOf(pending)->name +
                                " was raised while the bundle was loading");
        UnlockObject(*state_, pending);
    }
    return raw;
}

void *Host::Resolve(const char *entryName) const {
    if (!entryName) return nullptr;
    if (state_->withheld.count(entryName)) return nullptr;
    return ResolveEntry(entryName);
}

void Host::Withhold(std::string_view entryName) { state_->withheld[std::string(entryName)] = 1; }
void Host::Unwithhold(std::string_view entryName) { state_->withheld.erase(std::string(entryName)); }
void Host::UnwithholdAll() { state_->withheld.clear(); }

const ClassInfo &Host::RegisterHostClass(REALclassDefinition *record) {
    return RegisterRecord(*state_, record, false, nullptr, true);
}

const ClassInfo *Host::FindClass(std::string_view name) const {
    auto it = state_->classByName.find(name);
    return it == state_->classByName.end() ? nullptr : it->second;
}

std::vector<const ClassInfo *> Host::ClassesOf(const Bundle *bundle) const {
    if (bundle) return bundle->records;
    std::vector<const ClassInfo *> own;
    for (auto &r : state_->records)
        if (!r->bundle) own.push_back(r.get());
    return own;
}

int32_t Host::PluginVersion(const Bundle *bundle) const { return bundle ? bundle->pluginVersion : -1; }

const std::deque<std::string> &Host::EntryErrors() const { return state_->entryErrors; }
size_t Host::EntryErrorCount() const { return state_->entryErrorCount; }

const std::vector<std::string> &Host::MessageBoxes() const { return state_->messageBoxes; }
void Host::ClearMessageBoxes() { state_->messageBoxes.clear(); }
void Host::SetMessageBoxCallback(std::function<void(const std::string &)> callback) {
    state_->messageBoxCallback = std::move(callback);
}

int32_t Host::LiveObjects() const { return static_cast<int32_t>(state_->liveObjects.size()); }
int32_t Host::LiveObjects(std::string_view className) const {
    const ClassInfo *cls = FindClass(className);
    if (!cls) return 0;
    auto it = state_->liveByClass.find(cls);
    return it == state_->liveByClass.end() ? 0 : it->second;
}
int32_t Host::LiveStrings() const { return static_cast<int32_t>(state_->liveStrings.size()); }
int32_t Host::LiveArrays() const { return static_cast<int32_t>(state_->liveArrays.size()); }
Host::StringCopies Host::StringCopyCounts() const { return state_->stringCopies; }

// ---- Registration ----

namespace {

std::string Where(const REALclassDefinition *record) {
    return std::string("class record \"") + (record->name ? record->name : "(no name)") + "\"";
}

[[noreturn]] void Reject(const REALclassDefinition *record, const std::string &why) {
    throw CallError(Where(record) + ": " + why);
}

void CheckZero(const REALclassDefinition *record, uint32_t word, unsigned index) {
    if (word != 0) Reject(record, "word " + std::to_string(index) + " must be 0, is " + std::to_string(word));
}

// A table word pair: a count needs a table, and counts stay plausible.
void CheckTable(const REALclassDefinition *record, const void *table, uint32_t count, unsigned index) {
    if (count > 100000)
        Reject(record, "word " + std::to_string(index + 1) + " (entry count) is implausible: " + std::to_string(count));
    if (count > 0 && !table)
        Reject(record, "word " + std::to_string(index) + " (table) is 0 but word " + std::to_string(index + 1) +
                           " counts " + std::to_string(count) + " entries");
}

bool IsDirect(void (*accessor)(void)) { return accessor == kDirectFieldAccessor; }

bool ValidName(const char *name) {
    if (!name || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (const char *p = name; *p; ++p)
        if (!(std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')) return false;
    return true;
}

uint32_t ChainDataSize(const ClassInfo &cls) {
    uint32_t size = 0;
    int guard = 0;
    for (const ClassInfo *c = &cls; c && guard < 1000; c = c->superclass, ++guard)
        if (c->dataSize > size) size = c->dataSize;
    return size;
}

MethodInfo ReadMethod(const REALmethodDefinition &entry, bool shared, bool extension, const ClassInfo *owner,
                      const REALclassDefinition *record, const char *table, uint32_t index) {
    std::string where = std::string(table) + " entry " + std::to_string(index);
    if (!entry.declaration) Reject(record, where + ": word 2 (declaration) is 0");
    if (!entry.function) Reject(record, where + " \"" + entry.declaration + "\": word 0 (function) is 0");
    MethodInfo m;
    m.declarationText = entry.declaration;
    m.flags = entry.flags;
    m.function = entry.function;
    m.setter = entry.setterFunction;
    m.shared = shared;
    m.extension = extension;
    m.owner = owner;
    try {
        m.declaration = ParseDeclaration(m.declarationText);
        if (m.setter && (!m.declaration.params.empty() || m.declaration.result.kind == Kind::Nil))
            m.problem = "declaration \"" + m.declarationText +
                        "\" has a setter but is no property (it needs a result and no parameters)";
    } catch (const CallError &e) {
        m.problem = e.what();
        // Keep the leading name so that a call by that name can report the problem.
        size_t n = 0;
        while (n < m.declarationText.size() &&
               (std::isalnum(static_cast<unsigned char>(m.declarationText[n])) || m.declarationText[n] == '_'))
            ++n;
        m.declaration.name = m.declarationText.substr(0, n);
        m.declaration.text = m.declarationText;
    }
    return m;
}

// The record's own words: version, names, reserved words, table pairs, and what an extension
// may not have.
void CheckRecordWords(const Host::State &state, const REALclassDefinition *record, bool extension) {
    if (!record) throw CallError("class record is nil");
    if (record->version != kRecordVersion)
        Reject(record, "word 0 (record version) is " + std::to_string(record->version) + ", expected " +
                           std::to_string(kRecordVersion));
    if (!ValidName(record->name)) Reject(record, "word 1 (name) is not a class name");
    if (record->superName && !ValidName(record->superName)) Reject(record, "word 2 (superclass name) is not a class name");
    CheckZero(record, record->reserved4, 4);
    for (unsigned i = 0; i < 7; ++i) CheckZero(record, record->reserved11_17[i], 11 + i);
    CheckTable(record, record->properties, record->propertyCount, 7);
    CheckTable(record, record->methods, record->methodCount, 9);
    CheckTable(record, record->constants, record->constantCount, 18);
    CheckTable(record, record->sharedMethods, record->sharedMethodCount, 23);
    if (record->sharedProperties || record->sharedPropertyCount)
        Reject(record, "words 21, 22 (shared properties) are not served by this host; they must be 0");
    if (extension) {
        if (record->superName) Reject(record, "an extension names no superclass (word 2)");
        if (record->dataSize) Reject(record, "an extension has no instance data (word 3)");
        if (record->constructor || record->destructor) Reject(record, "an extension has no constructor or destructor");
    } else if (state.classByName.count(record->name)) {
        Reject(record, "a class with this name is already registered");
    }
}

// The class as the record describes it, before its tables are read. Its superclass is linked when
// it is registered already; otherwise when it arrives (EnterClass).
std::unique_ptr<ClassInfo> NewClassInfo(const Host::State &state, REALclassDefinition *record, bool extension,
                                        const Bundle *bundle) {
    auto info = std::make_unique<ClassInfo>();
    ClassInfo &cls = *info;
    cls.name = record->name;
    cls.superName = record->superName ? record->superName : "";
    cls.bundle = bundle;
    cls.record = record;
    cls.isExtension = extension;
    cls.dataSize = record->dataSize;
    cls.flags = record->flags;
    cls.constructor = record->constructor;
    cls.destructor = record->destructor;
    if (!extension && !cls.superName.empty()) {
        auto it = state.classByName.find(cls.superName);
        if (it != state.classByName.end()) cls.superclass = it->second;
        for (const ClassInfo *c = cls.superclass; c; c = c->superclass)
            if (SameName(c->name, cls.name)) Reject(record, "its superclass chain leads back to itself");
    }
    return info;
}

// A direct field lies word aligned inside the chain's one data block, and an inherited field may
// only be redeclared as itself.
void CheckDirectField(const PropertyInfo &p, const ClassInfo &cls, const REALclassDefinition *record,
                      const std::string &where, uint32_t dataSize) {
    if (cls.isExtension) Reject(record, where + ": an extension has no instance data for a direct field");
    size_t size = FieldSize(p.type);
    if (size == 0) Reject(record, where + ": type " + p.type.text + " cannot be a direct field");
    if (p.param % 4 != 0 && size >= 4) Reject(record, where + ": field offset " + std::to_string(p.param) + " is not word aligned");
    if (p.param + size > dataSize)
        Reject(record, where + ": field at offset " + std::to_string(p.param) + " (" + std::to_string(size) +
                           " bytes) lies outside the " + std::to_string(dataSize) + " bytes of instance data");
    for (const ClassInfo *c = cls.superclass; c; c = c->superclass) {
        for (const PropertyInfo &q : c->properties) {
            if (!q.directField) continue;
            size_t qsize = FieldSize(q.type);
            bool overlap = p.param < q.param + qsize && q.param < p.param + size;
            if (overlap && !(SameName(q.name, p.name) && q.param == p.param && q.type.kind == p.type.kind))
                Reject(record, where + ": field at offset " + std::to_string(p.param) +
                                   " overlaps the inherited field \"" + q.name + "\" of " + c->name + " at offset " +
                                   std::to_string(q.param));
        }
    }
}

PropertyInfo ReadProperty(const REALproperty &entry, uint32_t index, const ClassInfo &cls,
                          const REALclassDefinition *record, uint32_t dataSize) {
    std::string where = "property entry " + std::to_string(index);
    if (entry.reserved0) Reject(record, where + ": word 0 must be 0");
    if (!ValidName(entry.name)) Reject(record, where + ": word 1 (name) is not a property name");
    where += " \"" + std::string(entry.name) + "\"";
    if (!entry.type) Reject(record, where + ": word 2 (type) is 0");
    if (entry.reserved7 || entry.reserved8 || entry.reserved9) Reject(record, where + ": words 7 to 9 must be 0");
    PropertyInfo p;
    p.name = entry.name;
    try {
        p.type = ParseType(entry.type);
    } catch (const CallError &e) {
        Reject(record, where + ": " + e.what());
    }
    p.flags = entry.flags;
    p.param = entry.param;
    p.owner = &cls;
    bool directGet = IsDirect(entry.getter), directSet = IsDirect(entry.setter);
    if (directGet != directSet)
        Reject(record, where + ": words 4 and 5 must both be 0xFFFFFFFF for a direct field, or neither");
    p.directField = directGet;
    if (p.directField) {
        CheckDirectField(p, cls, record, where, dataSize);
    } else {
        if (!entry.getter && !entry.setter) Reject(record, where + ": has neither getter nor setter");
        p.getter = entry.getter;
        p.setter = entry.setter;
    }
    return p;
}

// Reads the property, method and constant tables into `cls`. A malformed property rejects the
// record; a declaration that does not parse is returned as a problem, and the rest is kept.
std::vector<std::string> ReadTables(ClassInfo &cls, const REALclassDefinition *record) {
    uint32_t dataSize = ChainDataSize(cls);
    for (uint32_t i = 0; i < record->propertyCount; ++i)
        cls.properties.push_back(ReadProperty(record->properties[i], i, cls, record, dataSize));
    for (uint32_t i = 0; i < record->methodCount; ++i)
        cls.methods.push_back(ReadMethod(record->methods[i], false, cls.isExtension, &cls, record, "method", i));
    for (uint32_t i = 0; i < record->sharedMethodCount; ++i)
        cls.sharedMethods.push_back(
            ReadMethod(record->sharedMethods[i], true, cls.isExtension, &cls, record, "shared method", i));
    std::vector<std::string> problems;
    for (uint32_t i = 0; i < record->constantCount; ++i) {
        const REALconstant &entry = record->constants[i];
        std::string where = "constant entry " + std::to_string(i);
        if (!entry.declaration) Reject(record, where + ": word 0 (declaration) is 0");
        if (entry.reserved) Reject(record, where + ": word 1 must be 0");
        try {
            ConstantInfo c = ParseConstant(entry.declaration);
            c.flags = entry.flags;
            cls.constants.push_back(std::move(c));
        } catch (const CallError &e) {
            problems.push_back(Where(record) + ": " + e.what());
        }
    }
    for (const MethodInfo &m : cls.methods)
        if (!m.problem.empty()) problems.push_back(Where(record) + ": " + m.problem);
    for (const MethodInfo &m : cls.sharedMethods)
        if (!m.problem.empty()) problems.push_back(Where(record) + ": " + m.problem);
    return problems;
}

// Enters an accepted class and links it with the classes and extensions that name it.
ClassInfo &EnterClass(Host::State &state, std::unique_ptr<ClassInfo> info, const Bundle *bundle) {
    ClassInfo *raw = info.get();
    state.records.push_back(std::move(info));
    if (raw->isExtension) {
        state.extensionsByName.emplace(raw->name, raw);
        auto it = state.classByName.find(raw->name);
        if (it != state.classByName.end()) it->second->extensions.push_back(raw);
    } else {
        state.classByName[raw->name] = raw;
        for (auto &other : state.records)
            if (!other->isExtension && !other->superclass && !other->superName.empty() &&
                SameName(other->superName, raw->name) && other.get() != raw)
                other->superclass = raw;
        auto range = state.extensionsByName.equal_range(raw->name);
        for (auto it = range.first; it != range.second; ++it) raw->extensions.push_back(it->second);
    }
    if (bundle) const_cast<Bundle *>(bundle)->records.push_back(raw);
    return *raw;
}

}  // namespace

ClassInfo &RegisterRecord(Host::State &state, REALclassDefinition *record, bool extension, const Bundle *bundle,
                          bool strict) {
    CheckRecordWords(state, record, extension);
    std::unique_ptr<ClassInfo> info = NewClassInfo(state, record, extension, bundle);
    std::vector<std::string> problems = ReadTables(*info, record);
    if (strict && !problems.empty()) throw CallError(problems.front());
    ClassInfo &cls = EnterClass(state, std::move(info), bundle);
    for (const std::string &problem : problems) {
        if (bundle) const_cast<Bundle *>(bundle)->problems.push_back(problem);
        EntryError(state, problem);
    }
    return cls;
}

}  // namespace host
