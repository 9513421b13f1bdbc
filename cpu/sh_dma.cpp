// The four-channel DMA controller. A channel with resource select 4-6 copies
// its whole block at once through the program-space callbacks, and a timer
// ends the transfer 2 x count + 1 CPU cycles later (TE, then DMTE when
// enabled). A channel with resource select 2 or 3 (a device request) latches
// its parameters and tells the board through I/O port 0x10.
#include "cpu/sh_internal.h"

// Unit size in bytes by CHCR.TS.
const uint32_t sh_dma_unit_sh3[4] = {1, 2, 4, 16};

namespace {

constexpr int CHANNELS = 4;

constexpr uint32_t CHCR_DE = 0x1;
constexpr uint32_t CHCR_TE = 0x2;
constexpr uint32_t CHCR_IE = 0x4;
constexpr uint32_t DMAOR_DME = 0x1;
constexpr uint32_t DMAOR_NMIF = 0x2;
constexpr uint32_t DMAOR_AE = 0x4;
constexpr uint32_t DMAOR_DDT = 0x8000;

constexpr uint32_t MODE_FIXED = 0, MODE_INCREMENT = 1, MODE_DECREMENT = 2, MODE_INVALID = 3;
constexpr uint32_t FULL_COUNT = 0x1000000; // a count of 0
constexpr uint32_t DEVICE_READY_PORT = 0x10;

inline uint32_t resource(uint32_t chcr) { return (chcr >> 8) & 15; }
inline uint32_t src_mode(uint32_t chcr) { return (chcr >> 12) & 3; }
inline uint32_t dst_mode(uint32_t chcr) { return (chcr >> 14) & 3; }
inline uint32_t unit_of(uint32_t chcr) { return sh_dma_unit_sh3[(chcr >> 3) & 3]; }

void park(sh_cpu *cpu, int n)
{
    if (cpu->dma_timer[n])
        timer_adjust(cpu->dma_timer[n], SCHED_TIME_NEVER, n, SCHED_TIME_NEVER);
}

// One unit from src to dst. A 16-byte unit moves as four long words.
void copy_unit(sh_cpu *cpu, uint32_t src, uint32_t dst, uint32_t unit)
{
    sh_cpu *m = cpu->memif;
    switch (unit) {
    case 1:
        m->write8(m->mem_user, dst, m->read8(m->mem_user, src));
        break;
    case 2:
        m->write16(m->mem_user, dst, m->read16(m->mem_user, src));
        break;
    default:
        for (uint32_t k = 0; k < unit; k += 4)
            m->write32(m->mem_user, dst + k, m->read32(m->mem_user, src + k));
        break;
    }
}

inline uint32_t step(uint32_t addr, uint32_t mode, uint32_t unit)
{
    return mode == MODE_INCREMENT ? addr + unit : addr;
}

} // namespace

int sh_dma_transfer(sh_cpu *cpu, int n, int mode, uint32_t chcr, uint32_t *sar, uint32_t *dar, uint32_t *dmatcr)
{
    const uint32_t sm = src_mode(chcr), dm = dst_mode(chcr);
    if (sm == MODE_INVALID || dm == MODE_INVALID)
        return 0;
    const uint32_t unit = unit_of(chcr);
    const uint32_t count = *dmatcr ? *dmatcr : FULL_COUNT;
    if (mode == 1 || mode == 2) {
        cpu->dma_active[n] = 1;
        const uint32_t clock = cpu->device ? cpu->device->clock : cpu->cpu_clock;
        const sched_time end = mode == 1 ? sched_time_from_ticks(2 * uint64_t(count) + 1, clock) : SCHED_TIME_ZERO;
        if (cpu->dma_timer[n])
            timer_adjust(cpu->dma_timer[n], end, n, SCHED_TIME_NEVER);
    }
    // Units wider than a byte start on their own alignment.
    const uint32_t align = ~(unit - 1);
    uint32_t src = *sar & SH_ADDR_MASK & align;
    uint32_t dst = *dar & SH_ADDR_MASK & align;
    for (uint32_t i = 0; i < count; i++) {
        if (sm == MODE_DECREMENT)
            src -= unit;
        if (dm == MODE_DECREMENT)
            dst -= unit;
        copy_unit(cpu, src, dst, unit);
        src = step(src, sm, unit);
        dst = step(dst, dm, unit);
    }
    *sar = (*sar & ~SH_ADDR_MASK) | (src & SH_ADDR_MASK);
    *dar = (*dar & ~SH_ADDR_MASK) | (dst & SH_ADDR_MASK);
    *dmatcr = 0;
    return 1;
}

