// BasicScript front end. Lines are significant: a statement ends at a line
// break or ':'; Sub, Function and Imports may stand anywhere.
#include <set>

#include "parser.h"

namespace vnscript {

using namespace ast;

namespace {

// Recursive descent over one token list. statement() chooses a form by its leading keyword, and
// statements() repeats it until the caller's stop test holds; expressions come from ParserBase.
// Executable statements are returned as nodes for the enclosing block, while routines, variables
// and imports are added to the program or the current routine on the way. An object serves for one
// program() call, because the cursor is not rewound.
class BasicParser : public ParserBase {
public:
    using ParserBase::ParserBase;

    std::unique_ptr<Program> program() {
        auto prog = std::make_unique<Program>();
        prog->implicitGlobals = true;
        // Must be set before parsing starts, since Dim, Sub, Function and Imports append to the
        // program through this pointer.
        prog_ = prog.get();
        NodeP main = mk(NK::Block, cur().pos);
        // The whole text is one block that stops at the End token, which is why declarations may
        // stand between executable statements.
        statements(*main, [&] { return cur().kind == Tok::End; });
        prog->main = std::move(main);
        return prog;
    }

private:
    // Compares the upper-case form, so keywords match in any case. Break and Continue are not in
    // the set: statement() recognises them by their text, and expectIdent is not told that they
    // are reserved.
    bool isReserved(const Token& k) const override {
        static const std::set<std::string> words = {
            "AND", "AS", "BYREF", "BYVAL", "CASE", "CATCH", "DIM", "DO", "ELSE", "ELSEIF", "END", "ENDIF",
            "EXIT", "FINALLY", "FOR", "FUNCTION", "IF", "IMPORTS", "IN", "IS", "LOOP", "MOD", "NEW", "NEXT",
            "NOT", "OR", "RETURN", "SELECT", "SET", "STEP", "SUB", "THEN", "TO", "TRY", "UNTIL", "WEND",
            "WHILE", "WITH", "XOR", "DELETE", "ADDRESSOF"};
        return k.kind == Tok::Ident && words.count(k.upper);
    }

    // Returns nullptr without moving the cursor when neither form is present. A leading dot counts
    // only inside a With block.
    NodeP dialectPrimary() override {
        if (isSym(".") && withDepth_ > 0) {
            // ".Name" inside With ... End With
            Pos pos = cur().pos;
            next();
            NodeP n = mk(NK::Ident, pos);
            n->text = expectIdent();
            // Tells a member of the With object from a plain identifier with the same text.
            n->flag = true;
            return n;
        }
        if (isKw("ADDRESSOF")) {
            Pos pos = cur().pos;
            next();
            NodeP n = mk(NK::AddrOf, pos);
            n->text = expectIdent();
            return n;
        }
        return nullptr;
    }

    bool atEnd() const { return cur().kind == Tok::Newline || cur().kind == Tok::End || isSym(":"); }
    void skipSeparators() { while (cur().kind == Tok::Newline || isSym(":")) next(); }
    // Consumes one separator at most; skipSeparators takes further ones before the next statement.
    // End is left in place so that outer loops see it too.
    void endOfStatement() {
        if (cur().kind == Tok::End) return;
        if (cur().kind == Tok::Newline || isSym(":")) { next(); return; }
        failExpected("End of statement");
    }

    // Parses statements into block until stop() holds, and leaves the closing keyword for the
    // caller to consume. closer is only the text for the error raised when the input ends too
    // early.
    template <class Stop>
    void statements(Node& block, Stop stop, const char* closer = "'END'") {
        for (;;) {
            skipSeparators();
            // Tested before the check for End, because program() uses End itself as its stop
            // condition.
            if (stop()) return;
            if (cur().kind == Tok::End) failExpected(closer);
            NodeP s = statement();
            // Null means that the statement was a declaration already stored elsewhere, as with
            // routine() and Imports.
            if (s) block.kids.push_back(std::move(s));
            // The closer may follow on the same line without a separator, as in "x = 1 Wend". Any
            // other token there is an error, so two statements cannot run together.
            if (!stop()) endOfStatement();
        }
    }

