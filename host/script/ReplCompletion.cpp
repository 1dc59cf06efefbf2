#include "ReplCompletion.h"

#include <algorithm>
#include <cctype>

#include "Builtins.h"
#include "MemberNames.h"
#include "tkvhost/Host.h"

namespace tkvscript {

namespace {

// The words of the language a statement or an expression may use, as they are usually written.
constexpr const char *kLanguageWords[] = {
    "AddHandler", "AddressOf", "And", "As", "ByRef", "ByVal", "Case", "Catch", "Const", "Continue",
    "Dim", "Do", "Each", "Else", "ElseIf", "End", "Exit", "False", "Finally", "For", "Function", "If",
    "In", "Is", "IsA", "Loop", "Mod", "New", "Next", "Nil", "Not", "Or", "Print", "Raise",
    "RemoveHandler", "Return", "Select", "Step", "Sub", "Then", "To", "True", "Try", "Until", "Wend",
    "While", "Xor",
};

constexpr const char *kValueTypes[] = {"Boolean", "Color", "Double", "Int64", "Integer", "Ptr",
                                       "Single", "String", "UInt32", "UInt64", "Variant"};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The names of every class a script can name: the host's own, then each bundle's.
std::vector<const host::ClassInfo *> AllClasses(const host::Host &host) {
    std::vector<const host::ClassInfo *> classes;
    for (const host::ClassInfo *c : host.ClassesOf(nullptr))
        if (!c->isExtension) classes.push_back(c);
    for (const auto &bundle : host.Bundles())
        for (const host::ClassInfo *c : bundle->records)
            if (!c->isExtension) classes.push_back(c);
    return classes;
}

// The word just before the end of `text`, skipping the spaces after it.
std::string_view LastWord(std::string_view text) {
    size_t end = text.find_last_not_of(" \t");
    if (end == std::string_view::npos) return {};
    size_t start = end + 1;
    while (start > 0 && IsNameChar(text[start - 1])) --start;
    return text.substr(start, end + 1 - start);
}

}  // namespace

std::vector<std::string> CompletionsFor(const host::Host &host, const std::vector<Interpreter::SessionVariable> &variables,
                                        std::string_view before, std::string_view word) {
    std::vector<std::string> names;
    if (!before.empty() && before.back() == '.') {
        std::string_view owner = LastWord(before.substr(0, before.size() - 1));
        std::string folded = FoldCase(owner);
        // Before "." comes something else than a name when the name runs into it from before.
        size_t ownerStart = before.size() - 1 - owner.size();
        bool chained = ownerStart > 0 && before[ownerStart - 1] == '.';
        if (!owner.empty() && !chained) {
            auto variable = std::find_if(variables.begin(), variables.end(),
                                         [&](const Interpreter::SessionVariable &v) { return FoldCase(v.name) == folded; });
            if (variable != variables.end()) {
                if (variable->type.kind == host::Kind::Object && !variable->isArray)
                    if (const host::ClassInfo *cls = host.FindClass(variable->type.className)) AppendMemberNames(cls, false, names);
                if (variable->isArray) names = {"Append"};
            } else if (const host::ClassInfo *cls = host.FindClass(owner); cls && !cls->isExtension) {
                AppendMemberNames(cls, true, names);
            }
        }
    } else {
        std::string previous = FoldCase(LastWord(before));
        for (const host::ClassInfo *c : AllClasses(host)) names.push_back(c->name);
        if (previous == "as") {
            names.insert(names.end(), std::begin(kValueTypes), std::end(kValueTypes));
        } else if (previous != "new") {
            for (const Interpreter::SessionVariable &v : variables) names.push_back(v.name);
            for (const Builtin &b : Builtins()) names.push_back(b.name);
            names.insert(names.end(), std::begin(kLanguageWords), std::end(kLanguageWords));
        }
    }

    std::string prefix = FoldCase(word);
    std::vector<std::string> matches;
    for (std::string &name : names)
        if (FoldCase(name).compare(0, prefix.size(), prefix) == 0) matches.push_back(std::move(name));
    std::sort(matches.begin(), matches.end());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
    return matches;
}

}  // namespace tkvscript
