// PascalScript front end.
#include "parser.h"

#include <set>

namespace vnscript {

using namespace ast;

namespace {

// Turns a token list into a syntax tree by recursive descent, with one token of lookahead where a
// name starts a statement. A whole script enters through program() and a lone host declaration
// through hostHeader(); both share header(), type() and paramGroup(). All methods move the same
// token cursor and leave it just behind what they read, so a caller tests the current token and
// then hands over. Statements recurse through statement(), compound() and optStatement(), while
// expression() and factor() come from the base class. Initializers of variables are kept on their
// declarations and become statements at the head of the block once its body is parsed.
class PascalParser : public ParserBase {
public:
    using ParserBase::ParserBase;

    // Order is fixed at the outside: optional PROGRAM line, at most one USES clause, declaration
    // sections, main block, final dot. Unlike the sections, USES cannot come again later.
    std::unique_ptr<Program> program() {
        auto prog = std::make_unique<Program>();
        if (acceptKw("PROGRAM")) {
            expectIdent();
            expectSym(";");
        }
        if (isKw("USES")) {
            unitAllowed("uses", cur().pos);
            next();
            for (;;) {
                Pos pos = cur().pos;
                // A unit may be given as a quoted string or as a plain identifier; both end up as
                // the same kind of entry, with the position of the name itself.
                if (cur().kind == Tok::Str) { prog->uses.push_back({pos, cur().text}); next(); }
                else prog->uses.push_back({pos, expectIdent()});
                if (!acceptSym(",")) break;
            }
            expectSym(";");
        }
        // Sections may repeat and mix freely. The items keep source order, and a VAR section adds
        // one item per variable, not one per section.
        for (;;) {
            if (isKw("VAR")) {
                next();
                for (auto& v : varSection()) prog->items.push_back({Item::Var, v, {}, nullptr});
            } else if (isKw("CONST")) {
                next();
                for (auto& c : constSection()) prog->items.push_back({Item::Const, nullptr, std::move(c), nullptr});
            } else if (isKw("PROCEDURE") || isKw("FUNCTION")) {
                prog->items.push_back({Item::Routine, nullptr, {}, routine()});
            } else {
                break;
            }
        }
        if (!isKw("BEGIN")) failExpected("'BEGIN'");
        prog->main = compound();
        // The main block must exist before the initializers can be put in front of it, so the
        // globals are collected after compound() has returned.
        std::vector<std::shared_ptr<VarDecl>> globalsWithInit;
        for (auto& it : prog->items)
            if (it.kind == Item::Var && it.var->init) globalsWithInit.push_back(it.var);
        prependInits(*prog->main, globalsWithInit);
        if (!isSym(".")) failExpected("'.'");
        next();
        if (cur().kind != Tok::End) fail("Unexpected text after 'END.'");
        return prog;
    }

    // Expects the cursor on FUNCTION or PROCEDURE and skips that word unchecked, so callers test
    // it first. With allowBody the closing semicolon is required, because declarations or a body
    // follow; a host declaration may leave it out.
    std::unique_ptr<Routine> header(bool allowBody) {
        auto r = std::make_unique<Routine>();
        r->pos = cur().pos;
        // Read before next() moves past the keyword.
        r->isFunction = isKw("FUNCTION");
        next();
        r->name = expectIdent();
        if (acceptSym("(")) {
            // "P()" is accepted and gives the same empty parameter list as "P".
            if (!acceptSym(")")) {
                for (;;) {
                    paramGroup(*r);
                    // A semicolon promises another group, so "(a: Integer;)" fails inside
                    // paramGroup() when it finds no name.
                    if (acceptSym(";")) continue;
                    expectSym(")");
                    break;
                }
            }
        }
        if (r->isFunction) {
            expectSym(":");
            r->result = type();
        }
        if (allowBody) expectSym(";");
        else acceptSym(";");
        return r;
    }

    std::unique_ptr<Routine> hostHeader() {
        if (!isKw("FUNCTION") && !isKw("PROCEDURE")) failExpected("'PROCEDURE' or 'FUNCTION'");
        auto r = header(false);
        // Rejects leftovers, such as a second declaration in the same text.
        if (cur().kind != Tok::End) fail("Unexpected text after the declaration");
        return r;
    }

