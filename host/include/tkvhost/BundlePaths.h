// Where tkvhost's commands look for the family's bundles unless given other paths.
#pragma once

#include <string>

namespace host {

struct BundlePaths {
    std::string plugin;   // libTKVCocoa.so
    std::string sibling;  // libTKVSiblings.so
};

// The bundles in ../lib beside the running program (its real path, links resolved); relative to
// the working folder when the program's own path cannot be read.
BundlePaths DefaultBundlePaths();

}  // namespace host
