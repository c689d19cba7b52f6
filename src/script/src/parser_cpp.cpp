// C++Script front end.
#include <set>

#include "parser.h"

namespace vnscript {

using namespace ast;

namespace {

// Turns the token list of a C++Script source into a syntax tree by recursive descent: directives,
// global declarations and functions come first, then one main block in braces. program() drives
// the parse and hands blocks and statements to block() and statement(), which call each other,
// while expressions go to the shared grammar of ParserBase. A declaration is split in two: the
// variable goes into a flat list and its initializer becomes a statement in the tree. The pointer
// routine_ decides which list receives a block's variables, so it has to be right before a body is
// parsed.
class CppParser : public ParserBase {
public:
    using ParserBase::ParserBase;

    std::unique_ptr<Program> program() {
        auto prog = std::make_unique<Program>();
        prog_ = prog.get();
        // Collects the initializers of global variables as statements. It later becomes the body
        // of the whole program, with the main block's own statements appended behind them.
        NodeP inits = mk(NK::Block, cur().pos);
        for (;;) {
            if (cur().kind == Tok::Directive) {
                directive(*prog);
                continue;
            }
            // The first brace at the top level starts the main block and ends the section of
            // declarations. Function bodies never reach this test, because function() consumes
            // their braces itself.
            if (isSym("{")) break;
            if (acceptSym(";")) continue;
            // A source that ends without a main block is an error, even when it holds nothing but
            // declarations.
            if (cur().kind == Tok::End) failExpected("'{'");
            // type name ... : a declaration or a function definition
            Pos pos = cur().pos;
            TypeRef tr = typeName();
            Pos npos = cur().pos;
            std::string name = expectIdent();
            // A function and a variable both start with a type and a name, so they can be told
            // apart only here, by the parenthesis.
            if (isSym("(")) {
                prog->items.push_back({Item::Routine, nullptr, {}, function(tr, name, pos)});
                continue;
            }
            // The variable is shared between the item list and its VarStmt, so both refer to the
            // same VarDecl. A variable without an initializer gets an item but no statement.
            declarators(tr, name, npos, [&](std::shared_ptr<VarDecl> v) {
                prog->items.push_back({Item::Var, v, {}, nullptr});
                if (v->init) {
                    NodeP s = mk(NK::VarStmt, v->pos);
                    s->decl = v;
                    inits->kids.push_back(std::move(s));
                }
            });
        }
        // A null routine_ makes declarations inside the main block join the program's items
        // instead of a function's variables.
        routine_ = nullptr;
        NodeP main = block();
        // Global initializers run ahead of the main block, in source order. For "int a = 1; int b
        // = 2; { f(); }" the final block holds the statement for a, the one for b, then the call.
        for (auto& k : main->kids) inits->kids.push_back(std::move(k));
        prog->main = std::move(inits);
        while (acceptSym(";")) {}
        if (cur().kind != Tok::End) fail("Unexpected text after the main block");
        return prog;
    }

private:
    bool isReserved(const Token& k) const override {
        // The words are stored in lower case, and "in", "is" and "div" are among them because they
        // act as operators. Reserving them also keeps "a div b" from looking like a type followed
        // by a name in atDeclaration().
        static const std::set<std::string> words = {"if", "else", "while", "do", "for", "switch", "case", "default",
                                                    "try", "except", "finally", "break", "continue", "exit",
                                                    "return", "delete", "new", "in", "is", "div"};
        if (k.kind != Tok::Ident) return false;
        std::string lowerText;
        for (char c : k.text) lowerText += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        // Without anyCaseKeywords only the exact lower case spelling is reserved, so "If" is then
        // an ordinary identifier while "if" is not. This has to agree with isKw(), which applies
        // the same case rule.
        return words.count(lowerText) && (anyCaseKeywords || lowerText == k.text);
    }

