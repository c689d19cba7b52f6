// BasicScript front end.
#include "parser.h"

namespace vnscript {

std::unique_ptr<ast::Program> parseBasic(std::vector<Token> toks) {
    throw CompileError("BasicScript is not available yet", toks.empty() ? ast::Pos{1, 1} : toks[0].pos);
}

}  // namespace vnscript
