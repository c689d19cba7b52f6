// Tokenizer for the three dialects. One scanner, configured per dialect with
// the lexical rules of each (comments, string quoting and escapes, hex and
// character-code forms, keyword case, significant line ends).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ast.h"
#include "diag.h"

namespace vnscript {

enum class Dialect { Pascal, Cpp, Basic };

struct LexOptions {
    Dialect dialect = Dialect::Pascal;
    bool basicCEscapes = false;      // Basic strings with C escapes (older engines)
    bool cppAnyCaseKeywords = false; // C++ keywords in any case (older engines)
    // The host's own names (kHostMark + identifier) are identifiers. Only
    // the engine's compile sets this; text scanned for a host never has it.
    bool hostNames = false;
    // Untrusted text: the parsers refuse units (uses, #include, Imports).
    bool sandbox = false;
    // A character that no token starts with becomes a one-character symbol
    // instead of an error (scanning text that is not compiled as it is).
    bool lenient = false;
};

enum class Tok : uint8_t { Ident, Int, Float, Str, Sym, Directive, Newline, End };

struct Token {
    Tok kind = Tok::End;
    ast::Pos pos;
    std::string text;   // identifier as written, symbol, string contents, directive word
    std::string upper;  // identifier/directive in upper case
    int64_t ival = 0;
    double dval = 0;
    bool spaceBefore = false;  // whitespace or a comment precedes the token
    uint32_t offset = 0, end = 0;  // byte range in the text (a joined string: of its first piece)
};

// Tokenizes the whole text. Throws CompileError on a lexical error. Limits the
// number of tokens so that huge inputs are refused cleanly.
std::vector<Token> tokenize(std::string_view text, const LexOptions& opt);

std::string toUpper(std::string_view s);

}  // namespace vnscript