    void directive(Program& prog) {
        // The token is copied because next() moves on before its name and position are used, the
        // latter also for the error at the end.
        Token d = cur();
        next();
        if (d.upper == "INCLUDE") {
            // The permission check comes before any name is read, so a refused directive adds
            // nothing to prog.uses.
            unitAllowed("#include", d.pos);
            // One directive may name several units, as in #include "a", "b". Each is recorded with
            // its own position, and nothing is loaded here.
            for (;;) {
                if (cur().kind != Tok::Str) failExpected("String");
                prog.uses.push_back({cur().pos, cur().text});
                next();
                if (!acceptSym(",")) break;
            }
            acceptSym(";");
            return;
        }
        if (d.upper == "DEFINE") {
            ConstDecl c;
            c.pos = cur().pos;
            c.name = expectIdent();
            // The value is a full expression and not raw text, so it ends where the expression
            // grammar stops and the semicolon after it is optional.
            c.value = expression();
            prog.items.push_back({Item::Const, nullptr, std::move(c), nullptr});
            acceptSym(";");
            return;
        }
        throw CompileError("Unknown directive '#" + d.text + "'", d.pos);
    }

    TypeRef typeName() {
        if (cur().kind != Tok::Ident || isReserved(cur())) failExpected("Type");
        TypeRef tr;
        tr.pos = cur().pos;
        tr.className = cur().text;
        // A name that is not built in is taken for a class and is not looked up here, so a
        // misspelled type still passes this step. The spelling is kept in className in both cases.
        if (!builtinTypeKind(cur().upper, Dialect::Cpp, tr.kind)) tr.kind = TK::Object;
        next();
        return tr;
    }

    // name [dims] [= init] {, name [dims] [= init]} ;
    template <class Sink>
    void declarators(const TypeRef& base, std::string name, Pos npos, Sink sink) {
        // Each pass builds one variable and hands it to sink before the next name is read, so
        // callers receive them in source order. The base type is shared by the whole list, but
        // dimensions belong to a single name: in "int a[3], b" only a is an array.
        for (;;) {
            auto v = std::make_shared<VarDecl>();
            v->pos = npos;
            v->name = name;
            v->type = base;
            // The type void is legal only as a function result, and those have already branched
            // off to function() before this point.
            if (base.kind == TK::Void) throw CompileError("Unknown type: 'void'", npos);
            if (isSym("[")) {
                TypeRef at;
                at.kind = TK::Array;
                at.elem = base.kind;
                // Separate brackets and a comma list give the same dimensions: "a[2][3]" and "a[2,
                // 3]" both end up with the ranges 0..1 and 0..2.
                while (acceptSym("[")) {
                    for (;;) {
                        if (cur().kind != Tok::Int || cur().ival < 0 || cur().ival > 100000000) failExpected("Integer constant");
                        // The source gives an element count, while the tree stores inclusive
                        // bounds, so a size of 10 becomes 0..9. The limit checked above keeps the
                        // value within int before the cast.
                        at.dims.push_back({0, int(cur().ival) - 1});
                        next();
                        if (!acceptSym(",")) break;
                    }
                    expectSym("]");
                }
                // The limit covers the total over all bracket pairs, so it can be tested only
                // after the last one.
                if (at.dims.size() > 3) fail("Too many array dimensions");
                v->type = at;
            }
            if (acceptSym("=")) v->init = expression();
            sink(v);
            if (!acceptSym(",")) break;
            // Position and name are refreshed for the next pass, so errors point at the variable
            // concerned and not at the start of the list.
            npos = cur().pos;
            name = expectIdent();
        }
        expectSym(";");
    }

    std::unique_ptr<Routine> function(const TypeRef& ret, const std::string& name, Pos pos) {
        DepthGuard g(*this);
        auto r = std::make_unique<Routine>();
        r->pos = pos;
        r->name = name;
        // A void result makes the routine a procedure; with any other type it counts as a
        // function.
        r->isFunction = ret.kind != TK::Void;
        r->result = ret;
        expectSym("(");
        if (!acceptSym(")")) {
            for (;;) {
                Param p;
                // "f(void)" means no parameters. The lookahead for the closing parenthesis
                // restricts this to a lone void, and that parenthesis is left for expectSym()
                // after the loop.
                if (isKw("VOID") && peekTok().kind == Tok::Sym && peekTok().text == ")") { next(); break; }
                p.type = typeName();
                if (acceptSym("&")) p.byRef = true;
                p.pos = cur().pos;
                p.name = expectIdent();
                if (acceptSym("=")) p.defaultValue = expression();
                r->params.push_back(std::move(p));
                if (acceptSym(",")) continue;
                break;
            }
            expectSym(")");
        }
        // While the body is parsed, declaration() adds variables to this routine. The pointer does
        // not own it, and it is cleared before r is handed to the caller.
        routine_ = r.get();
        r->body = block();
        routine_ = nullptr;
        return r;
    }