    // "End X" ahead?
    bool atEndOf(const char* what) const {
        // Two tokens are needed because the closers share the word End and differ in the next one.
        // The word passed in must be upper case.
        if (isKw("END") && peekTok().kind == Tok::Ident && peekTok().upper == what) return true;
        return false;
    }
    void expectEndOf(const char* what) {
        if (!atEndOf(what)) failExpected(std::string("'END ") + what + "'");
        next();
        next();
    }

    // Without As, the cursor stays put and the default TypeRef is returned.
    TypeRef asType() {
        TypeRef tr;
        if (acceptKw("AS")) {
            if (acceptKw("NEW")) {}
            if (cur().kind != Tok::Ident || isReserved(cur())) failExpected("Type");
            tr.pos = cur().pos;
            tr.className = cur().text;
            // A name that is not built in is taken as a class. Whether that class exists is not
            // checked here.
            if (!builtinTypeKind(cur().upper, Dialect::Basic, tr.kind)) tr.kind = TK::Object;
            next();
        }
        return tr;
    }

    // Declares each variable in the list and returns a block with one VarStmt for each that has an
    // initial value. "Dim a, b = 2" makes two declarations but a single VarStmt, for b.
    NodeP dim(Pos pos) {
        NodeP b = mk(NK::Block, pos);
        for (;;) {
            auto v = std::make_shared<VarDecl>();
            v->pos = cur().pos;
            v->name = expectIdent();
            TypeRef arr;
            if (isSym("[") || isSym("(")) {
                const char* close = isSym("[") ? "]" : ")";
                next();
                arr.kind = TK::Array;
                for (;;) {
                    // The upper limit keeps the value well inside int, so the cast below cannot
                    // lose digits.
                    if (cur().kind != Tok::Int || cur().ival < 0 || cur().ival > 100000000) failExpected("Integer constant");
                    // The number is a count of elements, not the last index: a(10) gives the
                    // bounds 0 to 9.
                    arr.dims.push_back({0, int(cur().ival) - 1});
                    next();
                    if (!acceptSym(",")) break;
                }
                expectSym(close);
                if (arr.dims.size() > 3) fail("Too many array dimensions");
            }
            v->type = asType();
            // In "Dim a(10) As Integer" the As clause names the element type, so it is parsed
            // first and its kind then moves into the array type.
            if (arr.kind == TK::Array) {
                arr.elem = v->type.kind;
                v->type = arr;
            }
            if (acceptSym("=")) v->init = expression();
            // routine_ decides the scope: inside a Sub or Function the variable is local,
            // otherwise it becomes a program item. The VarStmt below shares the same declaration
            // object.
            if (routine_) routine_->vars.push_back(v);
            else prog_->items.push_back({Item::Var, v, {}, nullptr});
            if (v->init) {
                NodeP s = mk(NK::VarStmt, v->pos);
                s->decl = v;
                b->kids.push_back(std::move(s));
            }
            if (!acceptSym(",")) break;
        }
        return b;
    }

    // Called after Sub or Function has been consumed. The finished routine goes into the program's
    // items, so null is returned and the surrounding block gets no node.
    NodeP routine(bool isFunction, Pos pos) {
        if (routine_) fail("Nested routines are not allowed");
        auto r = std::make_unique<Routine>();
        r->pos = pos;
        r->isFunction = isFunction;
        r->name = expectIdent();
        if (acceptSym("(")) {
            if (!acceptSym(")")) {
                for (;;) {
                    // This local hides the token index p of ParserBase within the loop; the helper
                    // calls still move the real cursor.
                    Param p;
                    if (acceptKw("BYREF")) p.byRef = true;
                    else acceptKw("BYVAL");
                    p.pos = cur().pos;
                    p.name = expectIdent();
                    p.type = asType();
                    if (acceptSym("=")) p.defaultValue = expression();
                    r->params.push_back(std::move(p));
                    if (!acceptSym(",")) break;
                }
                expectSym(")");
            }
        }
        if (isFunction) r->result = asType();
        // Set before the body so that Dim adds to this routine and a nested Sub is refused;
        // cleared again before ownership moves to the program.
        routine_ = r.get();
        NodeP body = mk(NK::Block, cur().pos);
        const char* endWord = isFunction ? "FUNCTION" : "SUB";
        statements(*body, [&] { return atEndOf(endWord); }, isFunction ? "'END FUNCTION'" : "'END SUB'");
        expectEndOf(endWord);
        r->body = std::move(body);
        routine_ = nullptr;
        prog_->items.push_back({Item::Routine, nullptr, {}, std::move(r)});
        return nullptr;
    }

