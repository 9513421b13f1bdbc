// The two on-chip register files: the upper one at 0xFFFFD000 (serial status,
// timer unit, interrupt priorities A, event registers) and the lower one at
// 0x04000000 (INTEVT2, IRR0/IRR1, IPRC, DMA controller, I/O port data).
// Accesses come as (word index, data, lane mask), lanes in big-endian order;
// every word stores what is written, and the registers listed here act.
#include "cpu/sh_internal.h"

namespace {

// Upper file.
constexpr uint32_t UP_SERIAL_STATUS = 2978; // 0xFFFFFE88
constexpr uint32_t UP_TOCR_TSTR = 2980;     // 0xFFFFFE90
constexpr uint32_t UP_TMU_FIRST = 2981;     // TCOR0, TCNT0, TCR0, TCOR1, ... TCR2
constexpr uint32_t UP_TMU_LAST = 2989;
constexpr uint32_t UP_TCPR2 = 2990;    // 0xFFFFFEB8
constexpr uint32_t UP_ICR_IPRA = 3000; // 0xFFFFFEE0

// Lower file.
constexpr uint32_t LO_IRR = 1;       // 0x04000004: IRR0 (bits 31-24), IRR1 (bits 15-8)
constexpr uint32_t LO_IPRC = 5;      // 0x04000014
constexpr uint32_t LO_DMA_FIRST = 8; // SAR0, DAR0, DMATCR0, CHCR0, SAR1, ...
constexpr uint32_t LO_DMA_LAST = 23;
constexpr uint32_t LO_DMAOR = 24;      // 0x04000060
constexpr uint32_t LO_PORT_FIRST = 72; // 0x04000120: ports A/B, C/D, E/F, G/H, J/K
constexpr uint32_t LO_PORT_LAST = 76;
constexpr uint32_t LO_PORT_L = 77;     // 0x04000134: port L, read only
constexpr uint32_t LO_READ_LIMIT = 87; // reads above give 0
constexpr uint32_t IRR_ADDRESS = 0x04000004;

constexpr uint32_t SERIAL_STATUS = 0x84000000; // transmit empty and transmit end: output never waits
constexpr uint32_t PORT_L = 0xD0;

// Lanes of the byte registers: TOCR/TSTR and IRR0/IRR1 use lanes 0 and 2.
constexpr uint32_t LANE0 = 0xFF000000;
constexpr uint32_t LANE2 = 0x0000FF00;
constexpr uint32_t UNUSED_LANES = 0x00FF00FF;

inline void combine(uint32_t &r, uint32_t data, uint32_t mask) { r = (r & ~mask) | (data & mask); }

// The interrupt priority of an interrupt source, from a priority register field.
void set_priority(sh_cpu *cpu, int source, uint32_t priority)
{
    cpu->exception_priority[source] = int32_t(0x000D0000 | (priority & 15) << 8 | uint32_t(255 - source));
}

void ipra_write(sh_cpu *cpu, uint32_t data, uint32_t mask)
{
    combine(cpu->IPRA, data, mask & 0xFFFF);
    const uint32_t v = cpu->IPRA;
    set_priority(cpu, SH_EXC_TUNI0, v >> 12);
    set_priority(cpu, SH_EXC_TUNI0 + 1, v >> 8);
    set_priority(cpu, SH_EXC_TUNI0 + 2, v >> 4);
    set_priority(cpu, SH_EXC_TICPI2, v >> 4);
    for (int rtc = SH_EXC_RTC_ATI; rtc <= SH_EXC_RTC_ATI + 2; rtc++)
        set_priority(cpu, rtc, v);
    sh_exception_recompute(cpu);
}

void iprc_write(sh_cpu *cpu, uint32_t data, uint32_t mask)
{
    combine(cpu->IPRC, data, mask & 0xFFFF);
    for (int line = 0; line < 4; line++)
        set_priority(cpu, SH_EXC_IRL0 + line, cpu->IPRC >> (4 * line));
    sh_exception_recompute(cpu);
}

// Ports of the data-register pair at a lower-file index: the first in bits
// 31-24, the second in bits 15-8.
inline uint32_t first_port(uint32_t index) { return 0x80 + 0x10 * (index - LO_PORT_FIRST); }

uint64_t port_read(sh_cpu *cpu, uint32_t port)
{
    return cpu->io->io_read64 ? cpu->io->io_read64(cpu->io->io_user, port) : 0;
}

void port_write(sh_cpu *cpu, uint32_t port, uint64_t value)
{
    if (cpu->io->io_write64)
        cpu->io->io_write64(cpu->io->io_user, port, value);
}

} // namespace