    NodeP block() {
        // Blocks nest through statement(), so each level is counted to bound the recursion.
        DepthGuard g(*this);
        NodeP b = mk(NK::Block, cur().pos);
        expectSym("{");
        while (!isSym("}")) {
            if (cur().kind == Tok::End) failExpected("'}'");
            NodeP s = statement();
            if (s) b->kids.push_back(std::move(s));
        }
        next();
        return b;
    }

    // A declaration inside a block: hoisted to the routine (or the program);
    // its initializer stays here as a statement.
    bool atDeclaration() const {
        // Two plain identifiers in a row can only start a declaration: "int x" matches, while "x =
        // 1" and "f(x)" do not. One token of lookahead is enough, and nothing is consumed.
        return cur().kind == Tok::Ident && !isReserved(cur()) && peekTok().kind == Tok::Ident && !isReserved(peekTok());
    }

    NodeP declaration() {
        Pos pos = cur().pos;
        TypeRef tr = typeName();
        Pos npos = cur().pos;
        std::string name = expectIdent();
        // Holds one VarStmt for each initialized name, so "int a = 1, b, c = 3;" leaves two
        // statements here although three variables are hoisted. With no initializer the block
        // stays empty.
        NodeP b = mk(NK::Block, pos);
        declarators(tr, name, npos, [&](std::shared_ptr<VarDecl> v) {
            if (routine_) routine_->vars.push_back(v);
            else prog_->items.push_back({Item::Var, v, {}, nullptr});
            if (v->init) {
                NodeP s = mk(NK::VarStmt, v->pos);
                s->decl = v;
                b->kids.push_back(std::move(s));
            }
        });
        return b;
    }

