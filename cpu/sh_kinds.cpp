// The kind table's metadata and the per-opcode kind table.
#include "cpu/sh_kinds.h"

#include <array>

namespace {

// The operand names a kind has, in the order sh_kind_decode fills them; the kind list's ops column
// picks one of the OPS_ constants by name, and unused slots hold SH_OPND_NONE.
struct operand_layout {
    uint8_t count;
    sh_operand_name names[3];
};

constexpr operand_layout OPS_NONE = {0, {SH_OPND_NONE, SH_OPND_NONE, SH_OPND_NONE}};
constexpr operand_layout OPS_N = {1, {SH_OPND_N, SH_OPND_NONE, SH_OPND_NONE}};
constexpr operand_layout OPS_M = {1, {SH_OPND_M, SH_OPND_NONE, SH_OPND_NONE}};
constexpr operand_layout OPS_MN = {2, {SH_OPND_M, SH_OPND_N, SH_OPND_NONE}};
constexpr operand_layout OPS_MD = {2, {SH_OPND_M, SH_OPND_D, SH_OPND_NONE}};
constexpr operand_layout OPS_MDN = {3, {SH_OPND_M, SH_OPND_D, SH_OPND_N}};
constexpr operand_layout OPS_DN = {2, {SH_OPND_D, SH_OPND_N, SH_OPND_NONE}};
constexpr operand_layout OPS_IN = {2, {SH_OPND_I, SH_OPND_N, SH_OPND_NONE}};
constexpr operand_layout OPS_D = {1, {SH_OPND_D, SH_OPND_NONE, SH_OPND_NONE}};
constexpr operand_layout OPS_I = {1, {SH_OPND_I, SH_OPND_NONE, SH_OPND_NONE}};
constexpr operand_layout OPS_OPCODE = {1, {SH_OPND_OPCODE, SH_OPND_NONE, SH_OPND_NONE}};

// Picked by the kind list's branch column through BR_##branch; only BR_DELAYED_COND sets
// delayed_cond, and only the two _CALL forms set is_call.
struct branch_traits {
    sh_branch_class branch;
    uint8_t delayed_cond;
    uint8_t is_call;
};

constexpr branch_traits BR_PLAIN = {SH_BRANCH_PLAIN, 0, 0};
constexpr branch_traits BR_COND = {SH_BRANCH_COND, 0, 0};
constexpr branch_traits BR_DELAYED = {SH_BRANCH_DELAYED, 0, 0};
constexpr branch_traits BR_DELAYED_COND = {SH_BRANCH_DELAYED, 1, 0};
constexpr branch_traits BR_DELAYED_CALL = {SH_BRANCH_DELAYED, 0, 1};
constexpr branch_traits BR_INDIRECT = {SH_BRANCH_INDIRECT, 0, 0};
constexpr branch_traits BR_INDIRECT_CALL = {SH_BRANCH_INDIRECT, 0, 1};
constexpr branch_traits BR_STOP = {SH_BRANCH_STOP, 0, 0};

// Only COND and DELAYED kinds whose first operand is a displacement get a width: a DELAYED kind
// named BRA with D first gives 12, a COND kind with D first gives 8, and an INDIRECT kind gives 0
// whatever its operands.
constexpr uint8_t disp_bits(sh_branch_class branch, const operand_layout &ops, bool twelve)
{
    if (branch != SH_BRANCH_COND && branch != SH_BRANCH_DELAYED)
        return 0;
    return ops.names[0] == SH_OPND_D ? (twelve ? 12 : 8) : 0;
}

constexpr sh_kind_info info(const char *name, int tpl, const operand_layout &ops, const branch_traits &br, bool twelve)
{
    return {name,      uint8_t(tpl),    ops.count,  {ops.names[0], ops.names[1], ops.names[2]},
            br.branch, br.delayed_cond, br.is_call, disp_bits(br.branch, ops, twelve)};
}

// Compile-time string equality: "BRAF" against "BRA" stops at 'F' against the terminator and is
// false, which keeps BRAF out of the 12-bit case.
constexpr bool same_name(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// BRA and BSR carry a 12-bit displacement; the other displacement branches 8 bits.
constexpr bool twelve_bit(const char *name) { return same_name(name, "BRA") || same_name(name, "BSR"); }

// Runs the decoder over all 65536 opcodes during compilation; every kind fits a byte, since there
// are 209.
constexpr std::array<uint8_t, 65536> build_opcode_kinds()
{
    std::array<uint8_t, 65536> kinds{};
    for (uint32_t op = 0; op < 65536; op++)
        kinds[op] = uint8_t(sh_kind_decode(uint16_t(op)).kind);
    return kinds;
}

} // namespace

constexpr std::array<uint8_t, 65536> sh_opcode_kinds = build_opcode_kinds();

// Expanding the kind list here gives one entry per kind in the same order as enum sh_kind, so
// sh_kind_infos[k] describes kind k.
const sh_kind_info sh_kind_infos[SH_KIND_COUNT] = {
#define SH_KIND(name, tpl, ops, branch) info(#name, tpl, OPS_##ops, BR_##branch, twelve_bit(#name)),
#include "cpu/sh_kind_list.h"
};

// Compiled code performs 142 kinds itself; the other 67 always go through the interpreter.
static_assert([] {
    // Sums the tpl column; changing a kind's template flag means changing 142 too.
    int n = 0;
#define SH_KIND(name, tpl, ops, branch) n += tpl;
#include "cpu/sh_kind_list.h"
    return n;
}() == 142);

const char *sh_kind_name(int kind)
{
    if (kind < 0 || kind >= SH_KIND_COUNT)
        return "?";
    return sh_kind_infos[kind].name;
}

// SH_OPND_NONE, and any unlisted value, gives nullptr, which callers must check before printing.
const char *sh_operand_name_text(sh_operand_name name)
{
    switch (name) {
    case SH_OPND_M:
        return "m";
    case SH_OPND_N:
        return "n";
    case SH_OPND_I:
        return "i";
    case SH_OPND_D:
        return "d";
    case SH_OPND_OPCODE:
        return "opcode";
    default:
        return nullptr;
    }
}

// Copies the kind's branch traits and sign-extends the displacement by its width: 8 bits go
// through int8_t, so 0xFE becomes -2; 12 bits are shifted to the top and arithmetically back, so
// 0xFFF becomes -1 and 0x7FF stays 2047.
sh_branch_info sh_classify(uint16_t opcode)
{
    const sh_decoded d = sh_kind_decode(opcode);
    const sh_kind_info &k = sh_kind_infos[d.kind];
    sh_branch_info out = {k.branch, k.delayed_cond, k.is_call, 0};
    if (k.disp_bits == 8)
        out.disp = int8_t(d.operands[0]);
    else if (k.disp_bits == 12)
        out.disp = int32_t(d.operands[0] << 20) >> 20;
    return out;
}
