// The registered classes for people and for programs: the JSON form is read word by word from the
// records the bundles registered; the text forms list the classes and one class's members.
#include "tkvhost/ClassDump.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "tkvhost/NearestNames.h"

namespace host {

namespace {

using Json = nlohmann::ordered_json;  // keeps the keys in the order the records give them

// ---------- JSON: the records' words ----------

Json Text(const char *text) { return text ? Json(text) : Json(nullptr); }

Json MethodRows(const REALmethodDefinition *table, uint32_t count) {
    Json rows = Json::array();
    for (uint32_t i = 0; i < count; ++i)
        rows.push_back({{"declaration", Text(table[i].declaration)},
                        {"flags", table[i].flags},
                        {"hasSetter", table[i].setterFunction != nullptr}});
    return rows;
}

Json RecordJson(const ClassInfo &info) {
    const REALclassDefinition &rec = *info.record;
    Json properties = Json::array();
    for (uint32_t i = 0; i < rec.propertyCount; ++i) {
        const REALproperty &p = rec.properties[i];
        properties.push_back({{"name", Text(p.name)},
                              {"type", Text(p.type)},
                              {"flags", p.flags},
                              {"field", p.getter == kDirectFieldAccessor && p.setter == kDirectFieldAccessor},
                              {"param", p.param}});
    }
    Json constants = Json::array();
    for (uint32_t i = 0; i < rec.constantCount; ++i)
        constants.push_back({{"declaration", Text(rec.constants[i].declaration)}, {"flags", rec.constants[i].flags}});
    return {{"kind", info.isExtension ? "extension" : "class"},
            {"name", Text(rec.name)},
            {"superclass", Text(rec.superName)},
            {"dataSize", rec.dataSize},
            {"flags", rec.flags},
            {"hasConstructor", rec.constructor != nullptr},
            {"hasDestructor", rec.destructor != nullptr},
            {"properties", std::move(properties)},
            {"methods", MethodRows(rec.methods, rec.methodCount)},
            {"constants", std::move(constants)},
            {"sharedMethods", MethodRows(rec.sharedMethods, rec.sharedMethodCount)}};
}

// The layout is fixed so that the text stays the same from release to release: a record's words
// on its first line, then each of its tables, one entry a line.
std::string Scalar(const Json &value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string FlatObject(const Json &object) {
    std::string out = "{";
    bool first = true;
    for (const auto &[key, value] : object.items()) {
        out += (first ? "" : ", ") + Scalar(key) + ": " + Scalar(value);
        first = false;
    }
    return out + "}";
}

std::string RecordText(const Json &record) {
    std::string out = "{", tables;
    bool first = true;
    for (const auto &[key, value] : record.items()) {
        if (!value.is_array()) {
            out += (first ? "" : ", ") + Scalar(key) + ": " + Scalar(value);
            first = false;
            continue;
        }
        tables += ",\n    " + Scalar(key) + ": [";
        for (size_t i = 0; i < value.size(); ++i) tables += (i ? ",\n        " : "\n        ") + FlatObject(value[i]);
        tables += value.empty() ? "]" : "\n      ]";
    }
    return out + tables + "}";
}

std::string DocumentText(const Json &head, const Json &records) {
    std::string out = "{";
    for (const auto &[key, value] : head.items()) out += Scalar(key) + ": " + Scalar(value) + ", ";
    out += "\"records\": [";
    for (size_t i = 0; i < records.size(); ++i) out += (i ? ",\n  " : "\n  ") + RecordText(records[i]);
    return out + (records.empty() ? "]}\n" : "\n]}\n");
}

// ---------- text ----------

std::string Counted(size_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string FileName(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Origin(const ClassInfo &cls) { return cls.bundle ? FileName(cls.bundle->path) : "the host"; }

std::string Summary(const ClassInfo &cls);

std::string ListingHead(const ClassInfo &cls) {
    std::string head = cls.isExtension ? "extension of " + cls.name : cls.name;
    if (!cls.superName.empty()) head += " inherits " + cls.superName;
    return "  " + head;
}

size_t ListingWidth(const std::vector<const ClassInfo *> &classes) {
    size_t width = 0;
    for (const ClassInfo *info : classes) width = std::max(width, ListingHead(*info).size());
    return width + 2;
}

std::string ListingLine(const ClassInfo &cls, size_t width) {
    std::string head = ListingHead(cls);
    head.resize(std::max(width, head.size() + 2), ' ');
    return head + Summary(cls) + "\n";
}

std::string BundleListing(const Bundle &bundle, size_t width) {
    std::string out = bundle.path + ": plug-in version " +
                      (bundle.pluginVersion < 0 ? std::string("(none)") : std::to_string(bundle.pluginVersion)) + "\n";
    for (const ClassInfo *info : bundle.records) out += ListingLine(*info, width);
    for (const std::string &problem : bundle.problems) out += "problem: " + problem + "\n";
    return out;
}

std::string Folded(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameWord(std::string_view a, std::string_view b) { return Folded(a) == Folded(b); }

// The levels a member is looked up on, most derived first: the class, its extensions, then its
// superclass and that one's extensions, and so on.
std::vector<const ClassInfo *> Levels(const ClassInfo &cls) {
    std::vector<const ClassInfo *> levels;
    for (const ClassInfo *c = &cls; c; c = c->superclass) {
        levels.push_back(c);
        for (const ClassInfo *ext : c->extensions) levels.push_back(ext);
    }
    return levels;
}

std::string LevelTitle(const ClassInfo &level) {
    return level.isExtension ? "added to " + level.name + " by " + Origin(level) : "from " + level.name;
}

// A section's entries as the class view lists them: those of `cls` itself first, then each
// inherited level's; an inherited entry that a more derived one hides is left out, and so is an
// entry repeated on its own level. The one rule by which both the listing and the view count.
struct Entry {
    std::string text;
    std::string key;  // what hides: the folded declaration
};
using EntriesOf = std::vector<Entry> (*)(const ClassInfo &level);
struct LevelEntries {
    const ClassInfo *level;
    std::vector<Entry> entries;
};

std::vector<LevelEntries> Listed(const ClassInfo &cls, EntriesOf entries) {
    std::vector<std::string> seen;
    std::vector<LevelEntries> out;
    for (const ClassInfo *level : Levels(cls)) {
        LevelEntries listed{level, {}};
        for (Entry &e : entries(*level)) {
            if (std::find(seen.begin(), seen.end(), e.key) != seen.end()) continue;
            seen.push_back(e.key);
            listed.entries.push_back(std::move(e));
        }
        if (!listed.entries.empty()) out.push_back(std::move(listed));
    }
    return out;
}

size_t OwnCount(const ClassInfo &cls, EntriesOf entries) {
    std::vector<LevelEntries> listed = Listed(cls, entries);
    return !listed.empty() && listed.front().level == &cls ? listed.front().entries.size() : 0;
}

void Section(std::string &out, const std::string &title, const ClassInfo &cls, EntriesOf entries) {
    std::string body;
    size_t own = 0, inherited = 0, added = 0;
    for (const LevelEntries &listed : Listed(cls, entries)) {
        const ClassInfo *level = listed.level;
        std::string lines;
        for (const Entry &e : listed.entries) lines += (level == &cls ? "  " : "    ") + e.text + "\n";
        (level == &cls ? own : level->isExtension ? added : inherited) += listed.entries.size();
        body += level == &cls ? lines : "  " + LevelTitle(*level) + ":\n" + lines;
    }
    out += "\n" + title;
    if (own + inherited + added == 0) {
        out += ": none\n";
        return;
    }
    std::string counts = std::to_string(own) + " own";
    if (inherited) counts += ", " + std::to_string(inherited) + " inherited";
    if (added) counts += ", " + std::to_string(added) + " added by extensions";
    out += " (" + counts + "):\n" + body;
}

std::string MethodText(const MethodInfo &m) {
    std::string text = m.declarationText;
    if (m.setter) text += "  (read and assign)";
    if (!m.problem.empty()) text += "  (unusable: " + m.problem + ")";
    return text;
}

bool IsConstructor(const MethodInfo &m) { return m.problem.empty() && SameWord(m.declaration.name, "Constructor"); }

std::vector<Entry> PropertyEntries(const ClassInfo &level) {
    std::vector<Entry> out;
    for (const PropertyInfo &p : level.properties) {
        std::string text = p.name + " as " + p.type.text;
        if (!p.directField && !p.setter) text += "  (read-only)";
        if (!p.directField && !p.getter) text += "  (assign only)";
        out.push_back({text, "property:" + Folded(p.name)});
    }
    for (const MethodInfo &m : level.methods)
        if (m.setter) out.push_back({MethodText(m), "property:" + Folded(m.declaration.name)});
    return out;
}

std::vector<Entry> MethodEntries(const ClassInfo &level) {
    std::vector<Entry> out;
    for (const MethodInfo &m : level.methods)
        if (!m.setter && !IsConstructor(m)) out.push_back({MethodText(m), Folded(m.declarationText)});
    return out;
}

std::vector<Entry> SharedEntries(const ClassInfo &level) {
    std::vector<Entry> out;
    for (const MethodInfo &m : level.sharedMethods) out.push_back({MethodText(m), Folded(m.declarationText)});
    return out;
}

std::vector<Entry> ConstantEntries(const ClassInfo &level) {
    std::vector<Entry> out;
    for (const ConstantInfo &c : level.constants) out.push_back({c.declaration, "constant:" + Folded(c.name)});
    return out;
}

std::vector<Entry> ConstructorEntries(const ClassInfo &level) {
    std::vector<Entry> out;
    for (const MethodInfo &m : level.methods)
        if (IsConstructor(m)) out.push_back({MethodText(m), Folded(m.declarationText)});
    return out;
}

// The listing's line for a class: what the class itself declares, counted as its view lists it
// (a property made of a getter and a setter is a property, a constructor is no method).
std::string Summary(const ClassInfo &cls) {
    struct Kind {
        EntriesOf entries;
        const char *one, *many;
    };
    const Kind kinds[] = {{&ConstructorEntries, "constructor", "constructors"},
                          {&PropertyEntries, "property", "properties"},
                          {&MethodEntries, "method", "methods"},
                          {&SharedEntries, "shared method", "shared methods"},
                          {&ConstantEntries, "constant", "constants"}};
    std::string out;
    for (const Kind &kind : kinds)
        if (size_t n = OwnCount(cls, kind.entries)) out += (out.empty() ? "" : ", ") + Counted(n, kind.one, kind.many);
    return out.empty() ? "no members" : out;
}

// New takes the constructors of the nearest level that declares any.
void Constructors(std::string &out, const ClassInfo &cls) {
    out += "\nConstructors (New " + cls.name + "(...)):";
    for (const ClassInfo *level : Levels(cls)) {
        std::string lines;
        for (const MethodInfo &m : level->methods)
            if (IsConstructor(m)) lines += "  " + MethodText(m) + "\n";
        if (lines.empty()) continue;
        out += level == &cls ? "\n" : " " + LevelTitle(*level) + "\n";
        out += lines;
        return;
    }
    out += " none declared: New " + cls.name + " takes no arguments\n";
}

}  // namespace

std::string ClassesJson(const Bundle &bundle) {
    Json records = Json::array();
    for (const ClassInfo *info : bundle.records) records.push_back(RecordJson(*info));
    Json head = {{"pluginVersion", bundle.pluginVersion < 0 ? Json(nullptr) : Json(bundle.pluginVersion)}};
    return DocumentText(head, records);
}

std::string ClassJson(const Host &host, const ClassInfo &cls) {
    Json records = Json::array();
    auto add = [&](const ClassInfo *info) {
        if (info->record && SameWord(info->name, cls.name)) records.push_back(RecordJson(*info));
    };
    for (const ClassInfo *info : host.ClassesOf(nullptr)) add(info);
    for (const auto &bundle : host.Bundles())
        for (const ClassInfo *info : bundle->records) add(info);
    return DocumentText({{"name", cls.name}}, records);
}

std::string ClassesText(const Bundle &bundle) { return BundleListing(bundle, ListingWidth(bundle.records)); }

std::string ClassListing(const Host &host) {
    std::vector<const ClassInfo *> own = host.ClassesOf(nullptr), all = own;
    for (const auto &bundle : host.Bundles()) all.insert(all.end(), bundle->records.begin(), bundle->records.end());
    size_t width = ListingWidth(all);
    std::string out;
    if (!own.empty()) {
        out += "the host's own classes\n";
        for (const ClassInfo *info : own) out += ListingLine(*info, width);
    }
    for (const auto &bundle : host.Bundles()) out += (out.empty() ? "" : "\n") + BundleListing(*bundle, width);
    return out;
}

std::vector<std::string> ClassNames(const Host &host) {
    std::vector<std::string> names;
    for (const ClassInfo *info : host.ClassesOf(nullptr)) names.push_back(info->name);
    for (const auto &bundle : host.Bundles())
        for (const ClassInfo *info : bundle->records) names.push_back(info->name);
    return names;
}

const ClassInfo *FindListedClass(const Host &host, std::string_view name) {
    if (const ClassInfo *cls = host.FindClass(name)) return cls;
    for (const auto &bundle : host.Bundles())  // an extension of a class this host does not have
        for (const ClassInfo *info : bundle->records)
            if (SameWord(info->name, name)) return info;
    return nullptr;
}

std::string UnknownClassMessage(const Host &host, std::string_view name) {
    std::string out = "no class \"" + std::string(name) + "\" is registered";
    std::string hint = DidYouMean(name, ClassNames(host));
    return out + (hint.empty() ? std::string(" (tkvhost classes lists them)") : "; " + hint);
}

std::string ClassDetail(const ClassInfo &cls) {
    std::string out = cls.isExtension ? "extension of " + cls.name : "class " + cls.name;
    std::string chain;
    for (const ClassInfo *c = cls.superclass; c; c = c->superclass) chain += " inherits " + c->name;
    if (chain.empty() && !cls.superName.empty()) chain = " inherits " + cls.superName + " (not registered)";
    out += chain + "\n";
    out += "  registered by " + (cls.bundle ? cls.bundle->path : std::string("the host"));
    if (!cls.isExtension) out += ", " + std::to_string(cls.dataSize) + " bytes of instance data";
    out += "\n";
    for (const ClassInfo *ext : cls.extensions) out += "  extended by " + (ext->bundle ? ext->bundle->path : std::string("the host")) + "\n";
    if (!cls.isExtension) Constructors(out, cls);
    Section(out, "Properties", cls, &PropertyEntries);
    Section(out, "Methods", cls, &MethodEntries);
    Section(out, "Shared methods, called as " + cls.name + ".name", cls, &SharedEntries);
    Section(out, "Constants, read as " + cls.name + ".name", cls, &ConstantEntries);
    out += "\nEvents: none (this host's class records carry no event table)\n";
    return out;
}

}  // namespace host