    NodeP statement() {
        DepthGuard g(*this);
        Pos pos = cur().pos;
        if (isSym("{")) return block();
        if (acceptSym(";")) return mk(NK::Empty, pos);
        if (acceptKw("IF")) {
            NodeP n = mk(NK::If, pos);
            expectSym("(");
            n->kids.push_back(expression());
            expectSym(")");
            n->kids.push_back(statement());
            // The inner statement() sees the word else first, so it binds to the nearest if.
            if (acceptKw("ELSE")) n->kids.push_back(statement());
            return n;
        }
        if (acceptKw("WHILE")) {
            NodeP n = mk(NK::While, pos);
            expectSym("(");
            n->kids.push_back(expression());
            expectSym(")");
            n->kids.push_back(statement());
            return n;
        }
        if (acceptKw("DO")) {
            NodeP n = mk(NK::Repeat, pos);
            // The body is stored before the condition, the reverse of a While node, because that
            // is the order in the source.
            n->kids.push_back(statement());
            expectKw("WHILE");
            expectSym("(");
            n->kids.push_back(expression());
            expectSym(")");
            expectSym(";");
            n->flag = false;
            return n;
        }
        if (acceptKw("FOR")) {
            NodeP n = mk(NK::CFor, pos);
            expectSym("(");
            NodeP init = mk(NK::Block, cur().pos);
            if (!isSym(";")) {
                if (atDeclaration()) {
                    // declaration() ends with its own semicolon, so only the other branch has to
                    // expect one. The variable is hoisted like any other and is not limited to the
                    // loop.
                    init->kids.push_back(declaration());  // consumes ';'
                } else {
                    for (;;) {
                        init->kids.push_back(simpleStatement());
                        if (!acceptSym(",")) break;
                    }
                    expectSym(";");
                }
            } else {
                next();
            }
            // The condition is mandatory, so "for (;;)" is rejected, whereas the initial part and
            // the step may be empty.
            if (isSym(";")) failExpected("Expression");
            NodeP cond = expression();
            expectSym(";");
            NodeP step = mk(NK::Block, cur().pos);
            if (!isSym(")")) {
                for (;;) {
                    step->kids.push_back(simpleStatement());
                    if (!acceptSym(",")) break;
                }
            }
            expectSym(")");
            // The children are initial part, condition, step and body. The step comes before the
            // body as in the source, although it runs after it.
            n->kids.push_back(std::move(init));
            n->kids.push_back(std::move(cond));
            n->kids.push_back(std::move(step));
            n->kids.push_back(statement());
            return n;
        }
        if (acceptKw("SWITCH")) {
            NodeP n = mk(NK::Case, pos);
            expectSym("(");
            n->kids.push_back(expression());
            expectSym(")");
            expectSym("{");
            while (!isSym("}")) {
                if (acceptKw("DEFAULT")) {
                    expectSym(":");
                    NodeP e = mk(NK::Block, cur().pos);
                    // Exactly one statement belongs to the default branch, and the same holds for
                    // each case. A longer branch needs braces, since after that statement only
                    // another label or the closing brace is accepted.
                    e->kids.push_back(statement());
                    n->elseBody = std::move(e);
                    continue;
                }
                if (!isKw("CASE")) failExpected("'case'");
                NodeP arm = mk(NK::CaseArm, cur().pos);
                next();
                NodeP labels = mk(NK::SetLit, cur().pos);
                // Labels share the syntax of set elements, so "case 1, 3..5:" gives one arm with a
                // value and a range.
                rangeList(*labels);
                expectSym(":");
                arm->kids.push_back(std::move(labels));
                arm->kids.push_back(statement());
                n->kids.push_back(std::move(arm));
            }
            next();
            return n;
        }
        if (acceptKw("TRY")) {
            NodeP n = mk(NK::Try, pos);
            n->kids.push_back(block());
            // The flag tells finally from except; the two blocks are stored the same way for both.
            // One of the words must follow, and only one can.
            if (acceptKw("FINALLY")) n->flag = true;
            else if (!acceptKw("EXCEPT")) failExpected("'except'");
            n->kids.push_back(block());
            return n;
        }
        if (acceptKw("BREAK")) { expectSym(";"); return mk(NK::Break, pos); }
        if (acceptKw("CONTINUE")) { expectSym(";"); return mk(NK::Continue, pos); }
        if (acceptKw("EXIT")) { expectSym(";"); return mk(NK::Exit, pos); }
        if (acceptKw("RETURN")) {
            NodeP n = mk(NK::Return, pos);
            // A bare return has no child node, which is how it differs from one with a value.
            if (!isSym(";")) n->kids.push_back(expression());
            expectSym(";");
            return n;
        }
        if (acceptKw("DELETE")) {
            NodeP n = mk(NK::Free, pos);
            n->kids.push_back(expression());
            expectSym(";");
            return n;
        }
        // Keywords have been tried by now, so two identifiers in a row here are a type and a name.
        if (atDeclaration()) return declaration();
        NodeP s = simpleStatement();
        expectSym(";");
        return s;
    }

    // assignment, x++, x--, call
    NodeP simpleStatement() {
        Pos pos = cur().pos;
        if (cur().kind != Tok::Ident || isReserved(cur())) failExpected("Statement");
        // Only a factor is read, which leaves the assignment operator or "++" for
        // assignmentOrCallTail(). Because a statement has to begin with an identifier, the prefix
        // form "++x" is not accepted.
        NodeP target = factor();
        return assignmentOrCallTail(std::move(target), pos);
    }

    // Set by program() before any parsing; it lets declaration() reach the item list from deep
    // inside a block.
    Program* prog_ = nullptr;
    Routine* routine_ = nullptr;
};

}  // namespace

std::unique_ptr<Program> parseCpp(std::vector<Token> toks, bool anyCaseKeywords, bool sandbox) {
    CppParser p(std::move(toks), Dialect::Cpp);
    // Both switches must be set before program() runs, because keyword recognition consults
    // anyCaseKeywords from the first token on.
    p.anyCaseKeywords = anyCaseKeywords;
    p.sandbox = sandbox;
    return p.program();
}

}  // namespace vnscript
