// The names a prompt offers to complete a word, from the host's registry of classes and the
// session's variables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Interpreter.h"

namespace tkvscript {

// The names that begin with `word` (without regard to case), sorted, each once, spelled as they
// are registered. `before` is the line up to the word. After "Name." they are the members of
// Name: a class's shared methods and constants, or, for a variable declared with a class, that
// class's properties and methods, inherited ones included. After As, the classes and value types;
// after New, the classes. Elsewhere: the variables, the classes, the built-in functions and the
// language's words.
std::vector<std::string> CompletionsFor(const host::Host &host, const std::vector<Interpreter::SessionVariable> &variables,
                                        std::string_view before, std::string_view word);

}  // namespace tkvscript