// ---- upper file ----

void sh3_upper_write(sh_cpu *cpu, uint32_t index, uint32_t data, uint32_t mask)
{
    if (index >= SH3_UPPER_WORDS)
        return;
    combine(cpu->sh3_upper[index], data, mask);
    if (index >= UP_TMU_FIRST && index <= UP_TMU_LAST) {
        const int n = int(index - UP_TMU_FIRST) / 3;
        switch ((index - UP_TMU_FIRST) % 3) {
        case 0:
            combine(cpu->TCOR[n], data, mask);
            break;
        case 1:
            combine(cpu->TCNT[n], data, mask);
            if (cpu->TSTR & (1u << n))
                sh_tmu_recompute(cpu, n);
            break;
        default:
            sh_tmu_tcr_write(cpu, n, data >> 16, mask >> 16);
            break;
        }
        return;
    }
    switch (index) {
    case UP_TOCR_TSTR:
        if (mask & UNUSED_LANES)
            sh_fatal("SH3_TOCR_TSTR_ADDR unused bits accessed (write)\n");
        if (mask & LANE0)
            combine(cpu->TOCR, data >> 24, mask >> 24);
        if (mask & LANE2)
            sh_tmu_tstr_write(cpu, (data >> 8) & 0xFF, (mask >> 8) & 0xFF);
        break;
    case UP_TCPR2:
        combine(cpu->TCPR2, data, mask);
        break;
    case UP_ICR_IPRA:
        if (mask & 0xFFFF)
            ipra_write(cpu, data, mask);
        break;
    default:
        break;
    }
}

uint32_t sh3_upper_read(sh_cpu *cpu, uint32_t index, uint32_t mask)
{
    if (index >= SH3_UPPER_WORDS)
        return 0;
    if (index >= UP_TMU_FIRST && index <= UP_TMU_LAST) {
        const int n = int(index - UP_TMU_FIRST) / 3;
        switch ((index - UP_TMU_FIRST) % 3) {
        case 0:
            return cpu->TCOR[n];
        case 1:
            return (cpu->TSTR & (1u << n)) ? sh_tmu_live_count(cpu, n, cpu->TCR[n]) : cpu->TCNT[n];
        default:
            return cpu->TCR[n] << 16;
        }
    }
    switch (index) {
    case UP_SERIAL_STATUS:
        return SERIAL_STATUS;
    case UP_TOCR_TSTR:
        if (mask & UNUSED_LANES)
            sh_fatal("SH3_TOCR_TSTR_ADDR unused bits accessed (read)\n");
        return ((mask & 0x0FF00000) ? cpu->TOCR << 24 : 0) | ((mask & LANE2) ? (cpu->TSTR << 8) & 0xFFFF : 0);
    case UP_TCPR2:
        return cpu->TCPR2;
    case UP_ICR_IPRA:
        return (cpu->sh3_upper[UP_ICR_IPRA] & 0xFFFF0000) | (cpu->IPRA & 0xFFFF);
    default:
        return cpu->sh3_upper[index];
    }
}

// ---- lower file ----

