// Any text as a declaration, a type name and a constant: each is parsed or refused with a
// CallError, never guessed at, never a crash.
#include <tkvhost/Host.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        host::ParseDeclaration(text);
    } catch (const host::CallError &) {
    }
    try {
        host::ParseType(text);
    } catch (const host::CallError &) {
    }
    try {
        host::ParseConstant(text);
    } catch (const host::CallError &) {
    }
    return 0;
}
