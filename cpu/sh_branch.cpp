// Branches. A delayed branch stores its target in m_delay; the run loop then
// executes the slot with pc already at the target and continues there. A
// target of 0 therefore means "no branch pending".
#include "cpu/sh_internal.h"

namespace {

inline uint32_t disp8_target(const S_ *S, uint32_t op) { return S->pc + 2 + sh_sext8(op) * 2; }
inline uint32_t disp12_target(const S_ *S, uint32_t op)
{
    return S->pc + 2 + uint32_t(int32_t((op & 0xFFF) << 20) >> 20) * 2;
}

} // namespace

// ---- conditional branches without a slot: 2 extra cycles when taken ----

SH_OP(BT)
{
    S_ *S = &cpu->regs;
    if (S->sr & SR_T) {
        S->pc = S->ea = disp8_target(S, op);
        S->icount -= 2;
    }
}

SH_OP(BF)
{
    S_ *S = &cpu->regs;
    if ((S->sr & SR_T) == 0) {
        S->pc = S->ea = disp8_target(S, op);
        S->icount -= 2;
    }
}

// ---- delayed branches: 1 extra cycle (none for JMP) ----

SH_OP(BTS)
{
    S_ *S = &cpu->regs;
    if (S->sr & SR_T) {
        S->m_delay = S->ea = disp8_target(S, op);
        S->icount -= 1;
    }
}

SH_OP(BFS)
{
    S_ *S = &cpu->regs;
    if ((S->sr & SR_T) == 0) {
        S->m_delay = S->ea = disp8_target(S, op);
        S->icount -= 1;
    }
}

SH_OP(BRA)
{
    S_ *S = &cpu->regs;
    S->m_delay = S->ea = disp12_target(S, op);
    S->icount -= 1;
}

SH_OP(BSR)
{
    S_ *S = &cpu->regs;
    S->pr = S->pc + 2;
    S->m_delay = S->ea = disp12_target(S, op);
    S->icount -= 1;
}

// BRAF and BSRF leave ea alone.
SH_OP(BRAF)
{
    S_ *S = &cpu->regs;
    S->m_delay = S->pc + 2 + S->r[sh_fn(op)];
    S->icount -= 1;
}

SH_OP(BSRF)
{
    S_ *S = &cpu->regs;
    S->pr = S->pc + 2;
    S->m_delay = S->pc + 2 + S->r[sh_fn(op)];
    S->icount -= 1;
}

SH_OP(JMP)
{
    S_ *S = &cpu->regs;
    S->m_delay = S->ea = S->r[sh_fn(op)];
}

SH_OP(JSR)
{
    S_ *S = &cpu->regs;
    const uint32_t target = S->r[sh_fn(op)];
    S->pr = S->pc + 2;
    S->m_delay = S->ea = target;
    S->icount -= 1;
}

SH_OP(RTS)
{
    S_ *S = &cpu->regs;
    S->m_delay = S->ea = S->pr;
    S->icount -= 1;
}