void sh3_lower_write(sh_cpu *cpu, uint32_t index, uint32_t data, uint32_t mask)
{
    if (index >= SH3_LOWER_WORDS)
        return;
    combine(cpu->sh3_lower[index], data, mask);
    if (index >= LO_DMA_FIRST && index <= LO_DMA_LAST) {
        const int n = int(index - LO_DMA_FIRST) / 4;
        switch ((index - LO_DMA_FIRST) % 4) {
        case 0:
            combine(cpu->SAR[n], data, mask);
            break;
        case 1:
            combine(cpu->DAR[n], data, mask);
            break;
        case 2:
            combine(cpu->DMATCR[n], data, mask);
            break;
        default:
            combine(cpu->CHCR[n], data, mask);
            sh_dma_check(cpu, n);
            break;
        }
        return;
    }
    if (index >= LO_PORT_FIRST && index <= LO_PORT_LAST) {
        const uint32_t port = first_port(index);
        if (mask & 0xFFFF0000)
            port_write(cpu, port, data >> 24);
        if (mask & 0x0000FFFF)
            port_write(cpu, port + 8, (data >> 8) & 0xFF);
        return;
    }
    switch (index) {
    case LO_IRR:
        if (mask & UNUSED_LANES)
            sh_fatal("'%s' (%08x): unmapped internal write to %08x = %08x & %08x (IRR0/1 unused bits)\n", ":maincpu",
                     cpu->regs.pc & SH_ADDR_MASK, IRR_ADDRESS, data, mask);
        // Writing 0 to a request bit of IRR0 releases that IRQ line.
        if (mask & LANE0)
            for (int line = 0; line < 4; line++)
                if (!(data & (1u << (24 + line))))
                    sh_set_input_line(cpu, line, 0);
        break;
    case LO_IPRC:
        if (mask & 0xFFFF)
            iprc_write(cpu, data, mask);
        break;
    case LO_DMAOR:
        sh_dma_dmaor_write(cpu, data >> 16, mask >> 16);
        break;
    default:
        break;
    }
}

uint32_t sh3_lower_read(sh_cpu *cpu, uint32_t index, uint32_t mask)
{
    if (index > LO_READ_LIMIT)
        return 0;
    if (index >= LO_DMA_FIRST && index <= LO_DMA_LAST) {
        const int n = int(index - LO_DMA_FIRST) / 4;
        switch ((index - LO_DMA_FIRST) % 4) {
        case 0:
            return cpu->SAR[n];
        case 1:
            return cpu->DAR[n];
        case 2:
            return cpu->DMATCR[n];
        default:
            return cpu->CHCR[n];
        }
    }
    // A read of a port pair returns one port: the first when the access
    // touches the upper half, else the second.
    if (index >= LO_PORT_FIRST && index <= LO_PORT_LAST) {
        const uint32_t port = first_port(index);
        if (mask & 0xFFFF0000)
            return uint32_t(port_read(cpu, port) << 24);
        if (mask)
            return uint32_t(port_read(cpu, port + 8) << 8);
        return 0;
    }
    const uint32_t word = cpu->sh3_lower[index];
    switch (index) {
    case SH3_LOWER_INTEVT2:
        return word;
    case LO_IRR:
        if (!(mask & (LANE0 | LANE2)))
            sh_fatal("'%s' (%08x): unmapped internal read from %08x mask %08x (IRR0/1 unused bits)\n", ":maincpu",
                     cpu->regs.pc & SH_ADDR_MASK, IRR_ADDRESS, mask);
        return word;
    case LO_DMAOR:
        return cpu->DMAOR << 16;
    case LO_PORT_L:
        return (mask & 0xFFFF0000) ? uint32_t(port_read(cpu, PORT_L) << 24) : 0;
    case 84:
    case 85:
        return (mask & (LANE0 | LANE2)) ? word : 0;
    case 86:
        return (mask & 0xFFFFFF00) ? word : 0;
    case 87:
        return (mask & (LANE0 | 0x0000FFFF)) ? word : 0;
    default:
        return 0;
    }
}