    // Called with If or ElseIf already consumed. The node's children are the condition, the Then
    // block and, if present, the Else block or a nested If.
    NodeP ifStatement(Pos pos) {
        NodeP n = mk(NK::If, pos);
        n->kids.push_back(expression());
        expectKw("THEN");
        // What follows Then selects the form: a line break means the block form closed by End If,
        // anything else the one-line form.
        if (cur().kind != Tok::Newline && cur().kind != Tok::End) {
            // one-line If: the statements up to the end of the line
            NodeP then = mk(NK::Block, cur().pos);
            // In "If a Then b() : c() Else d()" the colon keeps c() in the Then block. The line
            // break is not consumed, since the caller's endOfStatement needs it.
            for (;;) {
                if (isKw("ELSE")) break;
                NodeP s = statement();
                if (s) then->kids.push_back(std::move(s));
                if (acceptSym(":")) { if (cur().kind == Tok::Newline || cur().kind == Tok::End) break; continue; }
                break;
            }
            n->kids.push_back(std::move(then));
            if (acceptKw("ELSE")) {
                NodeP els = mk(NK::Block, cur().pos);
                for (;;) {
                    NodeP s = statement();
                    if (s) els->kids.push_back(std::move(s));
                    if (acceptSym(":")) { if (cur().kind == Tok::Newline || cur().kind == Tok::End) break; continue; }
                    break;
                }
                n->kids.push_back(std::move(els));
            }
            return n;
        }
        NodeP then = mk(NK::Block, cur().pos);
        auto stopIf = [&] { return isKw("ELSEIF") || isKw("ELSE") || isKw("ENDIF") || atEndOf("IF"); };
        statements(*then, stopIf, "'END IF'");
        n->kids.push_back(std::move(then));
        if (isKw("ELSEIF")) {
            Pos p2 = cur().pos;
            next();
            // ElseIf becomes an If in the Else position: "If a ... ElseIf b ... Else ... End If"
            // yields If(a, ..., If(b, ..., ...)). One End If closes the whole chain.
            NodeP inner = ifStatement(p2);
            n->kids.push_back(std::move(inner));
            return n;  // the nested If consumed "End If"
        }
        if (acceptKw("ELSE")) {
            NodeP els = mk(NK::Block, cur().pos);
            statements(*els, [&] { return isKw("ENDIF") || atEndOf("IF"); }, "'END IF'");
            n->kids.push_back(std::move(els));
        }
        if (!acceptKw("ENDIF")) expectEndOf("IF");
        return n;
    }

