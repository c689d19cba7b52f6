/*
 * Turns script text into a vector of tokens that ends with an End token. tokenize checks the size
 * of the text and hands it to a Scanner, whose run loop alternates between skipping blanks and
 * comments and scanning one token. Both steps advance the same byte index, and the line counters
 * must move with it whenever a line break is passed, or later positions go wrong. In Basic the
 * skipping step also emits tokens, because line ends matter to the grammar there. Lexical errors
 * leave as CompileError, so no partial token list is returned.
 */
#include "lexer.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace vnscript {

// Converts ASCII a to z and leaves other bytes as they are, independent of the locale, so
// multi-byte characters pass through unharmed.
std::string toUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return r;
}

namespace {

// Takes an unsigned char because std::isalpha and std::isalnum are undefined for negative values;
// callers cast before calling.
bool isIdStart(unsigned char c) { return std::isalpha(c) || c == '_'; }
bool isIdChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

class Scanner {
public:
    // Keeps a view, not a copy, so the text must outlive the scanner. Tokens own their strings and
    // do not depend on it afterwards.
    Scanner(std::string_view t, const LexOptions& o) : s(t), opt(o) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        // Starts as true so that the first token counts as preceded by a blank.
        bool space = true;
        while (true) {
            space |= skipSpace(out);
            if (i >= s.size()) break;
            Token t;
            t.pos = pos();
            t.spaceBefore = space;
            t.offset = uint32_t(i);
            space = false;
            scan(t);
            t.end = uint32_t(i);
            // Adjacent literal pieces with nothing between them join.
            if (t.kind == Tok::Str && !t.spaceBefore && !out.empty() && out.back().kind == Tok::Str) {
                // In C++ the text "a""b" arrives as two Str tokens and becomes one holding ab. The
                // joined token keeps the offset and position of its first piece, while its end
                // moves to that of the last.
                out.back().text += t.text;
                out.back().end = t.end;
                continue;
            }
            out.push_back(std::move(t));
            if (out.size() > kMaxTokens) throw CompileError("Script too large", out.back().pos);
        }
        // The parser's cursor stops at the last token and its lookahead is clamped to it, so the
        // list must not be empty and has to finish with End.
        Token e;
        e.kind = Tok::End;
        e.pos = pos();
        out.push_back(e);
        return out;
    }

private:
    // Columns count bytes from 1: with lineStart 10 and i 14 the column is 5.
    ast::Pos pos() const { return {line, int(i - lineStart) + 1}; }
    char cur() const { return i < s.size() ? s[i] : '\0'; }
    // Lookahead past the end yields '\0', so callers can test several characters ahead without a
    // bounds check. Loops still compare i with the size, since a zero byte may also stand in the
    // text.
    char at(size_t k) const { return i + k < s.size() ? s[i + k] : '\0'; }
    // Call it after i has moved past the '\n', because the current index becomes the start of the
    // new line.
    void newline() { ++line; lineStart = i; }

