// Templates: arithmetic, comparisons, division steps, multiplications, logic,
// shifts and rotates.
#include "recomp/rc_templates.h"

// ---- additions and subtractions ----

RC_TEMPLATE(ADD, "\n S->r[@n@] += S->r[@m@];\n")
RC_TEMPLATE(ADDI, "\n S->r[@n@] += SEXT(@i@, 8);\n")
RC_TEMPLATE(SUB, "\n S->r[@n@] -= S->r[@m@];\n")
RC_TEMPLATE(NEG, "\n S->r[@n@] = 0 - S->r[@m@];\n")
RC_TEMPLATE(ADDC, "\n static u32 a; a = S->r[@n@];\n static u32 t; t = a + S->r[@m@];\n"
                  " static u32 r; r = t + (S->sr & SH_T);\n S->r[@n@] = r;\n" RC_SET_T("(t < a) | (r < t)"))
RC_TEMPLATE(ADDV, "\n static u32 a; a = S->r[@n@];\n static u32 b; b = S->r[@m@];\n static u32 r; r = a + b;\n"
                  " S->r[@n@] = r;\n" RC_SET_T("(~(a ^ b) & (a ^ r)) >> 31"))
RC_TEMPLATE(SUBC, "\n static u32 a; a = S->r[@n@];\n static u32 b; b = S->r[@m@];\n static u32 t; t = a - b;\n"
                  " static u32 c; c = S->sr & SH_T;\n S->r[@n@] = t - c;\n" RC_SET_T("(a < b) | (t < c)"))
RC_TEMPLATE(SUBV, "\n static u32 a; a = S->r[@n@];\n static u32 b; b = S->r[@m@];\n static u32 r; r = a - b;\n"
                  " S->r[@n@] = r;\n" RC_SET_T("((a ^ b) & (a ^ r)) >> 31"))
RC_TEMPLATE(NEGC,
            "\n static u32 b; b = S->r[@m@];\n static u32 c; c = S->sr & SH_T;\n S->r[@n@] = 0 - b - c;\n" RC_SET_T(
                "(b | c) != 0"))
RC_TEMPLATE(DT, "\n S->r[@n@]--;\n" RC_SET_T("S->r[@n@] == 0"))

// ---- comparisons ----

RC_TEMPLATE(CMPEQ, "\n" RC_SET_T("S->r[@n@] == S->r[@m@]"))
RC_TEMPLATE(CMPHS, "\n" RC_SET_T("S->r[@n@] >= S->r[@m@]"))
RC_TEMPLATE(CMPHI, "\n" RC_SET_T("S->r[@n@] > S->r[@m@]"))
RC_TEMPLATE(CMPGE, "\n" RC_SET_T("(s32)S->r[@n@] >= (s32)S->r[@m@]"))
RC_TEMPLATE(CMPGT, "\n" RC_SET_T("(s32)S->r[@n@] > (s32)S->r[@m@]"))
RC_TEMPLATE(CMPPZ, "\n" RC_SET_T("(s32)S->r[@n@] >= 0"))
RC_TEMPLATE(CMPPL, "\n" RC_SET_T("(s32)S->r[@n@] > 0"))
RC_TEMPLATE(CMPIM, "\n" RC_SET_T("S->r[0] == (u32)SEXT(@i@, 8)"))
RC_TEMPLATE(CMPSTR, "\n static u32 x; x = S->r[@n@] ^ S->r[@m@];\n" RC_SET_T(
                        "(x & 0xFF000000) == 0 || (x & 0xFF0000) == 0 || (x & 0xFF00) == 0 || (x & 0xFF) == 0"))

// ---- division steps ----

RC_TEMPLATE(DIV0U, "\n S->sr &= ~(SH_M | SH_Q | SH_T);\n")
RC_TEMPLATE(DIV0S, "\n static u32 q; q = S->r[@n@] >> 31;\n static u32 m; m = S->r[@m@] >> 31;\n"
                   " S->sr = (S->sr & ~(SH_M | SH_Q | SH_T)) | (q << Q_SHIFT) | (m << M_SHIFT) | (q ^ m);\n")