    NodeP statement() {
        // Blocks call back into statement(), so the guard limits how deeply the input can make it
        // recurse.
        DepthGuard g(*this);
        Pos pos = cur().pos;
        if (acceptKw("DIM")) return dim(pos);
        if (acceptKw("SUB")) return routine(false, pos);
        if (acceptKw("FUNCTION")) return routine(true, pos);
        if (acceptKw("IMPORTS")) {
            // Checked before the names are read. The loop then records each name and its position;
            // nothing is opened here.
            unitAllowed("Imports", pos);
            for (;;) {
                if (cur().kind != Tok::Str) failExpected("String");
                prog_->uses.push_back({cur().pos, cur().text});
                next();
                if (!acceptSym(",")) break;
            }
            return nullptr;
        }
        if (acceptKw("IF")) return ifStatement(pos);
        if (acceptKw("WHILE")) {
            NodeP n = mk(NK::While, pos);
            n->kids.push_back(expression());
            NodeP body = mk(NK::Block, cur().pos);
            statements(*body, [&] { return isKw("WEND") || atEndOf("WHILE"); }, "'WEND'");
            if (!acceptKw("WEND")) expectEndOf("WHILE");
            n->kids.push_back(std::move(body));
            return n;
        }
        if (acceptKw("DO")) {
            // Do ... Loop Until c / Loop While c; lenient: Do While c ... Loop
            NodeP pre;
            bool preUntil = false;
            if (isKw("WHILE") || isKw("UNTIL")) {
                preUntil = isKw("UNTIL");
                next();
                pre = expression();
            }
            NodeP body = mk(NK::Block, cur().pos);
            statements(*body, [&] { return isKw("LOOP"); }, "'LOOP'");
            expectKw("LOOP");
            // A condition before the body gives a While node, with Until turned into Not: "Do
            // Until x" becomes While Not x. Loop must then stand alone, because no second
            // condition is read.
            if (pre) {
                NodeP n = mk(NK::While, pos);
                if (preUntil) {
                    NodeP notc = mk(NK::Unary, pre->pos);
                    notc->op = Op::Not;
                    notc->kids.push_back(std::move(pre));
                    pre = std::move(notc);
                }
                n->kids.push_back(std::move(pre));
                n->kids.push_back(std::move(body));
                return n;
            }
            NodeP n = mk(NK::Repeat, pos);
            n->kids.push_back(std::move(body));
            // The flag holds the sense of the condition: true for Until, false for While. One of
            // the two is required when Do had no condition.
            if (acceptKw("UNTIL")) n->flag = true;
            else if (acceptKw("WHILE")) n->flag = false;
            else failExpected("'UNTIL'");
            n->kids.push_back(expression());
            return n;
        }
        if (acceptKw("FOR")) {
            NodeP n = mk(NK::ForStep, pos);
            NodeP v = mk(NK::Ident, cur().pos);
            v->text = expectIdent();
            n->kids.push_back(std::move(v));
            expectSym("=");
            n->kids.push_back(expression());
            expectKw("TO");
            n->kids.push_back(expression());
            if (acceptKw("STEP")) n->kids.push_back(expression());
            else n->kids.push_back(nullptr);
            NodeP body = mk(NK::Block, cur().pos);
            statements(*body, [&] { return isKw("NEXT"); }, "'NEXT'");
            expectKw("NEXT");
            if (cur().kind == Tok::Ident && !isReserved(cur())) next();  // lenient: Next i
            n->kids.push_back(std::move(body));
            return n;
        }
        if (acceptKw("SELECT")) {
            expectKw("CASE");
            NodeP n = mk(NK::Case, pos);
            n->kids.push_back(expression());
            // The first Case usually stands on the next line, and the loop below tests for it
            // directly.
            skipSeparators();
            while (isKw("CASE")) {
                Pos apos = cur().pos;
                next();
                if (acceptKw("ELSE")) {
                    expectSym(":");
                    NodeP e = mk(NK::Block, cur().pos);
                    statements(*e, [&] { return isKw("CASE") || atEndOf("SELECT"); });
                    // Case Else is kept apart from the arms, so code that walks the children sees
                    // the selector and labelled arms only.
                    n->elseBody = std::move(e);
                    continue;
                }
                NodeP arm = mk(NK::CaseArm, apos);
                // Labels are gathered in a set literal node, so "Case 1, 3..5:" holds one value
                // and one range. The colon after them is required.
                NodeP labels = mk(NK::SetLit, cur().pos);
                rangeList(*labels);
                expectSym(":");
                NodeP body = mk(NK::Block, cur().pos);
                statements(*body, [&] { return isKw("CASE") || atEndOf("SELECT"); });
                arm->kids.push_back(std::move(labels));
                arm->kids.push_back(std::move(body));
                n->kids.push_back(std::move(arm));
            }
            expectEndOf("SELECT");
            return n;
        }
        if (acceptKw("TRY")) {
            NodeP n = mk(NK::Try, pos);
            NodeP body = mk(NK::Block, cur().pos);
            statements(*body, [&] { return isKw("CATCH") || isKw("FINALLY"); });
            n->kids.push_back(std::move(body));
            // A Try has one handler block, and the flag says that it is Finally. Catch and Finally
            // together need two nested Try statements.
            if (acceptKw("FINALLY")) n->flag = true;
            else expectKw("CATCH");
            NodeP h = mk(NK::Block, cur().pos);
            statements(*h, [&] { return atEndOf("TRY"); }, "'END TRY'");
            expectEndOf("TRY");
            n->kids.push_back(std::move(h));
            return n;
        }
        if (acceptKw("WITH")) {
            NodeP n = mk(NK::With, pos);
            n->kids.push_back(expression());
            NodeP body = mk(NK::Block, cur().pos);
            // Raised after the object expression is parsed, so a leading dot in that expression
            // can refer only to an enclosing With. A counter, not a flag, lets the outer block
            // stay active after an inner one closes.
            ++withDepth_;
            statements(*body, [&] { return atEndOf("WITH"); }, "'END WITH'");
            --withDepth_;
            expectEndOf("WITH");
            n->kids.push_back(std::move(body));
            return n;
        }
        if (cur().kind == Tok::Ident && cur().upper == "BREAK") { next(); return mk(NK::Break, pos); }
        if (cur().kind == Tok::Ident && cur().upper == "CONTINUE") { next(); return mk(NK::Continue, pos); }
        if (acceptKw("EXIT")) {
            // lenient: Exit Sub / Exit Function / Exit For / Exit Do
            if (isKw("FOR") || isKw("DO") || isKw("WHILE")) { next(); return mk(NK::Break, pos); }
            if (isKw("SUB") || isKw("FUNCTION")) next();
            return mk(NK::Exit, pos);
        }
        if (acceptKw("RETURN")) {
            NodeP n = mk(NK::Return, pos);
            // The value is optional. Else is tested for "If a Then Return Else b()", where it
            // would otherwise be read as the start of an expression.
            if (!atEnd() && !isKw("ELSE")) n->kids.push_back(expression());
            return n;
        }
        if (acceptKw("DELETE")) {
            // Delete frees an object here; Delete(s, i, n) means the string routine.
            if (isSym("(")) {
                // Looks ahead without moving the cursor for a comma directly inside the outer
                // parentheses. In "Delete (f(a, b))" the comma is at level 2 and is ignored,
                // whereas "Delete(s, 1, 2)" has one at level 1 and is refused.
                int level = 0;
                for (size_t k = p; k < t.size() && t[k].kind != Tok::End && t[k].kind != Tok::Newline; ++k) {
                    if (t[k].kind != Tok::Sym) continue;
                    if (t[k].text == "(") ++level;
                    else if (t[k].text == ")" && --level == 0) break;
                    else if (t[k].text == "," && level == 1)
                        throw CompileError("'Delete' frees an object in BasicScript; use DeleteStr(s, index, count) to delete characters", pos);
                }
            }
            NodeP n = mk(NK::Free, pos);
            n->kids.push_back(expression());
            return n;
        }
        // Set is optional and adds nothing to the tree: "Set x = y" parses like "x = y".
        acceptKw("SET");
        if ((cur().kind != Tok::Ident || isReserved(cur())) && !(isSym(".") && withDepth_ > 0)) failExpected("Statement");
        // Reads just the target and not a whole expression, so that a following "=" is left for
        // assignmentOrCallTail to treat as assignment.
        NodeP target = factor();
        return assignmentOrCallTail(std::move(target), pos);
    }

    // Neither pointer owns its object. routine_ is null at program level, which is how dim() and
    // routine() tell where they are.
    Program* prog_ = nullptr;
    Routine* routine_ = nullptr;
    int withDepth_ = 0;
};

}  // namespace

// The token list must end with End, as tokenize leaves it, because the cursor reads without a
// bounds check. sandbox is set separately, since the constructor takes only tokens and dialect.
std::unique_ptr<Program> parseBasic(std::vector<Token> toks, bool sandbox) {
    BasicParser p(std::move(toks), Dialect::Basic);
    p.sandbox = sandbox;
    return p.program();
}

}  // namespace vnscript