    // Reads a type name or an array type. Without brackets, as in "array of Integer", dims stays
    // empty.
    TypeRef type() {
        TypeRef tr;
        if (acceptKw("ARRAY")) {
            tr.kind = TK::Array;
            if (acceptSym("[")) {
                for (;;) {
                    int lo = intConst();
                    if (acceptSym("..")) {
                        int hi = intConst();
                        tr.dims.push_back({lo, hi});
                    } else {
                        // A single number is a count, not an upper bound: "array[5]" becomes the
                        // range 0..4, while "array[1..5]" keeps 1..5.
                        tr.dims.push_back({0, lo - 1});
                    }
                    if (!acceptSym(",")) break;
                }
                expectSym("]");
                if (tr.dims.size() > 3) fail("Too many array dimensions");
            }
            expectKw("OF");
            // The element type is read by the same method, so an array there parses first and is
            // then refused; several dimensions have to be written in one pair of brackets.
            TypeRef e = type();
            if (e.kind == TK::Array) fail("Nested arrays are not supported");
            tr.elem = e.kind;
            return tr;
        }
        if (cur().kind != Tok::Ident || isReserved(cur())) failExpected("Type");
        tr.pos = cur().pos;
        // Copied before next(), since the current token changes there and the name is still needed
        // for the test below.
        std::string u = cur().upper;
        tr.className = cur().text;
        next();
        // A name that is no built-in type is taken for a class here without checking that it
        // exists; Scopes::checkType does that when the declaration is compiled.
        if (!builtinTypeKind(u, Dialect::Pascal, tr.kind)) tr.kind = TK::Object;
        return tr;
    }

private:
    // Initialized variables get their value by an assignment where the block starts.
    void prependInits(Node& block, const std::vector<std::shared_ptr<VarDecl>>& vars) {
        std::vector<NodeP> stmts;
        for (auto& v : vars) {
            NodeP s = mk(NK::VarStmt, v->pos);
            s->decl = v;
            stmts.push_back(std::move(s));
        }
        for (auto& k : block.kids) stmts.push_back(std::move(k));
        block.kids = std::move(stmts);
    }

    // BREAK, CONTINUE, EXIT and OUT are left out on purpose of this set, so a script may use them
    // as names; statement() and paramGroup() recognise them by context.
    bool isReserved(const Token& k) const override {
        static const std::set<std::string> words = {
            "AND", "ARRAY", "BEGIN", "CASE", "CONST", "DIV", "DO", "DOWNTO", "ELSE", "END", "EXCEPT",
            "FINALLY", "FOR", "FUNCTION", "IF", "IN", "IS", "MOD", "NOT", "OF", "OR", "PROCEDURE",
            "PROGRAM", "REPEAT", "SHL", "SHR", "THEN", "TO", "TRY", "UNTIL", "USES", "VAR", "WHILE",
            "WITH", "XOR", "NIL"};
        return k.kind == Tok::Ident && words.count(k.upper);
    }

    // Accepts a literal with an optional minus sign, not a named constant. The size test comes
    // before the cast to int, so 3000000000 is reported and does not wrap.
    int intConst() {
        bool neg = acceptSym("-");
        if (cur().kind != Tok::Int) failExpected("Integer constant");
        int64_t v = cur().ival;
        next();
        if (v > 100000000) fail("Array too large");
        return int(neg ? -v : v);
    }

    // Reads one group such as "var a, b: Integer". The names share the type and the passing mode,
    // and each becomes a Param of its own.
    void paramGroup(Routine& r) {
        bool byRef = false;
        if (acceptKw("VAR")) byRef = true;
        else if (acceptKw("CONST")) {}
        else if (isKw("OUT")) next(), byRef = true;
        std::vector<std::pair<Pos, std::string>> names;
        for (;;) {
            Pos pos = cur().pos;
            names.push_back({pos, expectIdent()});
            if (!acceptSym(",")) break;
        }
        TypeRef tr;
        // The type may be missing; the parameters then keep a default-constructed TypeRef.
        if (acceptSym(":")) tr = type();
        NodeP def;
        if (acceptSym("=")) def = expression();
        for (size_t i = 0; i < names.size(); ++i) {
            Param prm;
            prm.pos = names[i].first;
            prm.name = names[i].second;
            prm.type = tr;
            prm.byRef = byRef;
            // In a group "a, b: T = d" only the last name takes the default.
            if (i + 1 == names.size() && def) prm.defaultValue = std::move(def);
            r.params.push_back(std::move(prm));
        }
    }

