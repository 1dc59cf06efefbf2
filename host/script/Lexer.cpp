#include "Lexer.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <unicode/utf8.h>

namespace tkvscript {

std::string IntegerRangeMessage(std::string_view literal, bool radix) {
    std::string text(literal);
    if (radix) return text + " does not fit an Integer: &h, &o and &b numbers take at most 32 bits (&hFFFFFFFF)";
    return "the number " + text + " does not fit an Integer (-2147483648 to 2147483647); write " + text +
           ".0 for a Double";
}

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }

class Lexer {
public:
    Lexer(std::string_view source, int firstLine) : src_(source), line_(firstLine) {}

    std::vector<Token> Run() {
        if (src_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a UTF-8 byte-order mark is no text
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == ' ' || c == '\t' || c == '\r') {
                Advance();
            } else if (c == '\n') {
                EmitNewline();
                Advance();
            } else if (c == '\'' || (c == '/' && Peek(1) == '/')) {
                SkipToLineEnd();
            } else if (c == '_' && IsContinuation()) {
                SkipToLineEnd();
                if (pos_ < src_.size()) Advance();  // the newline: the statement goes on
            } else if (IsNameStart(c)) {
                LexName();
            } else if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
                LexDecimal();
            } else if (c == '&' && std::string_view("hHoObB").find(Peek(1)) != std::string_view::npos &&
                       Peek(1) != '\0') {
                LexRadix();
            } else if (c == '"') {
                LexString();
            } else {
                LexSymbol();
            }
        }
        EmitNewline();
        Token end;
        end.kind = TokenKind::End;
        end.where = Here();
        tokens_.push_back(end);
        return std::move(tokens_);
    }

