// Templates: the control and system registers that compiled code handles
// itself (GBR, VBR, MACH, MACL, PR, reading SR), the flag and accumulator
// clears, and NOP. Everything that loads SR, the banks, SSR, SPC, SGR, DBR or
// the FPU registers runs on the interpreter.
#include "recomp/rc_templates.h"

// STC.L / STS.L: pre-decrement, then a 32-bit store.
#define RC_PUSH(value, extra) "\n S->r[@n@] -= 4;\n S->ea = S->r[@n@];\n WL(S->ea, " value ");\n" extra
// LDC.L / LDS.L: a 32-bit load, then the post-increment.
#define RC_POP(reg, extra) "\n S->ea = S->r[@m@];\n " reg " = RL(S->ea);\n S->r[@m@] += 4;\n" extra

// ---- stores from control and system registers ----

RC_TEMPLATE(STCSR, "\n S->r[@n@] = S->sr;\n")
RC_TEMPLATE(STCGBR, "\n S->r[@n@] = S->gbr;\n")
RC_TEMPLATE(STCVBR, "\n S->r[@n@] = S->vbr;\n")
RC_TEMPLATE(STSMACH, "\n S->r[@n@] = S->mach;\n")
RC_TEMPLATE(STSMACL, "\n S->r[@n@] = S->macl;\n")
RC_TEMPLATE(STSPR, "\n S->r[@n@] = S->pr;\n")
RC_TEMPLATE(STCMSR, RC_PUSH("S->sr", " S->icount--;\n"))
RC_TEMPLATE(STCMGBR, RC_PUSH("S->gbr", " S->icount--;\n"))
RC_TEMPLATE(STCMVBR, RC_PUSH("S->vbr", " S->icount--;\n"))
RC_TEMPLATE(STSMMACH, RC_PUSH("S->mach", ""))
RC_TEMPLATE(STSMMACL, RC_PUSH("S->macl", ""))
RC_TEMPLATE(STSMPR, RC_PUSH("S->pr", ""))

// ---- loads into control and system registers ----

RC_TEMPLATE(LDCGBR, "\n S->gbr = S->r[@m@];\n")
RC_TEMPLATE(LDCVBR, "\n S->vbr = S->r[@m@];\n")
RC_TEMPLATE(LDSMACH, "\n S->mach = S->r[@m@];\n")
RC_TEMPLATE(LDSMACL, "\n S->macl = S->r[@m@];\n")
RC_TEMPLATE(LDSPR, "\n S->pr = S->r[@m@];\n")
RC_TEMPLATE(LDCMGBR, RC_POP("S->gbr", " S->icount -= 2;\n"))
RC_TEMPLATE(LDCMVBR, RC_POP("S->vbr", " S->icount -= 2;\n"))
RC_TEMPLATE(LDSMMACH, RC_POP("S->mach", ""))
RC_TEMPLATE(LDSMMACL, RC_POP("S->macl", ""))
RC_TEMPLATE(LDSMPR, RC_POP("S->pr", ""))

// ---- flags and accumulators ----

RC_TEMPLATE(CLRT, "\n S->sr &= ~SH_T;\n")
RC_TEMPLATE(SETT, "\n S->sr |= SH_T;\n")
RC_TEMPLATE(CLRS, "\n S->sr &= ~SH_S;\n")
RC_TEMPLATE(SETS, "\n S->sr |= SH_S;\n")
RC_TEMPLATE(CLRMAC, "\n S->mach = 0;\n S->macl = 0;\n")
RC_TEMPLATE(NOP, "\n")
