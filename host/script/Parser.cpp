#include "Parser.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace tkvscript {

const char *OperatorText(BinaryOp op) {
    switch (op) {
    case BinaryOp::Add: return "+";
    case BinaryOp::Subtract: return "-";
    case BinaryOp::Multiply: return "*";
    case BinaryOp::Divide: return "/";
    case BinaryOp::IntegerDivide: return "\\";
    case BinaryOp::Modulo: return "Mod";
    case BinaryOp::Power: return "^";
    case BinaryOp::Concatenate: return "&";
    case BinaryOp::Equal: return "=";
    case BinaryOp::NotEqual: return "<>";
    case BinaryOp::Less: return "<";
    case BinaryOp::Greater: return ">";
    case BinaryOp::LessOrEqual: return "<=";
    case BinaryOp::GreaterOrEqual: return ">=";
    case BinaryOp::Is: return "Is";
    case BinaryOp::And: return "And";
    case BinaryOp::Or: return "Or";
    case BinaryOp::Xor: return "Xor";
    }
    return "?";
}

bool IsReservedWord(std::string_view word) {
    static constexpr std::array<std::string_view, 52> kWords = {
        "and", "as", "byref", "catch", "const", "dim", "else", "elseif", "end", "exit", "false",
        "finally", "for", "if", "is", "isa", "me", "mod", "new", "next", "nil",
        "not", "or", "print", "raise", "self", "step", "then", "to", "true", "try",
        "var", "wend", "while", "xor", "rem", "byval",
        "sub", "function", "return", "addhandler", "removehandler", "addressof",
        "select", "case", "each", "in", "do", "loop", "until", "continue", "class"};
    return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

namespace {

// The constructs a block may be inside of, with the words that close or continue them.
enum class Construct { If, For, While, Try, Select, Do, Sub, Function };

const char *ConstructName(Construct c) {
    switch (c) {
    case Construct::If: return "If";
    case Construct::For: return "For";
    case Construct::While: return "While";
    case Construct::Try: return "Try";
    case Construct::Select: return "Select Case";
    case Construct::Do: return "Do";
    case Construct::Sub: return "Sub";
    case Construct::Function: return "Function";
    }
    return "?";
}
const char *ConstructCloser(Construct c) {
    switch (c) {
    case Construct::If: return "End If";
    case Construct::For: return "Next";
    case Construct::While: return "Wend";
    case Construct::Try: return "End Try";
    case Construct::Select: return "End Select";
    case Construct::Do: return "Loop";
    case Construct::Sub: return "End Sub";
    case Construct::Function: return "End Function";
    }
    return "?";
}

// Statements of the host's language that this one does not have, by their first word, with what
// to write instead where there is something.
struct AbsentConstruct {
    std::string_view word, shown, instead;
};
constexpr AbsentConstruct kAbsentConstructs[] = {
    {"class", "Class", ""},
    {"module", "Module", ""},
    {"interface", "Interface", ""},
    {"structure", "Structure", ""},
    {"enum", "Enum", "; use Const for named numbers"},
    {"property", "Property", ""},
    {"event", "Event", ""},
    {"delegate", "Delegate", ""},
    {"declare", "Declare", ""},
    {"goto", "GoTo", "; use a loop with Exit or Continue"},
    {"redim", "Redim", "; declare the array with Dim a() As Type and add elements with a.Append"},
};

struct OpenConstruct {
    Construct construct;
    SourceLocation where;
};

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    Script Run() {
        Script script;
        script_ = &script;
        script.statements = ParseBlock();
        if (Current().kind != TokenKind::End) StrayBlockWord();  // a closer with nothing open
        return script;
    }

private:
    // ---------- token access ----------
    const Token &Current() const { return tokens_[pos_]; }
    const Token &Next() const { return tokens_[std::min(pos_ + 1, tokens_.size() - 1)]; }
    const Token &Take() {
        const Token &t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return t;
    }
    bool AtLineEnd() const {
        return Current().kind == TokenKind::Newline || Current().kind == TokenKind::End;
    }
    bool TakeWord(std::string_view word) {
        if (!Current().IsWord(word)) return false;
        Take();
        return true;
    }
    bool TakeSymbol(std::string_view symbol) {
        if (!Current().IsSymbol(symbol)) return false;
        Take();
        return true;
    }

    static std::string Shown(const Token &t) {
        switch (t.kind) {
        case TokenKind::Newline: return "the end of the line";
        case TokenKind::End: return "the end of the script";
        case TokenKind::String: return "a string";
        case TokenKind::Integer:
        case TokenKind::Double: return "the number " + t.text;
        default: return "\"" + t.text + "\"";
        }
    }
    [[noreturn]] void Fail(const std::string &expected) const {
        throw ScriptError(Current().where, "expected " + expected + ", found " + Shown(Current()));
    }
    void ExpectWord(std::string_view word, const char *shownAs) {
        if (!TakeWord(word)) Fail(shownAs);
    }
    void ExpectSymbol(std::string_view symbol) {
        if (!TakeSymbol(symbol)) Fail(std::string("\"") + std::string(symbol) + "\"");
    }
    void ExpectLineEnd() {
        if (!AtLineEnd()) Fail("the end of the statement");
        if (Current().kind == TokenKind::Newline) Take();
    }
    std::string ExpectName(const char *what) {
        const Token &t = Current();
        if (t.kind != TokenKind::Identifier) Fail(what);
        if (IsReservedWord(t.folded))
            throw ScriptError(t.where, std::string("expected ") + what + ", found the keyword \"" + t.text + "\"");
        return Take().text;
    }
    // "Dim a(5) As T": the host language would make elements 0 to 5; here arrays start empty.
    [[noreturn]] void SizedArray(const std::string &name) const {
        throw ScriptError(Current().where, "arrays are declared without a size here: write Dim " + name +
                                               "() As ... and add elements with " + name +
                                               ".Append (Dim " + name + "(5) would make elements 0 to 5; "
                                               "Ubound(" + name + ") is the last index)");
    }

    // A type name: a class or value type, never a keyword.
    std::string ExpectTypeName() { return ExpectName("a type name"); }

    // ---------- blocks ----------
    // Words that end the block they appear in: they belong to an enclosing construct.
    bool AtBlockWord() const {
        const Token &t = Current();
        if (t.kind != TokenKind::Identifier) return false;
        if (t.folded == "end")
            return Next().IsWord("if") || Next().IsWord("try") || Next().IsWord("select") || Next().IsWord("sub") ||
                   Next().IsWord("function");
        return t.folded == "else" || t.folded == "elseif" || t.folded == "next" || t.folded == "wend" ||
               t.folded == "catch" || t.folded == "finally" || t.folded == "case" || t.folded == "loop";
    }
    // Which construct a block word belongs to.
    Construct OwnerOfBlockWord() const {
        const Token &t = Current();
        if (t.folded == "end") {
            if (Next().IsWord("sub")) return Construct::Sub;
            if (Next().IsWord("function")) return Construct::Function;
            return Next().IsWord("if") ? Construct::If : Next().IsWord("select") ? Construct::Select : Construct::Try;
        }
        if (t.folded == "case") return Construct::Select;
        if (t.folded == "loop") return Construct::Do;
        if (t.folded == "else" || t.folded == "elseif") return Construct::If;
        if (t.folded == "next") return Construct::For;
        if (t.folded == "wend") return Construct::While;
        return Construct::Try;
    }
    std::string BlockWordText() const {
        const Token &t = Current();
        return t.folded == "end" ? t.text + " " + Next().text : t.text;
    }

    // Reports a block word that closes nothing open, or the open construct it skips over.
    [[noreturn]] void StrayBlockWord() const {
        Construct owner = OwnerOfBlockWord();
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (it->construct == owner) {
                const OpenConstruct &inner = open_.back();
                throw ScriptError(inner.where, std::string(ConstructName(inner.construct)) + " without " +
                                                   ConstructCloser(inner.construct));
            }
        }
        throw ScriptError(Current().where, BlockWordText() + " without " + ConstructName(owner));
    }

    // Statements up to a block word or the end of the script.
    Block ParseBlock() {
        DepthGuard guard(*this);
        Block block;
        for (;;) {
            while (Current().kind == TokenKind::Newline) Take();
            if (Current().kind == TokenKind::End || AtBlockWord()) return block;
            if (StmtPtr s = ParseStatement()) block.push_back(std::move(s));  // a procedure goes to the script
        }
    }

    // Checks that the block just parsed for `open_.back()` ended at one of its own words.
    void RequireOwnWord() const {
        const OpenConstruct &inner = open_.back();
        if (Current().kind == TokenKind::End)
            throw UnclosedBlockError(inner.where, std::string(ConstructName(inner.construct)) + " without " +
                                                      ConstructCloser(inner.construct));
        if (OwnerOfBlockWord() != inner.construct) StrayBlockWord();
    }

    // ---------- statements ----------
    StmtPtr ParseStatement() {
        const Token &t = Current();
        if (t.kind == TokenKind::Identifier) {
            if (t.folded == "dim" || t.folded == "var") return ParseDim();
            if (t.folded == "const") return ParseConst();
            if (t.folded == "if") return ParseIf();
            if (t.folded == "for") return Next().IsWord("each") ? ParseForEach() : ParseFor();
            if (t.folded == "while") return ParseWhile();
            if (t.folded == "try") return ParseTry();
            if (t.folded == "sub" || t.folded == "function") return ParseProcedure();
            if (t.folded == "select") return ParseSelect();
            if (t.folded == "do") return ParseDo();
            // Only as the word a statement begins with: "event = e" assigns a variable of that name.
            bool startsStatement = Next().kind == TokenKind::Identifier || Next().kind == TokenKind::Newline ||
                                   Next().kind == TokenKind::End;
            for (const AbsentConstruct &absent : kAbsentConstructs)
                if (startsStatement && t.folded == absent.word)
                    throw ScriptError(t.where, "\"" + std::string(absent.shown) + "\" is not part of this language" +
                                                   std::string(absent.instead));
        }
        StmtPtr s = ParseSimpleStatement();
        ExpectLineEnd();
        return s;
    }

    // A statement that fits on one line: also the branches of a one-line If.
    StmtPtr ParseSimpleStatement() {
        const Token &t = Current();
        SourceLocation at = t.where;
        if (t.IsWord("print")) {
            Take();
            auto s = std::make_unique<Stmt>(Stmt::Kind::Print, at);
            if (!AtSimpleEnd()) s->args.push_back(ParseExpression());
            if (Current().IsSymbol(","))
                throw ScriptError(Current().where, "Print shows one value: join texts with + or &");
            return s;
        }
        if (t.IsWord("raise")) {
            Take();
            auto s = std::make_unique<Stmt>(Stmt::Kind::Raise, at);
            s->target = ParseExpression();
            return s;
        }
        if (t.IsWord("exit") || t.IsWord("continue")) return ParseLoopJump();
        if (t.IsWord("return")) return ParseReturn();
        if (t.IsWord("addhandler") || t.IsWord("removehandler")) return ParseHandlerStatement();
        if (t.kind == TokenKind::Identifier && (t.folded == "dim" || t.folded == "var" || t.folded == "const" || t.folded == "if" ||
                                                t.folded == "for" || t.folded == "while" || t.folded == "try" ||
                                                t.folded == "select" || t.folded == "do"))
            throw ScriptError(at, "\"" + t.text + "\" must begin its own line");
        if (t.kind != TokenKind::Identifier || IsReservedWord(t.folded)) Fail("a statement");

        ExprPtr target = ParsePostfix();
        if (Current().IsSymbol("=")) {
            Take();
            if (target->kind != Expr::Kind::Name && target->kind != Expr::Kind::Member &&
                target->kind != Expr::Kind::Call)
                throw ScriptError(target->where, "cannot assign to this expression");
            auto s = std::make_unique<Stmt>(Stmt::Kind::Assign, at);
            s->target = std::move(target);
            s->value = ParseExpression();
            return s;
        }
        auto s = std::make_unique<Stmt>(Stmt::Kind::Call, at);
        if (!AtSimpleEnd()) {
            // A call without parentheses: "obj.Method a, b".
            if (target->kind != Expr::Kind::Name && target->kind != Expr::Kind::Member) Fail("the end of the statement");
            do s->args.push_back(ParseExpression());
            while (TakeSymbol(","));
        }
        s->target = std::move(target);
        return s;
    }
    bool AtSimpleEnd() const { return AtLineEnd() || Current().IsWord("else"); }

    StmtPtr ParseDim() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::Dim, Take().where);
        do {
            s->nameLocations.push_back(Current().where);
            s->names.push_back(ExpectName("a variable name"));
            if (TakeSymbol("(")) {
                if (Current().kind == TokenKind::Integer || Current().kind == TokenKind::Identifier)
                    SizedArray(s->names.back());
                ExpectSymbol(")");
                s->isArray = true;
            }
        } while (TakeSymbol(","));
        ExpectWord("as", "\"As\"");
        if (TakeWord("new")) {
            if (s->isArray) throw ScriptError(s->where, "an array cannot be declared As New");
            s->isNew = true;
            s->typeWhere = Current().where;
            s->typeName = ExpectTypeName();
            if (TakeSymbol("(")) s->args = ParseArguments();
        } else {
            s->typeWhere = Current().where;
            s->typeName = ExpectTypeName();
            if (TakeSymbol("=")) s->value = ParseExpression();
        }
        ExpectLineEnd();
        return s;
    }

    // Const name [As Type] = value. Without a type, the value's own kind is kept.
    StmtPtr ParseConst() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::Dim, Take().where);
        s->isConstant = true;
        s->nameLocations.push_back(Current().where);
        s->names.push_back(ExpectName("a constant name"));
        if (TakeWord("as")) {
            s->typeWhere = Current().where;
            s->typeName = ExpectTypeName();
        }
        ExpectSymbol("=");
        s->value = ParseExpression();
        ExpectLineEnd();
        return s;
    }

    StmtPtr ParseIf() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::If, Take().where);
        s->conditions.push_back(ParseExpression());
        ExpectWord("then", "\"Then\"");
        if (!AtLineEnd()) {  // one-line If: If c Then statement [Else statement]
            Block thenBlock;
            thenBlock.push_back(ParseSimpleStatement());
            s->blocks.push_back(std::move(thenBlock));
            if (TakeWord("else")) {
                s->hasElse = true;
                s->elseBlock.push_back(ParseSimpleStatement());
            }
            ExpectLineEnd();
            return s;
        }
        ExpectLineEnd();
        open_.push_back({Construct::If, s->where});
        s->blocks.push_back(ParseBlock());
        for (;;) {
            RequireOwnWord();
            if (TakeWord("elseif")) {
                if (s->hasElse) throw ScriptError(tokens_[pos_ - 1].where, "ElseIf after Else");
                s->conditions.push_back(ParseExpression());
                ExpectWord("then", "\"Then\"");
                ExpectLineEnd();
                s->blocks.push_back(ParseBlock());
            } else if (Current().IsWord("else")) {
                if (s->hasElse) throw ScriptError(Current().where, "a second Else in one If");
                Take();
                ExpectLineEnd();
                s->hasElse = true;
                s->elseBlock = ParseBlock();
            } else {
                Take();  // End
                Take();  // If
                ExpectLineEnd();
                break;
            }
        }
        open_.pop_back();
        return s;
    }

    StmtPtr ParseFor() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::For, Take().where);
        s->nameLocations.push_back(Current().where);
        s->names.push_back(ExpectName("a loop variable"));
        if (TakeWord("as")) {
            s->typeWhere = Current().where;
            s->typeName = ExpectTypeName();
        }
        ExpectSymbol("=");
        s->target = ParseExpression();
        ExpectWord("to", "\"To\"");
        s->value = ParseExpression();
        if (TakeWord("step")) s->step = ParseExpression();
        return ParseLoopBodyToNext(std::move(s), "For");
    }

    StmtPtr ParseWhile() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::While, Take().where);
        s->target = ParseExpression();
        ExpectLineEnd();
        open_.push_back({Construct::While, s->where});
        s->blocks.push_back(ParseBlock());
        RequireOwnWord();
        Take();  // Wend
        ExpectLineEnd();
        open_.pop_back();
        return s;
    }

    // Exit or Continue [For | While | Do], inside a loop of that kind (any loop without a word);
    // a procedure's body is a block of its own, so only its own loops count. Exit Sub and Exit
    // Function end the procedure.
    StmtPtr ParseLoopJump() {
        const Token &word = Take();
        bool exit = word.folded == "exit";
        auto s = std::make_unique<Stmt>(exit ? Stmt::Kind::Exit : Stmt::Kind::Continue, word.where);
        if (exit && (Current().IsWord("sub") || Current().IsWord("function"))) return ParseExitProcedure(std::move(s));
        if (Current().IsWord("for") || Current().IsWord("while") || Current().IsWord("do")) s->exitWhat = Take().folded;
        auto loopOf = [](const std::string &what) {
            return what == "for" ? Construct::For : what == "while" ? Construct::While : Construct::Do;
        };
        bool inside = false;
        for (const OpenConstruct &c : open_)
            if (s->exitWhat.empty() ? (c.construct == Construct::For || c.construct == Construct::While ||
                                       c.construct == Construct::Do)
                                    : c.construct == loopOf(s->exitWhat))
                inside = true;
        if (!inside) {
            std::string verb = exit ? "Exit" : "Continue";
            if (s->exitWhat.empty()) throw ScriptError(word.where, verb + " outside a loop");
            std::string loop = ConstructName(loopOf(s->exitWhat));
            throw ScriptError(word.where, verb + " " + loop + " outside a " + loop + " loop");
        }
        return s;
    }

    // For Each name [As Type] In array ... Next [name]
    StmtPtr ParseForEach() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::ForEach, Take().where);
        Take();  // Each
        s->nameLocations.push_back(Current().where);
        s->names.push_back(ExpectName("a loop variable"));
        if (TakeWord("as")) {
            s->typeWhere = Current().where;
            s->typeName = ExpectTypeName();
        }
        ExpectWord("in", "\"In\"");
        s->value = ParseExpression();
        return ParseLoopBodyToNext(std::move(s), "For Each");
    }

    // The body of a For or For Each loop, up to its Next, which may repeat the loop variable.
    StmtPtr ParseLoopBodyToNext(StmtPtr s, const char *opening) {
        ExpectLineEnd();
        open_.push_back({Construct::For, s->where});
        s->blocks.push_back(ParseBlock());
        RequireOwnWord();
        Take();  // Next
        if (!AtLineEnd()) {
            const Token &name = Current();
            std::string given = ExpectName("the loop variable");
            if (FoldCase(given) != FoldCase(s->names[0]))
                throw ScriptError(name.where, "Next " + given + " does not match " + opening + " " + s->names[0]);
        }
        ExpectLineEnd();
        open_.pop_back();
        return s;
    }

    // Select Case subject, then Case lines (Case a, b | Case Is > x | Case a To b | Case Else),
    // each with its block, then End Select.
    StmtPtr ParseSelect() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::Select, Take().where);
        ExpectWord("case", "\"Case\" after \"Select\"");
        s->target = ParseExpression();
        ExpectLineEnd();
        open_.push_back({Construct::Select, s->where});
        while (Current().kind == TokenKind::Newline) Take();
        if (Current().kind != TokenKind::End && !AtBlockWord())
            throw ScriptError(Current().where, "expected Case or End Select after Select Case, found " + Shown(Current()));
        for (;;) {
            RequireOwnWord();
            if (Current().IsWord("end")) {
                Take();  // End
                Take();  // Select
                ExpectLineEnd();
                break;
            }
            SourceLocation caseAt = Take().where;  // Case
            if (s->hasElse) throw ScriptError(caseAt, "a Case after Case Else");
            if (TakeWord("else")) {
                ExpectLineEnd();
                s->hasElse = true;
                s->elseBlock = ParseBlock();
                continue;
            }
            CaseClause clause;
            clause.where = caseAt;
            do clause.tests.push_back(ParseCaseTest());
            while (TakeSymbol(","));
            ExpectLineEnd();
            s->cases.push_back(std::move(clause));
            s->blocks.push_back(ParseBlock());
        }
        open_.pop_back();
        return s;
    }

    CaseTest ParseCaseTest() {
        static const std::pair<const char *, BinaryOp> kOps[] = {
            {"=", BinaryOp::Equal},     {"<>", BinaryOp::NotEqual},    {"<", BinaryOp::Less},
            {">", BinaryOp::Greater},   {"<=", BinaryOp::LessOrEqual}, {">=", BinaryOp::GreaterOrEqual}};
        CaseTest test;
        test.where = Current().where;
        auto comparison = [&](BinaryOp op, SourceLocation at) {
            auto e = std::make_unique<Expr>(Expr::Kind::Binary, at);
            e->binaryOp = op;
            return e;
        };
        if (TakeWord("is")) {
            test.form = CaseTest::Form::Compare;
            bool found = false;
            for (auto &[text, op] : kOps)
                if (!found && TakeSymbol(text)) {
                    test.op = op;
                    found = true;
                }
            if (!found) Fail("a comparison (=, <>, <, >, <=, >=) after \"Case Is\"");
            test.low = ParseExpression();
            test.test = comparison(test.op, test.where);
            return test;
        }
        test.low = ParseExpression();
        if (TakeWord("to")) {
            test.form = CaseTest::Form::Range;
            test.high = ParseExpression();
            test.test = comparison(BinaryOp::GreaterOrEqual, test.where);
            test.upper = comparison(BinaryOp::LessOrEqual, test.where);
            return test;
        }
        test.test = comparison(BinaryOp::Equal, test.where);
        return test;
    }

    // Do [Until|While c] ... Loop [Until|While c]: the condition is tested before each round or
    // after it; without one, the loop runs until an Exit.
    StmtPtr ParseDo() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::Do, Take().where);
        if (Current().IsWord("until") || Current().IsWord("while")) {
            s->until = Take().folded == "until";
            s->target = ParseExpression();
        }
        ExpectLineEnd();
        open_.push_back({Construct::Do, s->where});
        s->blocks.push_back(ParseBlock());
        RequireOwnWord();
        Take();  // Loop
        if (Current().IsWord("until") || Current().IsWord("while")) {
            if (s->target)
                throw ScriptError(Current().where, "a Do loop has one condition, after Do or after Loop, not both");
            s->until = Take().folded == "until";
            s->testAtEnd = true;
            s->target = ParseExpression();
        }
        ExpectLineEnd();
        open_.pop_back();
        return s;
    }

    StmtPtr ParseTry() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::Try, Take().where);
        ExpectLineEnd();
        open_.push_back({Construct::Try, s->where});
        s->blocks.push_back(ParseBlock());
        bool hasFinally = false;
        for (;;) {
            RequireOwnWord();
            if (Current().IsWord("catch")) {
                if (hasFinally) throw ScriptError(Current().where, "Catch after Finally");
                CatchClause clause;
                clause.where = Take().where;
                if (!AtLineEnd()) {
                    clause.variable = ExpectName("an exception variable");
                    if (TakeWord("as")) clause.className = ExpectTypeName();
                }
                ExpectLineEnd();
                clause.body = ParseBlock();
                s->catches.push_back(std::move(clause));
            } else if (Current().IsWord("finally")) {
                if (hasFinally) throw ScriptError(Current().where, "a second Finally in one Try");
                Take();
                ExpectLineEnd();
                hasFinally = true;
                s->hasElse = true;
                s->elseBlock = ParseBlock();
            } else {
                Take();  // End
                Take();  // Try
                ExpectLineEnd();
                break;
            }
        }
        open_.pop_back();
        return s;
    }

    // ---------- procedures and handlers ----------
    // Sub Name([ByRef|ByVal] p As T [= constant], ...) ... End Sub
    // Function Name(...) As T ... End Function
    // Declared outside every block; the script may call them before or after where they are.
    StmtPtr ParseProcedure() {
        const Token &keyword = Take();
        bool isFunction = keyword.folded == "function";
        if (!open_.empty() || procedure_)
            throw ScriptError(keyword.where, std::string(isFunction ? "a Function" : "a Sub") +
                                                 " is declared outside every other block and procedure");
        auto proc = std::make_unique<Procedure>();
        proc->where = keyword.where;
        proc->isFunction = isFunction;
        proc->name = ExpectName(isFunction ? "a Function name" : "a Sub name");
        if (TakeSymbol("(") && !TakeSymbol(")")) {
            do proc->params.push_back(ParseParameter(*proc));
            while (TakeSymbol(","));
            ExpectSymbol(")");
        }
        if (isFunction) {
            ExpectWord("as", "\"As\" and the Function's result type");
            proc->resultWhere = Current().where;
            proc->resultType = ExpectTypeName();
        } else if (Current().IsWord("as")) {
            throw ScriptError(Current().where, "a Sub gives no value: declare it as a Function to give one");
        }
        ExpectLineEnd();
        open_.push_back({isFunction ? Construct::Function : Construct::Sub, proc->where});
        procedure_ = proc.get();
        proc->body = ParseBlock();
        RequireOwnWord();
        procedure_ = nullptr;
        Take();  // End
        Take();  // Sub / Function
        ExpectLineEnd();
        open_.pop_back();
        script_->procedures.push_back(std::move(proc));
        return nullptr;
    }

    Parameter ParseParameter(const Procedure &proc) {
        Parameter p;
        if (TakeWord("byref")) p.byRef = true;
        else TakeWord("byval");
        p.where = Current().where;
        p.name = ExpectName("a parameter name");
        ExpectWord("as", "\"As\" and the parameter's type");
        p.typeWhere = Current().where;
        p.typeName = ExpectTypeName();
        if (TakeSymbol("=")) {
            if (p.byRef) throw ScriptError(tokens_[pos_ - 1].where, "a ByRef parameter has no default value");
            p.defaultValue = ParseExpression();
        } else if (!proc.params.empty() && proc.params.back().defaultValue) {
            throw ScriptError(p.where, "\"" + p.name + "\" needs a default value: it follows a parameter that has one");
        }
        return p;
    }

    StmtPtr ParseExitProcedure(StmtPtr s) {
        const Token &what = Take();
        s->exitWhat = what.folded;
        bool isFunction = what.folded == "function";
        if (!procedure_ || procedure_->isFunction != isFunction)
            throw ScriptError(s->where, std::string("Exit ") + (isFunction ? "Function outside a Function" : "Sub outside a Sub"));
        return s;
    }

    StmtPtr ParseReturn() {
        auto s = std::make_unique<Stmt>(Stmt::Kind::Return, Take().where);
        if (!procedure_) throw ScriptError(s->where, "Return outside a Sub or Function");
        if (!AtSimpleEnd()) {
            if (!procedure_->isFunction)
                throw ScriptError(Current().where, "a Sub returns no value: write Return alone");
            s->target = ParseExpression();
        } else if (procedure_->isFunction) {
            throw ScriptError(s->where, "Return in a Function needs the value to give (Return value)");
        }
        return s;
    }

    // AddHandler object.EventName, AddressOf Procedure (RemoveHandler likewise).
    StmtPtr ParseHandlerStatement() {
        const Token &keyword = Take();
        auto s = std::make_unique<Stmt>(keyword.folded == "addhandler" ? Stmt::Kind::AddHandler : Stmt::Kind::RemoveHandler,
                                        keyword.where);
        s->target = ParsePostfix();
        if (s->target->kind != Expr::Kind::Member)
            throw ScriptError(s->target->where, keyword.text + " needs an object's event: object.EventName");
        ExpectSymbol(",");
        ExpectWord("addressof", "\"AddressOf\" and the handler's name");
        s->nameLocations.push_back(Current().where);
        s->names.push_back(ExpectName("the name of a Sub or Function"));
        return s;
    }

    // ---------- expressions ----------
    std::vector<ExprPtr> ParseArguments() {  // after "(": up to and including ")"
        std::vector<ExprPtr> args;
        if (TakeSymbol(")")) return args;
        do args.push_back(ParseExpression());
        while (TakeSymbol(","));
        ExpectSymbol(")");
        return args;
    }

    ExprPtr MakeBinary(BinaryOp op, SourceLocation at, ExprPtr left, ExprPtr right) {
        auto e = std::make_unique<Expr>(Expr::Kind::Binary, at);
        e->binaryOp = op;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return Measured(std::move(e));
    }

    // Nesting is bounded so that a runaway script ends with a message, not a stack overflow:
    // each block, parenthesis, argument list, prefix operator and power's exponent is one level.
    static constexpr int kMaxDepth = 200;
    struct DepthGuard {
        Parser &parser;
        explicit DepthGuard(Parser &p) : parser(p) {
            if (++parser.depth_ > kMaxDepth)
                throw ScriptError(parser.Current().where,
                                  "nested too deeply: more than " + std::to_string(kMaxDepth) +
                                      " blocks, parentheses, argument lists and prefix operators one inside another");
        }
        ~DepthGuard() { --parser.depth_; }
    };

    // An expression's tree is as deep as its longest chain of operations one inside another
    // (a + b + c is two deep: + inside +). The checker, the interpreter and the tree's own
    // destruction walk it recursively, so its depth is bounded too, however the chain was written.
    static constexpr int kMaxExpressionDepth = 1000;
    int DepthOf(const ExprPtr &e) const {
        auto found = exprDepth_.find(e.get());
        return found == exprDepth_.end() ? 0 : found->second;
    }
    // Records the depth of a node just made from its operands, whose own records it takes over;
    // past the limit, the script fails at the operation that goes too deep.
    ExprPtr Measured(ExprPtr e) {
        int depth = 0;
        auto take = [&](const ExprPtr &operand) {
            depth = std::max(depth, DepthOf(operand));
            exprDepth_.erase(operand.get());
        };
        if (e->base) take(e->base);
        for (const ExprPtr &arg : e->args) take(arg);
        if (++depth > kMaxExpressionDepth)
            throw ScriptError(e->where, "expression nested too deeply: more than " +
                                            std::to_string(kMaxExpressionDepth) +
                                            " operations, members and calls one inside another (split it with variables)");
        exprDepth_[e.get()] = depth;
        return e;
    }

    ExprPtr ParseExpression() {
        DepthGuard guard(*this);
        return ParseOr();
    }

    ExprPtr ParseOr() {
        ExprPtr left = ParseAnd();
        for (;;) {
            SourceLocation at = Current().where;
            if (TakeWord("or")) left = MakeBinary(BinaryOp::Or, at, std::move(left), ParseAnd());
            else if (TakeWord("xor")) left = MakeBinary(BinaryOp::Xor, at, std::move(left), ParseAnd());
            else return left;
        }
    }
    ExprPtr ParseAnd() {
        ExprPtr left = ParseComparison();
        for (;;) {
            SourceLocation at = Current().where;
            if (!TakeWord("and")) return left;
            left = MakeBinary(BinaryOp::And, at, std::move(left), ParseComparison());
        }
    }
    ExprPtr ParseComparison() {
        static const std::pair<const char *, BinaryOp> kOps[] = {
            {"=", BinaryOp::Equal},       {"<>", BinaryOp::NotEqual},     {"<", BinaryOp::Less},
            {">", BinaryOp::Greater},     {"<=", BinaryOp::LessOrEqual},  {">=", BinaryOp::GreaterOrEqual}};
        ExprPtr left = ParseAdditive();
        for (;;) {
            SourceLocation at = Current().where;
            bool matched = false;
            for (auto &[text, op] : kOps) {
                if (TakeSymbol(text)) {
                    left = MakeBinary(op, at, std::move(left), ParseAdditive());
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
            if (TakeWord("is")) {
                left = MakeBinary(BinaryOp::Is, at, std::move(left), ParseAdditive());
                continue;
            }
            return left;
        }
    }
    ExprPtr ParseAdditive() {
        ExprPtr left = ParseMultiplicative();
        for (;;) {
            SourceLocation at = Current().where;
            if (TakeSymbol("+")) left = MakeBinary(BinaryOp::Add, at, std::move(left), ParseMultiplicative());
            else if (TakeSymbol("-")) left = MakeBinary(BinaryOp::Subtract, at, std::move(left), ParseMultiplicative());
            else if (TakeSymbol("&")) left = MakeBinary(BinaryOp::Concatenate, at, std::move(left), ParseMultiplicative());
            else return left;
        }
    }
    ExprPtr ParseMultiplicative() {
        ExprPtr left = ParseNot();
        for (;;) {
            SourceLocation at = Current().where;
            if (TakeSymbol("*")) left = MakeBinary(BinaryOp::Multiply, at, std::move(left), ParseNot());
            else if (TakeSymbol("/")) left = MakeBinary(BinaryOp::Divide, at, std::move(left), ParseNot());
            else if (TakeSymbol("\\")) left = MakeBinary(BinaryOp::IntegerDivide, at, std::move(left), ParseNot());
            else if (TakeWord("mod")) left = MakeBinary(BinaryOp::Modulo, at, std::move(left), ParseNot());
            else return left;
        }
    }
    ExprPtr ParseNot() {
        SourceLocation at = Current().where;
        if (TakeWord("not")) {
            DepthGuard guard(*this);
            auto e = std::make_unique<Expr>(Expr::Kind::Unary, at);
            e->unaryOp = UnaryOp::Not;
            e->args.push_back(ParseNot());
            return Measured(std::move(e));
        }
        return ParseNegation();
    }
    ExprPtr ParseNegation() {
        SourceLocation at = Current().where;
        if (TakeSymbol("-")) {
            DepthGuard guard(*this);
            const Token &t = Current();
            if (t.kind == TokenKind::Integer && !t.hexLiteral && t.integer == kLargestNegatedLiteral &&
                !Next().IsSymbol("^")) {  // the one Integer whose digits alone do not fit
                auto e = std::make_unique<Expr>(Expr::Kind::Integer, at);
                e->integer = -kLargestNegatedLiteral;
                Take();
                return e;
            }
            auto e = std::make_unique<Expr>(Expr::Kind::Unary, at);
            e->unaryOp = UnaryOp::Negate;
            e->args.push_back(ParseNegation());
            return Measured(std::move(e));
        }
        if (TakeSymbol("+")) {
            DepthGuard guard(*this);
            return ParseNegation();
        }
        return ParsePower();
    }
    ExprPtr ParsePower() {
        ExprPtr base = ParseIsA();
        SourceLocation at = Current().where;
        if (!TakeSymbol("^")) return base;
        DepthGuard guard(*this);
        return MakeBinary(BinaryOp::Power, at, std::move(base), ParseNegation());  // right-associative
    }
    ExprPtr ParseIsA() {
        ExprPtr value = ParsePostfix();
        while (Current().IsWord("isa")) {
            auto e = std::make_unique<Expr>(Expr::Kind::IsA, Take().where);
            e->base = std::move(value);
            e->name = ExpectTypeName();
            value = Measured(std::move(e));
        }
        return value;
    }

    ExprPtr ParsePostfix() {
        ExprPtr e = ParsePrimary();
        for (;;) {
            if (Current().IsSymbol(".")) {
                Take();
                if (Current().kind != TokenKind::Identifier) Fail("a member name after \".\"");
                auto member = std::make_unique<Expr>(Expr::Kind::Member, Current().where);
                member->name = Take().text;  // members may share a keyword's spelling
                member->base = std::move(e);
                e = Measured(std::move(member));
            } else if (Current().IsSymbol("(")) {
                SourceLocation at = Take().where;
                auto call = std::make_unique<Expr>(Expr::Kind::Call, at);
                call->base = std::move(e);
                call->args = ParseArguments();
                e = Measured(std::move(call));
            } else {
                return e;
            }
        }
    }

    ExprPtr ParsePrimary() {
        const Token &t = Current();
        SourceLocation at = t.where;
        switch (t.kind) {
        case TokenKind::Integer: {
            if (!t.hexLiteral && t.integer == kLargestNegatedLiteral)
                throw ScriptError(at, IntegerRangeMessage(t.text, false));
            auto e = std::make_unique<Expr>(Expr::Kind::Integer, at);
            e->integer = t.integer;
            e->hexLiteral = t.hexLiteral;
            Take();
            return e;
        }
        case TokenKind::Double: {
            auto e = std::make_unique<Expr>(Expr::Kind::Double, at);
            e->number = t.number;
            Take();
            return e;
        }
        case TokenKind::String: {
            auto e = std::make_unique<Expr>(Expr::Kind::String, at);
            e->text = t.text;
            Take();
            return e;
        }
        case TokenKind::Symbol:
            if (t.text == "(") {
                Take();
                ExprPtr inner = ParseExpression();
                ExpectSymbol(")");
                return inner;
            }
            Fail("an expression");
        case TokenKind::Identifier:
            if (t.folded == "true" || t.folded == "false") {
                auto e = std::make_unique<Expr>(Expr::Kind::Boolean, at);
                e->boolean = t.folded == "true";
                Take();
                return e;
            }
            if (t.folded == "nil") {
                Take();
                return std::make_unique<Expr>(Expr::Kind::NilLiteral, at);
            }
            if (t.folded == "new") {
                Take();
                auto e = std::make_unique<Expr>(Expr::Kind::New, at);
                e->name = ExpectTypeName();
                if (TakeSymbol("(")) e->args = ParseArguments();
                return Measured(std::move(e));
            }
            if (IsReservedWord(t.folded))
                throw ScriptError(at, "expected an expression, found the keyword \"" + t.text + "\"");
            {
                auto e = std::make_unique<Expr>(Expr::Kind::Name, at);
                e->name = Take().text;
                return e;
            }
        default:
            Fail("an expression");
        }
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    Script *script_ = nullptr;
    const Procedure *procedure_ = nullptr;  // the one being parsed
    std::vector<OpenConstruct> open_;
    int depth_ = 0;
    std::unordered_map<const Expr *, int> exprDepth_;  // nodes with operands; a leaf is 0 deep
};

}  // namespace

Script ParseScript(std::string_view source, int firstLine) { return Parser(Tokenize(source, firstLine)).Run(); }

}  // namespace tkvscript
