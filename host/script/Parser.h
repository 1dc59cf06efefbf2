// Parses a script into statements. Blocks must balance: If/End If, For/Next, While/Wend,
// Try/End Try; an unclosed or stray block word is a ScriptError at the word that shows it.
#pragma once

#include <string_view>

#include "Ast.h"

namespace tkvscript {

// Lines are numbered from `firstLine`. Throws ScriptError, or UnclosedBlockError when the source
// ends inside a block.
Script ParseScript(std::string_view source, int firstLine = 1);

// A source that ends while a block is still open: more lines could close it, which is what an
// interactive prompt waits for. Its place and message are those of the innermost open block.
class UnclosedBlockError : public ScriptError {
public:
    using ScriptError::ScriptError;
};

// Words that cannot name a variable (a member after "." may still use them).
bool IsReservedWord(std::string_view foldedWord);

}  // namespace tkvscript
