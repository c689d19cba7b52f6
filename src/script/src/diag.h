// Compile errors: the first error wins and carries its source position.
#pragma once

#include <stdexcept>
#include <string>

#include "ast.h"
#include "vnscript/engine.h"

namespace vnscript {

struct CompileError : std::runtime_error {
    ast::Pos pos;
    std::string unit;  // included unit the error is in; "" for the main text
    CompileError(const std::string& msg, ast::Pos p) : std::runtime_error(msg), pos(p) {}
};

// Raises a compile error at p (name resolution, type rules and the emitter).
[[noreturn]] inline void compileError(const std::string& msg, ast::Pos p) { throw CompileError(msg, p); }

// Nesting limit for statements and expressions: deeper input is refused with
// a compile error instead of exhausting the native stack.
constexpr int kMaxNesting = 1000;
constexpr size_t kMaxTokens = 1u << 20;

}  // namespace vnscript
