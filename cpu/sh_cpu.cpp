// The CPU record: construction, start, clock set-up, reset and the run loop.
#include <cstring>

#include "cpu/sh_internal.h"

namespace {

constexpr uint32_t RESET_PC = 0xA0000000;
constexpr uint32_t RESET_SR = 0x700000F0; // MD, RB, BL, interrupt mask 15
constexpr uint32_t RESET_FPSCR = 0x00040001;
constexpr sched_time RTC_TICK = {0, 7812500000000000}; // 1/128 s

void park(sched_timer *t, int32_t param)
{
    if (t)
        timer_adjust(t, SCHED_TIME_NEVER, param, SCHED_TIME_NEVER);
}

// One interpreted instruction: fetch, advance pc (or complete a pending
// delayed branch), execute, then take an interrupt unless a slot is due.
// `fetch` and `mem` are the record's read16 and mem_user: the board fills the
// program-space callbacks before the CPU starts and leaves them alone after.
inline void interpret_one(sh_cpu *cpu, S_ *S, sh_read16_fn fetch, void *mem)
{
    if (cpu->insn_hook)
        cpu->insn_hook(cpu, S->pc);
    S->m_ppc = S->pc & SH_ADDR_MASK;
    if (cpu->debugger_hook)
        cpu->debugger_hook(cpu, S->m_ppc);
    const uint32_t pc = S->pc;
    const uint16_t opcode = fetch(mem, pc & SH_ADDR_MASK);
    if (const uint32_t target = S->m_delay) {
        S->pc = target;
        S->m_delay = 0;
    } else {
        S->pc = pc + 2;
    }
    sh_opcode_handlers[opcode](cpu, opcode);
    if (S->m_test_irq && S->m_delay == 0)
        sh_exception_take_pending(cpu);
    S->icount -= 1;
}

} // namespace

void sh_cpu_init(sh_cpu *cpu)
{
    // Every callback, the hooks, statistics, S_, the register files and the
    // timer pointers start at zero; so does everything reset sets later.
    std::memset(cpu, 0, sizeof *cpu);
    cpu->self = cpu;
    cpu->regs_ptr = &cpu->regs;
    cpu->memif = cpu;
    cpu->io = cpu;
    cpu->m_cpu_type = CPU_TYPE_SH3;
    cpu->addr_mask = SH_ADDR_MASK;
}

void sh_set_bus(sh_cpu *cpu, const sh_bus &bus)
{
#define SH_BUS_COPY(type, name) cpu->name = bus.name;
    SH_BUS_MEMORY(SH_BUS_COPY)
    SH_BUS_PORTS(SH_BUS_COPY)
#undef SH_BUS_COPY
}

void sh_cpu_start(sh_cpu *cpu)
{
    S_ *S = &cpu->regs;
    S->pc = S->pr = S->sr = S->mach = S->macl = 0;
    std::memset(S->r, 0, sizeof S->r);
    S->ea = 0;
    S->pending_irq = S->pending_nmi = 0;
    S->irqline = 0;
    S->evec = S->irqsr = S->target = 0;
    S->internal_irq_level = 0;
    S->icount = 0;
    S->sleep_mode = 0;
    S->arg0 = 0;
    S->gbr = S->vbr = 0;
    S->m_delay = 0;

    // Created in exactly this order: machine states address timers by position.
    scheduler *sched = cpu->device->sched;
    for (int32_t n = 0; n < 3; n++) {
        cpu->tmu_timer[n] = timer_alloc(sched, sh_tmu_timer_cb, cpu, TIMER_TMU0 + n);
        park(cpu->tmu_timer[n], n);
    }
    for (int32_t n = 0; n < 4; n++) {
        cpu->dma_timer[n] = timer_alloc(sched, sh_dma_timer_cb, cpu, TIMER_DMA0 + n);
        park(cpu->dma_timer[n], n);
    }
    // In SH-3 mode the refresh and on-chip clock timers do nothing when they expire.
    cpu->refresh_timer = timer_alloc(sched, nullptr, cpu, TIMER_REFRESH);
    park(cpu->refresh_timer, 0);
    cpu->rtc_timer = timer_alloc(sched, nullptr, cpu, TIMER_ONCHIP_RTC);
    park(cpu->rtc_timer, 0);

    sh_configure_clocks(cpu);
    sh_default_priorities(cpu);
    cpu->irl_level = 15;
    S->m_test_irq = 0;
}

void sh_configure_clocks(sh_cpu *cpu)
{
    const int32_t c = cpu->clock;
    if (c <= 0) {
        cpu->cpu_clock = 200000000;
        cpu->bus_clock = 100000000;
        cpu->pm_clock = 50000000;
        cpu->is_slave = 0;
        return;
    }
    const uint32_t uc = uint32_t(c);
    const int mode = (cpu->md[2] & 1) * 4 + (cpu->md[1] & 1) * 2 + (cpu->md[0] & 1);
    switch (mode) {
    case 0:
        cpu->cpu_clock = uc;
        cpu->bus_clock = uc / 4;
        cpu->pm_clock = uc / 4;
        break;
    case 1:
        cpu->cpu_clock = uc;
        cpu->bus_clock = uc / 6;
        cpu->pm_clock = uc / 6;
        break;
    case 2:
    case 3:
        cpu->cpu_clock = uc;
        cpu->bus_clock = uc / 3;
        cpu->pm_clock = uc / 6;
        break;
    case 4:
    case 5:
        cpu->cpu_clock = uc;
        cpu->bus_clock = uc / 2;
        cpu->pm_clock = uc / 4;
        break;
    default: // 6 and 7 leave the clocks as they are
        break;
    }
    cpu->is_slave = 1 - uint32_t(cpu->md[7] & 1);
}

