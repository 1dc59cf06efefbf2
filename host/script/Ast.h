// The parsed form of a script: expressions and statements, each with its place in the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Lexer.h"

namespace host {
struct ClassInfo;
}

namespace tkvscript {

struct Expr;
struct Stmt;
struct Procedure;
using ExprPtr = std::unique_ptr<Expr>;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

enum class BinaryOp {
    Add, Subtract, Multiply, Divide, IntegerDivide, Modulo, Power, Concatenate,
    Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, Is,
    And, Or, Xor,
};
enum class UnaryOp { Negate, Not };
const char *OperatorText(BinaryOp op);

// What the check fixes for the run: each variable has a slot in the run's one frame, and each
// member used on a value or a class has a call site, so that the run finds both by number.
constexpr int kNotChecked = -2;  // not checked yet
constexpr int kNoSlot = -1;      // checked: the name is no variable (a class or a function)

// The kind of value the check proved an expression always gives, for the kinds the compact form
// keeps unboxed; Dynamic: any other, or not known before the run (a member's result, a Variant).
enum class StaticKind : uint8_t { Dynamic, Integer, Double, Boolean, String };

struct Expr {
    enum class Kind {
        Integer,  // integer, hexLiteral
        Double,   // number
        String,   // text
        Boolean,  // boolean
        NilLiteral,
        Name,     // name: a variable, a class or a built-in function
        Member,   // base.name
        Call,     // callee(args): a method, function or array element
        Unary,    // unaryOp operand (in args[0])
        Binary,   // args[0] binaryOp args[1]
        New,      // New name(args)
        IsA,      // base IsA name
    };
    Kind kind;
    SourceLocation where;
    int64_t integer = 0;
    bool hexLiteral = false;
    double number = 0;
    bool boolean = false;
    std::string text;  // String contents
    std::string name;  // Name, Member, New, IsA: as written
    ExprPtr base;      // Member, Call (the callee), IsA
    std::vector<ExprPtr> args;
    BinaryOp binaryOp = BinaryOp::Add;
    UnaryOp unaryOp = UnaryOp::Negate;
    mutable int slot = kNotChecked;  // Name: the variable's slot, or kNoSlot
    mutable int site = kNotChecked;  // Member: its call site
    mutable const Procedure *procedure = nullptr;  // Name (as a callee or alone): the Sub or Function it calls
    // Member: the class the check knew its base by from declarations (nullptr: not known), which
    // the run uses the member through when the object is not of that class or a subclass.
    mutable const host::ClassInfo *declaredClass = nullptr;
    // An expression of an object type: the class its declaration gives, when the check knew it;
    // an argument or an assigned value is passed as of that class when the object is not.
    mutable const host::ClassInfo *staticClass = nullptr;
    // A value stored in a variable: the check proved from declared types that it fits there, so
    // the run stores an object as it is, whatever class the object turns out to be of.
    mutable bool declaredFit = false;
    // Call: a class name called with one object, a cast (ClassName(value)).
    mutable bool isCast = false;
    // What the check proved of the value's kind. An array name is Dynamic here, so that only the
    // general path ever meets it; staticArray marks it, and elementKind is what its elements hold
    // (for Index and Append).
    mutable StaticKind staticKind = StaticKind::Dynamic;
    mutable bool staticArray = false;
    mutable StaticKind elementKind = StaticKind::Dynamic;

