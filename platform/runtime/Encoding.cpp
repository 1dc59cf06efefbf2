#include "Encoding.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "RuntimePrivate.h"

namespace platform::enc {
namespace {

// A struct's ffi_type lives as long as the process, shared by every signature using it.
struct StructRecord {
    ffi_type type{};
    std::vector<ffi_type *> elements;
    std::vector<size_t> offsets;
};

std::map<std::string, std::unique_ptr<StructRecord>> &StructCache() {
    // Never destroyed: sends may still happen while the process exits.
    static auto *cache = new std::map<std::string, std::unique_ptr<StructRecord>>;
    return *cache;
}

bool IsQualifier(char c) { return std::strchr("rnNoORV", c) != nullptr && c != '\0'; }

struct Parser {
    const char *p;
    std::string error;

    void SkipOffset() {
        while (*p >= '0' && *p <= '9') ++p;
    }

    bool Scalar(char c, Type &t, std::string &canon) {
        struct Row {
            char code;
            ffi_type *ffi;
            char canonical;
        };
        static const Row rows[] = {
            {'c', &ffi_type_sint8, 'c'},   {'C', &ffi_type_uint8, 'C'},  {'B', &ffi_type_uint8, 'B'},
            {'s', &ffi_type_sint16, 's'},  {'S', &ffi_type_uint16, 'S'}, {'i', &ffi_type_sint32, 'i'},
            {'I', &ffi_type_uint32, 'I'},  {'l', &ffi_type_sint32, 'i'}, {'L', &ffi_type_uint32, 'I'},
            {'q', &ffi_type_sint64, 'q'},  {'Q', &ffi_type_uint64, 'Q'}, {'f', &ffi_type_float, 'f'},
            {'d', &ffi_type_double, 'd'},  {'@', &ffi_type_pointer, '@'}, {'#', &ffi_type_pointer, '#'},
            {':', &ffi_type_pointer, ':'}, {'*', &ffi_type_pointer, '*'},
        };
        for (const Row &row : rows) {
            if (row.code == c) {
                t.code = c == 'L' ? 'I' : c == 'l' ? 'i' : c;
                t.ffi = row.ffi;
                t.size = row.ffi->size;
                canon += row.canonical;
                return true;
            }
        }
        return false;
    }

