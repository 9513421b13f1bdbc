// The CPU's block of the machine state: a raw little-endian image of the
// record's state in a fixed order, without padding or field tags.
//
//   offset  size    row
//        0     388  S_: 97 words (sleep_mode one byte, then 3 filler bytes)
//      388     512  exception_priority: 128 s32
//      900     512  exception_requesting: 128 s32
//     1412      17  irq_line_state: 17 s8
//     1429   65536  m_m: 16384 u32
//    66965     128  TSTR, TCNT0-2, TCR0-2, TCOR0-2, TOCR, TCPR2, IPRA, IPRC,
//                   SAR0-3, DAR0-3, CHCR0-3, DMATCR0-3, DMAOR, refresh_base
//    67093      56  nmi_level (sign-extended), irl_level, internal_level,
//                   spare_word, is_slave, cpu_clock, bus_clock, pm_clock,
//                   4 reserved, exception_taken, mmu_enabled
//    67149     128  dma_active, dma_src, dma_dst, dma_count, dma_unit,
//                   dma_src_mode, dma_dst_mode, dma_request: 4 u32 each, one row each
//    67277   12288  sh3_upper: 3072 u32
//    79565   16384  sh3_lower: 4096 u32
//                   total 95949
//
// Loading reads row by row: a row that does not fit is zero-filled and sets
// the reader's error flag, and every later row is zero-filled too.
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "cpu/sh_internal.h"

namespace {

constexpr size_t REGS_WORDS = sizeof(S_) / 4;
constexpr size_t SLEEP_WORD = offsetof(S_, sleep_mode) / 4;
static_assert(offsetof(S_, sleep_mode) % 4 == 0 && REGS_WORDS == 97);

constexpr size_t TIMER_DMA_WORDS = 32;
constexpr size_t MISC_WORDS = 14;
constexpr size_t DMA_ARRAYS = 8;
static_assert(4 * REGS_WORDS + 2 * 512 + SH_IRQ_LINES + 4 * 16384 + 4 * TIMER_DMA_WORDS + 4 * MISC_WORDS +
                      DMA_ARRAYS * 16 + 4 * SH3_UPPER_WORDS + 4 * SH3_LOWER_WORDS ==
                  SH_STATE_SIZE,
              "the CPU state block is 95949 bytes");

inline uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

template <typename T> void write_words(std::vector<uint8_t> &out, const T *words, size_t n)
{
    static_assert(sizeof(T) == 4);
    for (size_t i = 0; i < n; i++)
        mstate_write_u32(out, uint32_t(words[i]));
}

// Reads one row of n bytes; zeros when it does not fit, and for every row
// after one that did not (a shorter row further on must not take its bytes
// from the middle of the one that failed).
void read_row(mstate_reader *r, void *dst, size_t n)
{
    if (r->error) {
        std::memset(dst, 0, n);
        return;
    }
    mstate_read_bytes(r, dst, n);
}

// Reads one row of n words into words.
template <typename T> void read_words(mstate_reader *r, T *words, size_t n)
{
    static_assert(sizeof(T) == 4);
    std::vector<uint8_t> row(4 * n);
    read_row(r, row.data(), row.size());
    for (size_t i = 0; i < n; i++)
        words[i] = T(le32(&row[4 * i]));
}

// The timer-unit, priority and DMA registers in their order in the block.
template <typename Cpu> auto timer_dma_registers(Cpu *cpu)
{
    using word = std::conditional_t<std::is_const_v<Cpu>, const uint32_t *, uint32_t *>;
    return std::array<word, TIMER_DMA_WORDS>{
        &cpu->TSTR,    &cpu->TCNT[0],     &cpu->TCNT[1],   &cpu->TCNT[2],   &cpu->TCR[0],    &cpu->TCR[1],
        &cpu->TCR[2],  &cpu->TCOR[0],     &cpu->TCOR[1],   &cpu->TCOR[2],   &cpu->TOCR,      &cpu->TCPR2,
        &cpu->IPRA,    &cpu->IPRC,        &cpu->SAR[0],    &cpu->SAR[1],    &cpu->SAR[2],    &cpu->SAR[3],
        &cpu->DAR[0],  &cpu->DAR[1],      &cpu->DAR[2],    &cpu->DAR[3],    &cpu->CHCR[0],   &cpu->CHCR[1],
        &cpu->CHCR[2], &cpu->CHCR[3],     &cpu->DMATCR[0], &cpu->DMATCR[1], &cpu->DMATCR[2], &cpu->DMATCR[3],
        &cpu->DMAOR,   &cpu->refresh_base};
}

template <typename Cpu> auto dma_arrays(Cpu *cpu)
{
    using array = std::conditional_t<std::is_const_v<Cpu>, const uint32_t *, uint32_t *>;
    return std::array<array, DMA_ARRAYS>{cpu->dma_active, cpu->dma_src,      cpu->dma_dst,      cpu->dma_count,
                                         cpu->dma_unit,   cpu->dma_src_mode, cpu->dma_dst_mode, cpu->dma_request};
}

// Values the core uses as indexes or counts must be in range, or the state is refused.
bool regs_consistent(const sh_cpu *cpu)
{
    const S_ &S = cpu->regs;
    if (uint32_t(S.m_fpu_pr) > 1 || uint32_t(S.m_fpu_sz) > 1)
        return false;
    uint32_t requesting = 0;
    for (int i = 0; i < SH_EXC_COUNT; i++)
        requesting += cpu->exception_requesting[i] != 0;
    return S.m_pending_irq == requesting;
}

} // namespace