    Expr(Kind k, SourceLocation at) : kind(k), where(at) {}
};

struct CatchClause {
    SourceLocation where;
    std::string variable;   // "" for a bare Catch
    std::string className;  // "" when no type is given: catches every exception
    Block body;
    mutable int slot = kNotChecked;  // the variable's slot
};

// One test of a Case line: `value`, `Is op value` or `low To high`, each against the subject of
// its Select Case.
struct CaseTest {
    enum class Form { Equal, Compare, Range };
    Form form = Form::Equal;
    SourceLocation where;
    BinaryOp op = BinaryOp::Equal;  // Compare: the operator after Is
    ExprPtr low;                    // Equal and Compare: the value; Range: its first end
    ExprPtr high;                   // Range: its last end
    std::unique_ptr<Expr> test;     // the comparison the run makes (operands given at run time)
    std::unique_ptr<Expr> upper;    // Range: the comparison with the last end
};
struct CaseClause {
    SourceLocation where;
    std::vector<CaseTest> tests;  // any of them selects the clause; its body is Stmt::blocks[i]
};

struct Stmt {
    enum class Kind {
        Dim,        // names As typeName [= init] | names As New typeName(args) | Const name [As T] = value
        Assign,     // target = value
        Call,       // a call used as a statement: expr [args without parentheses]
        If,         // conditions[i] -> blocks[i]; elseBlock
        For,        // For name [As typeName] = from To to [Step step] ... Next
        While,      // While condition ... Wend
        Try,        // body, catches, finallyBlock
        Print,      // Print args
        Raise,      // Raise value
        Exit,       // Exit [For | While | Do | Sub | Function]: exitWhat "for", "while", "do",
                    // "sub", "function" or ""
        // The loops and the choice beside For and While:
        Select,     // Select Case target; cases[i] -> blocks[i]; Case Else: elseBlock
        ForEach,    // For Each name As typeName In value ... Next
        Do,         // Do [Until|While target] ... Loop [Until|While target]
        Continue,   // Continue [For | While | Do]: exitWhat as for Exit
        // Procedures and host events
        Return,         // Return [value in target]
        AddHandler,     // AddHandler target (object.EventName), AddressOf names[0]
        RemoveHandler,  // RemoveHandler target, AddressOf names[0]
    };
    Kind kind;
    SourceLocation where;

    // Dim / For
    std::vector<std::string> names;
    std::vector<SourceLocation> nameLocations;
    std::string typeName;  // as written; "" for a For without As
    SourceLocation typeWhere;
    bool isArray = false;  // Dim a() As T
    bool isNew = false;    // Dim x As New C(args)
    bool isConstant = false;  // Const x [As T] = value: assigned once, here

    ExprPtr target;  // Assign target, Call expression, For start, While condition, Raise value
    ExprPtr value;   // Assign / Dim initial value, For end
    ExprPtr step;    // For
    std::vector<ExprPtr> args;  // Dim New arguments, Call arguments without parentheses, Print

    std::vector<ExprPtr> conditions;  // If / ElseIf
    std::vector<Block> blocks;        // If branches; For / While / Try body is blocks[0]
    Block elseBlock;                  // If Else; Try Finally
    bool hasElse = false;
    std::vector<CatchClause> catches;
    std::string exitWhat;
    std::vector<CaseClause> cases;  // Select
    bool until = false;             // Do: the condition ends the loop when True (Until)
    bool testAtEnd = false;         // Do: the condition comes after Loop
    mutable std::vector<int> slots;  // Dim: each name's slot; For: the loop variable's
    mutable StaticKind counterKind = StaticKind::Dynamic;  // For: the kind the loop variable is declared of
    mutable const Procedure *procedure = nullptr;  // AddHandler / RemoveHandler: the handler
    mutable int hostEvent = -1;                    // AddHandler / RemoveHandler: the event's row, once known

    Stmt(Kind k, SourceLocation at) : kind(k), where(at) {}
};

// A Sub or Function of the script: its own frame of slots, numbered from 0 for each call,
// parameters first in their order.
struct Parameter {
    std::string name;
    SourceLocation where;
    std::string typeName;
    SourceLocation typeWhere;
    bool byRef = false;
    ExprPtr defaultValue;  // a constant; nullptr when the argument is required
};

struct Procedure {
    std::string name;
    SourceLocation where;
    bool isFunction = false;
    std::string resultType;  // Function: as written
    SourceLocation resultWhere;
    std::vector<Parameter> params;
    Block body;
    mutable int frameSize = kNotChecked;  // slots the check gave its parameters and locals
    mutable int index = kNotChecked;      // its number among the procedures one check has seen
    size_t RequiredCount() const {
        size_t n = 0;
        while (n < params.size() && !params[n].defaultValue) ++n;
        return n;
    }
};

struct Script {
    Block statements;
    std::vector<std::unique_ptr<Procedure>> procedures;  // in the order written
};

}  // namespace tkvscript
