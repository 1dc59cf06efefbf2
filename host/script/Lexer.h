// Tokens of the script language: a small subset of REALbasic. Keywords and names are
// case-insensitive; statements end at the end of a line (a trailing " _" continues it).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tkvhost/Lookup.h"

namespace tkvscript {

struct SourceLocation {
    int line = 0;
    int column = 0;
};

// A syntax or type error at a place in the script.
class ScriptError : public std::runtime_error {
public:
    ScriptError(SourceLocation where, const std::string &message)
        : std::runtime_error(message), where_(where) {}
    SourceLocation where() const { return where_; }

private:
    SourceLocation where_;
};

enum class TokenKind {
    Identifier,  // names and keywords
    Integer,     // decimal or &h / &o / &b literal
    Double,
    String,
    Symbol,      // + - * / \ ^ & = <> < > <= >= ( ) , .
    Newline,     // end of a statement
    End,         // end of the script
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;    // as written (a string literal: its contents, quotes removed)
    std::string folded;  // identifiers: lower case, for case-insensitive comparison
    int64_t integer = 0;  // Integer
    bool hexLiteral = false;  // &h/&o/&b: 32 bits, read like the host's constants
    double number = 0;    // Double
    SourceLocation where;

    bool IsSymbol(std::string_view s) const { return kind == TokenKind::Symbol && text == s; }
    bool IsWord(std::string_view lowerCaseWord) const {
        return kind == TokenKind::Identifier && folded == lowerCaseWord;
    }
};

using host::FoldCase;  // names fold in ASCII, as the host language reads them

// The host's Integer is 32 bits: an integer literal outside it is an error, never a wrapped
// value. Decimal literals reach 2147483647 (2147483648 only right after a minus sign); &h, &o
// and &b literals take 32 bits, the upper half reading as negative numbers, as the host's
// constants do. The message for `literal`, as written, when it does not fit.
std::string IntegerRangeMessage(std::string_view literal, bool radix);
constexpr int64_t kLargestNegatedLiteral = 2147483648LL;  // -2147483648 is written as a negation

// Splits a whole script into tokens. Comments (' // REM) are dropped. Throws ScriptError for
// an unterminated string, a malformed number or a character the language does not use. Lines
// are numbered from `firstLine` (a prompt numbers the lines of its whole session).
std::vector<Token> Tokenize(std::string_view source, int firstLine = 1);

}  // namespace tkvscript
