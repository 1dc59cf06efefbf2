// Any bytes as a script: the lexer and parser answer with a script or a ScriptError, and never
// crash, hang or run out of stack, however long or deep the text.
#include "Parser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        tkvscript::ParseScript(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const tkvscript::ScriptError &) {
    }
    return 0;
}
