// The member names a script can reach on a class, for the checker's hints and the prompt's
// completions.
#pragma once

#include <string>
#include <vector>

#include "tkvhost/Host.h"

namespace tkvscript {

// Appends the names of an instance's properties and methods (or, `shared`, the class's constants
// and shared methods) on `cls`, its superclasses and the extensions of each, level by level, as
// they are registered. Constructors and members whose declaration has a problem are left out.
void AppendMemberNames(const host::ClassInfo *cls, bool shared, std::vector<std::string> &names);

}  // namespace tkvscript
