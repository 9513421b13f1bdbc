// Templates: branches. A conditional branch without a slot writes its target
// into S->pc; a delayed branch writes it into S->m_delay and leaves the slot
// to the generator.
#include "recomp/rc_templates.h"

// ---- without a slot: 2 extra cycles when taken ----

RC_TEMPLATE(BT, "\n if ((S->sr & SH_T) != 0)\n {\n static int32_t disp; disp = SEXT(@d@, 8);\n"
                " S->pc = S->ea = S->pc + disp * 2 + 2;\n S->icount -= 2;\n }\n")
RC_TEMPLATE(BF,
            "\n if ((S->sr & SH_T) == 0)\n {\n S->pc = S->ea = S->pc + SEXT(@d@, 8) * 2 + 2;\n S->icount -= 2;\n }\n")

// ---- delayed: 1 extra cycle (none for JMP) ----

RC_TEMPLATE(BTS,
            "\n if ((S->sr & SH_T) != 0)\n {\n S->m_delay = S->ea = S->pc + SEXT(@d@, 8) * 2 + 2;\n S->icount--;\n }\n")
RC_TEMPLATE(BFS,
            "\n if ((S->sr & SH_T) == 0)\n {\n S->m_delay = S->ea = S->pc + SEXT(@d@, 8) * 2 + 2;\n S->icount--;\n }\n")
RC_TEMPLATE(BRA, "\n static int32_t disp; disp = SEXT(@d@, 12);\n\n\n S->m_delay = S->ea = S->pc + disp * 2 + 2;\n"
                 " S->icount--;\n")
RC_TEMPLATE(BSR, "\n S->pr = S->pc + 2;\n S->m_delay = S->ea = S->pc + SEXT(@d@, 12) * 2 + 2;\n S->icount--;\n")
// BRAF and BSRF leave ea alone.
RC_TEMPLATE(BRAF, "\n S->m_delay = S->pc + 2 + S->r[@m@];\n S->icount--;\n")
RC_TEMPLATE(BSRF, "\n S->pr = S->pc + 2;\n S->m_delay = S->pc + 2 + S->r[@m@];\n S->icount--;\n")
RC_TEMPLATE(JMP, "\n S->m_delay = S->ea = S->r[@m@];\n \n")
RC_TEMPLATE(JSR, "\n S->pr = S->pc + 2;\n S->m_delay = S->ea = S->r[@m@];\n S->icount--;\n")
RC_TEMPLATE(RTS, "\n S->m_delay = S->ea = S->pr;\n S->icount--;\n")