    // Called with VAR already consumed. It reads at least one declaration and goes on while the
    // next token is a name that is not reserved, so BEGIN or CONST ends the section.
    std::vector<std::shared_ptr<VarDecl>> varSection() {
        std::vector<std::shared_ptr<VarDecl>> out;
        do {
            std::vector<std::pair<Pos, std::string>> names;
            for (;;) {
                Pos pos = cur().pos;
                names.push_back({pos, expectIdent()});
                if (!acceptSym(",")) break;
            }
            expectSym(":");
            TypeRef tr = type();
            NodeP init;
            Pos initPos = cur().pos;
            if (acceptSym("=")) init = expression();
            expectSym(";");
            for (size_t i = 0; i < names.size(); ++i) {
                auto v = std::make_shared<VarDecl>();
                v->pos = names[i].first;
                v->name = names[i].second;
                v->type = tr;
                // In "a, b: Integer = 5" only b receives the 5; a starts with the default of its
                // type. The expression can be moved just once, as it has a single owner.
                if (init && i + 1 == names.size()) v->init = std::move(init);
                (void)initPos;
                out.push_back(v);
            }
        } while (cur().kind == Tok::Ident && !isReserved(cur()));
        return out;
    }

    std::vector<ConstDecl> constSection() {
        std::vector<ConstDecl> out;
        do {
            ConstDecl c;
            c.pos = cur().pos;
            c.name = expectIdent();
            // A declared type is parsed and dropped. The kind of the constant follows from its
            // value in Scopes::declareConst.
            if (acceptSym(":")) type();
            expectSym("=");
            c.value = expression();
            expectSym(";");
            out.push_back(std::move(c));
        } while (cur().kind == Tok::Ident && !isReserved(cur()));
        return out;
    }

    // The guard limits how deeply routines can nest, since this method calls itself for inner
    // ones.
    std::unique_ptr<Routine> routine() {
        DepthGuard g(*this);
        auto r = header(true);
        for (;;) {
            if (acceptKw("VAR")) {
                for (auto& v : varSection()) r->vars.push_back(v);
            } else if (acceptKw("CONST")) {
                for (auto& c : constSection()) r->consts.push_back(std::move(c));
            } else if (isKw("PROCEDURE") || isKw("FUNCTION")) {
                // Variables, constants and nested routines go to separate lists, so their order
                // relative to each other is lost. Scopes::declareRoutineLocals declares constants
                // first, then variables, then nested routines.
                r->nested.push_back(routine());
            } else {
                break;
            }
        }
        if (!isKw("BEGIN")) failExpected("'BEGIN'");
        r->body = compound();
        std::vector<std::shared_ptr<VarDecl>> withInit;
        for (auto& v : r->vars)
            if (v->init) withInit.push_back(v);
        prependInits(*r->body, withInit);
        expectSym(";");
        return r;
    }

    NodeP compound() {
        NodeP b = mk(NK::Block, cur().pos);
        expectKw("BEGIN");
        statementList(*b, [&] { return isKw("END"); });
        expectKw("END");
        return b;
    }

    // Reads statements up to a word recognised by stop(), which stays unread for the caller to
    // consume. That lets one loop serve END, UNTIL, EXCEPT and FINALLY.
    template <class Stop>
    void statementList(Node& block, Stop stop) {
        for (;;) {
            // Tested before a statement is read, so an empty block and a semicolon in front of the
            // closing word are both fine.
            if (stop()) return;
            if (cur().kind == Tok::End) failExpected("'END'");
            // Extra semicolons are skipped and leave no node behind.
            if (acceptSym(";")) continue;
            block.kids.push_back(statement());
            if (stop()) return;
            if (!acceptSym(";")) failExpected("';'");
        }
    }

