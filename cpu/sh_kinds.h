// Instruction kinds: the one decoder that maps every 16-bit opcode to a kind
// and its operands. The interpreter's dispatch table and the recompiler's
// decode table are both built from sh_kind_decode, so they cannot disagree.
#pragma once

#include <array>
#include <cstdint>

// One enumerator per kind-list line, in list order, so SH_KIND_COUNT is the number of lines and
// each enumerator indexes sh_kind_infos and the handler tables.
enum sh_kind : uint8_t {
#define SH_KIND(name, tpl, ops, branch) SH_K_##name,
#include "cpu/sh_kind_list.h"
    SH_KIND_COUNT
};
// Adding or removing a kind in the list means updating this count.
static_assert(SH_KIND_COUNT == 209, "the kind table has 209 kinds");

// Operand names, in the order the decoder fills the operands.
enum sh_operand_name : uint8_t {
    // Zero, so a zero-filled operand slot reads as no operand.
    SH_OPND_NONE = 0,
    SH_OPND_M,
    SH_OPND_N,
    SH_OPND_I,
    SH_OPND_D,
    SH_OPND_OPCODE,
};

// How a kind affects control flow (the values the recompiler's classifier uses).
enum sh_branch_class : uint8_t {
    SH_BRANCH_PLAIN = 0,
    SH_BRANCH_COND = 1,     // BT, BF: no delay slot
    SH_BRANCH_DELAYED = 2,  // BRA, BSR, BT/S, BF/S: known target, delay slot
    SH_BRANCH_INDIRECT = 3, // BRAF, BSRF, JMP, JSR, RTS: register target, delay slot
    SH_BRANCH_STOP = 4,     // RTE, TRAPA, SLEEP
};

// One entry per kind in sh_kind_infos, assembled at compile time from the kind list's columns.
struct sh_kind_info {
    const char *name;
    // Taken from the list's tpl column; sh_kinds.cpp checks that these add up to 142.
    uint8_t has_template;
    uint8_t operand_count;
    sh_operand_name operand_names[3];
    sh_branch_class branch;
    uint8_t delayed_cond; // BT/S, BF/S
    uint8_t is_call;      // BSR, BSRF, JSR
    uint8_t disp_bits;    // width of the displacement in operand 0 (8 or 12), 0 for none
};

extern const sh_kind_info sh_kind_infos[SH_KIND_COUNT];

const char *sh_kind_name(int kind);
const char *sh_operand_name_text(sh_operand_name name); // "m", "n", "i", "d", "opcode"

// One decoded opcode: its kind and up to three operands in the kind's order.
struct sh_decoded {
    int32_t kind;
    // Raw unsigned fields, not sign-extended; slots past operand_count are 0.
    uint32_t operands[3];
    uint32_t operand_count;
};

// Returned by sh_classify; disp stays 0 for kinds without a displacement.
struct sh_branch_info {
    sh_branch_class branch;
    uint8_t delayed_cond;
    uint8_t is_call;
    // A BRA at 0x1000 with disp -2 targets 0x1000 - 4 + 4 = 0x1000, itself.
    int32_t disp; // halfwords; the target is the branch's address + 2 * disp + 4
};

// The kind of every opcode, filled at compile time from sh_kind_decode.
extern const std::array<uint8_t, 65536> sh_opcode_kinds;

sh_branch_info sh_classify(uint16_t opcode);

