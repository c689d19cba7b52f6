// Instruction writing, superinstruction fusion and jump patching (assembler.h).
#include "assembler.h"

#include "diag.h"

namespace vnscript {

using namespace ast;

namespace {

bool isIntCompare(int32_t op) { return op >= OP_LTII && op <= OP_NEII; }

// The table follows the opcode order from OP_LTII to OP_NEII, so reordering either one breaks the
// mapping.
int32_t compareCond(int32_t op) {
    static const Op conds[] = {Op::Lt, Op::Le, Op::Gt, Op::Ge, Op::Eq, Op::Ne};
    return int32_t(conds[op - OP_LTII]);
}

}  // namespace

// The operands in `instr` are copied before the call, so callers may pass words from the code
// being cut off.
void Assembler::replaceFrom(int from, std::initializer_list<int32_t> instr) {
    P.code.resize(size_t(from));
    for (int32_t v : instr) P.code.push_back(v);
}

// Superinstructions: PUSHL PUSHL, an integer constant with an integer
// operation or comparison, and a comparison followed by its conditional jump.
void Assembler::fuse(int start) {
    // A negative lastStart is a barrier: the next instruction has no predecessor to fuse with.
    int prev = lastStart;
    lastStart = start;
    if (prev < 0) return;
    int32_t* c = P.code.data();
    int32_t po = c[prev], co = c[start];
    if (po == OP_PUSHL && co == OP_PUSHL) {
        replaceFrom(prev, {OP_PUSHLL, c[prev + 1], c[start + 1]});
    } else if (po == OP_PUSHI) {
        int32_t k = c[prev + 1];
        if (co == OP_ADDII) replaceFrom(prev, {OP_ADDIK, k});
        else if (co == OP_SUBII && k != INT32_MIN) replaceFrom(prev, {OP_ADDIK, -k});
        else if (co == OP_MODII && k != 0 && k != -1) replaceFrom(prev, {OP_MODIK, k});
        else if (isIntCompare(co)) replaceFrom(prev, {OP_CMPIK, compareCond(co), k});
        else return;
    } else if (po == OP_CMPIK && co == OP_JF) {
        replaceFrom(prev, {OP_JFCMPIK, c[prev + 1], c[prev + 2], c[start + 1]});
    } else if (isIntCompare(po) && co == OP_JF) {
        replaceFrom(prev, {OP_JFCMPII, compareCond(po), c[start + 1]});
    } else {
        return;
    }
    // The fused instruction can fuse again: PUSHI 10, LTII, JF t becomes CMPIK Lt 10, then JFCMPIK
    // Lt 10 t.
    lastStart = prev;
}

void Assembler::insertAt(int at, std::initializer_list<int32_t> words) {
    P.code.insert(P.code.begin() + at, words);
    // Instruction starts after the insertion have moved, so the remembered one no longer holds.
    lastStart = -1;
}

void Assembler::rollback(int codeMark, size_t constMark) {
    P.code.resize(size_t(codeMark));
    P.consts.resize(constMark);
    lastStart = -1;
}

int Assembler::constant(const Value& v) {
    P.consts.push_back(v);
    if (P.consts.size() > 10'000'000) compileError("Too many constants", {1, 1});
    return int(P.consts.size() - 1);
}

// Each distinct name is stored once; repeated requests return the same index.
int Assembler::nameIndex(const std::string& upper) {
    auto it = nameIdx.find(upper);
    if (it != nameIdx.end()) return it->second;
    P.names.push_back(upper);
    return nameIdx[upper] = int(P.names.size() - 1);
}

void Assembler::line(Pos pos) {
    P.positions.push_back({unitIdx, pos.line, pos.col});
    int idx = int(P.positions.size() - 1);
    // Recorded before OP_LINE is emitted, so the entry holds the address of that instruction, or
    // of the statement's first one when lines are off.
    P.lineTable.push_back({pc(), idx});
    if (emitLines) emit1(OP_LINE, idx);
}

// Acts only if the entry still points at `at`; with line events on, the two words of OP_LINE go
// too.
void Assembler::removeLinePoint(size_t entry, int at) {
    if (P.lineTable.size() > entry && P.lineTable[entry].first == at && !emitLines) {
        P.lineTable.erase(P.lineTable.begin() + long(entry));
    } else if (P.lineTable.size() > entry && P.lineTable[entry].first == at && P.code[size_t(at)] == OP_LINE) {
        P.code.erase(P.code.begin() + at, P.code.begin() + at + 2);
        P.lineTable.erase(P.lineTable.begin() + long(entry));
        lastStart = -1;
    }
}

}  // namespace vnscript