void sh_dma_check(sh_cpu *cpu, int n)
{
    const uint32_t chcr = cpu->CHCR[n];
    if (!(chcr & CHCR_DE) || !(cpu->DMAOR & DMAOR_DME)) {
        if (cpu->dma_active[n]) {
            park(cpu, n);
            cpu->dma_active[n] = 0;
        }
        return;
    }
    const uint32_t rs = resource(chcr);
    if (rs < 2 || rs > 6)
        return;
    if ((chcr & CHCR_TE) || (cpu->DMAOR & (DMAOR_NMIF | DMAOR_AE)) || cpu->dma_active[n])
        return;
    if (rs >= 4) {
        // On copies: SAR, DAR and DMATCR keep what the program wrote until the end.
        uint32_t sar = cpu->SAR[n], dar = cpu->DAR[n], count = cpu->DMATCR[n];
        sh_dma_transfer(cpu, n, 1, chcr, &sar, &dar, &count);
        return;
    }
    // A device request: latched for the board, which nothing in the core moves.
    if (cpu->DMAOR & DMAOR_DDT)
        return;
    if (src_mode(chcr) == MODE_INVALID || dst_mode(chcr) == MODE_INVALID)
        return;
    cpu->dma_active[n] = 1;
    cpu->dma_src[n] = cpu->SAR[n] & SH_ADDR_MASK;
    cpu->dma_dst[n] = cpu->DAR[n] & SH_ADDR_MASK;
    cpu->dma_count[n] = cpu->DMATCR[n] ? cpu->DMATCR[n] : FULL_COUNT;
    cpu->dma_unit[n] = unit_of(chcr);
    cpu->dma_src_mode[n] = src_mode(chcr);
    cpu->dma_dst_mode[n] = dst_mode(chcr);
    cpu->dma_request[n] = rs;
    if (cpu->io->io_write32)
        cpu->io->io_write32(cpu->io->io_user, DEVICE_READY_PORT, uint32_t(n) | rs << 16);
}

// Software can clear the NMI and address-error flags but not set them.
void sh_dma_dmaor_write(sh_cpu *cpu, uint32_t data, uint32_t mask)
{
    const uint32_t old = cpu->DMAOR;
    cpu->DMAOR = (old & ~mask) | (data & mask);
    for (const uint32_t flag : {DMAOR_AE, DMAOR_NMIF})
        if ((cpu->DMAOR & flag) && !(old & flag))
            cpu->DMAOR &= ~flag;
    for (int n = 0; n < CHANNELS; n++)
        sh_dma_check(cpu, n);
}

// DMTE's priority is 0 on this CPU (nothing sets it), so the request stays
// pending until the next reset.
void sh_dma_end(sh_cpu *cpu, int n)
{
    cpu->dma_active[n] = 0;
    cpu->DMATCR[n] = 0;
    cpu->CHCR[n] |= CHCR_TE;
    if (cpu->CHCR[n] & CHCR_IE)
        sh_exception_request(cpu, SH_EXC_DMTE0 + n);
}

// The channel number comes back from a saved timer: anything else is ignored.
void sh_dma_timer_cb(void *user, int32_t channel)
{
    if (channel >= 0 && channel < CHANNELS)
        sh_dma_end(static_cast<sh_cpu *>(user), channel);
}
