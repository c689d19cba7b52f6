// C++Script front end.
#include "parser.h"

namespace vnscript {

std::unique_ptr<ast::Program> parseCpp(std::vector<Token> toks) {
    throw CompileError("C++Script is not available yet", toks.empty() ? ast::Pos{1, 1} : toks[0].pos);
}

}  // namespace vnscript