    // Skips blanks and comments; returns true when something was skipped.
    bool skipSpace(std::vector<Token>& out) {
        bool skipped = false;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\n') {
                // A run of blank lines yields a single Newline token, since another one is pushed
                // only if the last token is of a different kind. The position is taken before i
                // moves, so it names the line that ends here.
                if (opt.dialect == Dialect::Basic) {
                    Token t;
                    t.kind = Tok::Newline;
                    t.pos = pos();
                    t.text = "\n";
                    if (out.empty() || out.back().kind != Tok::Newline) out.push_back(t);
                }
                ++i;
                newline();
                skipped = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                // Basic line continuation: " _" at the end of a line.
                ++i;
                skipped = true;
                // The underscore continues the line only if nothing but blanks follows it up to
                // the line end; otherwise, as in " _x", it is left for scan as an identifier. The
                // break is then consumed here without a Newline token, so the statement goes on.
                if (opt.dialect == Dialect::Basic && c == ' ' && cur() == '_') {
                    size_t k = i + 1;
                    while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\r')) ++k;
                    if (k >= s.size() || s[k] == '\n') {
                        i = k;
                        if (i < s.size()) { ++i; newline(); }
                    }
                }
            } else if (c == '/' && at(1) == '/') {
                while (i < s.size() && s[i] != '\n') ++i;
                skipped = true;
            } else if (opt.dialect == Dialect::Pascal && c == '{') {
                // The opening position is kept so that an unterminated comment is reported where
                // it began, not at the end of the text. Comments do not nest: the first closing
                // mark ends them.
                ast::Pos p = pos();
                ++i;
                while (i < s.size() && s[i] != '}') { if (s[i] == '\n') { ++i; newline(); } else ++i; }
                if (i >= s.size()) throw CompileError("Unterminated comment", p);
                ++i;
                skipped = true;
            } else if (opt.dialect == Dialect::Pascal && c == '(' && at(1) == '*') {
                ast::Pos p = pos();
                // Both opening characters are skipped first, so the star in "(*)" cannot also
                // serve as the start of the closing mark.
                i += 2;
                while (i < s.size() && !(s[i] == '*' && at(1) == ')')) { if (s[i] == '\n') { ++i; newline(); } else ++i; }
                if (i >= s.size()) throw CompileError("Unterminated comment", p);
                i += 2;
                skipped = true;
            } else if (opt.dialect != Dialect::Pascal && c == '/' && at(1) == '*') {
                ast::Pos p = pos();
                i += 2;
                // Line breaks inside the comment are counted but give no Newline token, so in
                // Basic a statement can continue across such a comment.
                while (i < s.size() && !(s[i] == '*' && at(1) == '/')) { if (s[i] == '\n') { ++i; newline(); } else ++i; }
                if (i >= s.size()) throw CompileError("Unterminated comment", p);
                i += 2;
                skipped = true;
            } else if (opt.dialect == Dialect::Basic && c == '\'') {
                while (i < s.size() && s[i] != '\n') ++i;
                skipped = true;
            } else if (opt.dialect == Dialect::Basic && c == 'r' && at(1) == 'e' && at(2) == 'm' &&
                       !isIdChar((unsigned char)at(3)) && (i == 0 || !isIdChar((unsigned char)s[i - 1]))) {
                while (i < s.size() && s[i] != '\n') ++i;
                skipped = true;
            } else {
                break;
            }
        }
        return skipped;
    }

    // Expects i on a character that is neither blank nor the start of a comment, and leaves it
    // just past the token. The order of the tests matters: longer or more specific forms come
    // before the one-character symbols.
    void scan(Token& t) {
        unsigned char c = (unsigned char)s[i];
        // The host mark counts only when an identifier start follows, and it stays part of the
        // token text.
        if (isIdStart(c) || (opt.hostNames && c == kHostMark && isIdStart((unsigned char)at(1)))) {
            size_t b = i++;
            while (i < s.size() && isIdChar((unsigned char)s[i])) ++i;
            t.kind = Tok::Ident;
            t.text = std::string(s.substr(b, i - b));
            t.upper = toUpper(t.text);
            return;
        }
        if (std::isdigit(c)) return number(t);
        if (c == '$' && opt.dialect == Dialect::Pascal) return hexNumber(t, 1);
        if (c == '\'' && opt.dialect == Dialect::Pascal) return pascalString(t);
        if (c == '"' && opt.dialect != Dialect::Pascal) return cString(t);
        if (c == '#') {
            // A digit after '#' begins a character code in all dialects, a '$' only in Pascal. A
            // letter or underscore begins a directive, whose text leaves out the '#'. Anything
            // else falls through to the symbol tests.
            if (std::isdigit((unsigned char)at(1)) || (at(1) == '$' && opt.dialect == Dialect::Pascal))
                return charCodes(t);
            if (isIdStart((unsigned char)at(1))) {
                ++i;
                size_t b = i;
                while (i < s.size() && isIdChar((unsigned char)s[i])) ++i;
                t.kind = Tok::Directive;
                t.text = std::string(s.substr(b, i - b));
                t.upper = toUpper(t.text);
                return;
            }
        }
        // These are tried before single characters, or ":=" would split into ":" and "=". The
        // table is shared by the dialects, so the parser decides which operators it accepts.
        static const char* syms[] = {":=", "<>", "<=", ">=", "..", "==", "!=", "&&", "||", "<<", ">>",
                                     "++", "--", "+=", "-=", "*=", "/=", nullptr};
        for (int k = 0; syms[k]; ++k) {
            if (s.substr(i, 2) == syms[k]) {
                t.kind = Tok::Sym;
                t.text = syms[k];
                i += 2;
                return;
            }
        }
        if (std::string_view("+-*/=<>()[],;:.@^&!%\\{}").find(char(c)) != std::string_view::npos && c != 0) {
            t.kind = Tok::Sym;
            t.text = std::string(1, char(c));
            ++i;
            return;
        }
        if (opt.lenient) {
            t.kind = Tok::Sym;
            t.text = std::string(1, char(c));
            ++i;
            return;
        }
        throw CompileError("Illegal character", t.pos);
    }

    void number(Token& t) {
        if (opt.dialect != Dialect::Pascal && s[i] == '0' && at(1) == 'x') return hexNumber(t, 2);
        size_t b = i;
        while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
        bool real = false;
        // A digit must follow the point, so that "1..5" scans as 1, ".." and 5.
        if (cur() == '.' && std::isdigit((unsigned char)at(1))) {
            real = true;
            ++i;
            while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
        }
        // Without a digit after it, the "e" is left for the next token. Skipping two characters
        // passes the "e" and either the sign or the first digit; the loop takes the rest, if there
        // is any.
        if ((cur() == 'e' || cur() == 'E') &&
            (std::isdigit((unsigned char)at(1)) ||
             ((at(1) == '+' || at(1) == '-') && std::isdigit((unsigned char)at(2))))) {
            real = true;
            i += 2;
            while (i < s.size() && std::isdigit((unsigned char)s[i])) ++i;
        }
        std::string_view txt = s.substr(b, i - b);
        t.text = std::string(txt);
        if (real) {
            t.kind = Tok::Float;
            // from_chars ignores the locale, so the decimal separator is a point everywhere. A
            // value out of range, such as 1e999, is an error.
            auto r = std::from_chars(txt.data(), txt.data() + txt.size(), t.dval);
            if (r.ec != std::errc() || !std::isfinite(t.dval)) throw CompileError("Invalid real constant", t.pos);
            return;
        }
        t.kind = Tok::Int;
        auto r = std::from_chars(txt.data(), txt.data() + txt.size(), t.ival);
        // The text holds digits only, so failure here means overflow: 9223372036854775807 stays
        // Int, and one more becomes Float.
        if (r.ec != std::errc()) {
            // Too large for 64 bits: a real constant, as the original treats it.
            t.kind = Tok::Float;
            std::from_chars(txt.data(), txt.data() + txt.size(), t.dval);
        }
    }

    // prefix is the length of the marker before the digits: 1 for "$", 2 for "0x".
    void hexNumber(Token& t, int prefix) {
        size_t b = i + prefix;
        i = b;
        while (i < s.size() && std::isxdigit((unsigned char)s[i])) ++i;
        if (i == b) throw CompileError("Invalid hexadecimal constant", t.pos);
        uint64_t v = 0;
        auto r = std::from_chars(s.data() + b, s.data() + i, v, 16);
        if (r.ec != std::errc()) throw CompileError("Invalid hexadecimal constant", t.pos);
        t.kind = Tok::Int;
        t.ival = int64_t(v);
        // Values that fill exactly 32 bits with the top bit set are read as signed 32-bit numbers:
        // $FFFFFFFF gives -1 and $80000000 gives -2147483648, while $100000000 stays 4294967296.
        if (v <= 0xFFFFFFFFull && v > 0x7FFFFFFFull) t.ival = int64_t(int32_t(uint32_t(v)));
        t.text = std::string(s.substr(b - prefix, i - b + prefix));
    }

    // Reads one code and leaves i after its last digit. All adjoining digits belong to the code,
    // so #65 gives 65 and #650 is refused as above 255.
    int charCode(const Token& t) {
        // at '#'
        ++i;
        int base = 10;
        if (cur() == '$') { base = 16; ++i; }
        else if (cur() == '0' && at(1) == 'x' && opt.dialect != Dialect::Pascal) { base = 16; i += 2; }
        size_t b = i;
        while (i < s.size() && (base == 16 ? std::isxdigit((unsigned char)s[i]) : std::isdigit((unsigned char)s[i]))) ++i;
        unsigned v = 0;
        auto r = std::from_chars(s.data() + b, s.data() + i, v, base);
        if (i == b || r.ec != std::errc() || v > 255) throw CompileError("Invalid character code", t.pos);
        return int(v);
    }

    void charCodes(Token& t) {
        t.kind = Tok::Str;
        while (cur() == '#') {
            char n = at(1);
            if (!(std::isdigit((unsigned char)n) || (n == '$' && opt.dialect == Dialect::Pascal))) break;
            t.text += char(charCode(t));
            if (opt.dialect == Dialect::Pascal && cur() == '\'') {
                // A quoted part directly after a code is read through a temporary token, which
                // needs its own position for errors. pascalString also takes the codes that follow
                // that part.
                Token more;
                more.pos = pos();
                pascalString(more);
                t.text += more.text;
            }
        }
    }

    // Each round of the outer loop reads one quoted piece and the codes glued to it, so 'a'#13'b'
    // becomes one token of three characters. Inside quotes, a doubled quote stands for one:
    // 'it''s' gives it's.
    void pascalString(Token& t) {
        t.kind = Tok::Str;
        for (;;) {
            ast::Pos p = pos();
            ++i;  // opening quote
            for (;;) {
                if (i >= s.size() || s[i] == '\n') throw CompileError("Unterminated string", p);
                if (s[i] == '\'') {
                    if (at(1) == '\'') { t.text += '\''; i += 2; continue; }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
            if (cur() == '#' && (std::isdigit((unsigned char)at(1)) || at(1) == '$')) {
                while (cur() == '#' && (std::isdigit((unsigned char)at(1)) || at(1) == '$')) t.text += char(charCode(t));
                if (cur() == '\'') continue;
            }
            break;
        }
    }

    void cString(Token& t) {
        t.kind = Tok::Str;
        ast::Pos p = pos();
        // C++ strings have backslash escapes and Basic ones only on request, while a doubled quote
        // means a quote in Basic alone. Where escapes are off, a backslash is an ordinary
        // character.
        bool escapes = opt.dialect == Dialect::Cpp || opt.basicCEscapes;
        bool doubled = opt.dialect == Dialect::Basic;
        ++i;
        for (;;) {
            if (i >= s.size() || s[i] == '\n') throw CompileError("Unterminated string", p);
            char c = s[i];
            if (c == '"') {
                if (doubled && at(1) == '"') { t.text += '"'; i += 2; continue; }
                ++i;
                break;
            }
            if (c == '\\' && escapes) {
                char e = at(1);
                if (e == '\n' || i + 1 >= s.size()) throw CompileError("Unterminated string", p);
                i += 2;
                if (e == 'n') t.text += '\n';
                else if (e == 'r') t.text += '\r';
                else if (e == 't') t.text += '\t';
                else if (e == 'x') {
                    // At most two hex digits are taken, so \x41B gives A followed by B.
                    size_t b = i;
                    while (i < s.size() && i < b + 2 && std::isxdigit((unsigned char)s[i])) ++i;
                    unsigned v = 0;
                    std::from_chars(s.data() + b, s.data() + i, v, 16);
                    t.text += char(v);
                } else t.text += e;
                continue;
            }
            t.text += c;
            ++i;
        }
        // "#13" glued to a string continues it.
        while (cur() == '#' && std::isdigit((unsigned char)at(1))) t.text += char(charCode(t));
    }

    std::string_view s;
    LexOptions opt;
    // Index of the next unread byte. line and lineStart describe the line that holds it and change
    // together in newline().
    size_t i = 0;
    int line = 1;
    size_t lineStart = 0;
};

}  // namespace

std::vector<Token> tokenize(std::string_view text, const LexOptions& opt) {
    // Checked before any scanning, so an oversized text costs no work; there is no better position
    // to report than the start.
    if (text.size() > kMaxScriptBytes) throw CompileError("Script too large", {1, 1});
    return Scanner(text, opt).run();
}

}  // namespace vnscript