// One line per case keeps the decoder readable as a table.
// clang-format off
namespace sh_kinds_detail {

// Each overload sets operand_count to the number of operands given and zeroes the unused slots.
constexpr sh_decoded make(sh_kind k) { return {k, {0, 0, 0}, 0}; }
constexpr sh_decoded make(sh_kind k, uint32_t a) { return {k, {a, 0, 0}, 1}; }
constexpr sh_decoded make(sh_kind k, uint32_t a, uint32_t b) { return {k, {a, b, 0}, 2}; }
constexpr sh_decoded make(sh_kind k, uint32_t a, uint32_t b, uint32_t c) { return {k, {a, b, c}, 3}; }

// Tests run from the most to the least specific pattern, so their order matters: 0x0n42 is STC SPC
// only because the whole-byte switch runs before the six-bit one, where L = 0x02 would make it STC
// SR. Kinds found by the whole byte get the full opcode w instead of split fields.
constexpr sh_decoded group0(uint32_t w, uint32_t N, uint32_t M, uint32_t B, uint32_t L)
{
    // The SH-3/SH-4 step looks at the whole low byte.
    switch (B) {
    case 0x32: return make(SH_K_STCSSR, w);
    case 0x38:
    case 0xB8: return make(SH_K_LDTLB, w);
    case 0x3A:
    case 0xBA: return make(SH_K_STCSGR, w);
    case 0x42: return make(SH_K_STCSPC, w);
    case 0x48:
    case 0xC8: return make(SH_K_CLRS, w);
    case 0x58:
    case 0xD8: return make(SH_K_SETS, w);
    case 0x5A:
    case 0xDA: return make(SH_K_STSFPUL, w);
    case 0x6A:
    case 0xEA: return make(SH_K_STSFPSCR, w);
    case 0x7A:
    case 0xFA: return make(SH_K_STCDBR, w);
    case 0x83: return make(SH_K_PREFM, w);
    case 0x93:
    case 0xA3:
    case 0xB3: return make(SH_K_TODO, w);
    case 0xC3: return make(SH_K_MOVCAL, w);
    // Rejected here because the later switches would accept them, e.g. 0x43 as BSRF (L = 0x03) or
    // 0x62 as STC VBR (L = 0x22).
    case 0x43:
    case 0x4A:
    case 0x52:
    case 0x62:
    case 0x63:
    case 0x68:
    case 0xCA:
    case 0xE3:
    case 0xE8: return make(SH_K_ILLEGAL);
    default:
        break;
    }
    // Bit 7 set and bits 3-0 equal to 2, with bits 6-4 free for sh_fbank's bank number; so 0x0nC2
    // lands here and not in STC SR.
    if ((B & 0x8F) == 0x82)
        return make(SH_K_STCRBANK, w);
    // The common step looks at bits 5-0 only.
    switch (L & 15) {
    case 4: return make(SH_K_MOVBS0, M, N);
    case 5: return make(SH_K_MOVWS0, M, N);
    case 6: return make(SH_K_MOVLS0, M, N);
    case 7: return make(SH_K_MULL, M, N);
    case 12: return make(SH_K_MOVBL0, M, N);
    case 13: return make(SH_K_MOVWL0, M, N);
    case 14: return make(SH_K_MOVLL0, M, N);
    case 15: return make(SH_K_MAC_L, M, N);
    default:
        break;
    }
    // Bits 7-6 are ignored, so a byte not caught above decodes by its low six bits: 0x0088 is
    // CLRT.
    switch (L) {
    case 0x02: return make(SH_K_STCSR, N);
    case 0x0A: return make(SH_K_STSMACH, N);
    case 0x12: return make(SH_K_STCGBR, N);
    case 0x1A: return make(SH_K_STSMACL, N);
    case 0x22: return make(SH_K_STCVBR, N);
    case 0x29: return make(SH_K_MOVT, N);
    case 0x2A: return make(SH_K_STSPR, N);
    case 0x03: return make(SH_K_BSRF, N);
    case 0x23: return make(SH_K_BRAF, N);
    case 0x08: return make(SH_K_CLRT);
    case 0x09: return make(SH_K_NOP);
    case 0x0B: return make(SH_K_RTS);
    case 0x18: return make(SH_K_SETT);
    case 0x19: return make(SH_K_DIV0U);
    case 0x1B: return make(SH_K_SLEEP);
    case 0x28: return make(SH_K_CLRMAC);
    case 0x2B: return make(SH_K_RTE);
    default: return make(SH_K_ILLEGAL);
    }
}

// Same layering as group0: SHAD and SHLD take any byte ending in 12 or 13, then whole bytes, then
// the bank forms chosen by bit 7 and bits 3-0, then the rejected bytes, and only then MAC.W and
// the six-bit switch.
constexpr sh_decoded group4(uint32_t w, uint32_t N, uint32_t M, uint32_t B, uint32_t L)
{
    if ((B & 15) == 12)
        return make(SH_K_SHAD, w);
    if ((B & 15) == 13)
        return make(SH_K_SHLD, w);
    switch (B) {
    case 0x32: return make(SH_K_STCMSGR, w);
    case 0x33: return make(SH_K_STCMSSR, w);
    case 0x37: return make(SH_K_LDCMSSR, w);
    case 0x3E: return make(SH_K_LDCSSR, w);
    case 0x43: return make(SH_K_STCMSPC, w);
    case 0x47: return make(SH_K_LDCMSPC, w);
    case 0x4E: return make(SH_K_LDCSPC, w);
    case 0x52: return make(SH_K_STSMFPUL, w);
    case 0x56: return make(SH_K_LDSMFPUL, w);
    case 0x5A: return make(SH_K_LDSFPUL, w);
    case 0x62: return make(SH_K_STSMFPSCR, w);
    case 0x66: return make(SH_K_LDSMFPSCR, w);
    case 0x6A: return make(SH_K_LDSFPSCR, w);
    case 0xF2: return make(SH_K_STCMDBR, w);
    case 0xF6: return make(SH_K_LDCMDBR, w);
    case 0xFA: return make(SH_K_LDCDBR, w);
    default:
        break;
    }
    if ((B & 0x8F) == 0x83)
        return make(SH_K_STCMRBANK, w);
    if ((B & 0x8F) == 0x87)
        return make(SH_K_LDCMRBANK, w);
    if ((B & 0x8F) == 0x8E)
        return make(SH_K_LDCRBANK, w);
    // Rejected before the six-bit switch, which ignores bits 7-6 and would take 0x42 as STS.L MACH
    // (L = 0x02) or 0x8A as LDS MACH (L = 0x0A).
    switch (B) {
    case 0x42:
    case 0x46:
    case 0x4A:
    case 0x53:
    case 0x57:
    case 0x5E:
    case 0x63:
    case 0x67:
    case 0x6E:
    case 0x82:
    case 0x86:
    case 0x8A:
    case 0x92:
    case 0x96:
    case 0x9A:
    case 0xA2:
    case 0xA6:
    case 0xAA:
    case 0xC2:
    case 0xC6:
    case 0xCA:
    case 0xD2:
    case 0xD6:
    case 0xDA:
    case 0xE2:
    case 0xE6:
    case 0xEA: return make(SH_K_ILLEGAL);
    default:
        break;
    }
    // Bits 7-4 are free here, so 0x4nmF is MAC.W for every m.
    if ((L & 15) == 15)
        return make(SH_K_MAC_W, M, N);
    switch (L) {
    case 0x07: return make(SH_K_LDCMSR, w);
    case 0x0E: return make(SH_K_LDCSR, w);
    case 0x00: return make(SH_K_SHLL, N);
    case 0x01: return make(SH_K_SHLR, N);
    case 0x02: return make(SH_K_STSMMACH, N);
    case 0x03: return make(SH_K_STCMSR, N);
    case 0x04: return make(SH_K_ROTL, N);
    case 0x05: return make(SH_K_ROTR, N);
    case 0x08: return make(SH_K_SHLL2, N);
    case 0x09: return make(SH_K_SHLR2, N);
    case 0x10: return make(SH_K_DT, N);
    case 0x11: return make(SH_K_CMPPZ, N);
    case 0x12: return make(SH_K_STSMMACL, N);
    case 0x13: return make(SH_K_STCMGBR, N);
    case 0x15: return make(SH_K_CMPPL, N);
    case 0x18: return make(SH_K_SHLL8, N);
    case 0x19: return make(SH_K_SHLR8, N);
    case 0x1B: return make(SH_K_TAS, N);
    case 0x20: return make(SH_K_SHAL, N);
    case 0x21: return make(SH_K_SHAR, N);
    case 0x22: return make(SH_K_STSMPR, N);
    case 0x23: return make(SH_K_STCMVBR, N);
    case 0x24: return make(SH_K_ROTCL, N);
    case 0x25: return make(SH_K_ROTCR, N);
    case 0x28: return make(SH_K_SHLL16, N);
    case 0x29: return make(SH_K_SHLR16, N);
    case 0x06: return make(SH_K_LDSMMACH, N);
    case 0x0A: return make(SH_K_LDSMACH, N);
    case 0x0B: return make(SH_K_JSR, N);
    case 0x16: return make(SH_K_LDSMMACL, N);
    case 0x17: return make(SH_K_LDCMGBR, N);
    case 0x1A: return make(SH_K_LDSMACL, N);
    case 0x1E: return make(SH_K_LDCGBR, N);
    case 0x26: return make(SH_K_LDSMPR, N);
    case 0x27: return make(SH_K_LDCMVBR, N);
    case 0x2A: return make(SH_K_LDSPR, N);
    case 0x2B: return make(SH_K_JMP, N);
    case 0x2E: return make(SH_K_LDCVBR, N);
    default: return make(SH_K_ILLEGAL);
    }
}

// Bits 11-8 choose the form instead of naming a register; the byte and word displacement forms put
// the displacement first for stores and second for loads, and the branches keep the raw byte for
// sh_classify to sign-extend. Values 2, 3, 6, 7, 10, 12 and 14 are illegal.
constexpr sh_decoded group8(uint32_t w, uint32_t N, uint32_t M, uint32_t B)
{
    switch (N) {
    case 0: return make(SH_K_MOVBS4, w & 15, M);
    case 1: return make(SH_K_MOVWS4, w & 15, M);
    case 4: return make(SH_K_MOVBL4, M, w & 15);
    case 5: return make(SH_K_MOVWL4, M, w & 15);
    case 8: return make(SH_K_CMPIM, B);
    case 9: return make(SH_K_BT, B);
    case 11: return make(SH_K_BF, B);
    case 13: return make(SH_K_BTS, B);
    case 15: return make(SH_K_BFS, B);
    default: return make(SH_K_ILLEGAL);
    }
}

// Bits 3-0 index by_low except 13, which goes to by_m on bits 7-4; with M = 15 bits 11-8 decide:
// even n gives FSSCA, n = 1, 5, 9 or 13 gives FTRV, n = 3 gives FSCHG, n = 11 gives FRCHG, and n =
// 7 or 15 gives dbreak.
constexpr sh_decoded groupF(uint32_t w, uint32_t N, uint32_t M)
{
    constexpr sh_kind by_low[16] = {SH_K_FADD,     SH_K_FSUB,      SH_K_FMUL,     SH_K_FDIV,
                                    SH_K_FCMP_EQ,  SH_K_FCMP_GT,   SH_K_FMOVS0FR, SH_K_FMOVFRS0,
                                    SH_K_FMOVMRFR, SH_K_FMOVMRIFR, SH_K_FMOVFRMR, SH_K_FMOVFRMDR,
                                    SH_K_FMOVFR,   SH_K_ILLEGAL /* 13: by bits 7-4 below */, SH_K_FMAC, SH_K_dbreak};
    // Fifteen entries, because M = 15 is handled below and never indexes it.
    constexpr sh_kind by_m[15] = {SH_K_FSTS,   SH_K_FLDS,   SH_K_FLOAT,  SH_K_FTRC,   SH_K_FNEG,
                                  SH_K_FABS,   SH_K_FSQRT,  SH_K_FSRRA,  SH_K_FLDI0,  SH_K_FLDI1,
                                  SH_K_FCNVSD, SH_K_FCNVDS, SH_K_dbreak, SH_K_dbreak, SH_K_FIPR};
    if ((w & 15) != 13)
        return make(by_low[w & 15], w);
    if (M != 15)
        return make(by_m[M], w);
    if ((N & 1) == 0)
        return make(SH_K_FSSCA, w);
    if ((N & 2) == 0)
        return make(SH_K_FTRV, w);
    if ((N >> 2) == 0)
        return make(SH_K_FSCHG);
    if ((N >> 2) == 2)
        return make(SH_K_FRCHG);
    return make(SH_K_dbreak);
}

} // namespace sh_kinds_detail