    bool One(Type &t, std::string &canon) {
        while (IsQualifier(*p)) ++p;
        char c = *p;
        if (c == '\0') {
            error = "the encoding ends where a type was expected";
            return false;
        }
        ++p;
        if (c == 'v') {
            t.code = 'v';
            canon += 'v';
        } else if (Scalar(c, t, canon)) {
        } else if (c == '^') {
            // A pointer: its pointee is part of the text but passes as a plain pointer.
            t.code = '^';
            t.ffi = &ffi_type_pointer;
            t.size = sizeof(void *);
            canon += '^';
            Type pointee;
            if (*p == '?') {
                ++p;
                canon += '?';
            } else if (!One(pointee, canon)) {
                return false;
            }
        } else if (c == '{') {
            const char *nameStart = p;
            while (*p && *p != '=' && *p != '}') ++p;
            std::string name(nameStart, p);
            canon += '{';
            canon += name;
            if (*p != '=') {
                error = "struct " + name + " has no member list";
                return false;
            }
            ++p;
            canon += '=';
            std::string inner;
            t.code = '{';
            while (*p && *p != '}') {
                Type field;
                if (!One(field, inner)) return false;
                if (!field.ffi) {
                    error = "struct " + name + " has a void member";
                    return false;
                }
                t.fields.push_back(std::move(field));
            }
            if (*p != '}') {
                error = "struct " + name + " is not closed";
                return false;
            }
            ++p;
            if (t.fields.empty()) {
                error = "struct " + name + " is empty";
                return false;
            }
            canon += inner;
            canon += '}';
            std::string key = "{" + name + "=" + inner + "}";
            auto &slot = StructCache()[key];
            if (!slot) {
                auto record = std::make_unique<StructRecord>();
                for (const Type &f : t.fields) record->elements.push_back(f.ffi);
                record->elements.push_back(nullptr);
                record->type.type = FFI_TYPE_STRUCT;
                record->type.elements = record->elements.data();
                record->offsets.resize(t.fields.size());
                if (ffi_get_struct_offsets(FFI_DEFAULT_ABI, &record->type, record->offsets.data()) != FFI_OK) {
                    error = "libffi cannot lay out struct " + name;
                    return false;
                }
                slot = std::move(record);
            }
            t.ffi = &slot->type;
            t.size = slot->type.size;
            t.offsets = slot->offsets;
        } else {
            error = std::string("unsupported type code '") + c + "'";
            return false;
        }
        SkipOffset();
        return true;
    }
};

}  // namespace

bool Parse(const char *text, Signature &out, std::string &error) {
    out = Signature{};
    if (!text) {
        error = "no encoding";
        return false;
    }
    Parser parser{text, {}};
    while (*parser.p) {
        Type t;
        if (!parser.One(t, out.canonical)) {
            error = parser.error;
            return false;
        }
        if (!out.types.empty() && !t.ffi) {
            error = "void is only allowed as the result";
            return false;
        }
        out.types.push_back(std::move(t));
    }
    if (out.types.size() < 3 || out.types[1].code != '@' || out.types[2].code != ':') {
        error = "a method encoding is the result, then '@' and ':' for self and _cmd, then the arguments";
        return false;
    }
    return true;
}

std::string Canonical(const char *text) {
    Signature sig;
    std::string error;
    return Parse(text, sig, error) ? sig.canonical : std::string();
}

size_t ResultSize(const char *text) {
    if (!text) return 0;
    Parser parser{text, {}};
    Type t;
    std::string canon;
    return parser.One(t, canon) ? t.size : 0;
}

void Format(const Type &type, const void *data, std::string &out) {
    char buf[64];
    auto bytes = static_cast<const unsigned char *>(data);
    switch (type.code) {
    case 'c': out += *static_cast<const signed char *>(data) ? "YES" : "NO"; return;
    case 'B': out += *bytes ? "true" : "false"; return;
    case 'C': std::snprintf(buf, sizeof buf, "%u", unsigned(*bytes)); break;
    case 's': std::snprintf(buf, sizeof buf, "%d", int(*static_cast<const int16_t *>(data))); break;
    case 'S': std::snprintf(buf, sizeof buf, "%u", unsigned(*static_cast<const uint16_t *>(data))); break;
    case 'i': std::snprintf(buf, sizeof buf, "%" PRId32, *static_cast<const int32_t *>(data)); break;
    case 'I': std::snprintf(buf, sizeof buf, "%" PRIu32, *static_cast<const uint32_t *>(data)); break;
    case 'q': std::snprintf(buf, sizeof buf, "%" PRId64, *static_cast<const int64_t *>(data)); break;
    case 'Q': std::snprintf(buf, sizeof buf, "%" PRIu64, *static_cast<const uint64_t *>(data)); break;
    case 'f': std::snprintf(buf, sizeof buf, "%g", double(*static_cast<const float *>(data))); break;
    case 'd': std::snprintf(buf, sizeof buf, "%g", *static_cast<const double *>(data)); break;
    case '@': rt::FormatObject(*static_cast<const id *>(data), out); return;
    case '#': {
        Class cls = *static_cast<const Class *>(data);
        out += cls ? class_getName(cls) : "Nil";
        return;
    }
    case ':': {
        SEL sel = *static_cast<const SEL *>(data);
        out += sel ? "@selector(" + std::string(sel_getName(sel)) + ")" : "NULL";
        return;
    }
    case '*': {
        const char *s = *static_cast<const char *const *>(data);
        if (s) {
            out += '"';
            out += s;
            out += '"';
        } else {
            out += "NULL";
        }
        return;
    }
    case '^': {
        const void *ptr = *static_cast<const void *const *>(data);
        if (ptr) {
            std::snprintf(buf, sizeof buf, "%p", ptr);
        } else {
            std::snprintf(buf, sizeof buf, "NULL");
        }
        break;
    }
    case '{':
        out += '{';
        for (size_t i = 0; i < type.fields.size(); ++i) {
            if (i) out += ", ";
            Format(type.fields[i], bytes + type.offsets[i], out);
        }
        out += '}';
        return;
    default: out += "?"; return;
    }
    out += buf;
}

}  // namespace platform::enc
