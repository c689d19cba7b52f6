// Shared expression grammar and helpers of the three parsers.
#include "parser.h"

namespace vnscript {

using namespace ast;

// Holds the expression grammar shared by the script dialects, together with the token tests it
// rests on. Parsing descends from expression() through simpleExpression() and term() to factor(),
// and each of the upper levels uses leftChain() to join operands with the operators its own test
// recognizes. Dialect differences sit mostly in those tests, which only look at the current token
// and leave consuming it to the caller. After a primary, designatorTail() wraps member, index and
// call steps around it. Nesting is bounded by the shared counter depth, raised on the way in and
// lowered on the way out.
bool builtinTypeKind(const std::string& u, Dialect d, TK& out) {
    static const std::pair<const char*, TK> common[] = {
        {"BYTE", TK::Integer}, {"WORD", TK::Integer}, {"INTEGER", TK::Integer}, {"LONGINT", TK::Integer},
        {"CARDINAL", TK::Integer}, {"TCOLOR", TK::Integer}, {"SMALLINT", TK::Integer}, {"SHORTINT", TK::Integer},
        {"INT64", TK::Integer}, {"BOOLEAN", TK::Boolean}, {"REAL", TK::Float}, {"SINGLE", TK::Float},
        {"DOUBLE", TK::Float}, {"EXTENDED", TK::Float}, {"CURRENCY", TK::Float}, {"TDATE", TK::Float},
        {"TTIME", TK::Float}, {"TDATETIME", TK::Float}, {"CHAR", TK::Char}, {"STRING", TK::String},
        {"VARIANT", TK::Variant}, {"POINTER", TK::Variant}, {"OLEVARIANT", TK::Variant},
    };
    // The name must already be in upper case, because the comparison is exact. These names are
    // tried first and mean the same in every dialect.
    for (auto& [n, k] : common)
        if (u == n) { out = k; return true; }
    // These spellings count as types in the C++ dialect only. Elsewhere the function returns false
    // and leaves out untouched, so the caller has to supply its own fallback kind.
    if (d == Dialect::Cpp) {
        if (u == "INT" || u == "LONG") { out = TK::Integer; return true; }
        if (u == "BOOL") { out = TK::Boolean; return true; }
        if (u == "FLOAT") { out = TK::Float; return true; }
        if (u == "VOID") { out = TK::Void; return true; }
    }
    if (d == Dialect::Basic && u == "DECIMAL") { out = TK::Float; return true; }
    return false;
}

void ParserBase::expectSym(const char* s) {
    if (!acceptSym(s)) failExpected(std::string("'") + s + "'");
}

bool ParserBase::isKw(const char* upper) const {
    const Token& k = cur();
    if (k.kind != Tok::Ident) return false;
    // In strict C++ mode the upper case form must match and the original text must hold no
    // capital: "while" is accepted, "While" is not. Callers pass the keyword in upper case in
    // either mode.
    if (dialect == Dialect::Cpp && !anyCaseKeywords) {
        // lower case only
        if (k.upper != upper) return false;
        for (char c : k.text)
            if (c >= 'A' && c <= 'Z') return false;
        return true;
    }
    return k.upper == upper;
}

void ParserBase::expectKw(const char* upper) {
    if (!acceptKw(upper)) failExpected(std::string("'") + upper + "'");
}

std::string ParserBase::expectIdent() {
    // Reserved words are refused here, so a keyword cannot become the name of a variable, member
    // or routine.
    if (cur().kind != Tok::Ident || isReserved(cur())) failExpected("Identifier");
    std::string s = cur().text;
    next();
    return s;
}

Op ParserBase::relOp() const {
    const Token& k = cur();
    if (k.kind == Tok::Sym) {
        const std::string& s = k.text;
        // A single "=" is not a comparison in C++, so it ends the expression and stays available
        // to assignmentOrCallTail(). The other dialects do compare with it.
        if (dialect == Dialect::Cpp) {
            if (s == "==") return Op::Eq;
            if (s == "!=") return Op::Ne;
        } else {
            if (s == "=") return Op::Eq;
            if (s == "<>") return Op::Ne;
        }
        if (s == "<") return Op::Lt;
        if (s == ">") return Op::Gt;
        if (s == "<=") return Op::Le;
        if (s == ">=") return Op::Ge;
        return Op::None;
    }
    if (isKw("IN")) return Op::In;
    if (isKw("IS")) return Op::Is;
    return Op::None;
}

Op ParserBase::addOp() const {
    const Token& k = cur();
    if (k.kind == Tok::Sym) {
        if (k.text == "+") return Op::Add;
        if (k.text == "-") return Op::Sub;
        // "||" and "^" rank with "+" and "-", as the words or and xor do in the other dialects. So
        // "a || b + c" groups as "(a || b) + c".
        if (dialect == Dialect::Cpp && k.text == "||") return Op::Or;
        if (dialect == Dialect::Cpp && k.text == "^") return Op::Xor;
        if (dialect == Dialect::Basic && k.text == "&") return Op::Concat;
        return Op::None;
    }
    if (dialect != Dialect::Cpp) {
        if (isKw("OR")) return Op::Or;
        if (isKw("XOR")) return Op::Xor;
    }
    return Op::None;
}

Op ParserBase::mulOp() const {
    const Token& k = cur();
    if (k.kind == Tok::Sym) {
        if (k.text == "*") return Op::Mul;
        if (k.text == "/") return Op::Div;
        // "&&" and the shifts bind as tightly as "*", unlike in standard C++. "1 + 2 << 3" is 1 +
        // 16 = 17, and "a == 1 && b == 2" groups as "(a == (1 && b)) == 2", so comparisons joined
        // by "&&" need parentheses.
        if (dialect == Dialect::Cpp) {
            if (k.text == "%") return Op::Mod;
            if (k.text == "&&") return Op::And;
            if (k.text == "<<") return Op::Shl;
            if (k.text == ">>") return Op::Shr;
        }
        if (dialect == Dialect::Basic && k.text == "\\") return Op::IntDiv;
        return Op::None;
    }
    // The word div works in Pascal and C++, while Basic writes integer division as a backslash.
    if (isKw("DIV") && dialect != Dialect::Basic) return Op::IntDiv;
    if (dialect != Dialect::Cpp) {
        if (isKw("MOD")) return Op::Mod;
        if (isKw("AND")) return Op::And;
    }
    if (dialect == Dialect::Pascal) {
        if (isKw("SHL")) return Op::Shl;
        if (isKw("SHR")) return Op::Shr;
    }
    return Op::None;
}

// Each step of a designator (a.b[1].c ...) nests the tree one level deeper,
// so it counts against the nesting limit like parentheses do.
struct ChainDepth {
    // Refers to the parser's own counter, so a designator's steps add to the nesting around it.
    int& depth;
    // Remembers this chain's share of the counter, so that the destructor takes back exactly that
    // much.
    int added = 0;
    explicit ChainDepth(int& d) : depth(d) {}
    // The step is counted before the test, so a refused one is included in added and is undone as
    // well.
    bool step() { ++added; return ++depth > kMaxNesting; }
    // Runs on a normal return and when an error is thrown, which keeps the counter balanced either
    // way.
    ~ChainDepth() { depth -= added; }
};

// A flat chain is parsed in a loop and compiled in a loop: it is not
// nesting, and its length is bounded only by the token limit.
NodeP ParserBase::leftChain(NodeP l, ast::Op (ParserBase::*opAt)() const, NodeP (ParserBase::*operand)()) {
    // The tree built so far becomes the left child of each new node, which makes operators of one
    // level group to the left: "10 - 3 - 2" is (10 - 3) - 2 = 5.
    for (Op op; (op = (this->*opAt)()) != Op::None;) {
        // Taken before next(), so the node carries the position of the operator and not that of
        // its right operand.
        Pos pos = cur().pos;
        next();
        NodeP r = (this->*operand)();
        NodeP b = mk(NK::Binary, pos);
        b->op = op;
        b->kids.push_back(std::move(l));
        b->kids.push_back(std::move(r));
        l = std::move(b);
    }
    return l;
}

// Every way into a nested expression passes through factor(), which
// counts the nesting level.
NodeP ParserBase::expression() {
    // Comparisons chain like any other operator, so "a < b < c" compares the result of "a < b"
    // with c.
    return leftChain(simpleExpression(), &ParserBase::relOp, &ParserBase::simpleExpression);
}

NodeP ParserBase::simpleExpression() {
    NodeP l;
    if (isSym("-")) {
        Pos pos = cur().pos;
        next();
        // The minus covers a whole term: "-a * b" is read as -(a * b), and "-2 * 3" as a negation
        // of the product. In "-1 + 5" the term ends at the plus, so only the 1 is negated and the
        // sum is 4.
        NodeP operand = term();
        // Fold negative literals so that -2147483648 and -1.5 stay constants.
        if (operand->kind == NK::IntLit) { operand->ival = -operand->ival; operand->pos = pos; l = std::move(operand); }
        else if (operand->kind == NK::FloatLit) { operand->dval = -operand->dval; operand->pos = pos; l = std::move(operand); }
        else {
            l = mk(NK::Unary, pos);
            l->op = Op::Neg;
            l->kids.push_back(std::move(operand));
        }
    } else {
        l = term();
    }
    return leftChain(std::move(l), &ParserBase::addOp, &ParserBase::term);
}

NodeP ParserBase::term() {
    return leftChain(factor(), &ParserBase::mulOp, &ParserBase::factor);
}

std::vector<NodeP> ParserBase::argList(const char* close) {
    std::vector<NodeP> args;
    // The opening bracket has been consumed by the caller, and the closing one is consumed here.
    // An immediate close gives an empty list, while "(a, )" fails because an expression must
    // follow each comma.
    if (acceptSym(close)) return args;
    for (;;) {
        args.push_back(expression());
        if (acceptSym(",")) continue;
        expectSym(close);
        break;
    }
    return args;
}

void ParserBase::rangeList(ast::Node& into) {
    for (;;) {
        NodeP e = expression();
        // The lower bound is already parsed when ".." shows up, so it is moved into the new Range
        // node, which then takes its place. "1, 3..5" adds two children: the value 1 and the range
        // from 3 to 5.
        if (isSym("..")) {
            NodeP r = mk(NK::Range, cur().pos);
            next();
            r->kids.push_back(std::move(e));
            r->kids.push_back(expression());
            e = std::move(r);
        }
        into.kids.push_back(std::move(e));
        // Stops in front of the closing token, which differs by caller: a bracket for a set, a
        // colon for case labels.
        if (!acceptSym(",")) break;
    }
}

NodeP ParserBase::setLiteral() {
    NodeP s = mk(NK::SetLit, cur().pos);
    expectSym("[");
    // rangeList() needs at least one element, so the empty set is handled before it and yields a
    // node without children.
    if (acceptSym("]")) return s;
    rangeList(*s);
    expectSym("]");
    return s;
}

NodeP ParserBase::assignmentOrCallTail(NodeP target, ast::Pos pos) {
    static const std::pair<const char*, Op> kAssignOps[] = {
        {"=", Op::None}, {"+=", Op::Add}, {"-=", Op::Sub}, {"*=", Op::Mul}, {"/=", Op::Div}};
    // Op::None marks a plain assignment, and the compound forms carry their arithmetic operator:
    // "x += 2" becomes an Assign with Op::Add and the children x and 2. The target is stored once,
    // not repeated in the value.
    for (auto& [sym, op] : kAssignOps) {
        if (acceptSym(sym)) {
            NodeP a = mk(NK::Assign, pos);
            a->op = op;
            a->kids.push_back(std::move(target));
            a->kids.push_back(expression());
            return a;
        }
    }
    if (isSym("++") || isSym("--")) {
        NodeP st = mk(NK::StepStmt, pos);
        // The operator has to be read before next() moves past the token.
        st->op = isSym("++") ? Op::Add : Op::Sub;
        next();
        st->kids.push_back(std::move(target));
        return st;
    }
    return callOrFreeStatement(std::move(target), pos);
}

NodeP ParserBase::callOrFreeStatement(NodeP target, ast::Pos pos) {
    // "obj.Free" in any letter case becomes the same Free node that the C++ delete statement
    // builds. The object is lifted out of the Member node, which is then dropped.
    if (target->kind == NK::Member && toUpper(target->text) == "FREE") {
        NodeP f = mk(NK::Free, pos);
        f->kids.push_back(std::move(target->kids[0]));
        return f;
    }
    NodeP s = mk(NK::ExprStmt, pos);
    s->kids.push_back(std::move(target));
    return s;
}

NodeP ParserBase::factor() {
    // Also bounds chains of prefix operators such as "!!!x", because each operator calls factor()
    // again.
    DepthGuard g(*this);
    const Token& k = cur();
    Pos pos = k.pos;
    // The dialect gets the first chance at the token; a null result lets the shared cases below
    // try it.
    if (NodeP d = dialectPrimary()) return designatorTail(std::move(d));
    switch (k.kind) {
    // Numbers are returned without designatorTail(), so they cannot be followed by a member, index
    // or call, unlike strings.
    case Tok::Int: {
        NodeP n = mk(NK::IntLit, pos);
        n->ival = k.ival;
        next();
        return n;
    }
    case Tok::Float: {
        NodeP n = mk(NK::FloatLit, pos);
        n->dval = k.dval;
        next();
        return n;
    }
    case Tok::Str: {
        NodeP n = mk(NK::StrLit, pos);
        n->text = k.text;
        next();
        return designatorTail(std::move(n));
    }
    case Tok::Sym:
        if (k.text == "(") {
            next();
            // Parentheses leave no node of their own; only the shape of the tree records them. So
            // "-(5)" still folds into a literal.
            NodeP e = expression();
            expectSym(")");
            return designatorTail(std::move(e));
        }
        if (k.text == "[") return setLiteral();
        // The operand is a bare name, so the address of a member or an element cannot be written.
        // Basic is left out, since there "&" joins strings.
        if ((k.text == "@" && dialect == Dialect::Pascal) || (k.text == "&" && dialect == Dialect::Cpp)) {
            next();
            NodeP n = mk(NK::AddrOf, pos);
            n->text = expectIdent();
            return n;
        }
        // Negation applies to one factor together with its designator: "!a.b == c" negates a.b and
        // then compares.
        if ((k.text == "!" && dialect == Dialect::Cpp)) {
            next();
            NodeP n = mk(NK::Unary, pos);
            n->op = Op::Not;
            n->kids.push_back(factor());
            return n;
        }
        break;
    case Tok::Ident: {
        // Here too only the next factor is negated, so "not a = b" means "(not a) = b".
        if (isKw("NOT") && dialect != Dialect::Cpp) {
            next();
            NodeP n = mk(NK::Unary, pos);
            n->op = Op::Not;
            n->kids.push_back(factor());
            return n;
        }
        if (isKw("NIL") && dialect != Dialect::Basic) {
            next();
            return mk(NK::NilLit, pos);
        }
        // The argument list is optional, so "new T" and "new T()" give equal nodes. It is read
        // here because designatorTail() would otherwise turn the parentheses into a Call around
        // the new object.
        if (isKw("NEW") && dialect != Dialect::Pascal) {
            next();
            NodeP n = mk(NK::New, pos);
            n->text = expectIdent();
            if (acceptSym("(")) n->kids = argList(")");
            return designatorTail(std::move(n));
        }
        // This test has to follow the keyword cases above: "new" is reserved in the C++ dialect
        // and would be rejected if it came first.
        if (isReserved(k)) break;
        NodeP n = mk(NK::Ident, pos);
        n->text = k.text;
        next();
        return designatorTail(std::move(n));
    }
    default:
        break;
    }
    failExpected("Expression");
}

NodeP ParserBase::designatorTail(NodeP base) {
    // Lives until the whole designator is done, so expressions inside its brackets are counted on
    // top of the steps already taken.
    ChainDepth chain(depth);
    for (;;) {
        // Every pass counts, including the last one that finds no further step, so even a plain
        // name briefly costs one level.
        if (chain.step()) fail("Nesting too deep");
        Pos pos = cur().pos;
        if (isSym(".")) {
            next();
            NodeP m = mk(NK::Member, pos);
            m->text = expectIdent();
            // The expression so far becomes the child of the new node, so the last step ends up
            // outermost: "a.b[1]" is an Index whose first child is the Member b of a.
            m->kids.push_back(std::move(base));
            base = std::move(m);
        } else if (isSym("[")) {
            next();
            NodeP ix = mk(NK::Index, pos);
            ix->kids.push_back(std::move(base));
            for (auto& a : argList("]")) ix->kids.push_back(std::move(a));
            // The first child is the base itself, so fewer than two children means the brackets
            // were empty.
            if (ix->kids.size() < 2) fail("Expression expected");
            // a[1][2] is the same element as a[1, 2]
            base = std::move(ix);
        } else if (isSym("(")) {
            next();
            NodeP c = mk(NK::Call, pos);
            c->flag = true;
            // The callee comes first and the arguments follow: "f(1, 2)" has the children f, 1 and
            // 2. Code that walks a Call must therefore start its arguments at index 1.
            c->kids.push_back(std::move(base));
            for (auto& a : argList(")")) c->kids.push_back(std::move(a));
            base = std::move(c);
        } else {
            return base;
        }
    }
}

}  // namespace vnscript