constexpr sh_decoded sh_kind_decode(uint16_t opcode)
{
    using namespace sh_kinds_detail;
    const uint32_t w = opcode;
    // N is bits 11-8, M bits 7-4, B the low byte and L its low six bits.
    const uint32_t N = (w >> 8) & 15, M = (w >> 4) & 15, B = w & 0xFF, L = w & 0x3F;
    constexpr sh_kind group2[16] = {SH_K_MOVBS,  SH_K_MOVWS, SH_K_MOVLS, SH_K_ILLEGAL, SH_K_MOVBM, SH_K_MOVWM,
                                    SH_K_MOVLM,  SH_K_DIV0S, SH_K_TST,   SH_K_AND,     SH_K_XOR,   SH_K_OR,
                                    SH_K_CMPSTR, SH_K_XTRCT, SH_K_MULU,  SH_K_MULS};
    constexpr sh_kind group3[16] = {SH_K_CMPEQ, SH_K_ILLEGAL, SH_K_CMPHS, SH_K_CMPGE,   SH_K_DIV1, SH_K_DMULU,
                                    SH_K_CMPHI, SH_K_CMPGT,   SH_K_SUB,   SH_K_ILLEGAL, SH_K_SUBC, SH_K_SUBV,
                                    SH_K_ADD,   SH_K_DMULS,   SH_K_ADDC,  SH_K_ADDV};
    constexpr sh_kind group6[16] = {SH_K_MOVBL, SH_K_MOVWL, SH_K_MOVLL, SH_K_MOV,   SH_K_MOVBP, SH_K_MOVWP,
                                    SH_K_MOVLP, SH_K_NOT,   SH_K_SWAPB, SH_K_SWAPW, SH_K_NEGC,  SH_K_NEG,
                                    SH_K_EXTUB, SH_K_EXTUW, SH_K_EXTSB, SH_K_EXTSW};
    constexpr sh_kind groupC[16] = {SH_K_MOVBSG, SH_K_MOVWSG, SH_K_MOVLSG, SH_K_TRAPA, SH_K_MOVBLG, SH_K_MOVWLG,
                                    SH_K_MOVLLG, SH_K_MOVA,   SH_K_TSTI,   SH_K_ANDI,  SH_K_XORI,   SH_K_ORI,
                                    SH_K_TSTM,   SH_K_ANDM,   SH_K_XORM,   SH_K_ORM};
    switch (w >> 12) {
    case 0x0: return group0(w, N, M, B, L);
    // MOV.L Rm,@(d4,Rn) carries Rm, the displacement, then Rn; the load at 0x5 uses the same
    // order.
    case 0x1: return make(SH_K_MOVLS4, M, w & 15, N);
    case 0x2: return make(group2[w & 15], M, N);
    case 0x3: return make(group3[w & 15], M, N);
    case 0x4: return group4(w, N, M, B, L);
    case 0x5: return make(SH_K_MOVLL4, M, w & 15, N);
    case 0x6: return make(group6[w & 15], M, N);
    case 0x7: return make(SH_K_ADDI, B, N);
    case 0x8: return group8(w, N, M, B);
    case 0x9: return make(SH_K_MOVWI, B, N);
    // The 12-bit field stays unsigned here; sh_classify sign-extends it.
    case 0xA: return make(SH_K_BRA, w & 0xFFF);
    case 0xB: return make(SH_K_BSR, w & 0xFFF);
    // Bits 11-8 select the kind and every form takes only the low byte.
    case 0xC: return make(groupC[N], B);
    case 0xD: return make(SH_K_MOVLI, B, N);
    case 0xE: return make(SH_K_MOVI, B, N);
    // w is at most 0xFFFF, so the default is exactly the 0xF group.
    default: return groupF(w, N, M);
    }
}
// clang-format on