    NodeP statement() {
        DepthGuard g(*this);
        Pos pos = cur().pos;
        if (isKw("BEGIN")) return compound();
        if (acceptKw("IF")) {
            NodeP n = mk(NK::If, pos);
            n->kids.push_back(expression());
            expectKw("THEN");
            n->kids.push_back(optStatement());
            // An inner IF takes the ELSE first, so in "if a then if b then x else y" the ELSE
            // belongs to b. A third child exists only when ELSE was written.
            if (acceptKw("ELSE")) n->kids.push_back(optStatement());
            return n;
        }
        if (acceptKw("WHILE")) {
            NodeP n = mk(NK::While, pos);
            n->kids.push_back(expression());
            expectKw("DO");
            n->kids.push_back(optStatement());
            return n;
        }
        if (acceptKw("REPEAT")) {
            NodeP n = mk(NK::Repeat, pos);
            NodeP body = mk(NK::Block, pos);
            statementList(*body, [&] { return isKw("UNTIL"); });
            expectKw("UNTIL");
            // The body comes before the condition here, the reverse of WHILE.
            n->kids.push_back(std::move(body));
            n->kids.push_back(expression());
            n->flag = true;
            return n;
        }
        if (acceptKw("FOR")) {
            // Children are the loop variable, the start, the end and the body, in that order; flag
            // marks DOWNTO.
            NodeP n = mk(NK::ForTo, pos);
            NodeP v = mk(NK::Ident, cur().pos);
            v->text = expectIdent();
            n->kids.push_back(std::move(v));
            expectSym(":=");
            n->kids.push_back(expression());
            if (acceptKw("DOWNTO")) n->flag = true;
            else expectKw("TO");
            n->kids.push_back(expression());
            expectKw("DO");
            n->kids.push_back(optStatement());
            return n;
        }
        if (acceptKw("CASE")) {
            NodeP n = mk(NK::Case, pos);
            n->kids.push_back(expression());
            expectKw("OF");
            // The first child is the selector and the arms follow it. An arm pairs its labels,
            // held as a set literal, with one statement; the ELSE part is kept outside the
            // children in elseBody.
            while (!isKw("END") && !isKw("ELSE")) {
                NodeP arm = mk(NK::CaseArm, cur().pos);
                NodeP labels = mk(NK::SetLit, cur().pos);
                rangeList(*labels);
                expectSym(":");
                arm->kids.push_back(std::move(labels));
                arm->kids.push_back(optStatement());
                n->kids.push_back(std::move(arm));
                // Without a semicolon this must be the last arm, and ELSE or END has to follow.
                if (!acceptSym(";")) break;
            }
            if (acceptKw("ELSE")) {
                NodeP e = mk(NK::Block, cur().pos);
                statementList(*e, [&] { return isKw("END"); });
                n->elseBody = std::move(e);
            }
            expectKw("END");
            return n;
        }
        if (acceptKw("TRY")) {
            NodeP n = mk(NK::Try, pos);
            NodeP body = mk(NK::Block, pos);
            statementList(*body, [&] { return isKw("EXCEPT") || isKw("FINALLY"); });
            n->kids.push_back(std::move(body));
            // flag tells the two forms apart: set for FINALLY, clear for EXCEPT. The second child
            // is the handler block in both.
            if (acceptKw("FINALLY")) n->flag = true;
            else if (!acceptKw("EXCEPT")) failExpected("'EXCEPT'");
            NodeP h = mk(NK::Block, cur().pos);
            statementList(*h, [&] { return isKw("END"); });
            expectKw("END");
            n->kids.push_back(std::move(h));
            return n;
        }
        if (acceptKw("WITH")) {
            NodeP n = mk(NK::With, pos);
            n->kids.push_back(expression());
            expectKw("DO");
            n->kids.push_back(optStatement());
            return n;
        }
        if (cur().kind == Tok::Ident && !isReserved(cur())) {
            const std::string& u = cur().upper;
            const Token& nx = peekTok();
            // BREAK, CONTINUE and EXIT are statements only when they stand alone. "Exit := 1" or
            // "Break(2)" falls through and is parsed as an ordinary name.
            bool alone = !(nx.kind == Tok::Sym && (nx.text == ":=" || nx.text == "(" || nx.text == "." || nx.text == "["));
            if (alone && u == "BREAK") { next(); return mk(NK::Break, pos); }
            if (alone && u == "CONTINUE") { next(); return mk(NK::Continue, pos); }
            if (alone && u == "EXIT") { next(); return mk(NK::Exit, pos); }
            // The left side is parsed before it is known whether this is an assignment or a call;
            // the token after it decides.
            NodeP target = factor();
            if (isSym(":=")) {
                next();
                NodeP a = mk(NK::Assign, pos);
                a->kids.push_back(std::move(target));
                a->kids.push_back(expression());
                return a;
            }
            return callOrFreeStatement(std::move(target), pos);
        }
        failExpected("Statement");
    }

    // An empty body, as in "while x do ;", yields an Empty node, so the parent's child positions
    // stay fixed. The token that ended it is left for the caller.
    NodeP optStatement() {
        if (isSym(";") || isKw("END") || isKw("ELSE") || isKw("UNTIL") || isKw("EXCEPT") || isKw("FINALLY"))
            return mk(NK::Empty, cur().pos);
        return statement();
    }
};

}  // namespace

std::unique_ptr<Program> parsePascal(std::vector<Token> toks, bool sandbox) {
    PascalParser p(std::move(toks), Dialect::Pascal);
    // Has to be set before program() starts reading, as the whole parse happens in that call.
    p.sandbox = sandbox;
    return p.program();
}

std::unique_ptr<Routine> parseHostDeclaration(std::string_view text) {
    LexOptions o;
    o.dialect = Dialect::Pascal;
    o.hostNames = true;
    PascalParser p(tokenize(text, o), Dialect::Pascal);
    return p.hostHeader();
}

}  // namespace vnscript