void sh_save_state(const sh_cpu *cpu, std::vector<uint8_t> &out)
{
    out.reserve(out.size() + SH_STATE_SIZE);
    const uint8_t *regs = reinterpret_cast<const uint8_t *>(&cpu->regs);
    for (size_t i = 0; i < REGS_WORDS; i++) {
        if (i == SLEEP_WORD) {
            // sleep_mode, then the three filler bytes as they are (0 unless a load put others there).
            mstate_write_bytes(out, regs + 4 * i, 4);
            continue;
        }
        uint32_t w;
        std::memcpy(&w, regs + 4 * i, 4);
        mstate_write_u32(out, w);
    }
    write_words(out, cpu->exception_priority, 128);
    write_words(out, cpu->exception_requesting, 128);
    mstate_write_bytes(out, cpu->irq_line_state, SH_IRQ_LINES);
    write_words(out, cpu->m_m, 16384);
    for (const uint32_t *w : timer_dma_registers(cpu))
        mstate_write_u32(out, *w);

    mstate_write_s32(out, int32_t(int8_t(cpu->nmi_level)));
    mstate_write_s32(out, cpu->irl_level);
    mstate_write_s32(out, cpu->internal_level);
    mstate_write_s32(out, cpu->spare_word);
    mstate_write_u32(out, cpu->is_slave);
    mstate_write_u32(out, cpu->cpu_clock);
    mstate_write_u32(out, cpu->bus_clock);
    mstate_write_u32(out, cpu->pm_clock);
    write_words(out, cpu->reserved, 4);
    mstate_write_u32(out, cpu->exception_taken);
    mstate_write_u32(out, cpu->mmu_enabled);

    for (const uint32_t *a : dma_arrays(cpu))
        write_words(out, a, 4);
    write_words(out, cpu->sh3_upper, SH3_UPPER_WORDS);
    write_words(out, cpu->sh3_lower, SH3_LOWER_WORDS);
}

void sh_load_state(sh_cpu *cpu, mstate_reader *r)
{
    uint8_t regs[4 * REGS_WORDS];
    read_row(r, regs, sizeof regs);
    uint8_t *dst = reinterpret_cast<uint8_t *>(&cpu->regs);
    for (size_t i = 0; i < REGS_WORDS; i++) {
        if (i == SLEEP_WORD) {
            std::memcpy(dst + 4 * i, regs + 4 * i, 4); // the filler bytes are kept as they are
            continue;
        }
        const uint32_t w = le32(regs + 4 * i);
        std::memcpy(dst + 4 * i, &w, 4);
    }
    read_words(r, cpu->exception_priority, 128);
    read_words(r, cpu->exception_requesting, 128);
    read_row(r, cpu->irq_line_state, SH_IRQ_LINES);
    read_words(r, cpu->m_m, 16384);
    {
        uint32_t words[TIMER_DMA_WORDS];
        read_words(r, words, TIMER_DMA_WORDS);
        const auto regs_out = timer_dma_registers(cpu);
        for (size_t i = 0; i < TIMER_DMA_WORDS; i++)
            *regs_out[i] = words[i];
    }
    {
        uint32_t w[MISC_WORDS];
        read_words(r, w, MISC_WORDS);
        cpu->nmi_level = uint8_t(w[0]);
        cpu->irl_level = int32_t(w[1]);
        cpu->internal_level = int32_t(w[2]);
        cpu->spare_word = int32_t(w[3]);
        cpu->is_slave = w[4];
        cpu->cpu_clock = w[5];
        cpu->bus_clock = w[6];
        cpu->pm_clock = w[7];
        std::memcpy(cpu->reserved, &w[8], sizeof cpu->reserved);
        cpu->exception_taken = w[12];
        cpu->mmu_enabled = w[13] != 0 ? 1 : 0;
    }
    for (uint32_t *a : dma_arrays(cpu))
        read_words(r, a, 4);
    read_words(r, cpu->sh3_upper, SH3_UPPER_WORDS);
    read_words(r, cpu->sh3_lower, SH3_LOWER_WORDS);

    if (!regs_consistent(cpu)) {
        r->error = 1;
        cpu->regs.m_fpu_pr &= 1;
        cpu->regs.m_fpu_sz &= 1;
    }
}
