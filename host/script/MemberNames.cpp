#include "MemberNames.h"

#include "tkvhost/Lookup.h"

namespace tkvscript {

namespace {

void AppendLevel(const host::ClassInfo &level, bool shared, std::vector<std::string> &names) {
    if (shared) {
        for (const host::ConstantInfo &c : level.constants) names.push_back(c.name);
        for (const host::MethodInfo &m : level.sharedMethods)
            if (m.problem.empty()) names.push_back(m.declaration.name);
    } else {
        for (const host::PropertyInfo &p : level.properties) names.push_back(p.name);
        for (const host::MethodInfo &m : level.methods)
            if (m.problem.empty() && !host::SameName(m.declaration.name, "constructor")) names.push_back(m.declaration.name);
    }
}

}  // namespace

void AppendMemberNames(const host::ClassInfo *cls, bool shared, std::vector<std::string> &names) {
    host::ForEachLevel(*cls, [&](const host::ClassInfo &level) { AppendLevel(level, shared, names); });
}

}  // namespace tkvscript
