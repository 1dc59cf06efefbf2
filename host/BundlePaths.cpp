#include "tkvhost/BundlePaths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace host {

namespace {

std::string LibraryDirectory() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "../lib";
    std::string exe(buffer, static_cast<size_t>(n));
    std::string bin = exe.substr(0, exe.rfind('/'));
    std::error_code error;
    std::filesystem::path lib = std::filesystem::weakly_canonical(bin + "/../lib", error);
    return error ? bin + "/../lib" : lib.string();
}

}  // namespace

BundlePaths DefaultBundlePaths() {
    std::string lib = LibraryDirectory();
    return {lib + "/libTKVCocoa.so", lib + "/libTKVSiblings.so"};
}

}  // namespace host