// Rm is read after Rn has been shifted: with m = n it is the shifted value.
RC_TEMPLATE(DIV1, "\n static u32 oq; oq = (S->sr >> Q_SHIFT) & 1;\n static u32 m; m = (S->sr >> M_SHIFT) & 1;\n"
                  " static u32 q; q = S->r[@n@] >> 31;\n static u32 b; b = (S->r[@n@] << 1) | (S->sr & SH_T);\n"
                  " S->r[@n@] = b;\n static u32 v; v = S->r[@m@];\n static u32 c;\n"
                  " if (oq == m) { S->r[@n@] = b - v; c = v > b; }\n"
                  " else { S->r[@n@] = b + v; c = S->r[@n@] < b; }\n q = q ^ c ^ m;\n"
                  " S->sr = (S->sr & ~(SH_Q | SH_T)) | (q << Q_SHIFT) | (q == m);\n")

// ---- multiplications ----

RC_TEMPLATE(MULL, "\n S->macl = S->r[@n@] * S->r[@m@];\n S->icount--;\n")
RC_TEMPLATE(MULS, "\n S->macl = (u32)((s32)(s16)S->r[@n@] * (s32)(s16)S->r[@m@]);\n")
RC_TEMPLATE(MULU, "\n S->macl = (S->r[@n@] & 0xFFFF) * (S->r[@m@] & 0xFFFF);\n")
RC_TEMPLATE(DMULS, "\n static s64 p; p = (s64)(s32)S->r[@n@] * (s64)(s32)S->r[@m@];\n"
                   " S->mach = (u32)((u64)p >> 32);\n S->macl = (u32)p;\n S->icount--;\n")
RC_TEMPLATE(DMULU, "\n static u64 p; p = (u64)S->r[@n@] * (u64)S->r[@m@];\n"
                   " S->mach = (u32)(p >> 32);\n S->macl = (u32)p;\n S->icount--;\n")
// @Rn is read first; with S set the sum saturates to 48 bits.
RC_TEMPLATE(MAC_L, "\n static s32 a; a = (s32)RL(S->r[@n@]);\n S->r[@n@] += 4;\n"
                   " static s32 b; b = (s32)RL(S->r[@m@]);\n S->r[@m@] += 4;\n"
                   " static u64 p; p = (u64)((s64)a * (s64)b);\n static u32 hi; hi = (u32)(p >> 32);\n"
                   " static u32 lo; lo = S->macl + (u32)p;\n static u32 c; c = lo < (u32)p;\n"
                   " if ((S->sr & SH_S) == 0) { S->mach = S->mach + hi + c; S->macl = lo; }\n"
                   " else {\n static s32 h; h = (s32)((S->mach & 0xFFFF) + hi + c);\n"
                   " if (h > 0x7FFF) { S->mach = 0x7FFF; S->macl = 0xFFFFFFFF; }\n"
                   " else if (h < -0x8000) { S->mach = 0x8000; S->macl = 0; }\n"
                   " else { S->mach = (u32)h; S->macl = lo; }\n }\n S->icount -= 2;\n")
// With S set only MACL accumulates, saturating at 32 bits.
RC_TEMPLATE(MAC_W,
            "\n static s32 a; a = (s16)RW(S->r[@n@]);\n S->r[@n@] += 2;\n"
            " static s32 b; b = (s16)RW(S->r[@m@]);\n S->r[@m@] += 2;\n"
            " static s32 p; p = a * b;\n static u32 old; old = S->macl;\n static u32 lo; lo = old + (u32)p;\n"
            " if ((S->sr & SH_S) == 0) { S->mach = S->mach + (p < 0 ? 0xFFFFFFFF : 0) + (lo < old); S->macl = lo; }\n"
            " else {\n S->macl = lo;\n"
            " if (((old ^ (u32)p) & 0x80000000) == 0 && ((lo ^ old) & 0x80000000) != 0)\n"
            " S->macl = (s32)old < 0 ? 0x80000000 : 0x7FFFFFFF;\n }\n S->icount -= 2;\n")

// ---- logic ----

RC_TEMPLATE(AND, "\n S->r[@n@] &= S->r[@m@];\n")
RC_TEMPLATE(OR, "\n S->r[@n@] |= S->r[@m@];\n")
RC_TEMPLATE(XOR, "\n S->r[@n@] ^= S->r[@m@];\n")
RC_TEMPLATE(NOT, "\n S->r[@n@] = ~S->r[@m@];\n")
RC_TEMPLATE(ANDI, "\n S->r[0] &= @i@;\n")
RC_TEMPLATE(XORI, "\n S->r[0] ^= @i@;\n")
RC_TEMPLATE(ORI, "\n S->r[0] |= @i@;\n S->icount -= 2;\n")
RC_TEMPLATE(TST, "\n" RC_SET_T("(S->r[@n@] & S->r[@m@]) == 0"))
RC_TEMPLATE(TSTI, "\n" RC_SET_T("(S->r[0] & @i@) == 0"))
RC_TEMPLATE(ANDM, "\n S->ea = S->gbr + S->r[0];\n static uint32_t temp; temp = @i@ & RB(S->ea);\n WB(S->ea, temp);\n"
                  " S->icount -= 2;\n")
