// Instruction dispatch: every opcode goes to the handler of its kind.
#include "cpu/sh_internal.h"

constexpr sh_handler sh_kind_handlers[SH_KIND_COUNT] = {
#define SH_KIND(name, tpl, ops, branch) sh_op_##name,
#include "cpu/sh_kind_list.h"
};

namespace {

constexpr std::array<sh_handler, 65536> build_opcode_handlers()
{
    std::array<sh_handler, 65536> table{};
    for (uint32_t op = 0; op < 65536; op++)
        table[op] = sh_kind_handlers[sh_kind_decode(uint16_t(op)).kind];
    return table;
}

} // namespace

// Built at compile time: decoding is one table read on the interpreter's hot path.
constinit const std::array<sh_handler, 65536> sh_opcode_handlers = build_opcode_handlers();

void sh_execute_opcode(sh_cpu *cpu, uint16_t opcode) { sh_opcode_handlers[opcode](cpu, opcode); }

// The opcodes that do nothing: the real no-operation and the encodings the
// SH-3 does not define (no illegal-instruction exception is raised).
SH_OP(NOP) {}
SH_OP(ILLEGAL) {}
SH_OP(LDTLB) {}
SH_OP(TODO) {}
SH_OP(dbreak) {}
