// Instruction writer for the emitter: appends instructions to the program's
// code, fuses common pairs into superinstructions as they are written,
// patches forward jumps, and keeps the constant and member-name pools and
// the run-line points. Knows nothing of the syntax tree.
#pragma once

#include <initializer_list>
#include <string>
#include <unordered_map>

#include "ast.h"
#include "bytecode.h"

namespace vnscript {

class Assembler {
public:
    Assembler(CompiledProgram& program, bool emitLines) : P(program), emitLines(emitLines) {}

    int pc() const { return int(P.code.size()); }
    // A raw operand word (no fusion); returns its offset for patch().
    int emitOperand(int32_t v) { P.code.push_back(v); return pc() - 1; }
    // An instruction with its operands; returns the offset of its last word.
    // It is fused with the previous instruction unless a label() lies
    // between them.
    int emitI(Opc op, std::initializer_list<int32_t> operands) {
        int start = pc();
        P.code.push_back(op);
        for (int32_t v : operands) P.code.push_back(v);
        fuse(start);
        return pc() - 1;
    }
    void emit(Opc op) { emitI(op, {}); }
    void emit1(Opc op, int32_t a) { emitI(op, {a}); }
    void emit2(Opc op, int32_t a, int32_t b) { emitI(op, {a, b}); }
    void emit3(Opc op, int32_t a, int32_t b, int32_t c) { emitI(op, {a, b, c}); }

    // Jumps are relative to the word after the jump operand.
    int jumpFwd(Opc op) { return emitI(op, {0}); }
    void patch(int at) { patchTo(at, label()); }
    void patchTo(int at, int target) { P.code[size_t(at)] = target - (at + 1); }
    void jumpBack(Opc op, int target) { patchTo(emitI(op, {0}), target); }
    // A jump target here: the next instruction is not fused with the last.
    int label() { lastStart = -1; return pc(); }

    // Inserts words at offset `at` of code that holds only relative jumps.
    void insertAt(int at, std::initializer_list<int32_t> words);
    // Drops the code and constants emitted since the marks.
    void rollback(int codeMark, size_t constMark);
    size_t constCount() const { return P.consts.size(); }

    int constant(const Value& v);
    int nameIndex(const std::string& upper);

    // Records a run-line point of the current unit at pos (and emits LINE
    // unless the compile is without run-line points).
    void line(ast::Pos pos);
    // Undoes the line point line() recorded as line-table entry `entry` at
    // code offset `at` (if it is still there).
    void removeLinePoint(size_t entry, int at);
    size_t linePointCount() const { return P.lineTable.size(); }

    int unitIdx = 0;  // the unit being compiled (line points record it)

protected:
    CompiledProgram& P;

private:
    void fuse(int start);
    void replaceFrom(int from, std::initializer_list<int32_t> instr);

    bool emitLines;
    std::unordered_map<std::string, int> nameIdx;
    int lastStart = -1;  // start of the last instruction, -1 after a label
};

}  // namespace vnscript
