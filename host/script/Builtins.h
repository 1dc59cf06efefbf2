// The script language's built-in functions: one table row each (name, arity, function).
#pragma once

#include <string_view>
#include <vector>

#include "Ast.h"
#include "Lexer.h"
#include "tkvhost/Host.h"

namespace tkvscript {

class Interpreter;

struct Builtin {
    const char *name;
    const char *signature;  // for messages and help: "Len(s as String) as Integer"
    int minArgs;
    int maxArgs;
    host::Value (*function)(Interpreter &, std::vector<host::Value> &args, SourceLocation where);
    StaticKind result = StaticKind::Dynamic;  // the kind of every value it gives, where it is one
    // For a function of one number that gives a Double: the same function on the number as a
    // Double, which the compact form calls with no Value made (nullptr: none).
    double (*onDouble)(double) = nullptr;
};

const Builtin *FindBuiltin(std::string_view name);  // case-insensitive; nullptr if none
const std::vector<Builtin> &Builtins();  // all of them: the general ones, then the text functions
const std::vector<Builtin> &StringBuiltins();  // Mid, Left, InStr, Split, Format... (StringBuiltins.cpp)

// Number formatting shared with Print: the shortest text that reads back as the same value.
std::string FormatDouble(double value);
std::string FormatSingle(float value);

}  // namespace tkvscript
