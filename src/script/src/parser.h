// Front ends: one parser per dialect, all producing ast::Program.
//
// ParserBase holds the token cursor and the expression grammar, which is the
// same in every dialect apart from the operator spellings (four precedence
// levels, left to right). Each dialect adds its declarations and statements.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "diag.h"
#include "lexer.h"

namespace vnscript {

// Parses a whole unit in the given dialect. Throws CompileError.
std::unique_ptr<ast::Program> parseProgram(std::string_view text, const LexOptions& opt);

// Parses a host function declaration written in Pascal syntax
// ("function F(a: integer; var s: string = ''): boolean"). Throws CompileError.
std::unique_ptr<ast::Routine> parseHostDeclaration(std::string_view text);

// Maps a type name to its static kind; returns false for a class name.
bool builtinTypeKind(const std::string& upperName, Dialect d, ast::TK& out);

class ParserBase {
public:
    ParserBase(std::vector<Token> toks, Dialect d) : t(std::move(toks)), dialect(d) {}
    virtual ~ParserBase() = default;

protected:
    using NodeP = ast::NodeP;
    const Token& cur() const { return t[p]; }
    const Token& peekTok(int k = 1) const { return t[std::min(p + k, t.size() - 1)]; }
    void next() { if (p + 1 < t.size()) ++p; }
    bool isSym(const char* s) const { return cur().kind == Tok::Sym && cur().text == s; }
    bool acceptSym(const char* s) { if (isSym(s)) { next(); return true; } return false; }
    void expectSym(const char* s);
    // Keyword test: Pascal and Basic any case, C++ lower case only.
    bool isKw(const char* upper) const;
    bool acceptKw(const char* upper) { if (isKw(upper)) { next(); return true; } return false; }
    void expectKw(const char* upper);
    virtual bool isReserved(const Token& tk) const = 0;
    std::string expectIdent();
    [[noreturn]] void fail(const std::string& msg) const { throw CompileError(msg, cur().pos); }
    [[noreturn]] void failExpected(const std::string& what) const { fail(what + " expected"); }

    struct DepthGuard {
        ParserBase& pb;
        explicit DepthGuard(ParserBase& b) : pb(b) {
            if (++pb.depth > kMaxNesting) pb.fail("Nesting too deep");
        }
        ~DepthGuard() { --pb.depth; }
    };

    // Expressions (shared grammar, dialect operator spellings).
    NodeP expression();
    NodeP simpleExpression();
    NodeP term();
    NodeP factor();
    NodeP designatorTail(NodeP base);
    // first (op operand)*, left-associative, each operator a nesting level.
    NodeP leftChain(NodeP first, ast::Op (ParserBase::*opAt)() const, NodeP (ParserBase::*operand)());
    virtual NodeP dialectPrimary() { return nullptr; }  // dialect-specific primaries
    std::vector<NodeP> argList(const char* close);
    NodeP setLiteral();
    // Values and ranges (a..b) separated by commas, as in set literals and
    // case labels; each is appended to `into` (ranges as Range nodes).
    void rangeList(ast::Node& into);
    // The rest of a statement that began with the designator `target`, in
    // the C++ and Basic form: "=" or a compound assignment, ++/--,
    // obj.Free, or a bare call.
    NodeP assignmentOrCallTail(NodeP target, ast::Pos pos);
    // A statement that is only the designator `target`: obj.Free or a call.
    NodeP callOrFreeStatement(NodeP target, ast::Pos pos);
    ast::Op relOp() const;
    ast::Op addOp() const;
    ast::Op mulOp() const;
    bool atRelOp() const { return relOp() != ast::Op::None; }
    NodeP mk(ast::NK k, ast::Pos pos) { return std::make_unique<ast::Node>(k, pos); }

    std::vector<Token> t;
    size_t p = 0;
    Dialect dialect;
    int depth = 0;

public:
    bool anyCaseKeywords = false;  // C++: keywords in any case (older engines)
    bool sandbox = false;          // untrusted text: no units

protected:
    // A unit named by `word` (uses, #include, Imports) at `pos`: refused in
    // untrusted text, where nothing may be read from a file.
    void unitAllowed(const char* word, ast::Pos pos) const {
        if (sandbox) throw CompileError(std::string("'") + word + "' is not allowed in a sandboxed script (no units)", pos);
    }
};

}  // namespace vnscript