RC_TEMPLATE(ORM, "\n S->ea = S->gbr + S->r[0];\n static uint32_t temp; temp = @i@ | RB(S->ea);\n WB(S->ea, temp);\n")
RC_TEMPLATE(XORM, "\n S->ea = S->gbr + S->r[0];\n static uint32_t temp; temp = @i@ ^ RB(S->ea);\n WB(S->ea, temp);\n"
                  " S->icount -= 2;\n")
RC_TEMPLATE(TSTM, "\n S->ea = S->gbr + S->r[0];\n static uint32_t temp; temp = @i@ & RB(S->ea);\n" RC_SET_T(
                      "temp == 0") " S->icount -= 2;\n")
RC_TEMPLATE(TAS, "\n S->ea = S->r[@n@];\n static u32 v; v = RB(S->ea);\n WB(S->ea, v | 0x80);\n" RC_SET_T(
                     "v == 0") " S->icount -= 3;\n")

// ---- shifts and rotates ----

RC_TEMPLATE(SHLL, "\n" RC_SET_T("S->r[@n@] >> 31") " S->r[@n@] <<= 1;\n")
RC_TEMPLATE(SHAL, "\n" RC_SET_T("S->r[@n@] >> 31") " S->r[@n@] <<= 1;\n")
RC_TEMPLATE(SHLR, "\n" RC_SET_T("S->r[@n@] & 1") " S->r[@n@] >>= 1;\n")
RC_TEMPLATE(SHAR, "\n" RC_SET_T("S->r[@n@] & 1") " S->r[@n@] = (u32)((s32)S->r[@n@] >> 1);\n")
RC_TEMPLATE(ROTL, "\n" RC_SET_T("S->r[@n@] >> 31") " S->r[@n@] = (S->r[@n@] << 1) | (S->sr & SH_T);\n")
RC_TEMPLATE(ROTR, "\n" RC_SET_T("S->r[@n@] & 1") " S->r[@n@] = (S->r[@n@] >> 1) | (S->sr << 31);\n")
RC_TEMPLATE(ROTCL, "\n static u32 v; v = S->r[@n@];\n S->r[@n@] = (v << 1) | (S->sr & SH_T);\n" RC_SET_T("v >> 31"))
RC_TEMPLATE(ROTCR,
            "\n static u32 v; v = S->r[@n@];\n S->r[@n@] = ((S->sr & SH_T) << 31) | (v >> 1);\n" RC_SET_T("v & 1"))
RC_TEMPLATE(SHLL2, "\n S->r[@n@] <<= 2;\n")
RC_TEMPLATE(SHLL8, "\n S->r[@n@] <<= 8;\n")
RC_TEMPLATE(SHLL16, "\n S->r[@n@] <<= 16;\n")
RC_TEMPLATE(SHLR2, "\n S->r[@n@] >>= 2;\n")
RC_TEMPLATE(SHLR8, "\n S->r[@n@] >>= 8;\n")
RC_TEMPLATE(SHLR16, "\n S->r[@n@] >>= 16;\n")
RC_TEMPLATE(SHAD, "\n static uint32_t m; m = REG_M;\n static uint32_t n; n = REG_N;\n\n"
                  " if ((S->r[m] & 0x80000000) == 0)\n S->r[n] = S->r[n] << (S->r[m] & 0x1F);\n"
                  " else if ((S->r[m] & 0x1F) == 0)\n {\n if ((S->r[n] & 0x80000000) == 0)\n S->r[n] = 0;\n else\n"
                  " S->r[n] = 0xFFFFFFFF;\n }\n else\n S->r[n] = (int32_t)S->r[n] >> ((~S->r[m] & 0x1F) + 1);\n")
RC_TEMPLATE(SHLD, "\n static uint32_t m; m = REG_M;\n static uint32_t n; n = REG_N;\n\n"
                  " if ((S->r[m] & 0x80000000) == 0)\n S->r[n] = S->r[n] << (S->r[m] & 0x1F);\n"
                  " else if ((S->r[m] & 0x1F) == 0)\n S->r[n] = 0;\n"
                  " else\n S->r[n] = S->r[n] >> ((~S->r[m] & 0x1F) + 1);\n")
