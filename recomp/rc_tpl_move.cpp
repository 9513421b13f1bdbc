// Templates: register and immediate moves, loads and stores in every
// addressing mode, PC- and GBR-relative forms, MOVA, MOVT, MOVCA.L and the
// byte rearrangements. S->pc is the instruction's address + 2, or the branch
// target in a delay slot.
#include "recomp/rc_templates.h"

// ---- register and immediate moves ----

RC_TEMPLATE(MOV, "\n S->r[@n@] = S->r[@m@];\n")
RC_TEMPLATE(MOVI, "\n S->r[@n@] = SEXT(@i@, 8);\n")
RC_TEMPLATE(MOVT, "\n S->r[@n@] = S->sr & SH_T;\n")
RC_TEMPLATE(MOVA, "\n S->ea = ((S->pc + 2) & ~3) + (@d@ & 0xff) * 4;\n S->r[0] = S->ea;\n")

// ---- loads ----

RC_TEMPLATE(MOVBL, "\n S->ea = S->r[@m@];\n S->r[@n@] = SEXT(RB(S->ea), 8);\n")
RC_TEMPLATE(MOVWL, "\n S->ea = S->r[@m@];\n S->r[@n@] = SEXT(RW(S->ea), 16);\n")
RC_TEMPLATE(MOVLL, "\n S->ea = S->r[@m@];\n S->r[@n@] = RL(S->ea);\n")
// MOV.x @Rm+,Rm keeps the loaded value.
RC_TEMPLATE(MOVBP, "\n S->r[@n@] = SEXT(RB(S->r[@m@]), 8);\n if (@n@ != @m@) S->r[@m@] += 1;\n")
RC_TEMPLATE(MOVWP, "\n S->r[@n@] = SEXT(RW(S->r[@m@]), 16);\n if (@n@ != @m@) S->r[@m@] += 2;\n")
RC_TEMPLATE(MOVLP, "\n S->r[@n@] = RL(S->r[@m@]);\n if (@n@ != @m@) S->r[@m@] += 4;\n")
RC_TEMPLATE(MOVBL0, "\n S->ea = S->r[@m@] + S->r[0];\n S->r[@n@] = SEXT(RB(S->ea), 8);\n")
RC_TEMPLATE(MOVWL0, "\n S->ea = S->r[@m@] + S->r[0];\n S->r[@n@] = SEXT(RW(S->ea), 16);\n")
RC_TEMPLATE(MOVLL0, "\n S->ea = S->r[@m@] + S->r[0];\n S->r[@n@] = RL(S->ea);\n")
RC_TEMPLATE(MOVBL4, "\n S->ea = S->r[@m@] + (@d@ & 0x0f);\n S->r[0] = SEXT(RB(S->ea), 8);\n")
RC_TEMPLATE(MOVWL4, "\n S->ea = S->r[@m@] + (@d@ & 0x0f) * 2;\n S->r[0] = SEXT(RW(S->ea), 16);\n")
RC_TEMPLATE(MOVLL4, "\n S->ea = S->r[@m@] + (@d@ & 0x0f) * 4;\n S->r[@n@] = RL(S->ea);\n")
RC_TEMPLATE(MOVBLG, "\n S->ea = S->gbr + (@d@ & 0xff);\n S->r[0] = SEXT(RB(S->ea), 8);\n")
RC_TEMPLATE(MOVWLG, "\n S->ea = S->gbr + (@d@ & 0xff) * 2;\n S->r[0] = SEXT(RW(S->ea), 16);\n")
RC_TEMPLATE(MOVLLG, "\n S->ea = S->gbr + (@d@ & 0xff) * 4;\n S->r[0] = RL(S->ea);\n")
RC_TEMPLATE(MOVWI, "\n S->ea = S->pc + (@d@ & 0xff) * 2 + 2;\n S->r[@n@] = SEXT(RW(S->ea), 16);\n")
RC_TEMPLATE(MOVLI, "\n static uint32_t disp; disp = @d@ & 0xff;\n S->ea = ((S->pc + 2) & ~3) + disp * 4;\n"
                   " S->r[@n@] = RL(S->ea);\n")

