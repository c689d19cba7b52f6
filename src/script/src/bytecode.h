// Bytecode and the compiled program the VM runs.
//
// The VM is a stack machine. Code is one int32 vector; an instruction is its
// opcode followed by its operands. Jumps are relative to the position after
// the jump's last operand. Functions are entry offsets into the code; slot
// numbers address the current frame (locals) or the global array.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ast.h"
#include "vnscript/value.h"

namespace vnscript {

#define VN_OPCODES(X)                                                                                  \
    X(PUSHK, 1) X(PUSHI, 1) X(PUSHL, 1) X(PUSHG, 1) X(STOREL, 1) X(STOREG, 1) X(POP, 0) X(DUP, 0)      \
    X(PUSHUP, 2) X(STOREUP, 2) X(CONV, 1) X(BIN, 1) X(UN, 1) X(CMP, 1) X(INOP, 0) X(ISOP, 1)           \
    X(ADDII, 0) X(SUBII, 0) X(MULII, 0) X(IDIVII, 0) X(MODII, 0) X(NEGI, 0)                            \
    X(ADDFF, 0) X(SUBFF, 0) X(MULFF, 0) X(DIVFF, 0) X(NEGF, 0) X(I2F, 0) X(I2F2, 0)                    \
    X(LTII, 0) X(LEII, 0) X(GTII, 0) X(GEII, 0) X(EQII, 0) X(NEII, 0)                                  \
    X(LTFF, 0) X(LEFF, 0) X(GTFF, 0) X(GEFF, 0) X(EQFF, 0) X(NEFF, 0) X(NOTB, 0) X(CONCATSS, 0)        \
    X(INCL, 2) X(INCG, 2) X(APPENDTO, 5) X(APPENDIDX, 6) X(SETLEN, 3) X(LEN, 0) X(PUSHLL, 2) \
    X(JMP, 1) X(JF, 1) X(JT, 1) X(ANDSC, 1) X(ORSC, 1) X(LINE, 1)                          \
    X(FORNEXT, 5) X(FORSTEPTEST, 1)                                                                    \
    X(CALL, 3) X(CALLN, 3) X(RET, 0) X(GETPROP, 2) X(SETPROP, 2) X(CALLM, 2) X(NEWOBJ, 2) X(FREE, 0)   \
    X(INDEX, 1) X(INDEXL, 1) X(INDEXG, 1) X(STOREIDXL, 2) X(STOREIDXG, 2) X(STOREIDXUP, 3)             \
    X(SETINDEXOBJ, 1) X(MKARRAY, 1) X(INSET, 2) X(TRY, 2) X(ENDTRY, 0) X(RERAISE, 0) X(MATH, 1)        \
    X(PICK, 1) X(DROPUNDER, 1) X(HALT, 0)                                                              \
    X(ADDIK, 1) X(MODIK, 1) X(CMPIK, 2) X(JFCMPIK, 3) X(JFCMPII, 2)                                    \
    X(ADDTOL, 1) X(ADDTOG, 1) X(ADDTOLF, 1) X(ADDTOGF, 1)

enum Opc : int32_t {
#define VN_ENUM(name, n) OP_##name,
    VN_OPCODES(VN_ENUM)
#undef VN_ENUM
        OP_COUNT
};

// Operand count per opcode (INSET has extra operands: one kind per element).
extern const int kOpOperands[OP_COUNT];
extern const char* const kOpNames[OP_COUNT];

// Where the variable of APPENDTO, APPENDIDX and SETLEN lives: operands
// (where, a, b) are (local, slot, 0), (global, slot, 0) or (up, routine, slot).
enum VarPlace : int32_t { VP_LOCAL, VP_GLOBAL, VP_UP };

// MATH operand: one-argument float functions compiled inline.
enum MathFn : int32_t { M_SQRT, M_SIN, M_COS, M_TAN, M_ARCTAN, M_EXP, M_LN, M_ABS, M_INT, M_FRAC };

struct ParamInfo {
    std::string name;
    ast::TK type = ast::TK::Variant;
    bool byRef = false;
    bool hasDefault = false;
    Value defaultValue;
};

struct Signature {
    std::string name;   // as declared
    std::string upper;  // upper case
    std::vector<ParamInfo> params;
    bool isFunction = false;
    ast::TK result = ast::TK::Void;
};

// A named variable slot, kept for debuggers (debug.h).
struct DebugSlot {
    std::string name;  // as declared
    int slot = 0;
};

// A script routine (or the main program, function 0).
struct FuncInfo {
    Signature sig;
    int parent = -1;          // enclosing routine (Pascal nested routines), -1 for none
    int32_t entry = 0;        // code offset
    int nslots = 0;           // params + Result + locals + temps
    int resultSlot = -1;
    Value resultInit;
    // Declared locals keep their values between calls: a call starts with the
    // values of the routine's innermost active call (recursion) or, when none
    // is active, with those its last call ended with (persist).
    int persistStart = 0;
    std::vector<Value> persist;
    Value* activeBase = nullptr;  // run time: frame base of the innermost active call
    std::vector<DebugSlot> debugLocals;  // parameters, Result and declared locals
};

using NativeFn = std::function<Value(const std::string& upperName, std::vector<Value>& args)>;

struct NativeInfo {
    Signature sig;
    NativeFn fn;
};

struct SourcePos {
    int unit = 0;
    int line = 0;
    int col = 0;
};

struct CompiledProgram {
    bool sandboxed = false;  // compiled as untrusted text (Engine::setSandbox)
    std::vector<int32_t> code;
    std::vector<Value> consts;
    std::vector<std::string> names;        // member names (upper case) and class names
    std::vector<FuncInfo> funcs;           // [0] = main
    std::vector<Value> globalInit;         // initial values of the globals
    std::vector<std::string> globalNames;  // upper case
    std::vector<SourcePos> positions;      // LINE operands
    std::vector<std::pair<int32_t, int32_t>> lineTable;  // (pc of LINE, position index), ascending
    std::vector<std::string> units;        // [0] = "" main text
    std::vector<DebugSlot> debugGlobals;   // the script's own global variables
    int maxTemps = 0;
};

// Global slots every program has.
constexpr int kGlobalExceptionMessage = 0;
constexpr int kGlobalExceptionClass = 1;

}  // namespace vnscript
