// `tkvhost classes`: the registered classes, as JSON read from the records' own words, as a
// listing, and one class with its members.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Host.h"

namespace host {

// {"pluginVersion": 9 | null, "records": [{"kind", "name", "superclass", "dataSize", "flags",
//  "hasConstructor", "hasDestructor", "properties", "methods", "constants", "sharedMethods"}]}
// for one bundle's records in registration order, one record a line and one table entry a line.
std::string ClassesJson(const Bundle &bundle);
// {"name": NAME, "records": [...]}: the records registered under the class's name (the class
// itself and the extensions of it), in the same form.
std::string ClassJson(const Host &host, const ClassInfo &cls);

// One bundle's records, one line each: name, superclass and how many members of each kind.
std::string ClassesText(const Bundle &bundle);
// The host's own classes, then each loaded bundle's, as ClassesText lists them.
std::string ClassListing(const Host &host);

// Every class and extension name the host and the bundles registered.
std::vector<std::string> ClassNames(const Host &host);
// A class by name (case-insensitive), or an extension record of a class the host lacks.
const ClassInfo *FindListedClass(const Host &host, std::string_view name);
// "no class "X" is registered; did you mean ...?"
std::string UnknownClassMessage(const Host &host, std::string_view name);

// The class's constructors, properties, methods, shared methods, constants and events with
// their declarations; inherited members and those that extensions add are listed under the
// level they come from.
std::string ClassDetail(const ClassInfo &cls);

}  // namespace host