// ---- stores ----

RC_TEMPLATE(MOVBS, "\n S->ea = S->r[@n@];\n WB(S->ea, S->r[@m@]);\n")
RC_TEMPLATE(MOVWS, "\n S->ea = S->r[@n@];\n WW(S->ea, S->r[@m@]);\n")
RC_TEMPLATE(MOVLS, "\n S->ea = S->r[@n@];\n WL(S->ea, S->r[@m@]);\n")
// Pre-decrement stores write Rm as it was before Rn moved: with m = n that is
// the new Rn plus the size.
RC_TEMPLATE(MOVBM, "\n S->r[@n@] -= 1;\n WB(S->r[@n@], S->r[@m@] + (@n@ == @m@) * 1);\n")
RC_TEMPLATE(MOVWM, "\n S->r[@n@] -= 2;\n WW(S->r[@n@], S->r[@m@] + (@n@ == @m@) * 2);\n")
RC_TEMPLATE(MOVLM, "\n S->r[@n@] -= 4;\n WL(S->r[@n@], S->r[@m@] + (@n@ == @m@) * 4);\n")
RC_TEMPLATE(MOVBS0, "\n S->ea = S->r[@n@] + S->r[0];\n WB(S->ea, S->r[@m@]);\n")
RC_TEMPLATE(MOVWS0, "\n S->ea = S->r[@n@] + S->r[0];\n WW(S->ea, S->r[@m@]);\n")
RC_TEMPLATE(MOVLS0, "\n S->ea = S->r[@n@] + S->r[0];\n WL(S->ea, S->r[@m@]);\n")
RC_TEMPLATE(MOVBS4, "\n S->ea = S->r[@n@] + (@d@ & 0x0f);\n WB(S->ea, S->r[0]);\n")
RC_TEMPLATE(MOVWS4, "\n S->ea = S->r[@n@] + (@d@ & 0x0f) * 2;\n WW(S->ea, S->r[0]);\n")
RC_TEMPLATE(MOVLS4, "\n S->ea = S->r[@n@] + (@d@ & 0x0f) * 4;\n WL(S->ea, S->r[@m@]);\n")
RC_TEMPLATE(MOVBSG, "\n S->ea = S->gbr + (@d@ & 0xff);\n WB(S->ea, S->r[0]);\n")
RC_TEMPLATE(MOVWSG, "\n S->ea = S->gbr + (@d@ & 0xff) * 2;\n WW(S->ea, S->r[0]);\n")
RC_TEMPLATE(MOVLSG, "\n S->ea = S->gbr + (@d@ & 0xff) * 4;\n WL(S->ea, S->r[0]);\n")
// No cache to allocate: an ordinary 32-bit store of R0.
RC_TEMPLATE(MOVCAL, "\n S->ea = S->r[REG_N];\n WL(S->ea, S->r[0]);\n")

// ---- rearrangements ----

RC_TEMPLATE(SWAPB, "\n S->r[@n@] = (S->r[@m@] & 0xFFFF0000) | ((S->r[@m@] & 0xFF) << 8) | ((S->r[@m@] >> 8) & 0xFF);\n")
RC_TEMPLATE(SWAPW, "\n S->r[@n@] = (S->r[@m@] << 16) | (S->r[@m@] >> 16);\n")
RC_TEMPLATE(XTRCT, "\n S->r[@n@] = (S->r[@m@] << 16) | (S->r[@n@] >> 16);\n")
RC_TEMPLATE(EXTSB, "\n S->r[@n@] = (u32)(s32)(s8)S->r[@m@];\n")
RC_TEMPLATE(EXTSW, "\n S->r[@n@] = (u32)(s32)(s16)S->r[@m@];\n")
RC_TEMPLATE(EXTUB, "\n S->r[@n@] = S->r[@m@] & 0xFF;\n")
RC_TEMPLATE(EXTUW, "\n S->r[@n@] = S->r[@m@] & 0xFFFF;\n")