private:
    char Peek(size_t ahead) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0'; }
    SourceLocation Here() const { return {line_, column_}; }

    void Advance() {
        char c = src_[pos_++];
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if (!U8_IS_TRAIL(c)) {
            ++column_;  // count characters, not UTF-8 continuation bytes
        }
    }

    void SkipToLineEnd() {
        while (pos_ < src_.size() && src_[pos_] != '\n') Advance();
    }

    // " _" at the end of a line (a comment may follow) joins the next line to this one.
    bool IsContinuation() const {
        if (pos_ > 0 && src_[pos_ - 1] != ' ' && src_[pos_ - 1] != '\t') return false;
        size_t p = pos_ + 1;
        while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t' || src_[p] == '\r')) ++p;
        return p >= src_.size() || src_[p] == '\n' || src_[p] == '\'' ||
               (src_[p] == '/' && p + 1 < src_.size() && src_[p + 1] == '/');
    }

    void EmitNewline() {
        if (tokens_.empty() || tokens_.back().kind == TokenKind::Newline) return;
        Token t;
        t.kind = TokenKind::Newline;
        t.where = Here();
        tokens_.push_back(t);
    }

    void LexName() {
        Token t;
        t.kind = TokenKind::Identifier;
        t.where = Here();
        size_t start = pos_;
        while (pos_ < src_.size() && IsNameChar(src_[pos_])) Advance();
        t.text = std::string(src_.substr(start, pos_ - start));
        t.folded = FoldCase(t.text);
        if (t.folded == "rem") {  // REM starts a comment that runs to the end of the line
            SkipToLineEnd();
            return;
        }
        tokens_.push_back(std::move(t));
    }

    void LexDecimal() {
        Token t;
        t.where = Here();
        size_t start = pos_;
        bool isDouble = false;
        while (IsDigit(Peek(0))) Advance();
        if (Peek(0) == '.' && IsDigit(Peek(1))) {
            isDouble = true;
            Advance();
            while (IsDigit(Peek(0))) Advance();
        }
        if ((Peek(0) == 'e' || Peek(0) == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
            isDouble = true;
            Advance();
            if (Peek(0) == '+' || Peek(0) == '-') Advance();
            while (IsDigit(Peek(0))) Advance();
        }
        if (IsNameChar(Peek(0))) {
            while (IsNameChar(Peek(0))) Advance();
            throw ScriptError(t.where, "malformed number \"" + std::string(src_.substr(start, pos_ - start)) + "\"");
        }
        t.text = std::string(src_.substr(start, pos_ - start));
        if (isDouble) {
            t.kind = TokenKind::Double;
            t.number = std::strtod(t.text.c_str(), nullptr);
            if (std::isinf(t.number))  // as an Integer literal that does not fit, never a wrapped or infinite value
                throw ScriptError(t.where, "the number " + t.text +
                                               " does not fit a Double (whose largest value is about 1.8e308)");
        } else {
            t.kind = TokenKind::Integer;
            auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), t.integer);
            if (ec != std::errc() || t.integer > kLargestNegatedLiteral)
                throw ScriptError(t.where, IntegerRangeMessage(t.text, false));
            (void)end;
        }
        tokens_.push_back(std::move(t));
    }

    void LexRadix() {
        Token t;
        t.kind = TokenKind::Integer;
        t.hexLiteral = true;
        t.where = Here();
        size_t start = pos_;
        Advance();  // &
        char radixLetter = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek(0))));
        Advance();
        int base = radixLetter == 'h' ? 16 : radixLetter == 'o' ? 8 : 2;
        size_t digitsStart = pos_;
        while (std::isxdigit(static_cast<unsigned char>(Peek(0)))) Advance();
        std::string_view digits = src_.substr(digitsStart, pos_ - digitsStart);
        t.text = std::string(src_.substr(start, pos_ - start));
        if (digits.empty() || IsNameChar(Peek(0)))
            throw ScriptError(t.where, "malformed number \"" + t.text + "\"");
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        bool allDigits = end == digits.data() + digits.size();
        if (allDigits && (ec == std::errc::result_out_of_range || (ec == std::errc() && value > 0xFFFFFFFFu)))
            throw ScriptError(t.where, IntegerRangeMessage(t.text, true));
        if (ec != std::errc() || !allDigits)
            throw ScriptError(t.where, "malformed number \"" + t.text + "\"");
        t.integer = static_cast<int64_t>(value);
        tokens_.push_back(std::move(t));
    }

    void LexString() {
        Token t;
        t.kind = TokenKind::String;
        t.where = Here();
        Advance();  // opening quote
        for (;;) {
            if (pos_ >= src_.size() || src_[pos_] == '\n')
                throw ScriptError(t.where, "unterminated string");
            if (src_[pos_] == '"') {
                if (Peek(1) == '"') {  // "" stands for one quote
                    t.text += '"';
                    Advance();
                    Advance();
                    continue;
                }
                Advance();
                break;
            }
            t.text += src_[pos_];
            Advance();
        }
        tokens_.push_back(std::move(t));
    }

    void LexSymbol() {
        static constexpr std::string_view kTwo[] = {"<>", "<=", ">="};
        static constexpr std::string_view kOne = "+-*/\\^&=<>(),.";
        Token t;
        t.kind = TokenKind::Symbol;
        t.where = Here();
        for (std::string_view two : kTwo) {
            if (src_.substr(pos_, 2) == two) {
                t.text = std::string(two);
                Advance();
                Advance();
                tokens_.push_back(std::move(t));
                return;
            }
        }
        char c = src_[pos_];
        if (kOne.find(c) == std::string_view::npos) {
            std::string shown = static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F
                                    ? "a non-ASCII or control character"
                                    : std::string("\"") + c + "\"";
            throw ScriptError(t.where, "unexpected " + shown);
        }
        t.text = std::string(1, c);
        Advance();
        tokens_.push_back(std::move(t));
    }

    std::string_view src_;
    size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> Tokenize(std::string_view source, int firstLine) { return Lexer(source, firstLine).Run(); }

}  // namespace tkvscript