void sh_reset_core(sh_cpu *cpu)
{
    S_ *S = &cpu->regs;
    S->pr = S->sr = S->mach = S->macl = 0;
    std::memset(S->r, 0, sizeof S->r);
    S->ea = S->gbr = S->vbr = 0;
    S->m_spc = S->m_ssr = 0;
    std::memset(S->m_rbnk, 0, sizeof S->m_rbnk);
    S->m_sgr = 0;
    std::memset(S->m_fr, 0, sizeof S->m_fr);
    std::memset(S->m_xf, 0, sizeof S->m_xf);
    S->m_delay = S->m_cpu_off = S->m_pending_irq = S->m_test_irq = 0;
    S->m_frt_input = 0;

    std::memset(cpu->exception_priority, 0, sizeof cpu->exception_priority);
    std::memset(cpu->exception_requesting, 0, sizeof cpu->exception_requesting);
    std::memset(cpu->irq_line_state, 0, sizeof cpu->irq_line_state);
    std::memset(cpu->m_m, 0, sizeof cpu->m_m);
    cpu->TSTR = cpu->TOCR = cpu->TCPR2 = cpu->IPRA = cpu->IPRC = cpu->DMAOR = 0;
    for (int n = 0; n < 3; n++)
        cpu->TCNT[n] = cpu->TCR[n] = cpu->TCOR[n] = 0;
    for (int n = 0; n < 4; n++)
        cpu->SAR[n] = cpu->DAR[n] = cpu->CHCR[n] = cpu->DMATCR[n] = 0;
    cpu->nmi_level = 0;
    std::memset(cpu->sh3_upper, 0, sizeof cpu->sh3_upper);
    std::memset(cpu->sh3_lower, 0, sizeof cpu->sh3_lower);
    cpu->spare_word = 0;

    for (int32_t n = 0; n < 3; n++)
        park(cpu->tmu_timer[n], n);
    for (int32_t n = 0; n < 4; n++)
        park(cpu->dma_timer[n], n);
    park(cpu->refresh_timer, 0);
    cpu->refresh_base = 0;
    park(cpu->rtc_timer, 0);

    for (int n = 0; n < 4; n++) {
        cpu->dma_active[n] = cpu->dma_src[n] = cpu->dma_dst[n] = cpu->dma_count[n] = 0;
        cpu->dma_unit[n] = cpu->dma_src_mode[n] = cpu->dma_dst_mode[n] = cpu->dma_request[n] = 0;
    }
    std::memset(cpu->reserved, 0, sizeof cpu->reserved);

    sh_default_priorities(cpu);

    // Fires once after each reset; in SH-3 mode its expiry does nothing.
    if (cpu->rtc_timer)
        timer_adjust(cpu->rtc_timer, RTC_TICK, 0, SCHED_TIME_NEVER);

    S->pc = RESET_PC;
    S->m_ppc = 0;
    S->r[15] = cpu->memif->read32(cpu->memif->mem_user, 4);

    S->sr = RESET_SR;
    S->m_fpscr = RESET_FPSCR;
    S->m_fpu_sz = S->m_fpu_pr = 0;
    S->m_fpul = S->m_dbr = 0;

    cpu->irl_level = 15;
    cpu->internal_level = -1;
    S->sleep_mode = 0;
    cpu->mmu_enabled = 0;
}

void sh3_reset(sh_cpu *cpu)
{
    sh_reset_core(cpu);
    for (int n = 0; n < 3; n++)
        cpu->TCOR[n] = cpu->TCNT[n] = 0xFFFFFFFF;
}

void sh_run(sh_cpu *cpu)
{
    S_ *S = cpu->regs_ptr;
    if (S->m_cpu_off) {
        S->icount = 0;
        return;
    }
    // The statistics are summed here and added once at the end: nothing reads
    // them while the loop runs. Every cycle the budget lost was spent either
    // in compiled code or by an interpreted instruction.
    const int32_t budget = S->icount;
    const sh_read16_fn fetch = cpu->read16;
    void *const mem = cpu->mem_user;
    uint64_t insns = 0, blocks = 0;
    int64_t native = 0;
    do {
        // Compiled code is preferred before every instruction that is not a delay slot.
        if (cpu->block_lookup && S->m_delay == 0 && !cpu->debugger_hook) {
            uint32_t entry = 0;
            const rc_entry_fn fn = cpu->block_lookup(cpu->block_lookup_ctx, S->pc, &entry);
            if (fn) {
                blocks++;
                const int32_t before = S->icount;
                fn(cpu, S, int(entry));
                native += int64_t(before) - S->icount;
                continue;
            }
        }
        interpret_one(cpu, S, fetch, mem);
        insns++;
    } while (S->icount > 0);
    cpu->insns_interp += insns;
    cpu->blocks_native += blocks;
    cpu->cycles_native += uint64_t(native);
    cpu->cycles_interp += uint64_t(int64_t(budget) - S->icount - native);
}

// ---- program-space accesses ----

uint8_t sh_read8(sh_cpu *cpu, uint32_t addr) { return sh_mem_r8(cpu, addr); }
uint16_t sh_read16(sh_cpu *cpu, uint32_t addr) { return sh_mem_r16(cpu, addr); }
uint32_t sh_read32(sh_cpu *cpu, uint32_t addr) { return sh_mem_r32(cpu, addr); }
void sh_write8(sh_cpu *cpu, uint32_t addr, uint8_t value) { sh_mem_w8(cpu, addr, value); }
void sh_write16(sh_cpu *cpu, uint32_t addr, uint16_t value) { sh_mem_w16(cpu, addr, value); }
void sh_write32(sh_cpu *cpu, uint32_t addr, uint32_t value) { sh_mem_w32(cpu, addr, value); }
