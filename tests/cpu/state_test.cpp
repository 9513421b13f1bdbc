// The CPU state block: its size and layout, a byte-for-byte round trip,
// short buffers, the values the loader normalises and those it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cpu/sh_cpu.h"

namespace {

// Allocated with new and then set up by sh_cpu_init, so each test starts from an initialised core
// that the unique_ptr frees when the test ends.
std::unique_ptr<sh_cpu> new_cpu()
{
    std::unique_ptr<sh_cpu> c(new sh_cpu);
    sh_cpu_init(c.get());
    return c;
}

// Every saved field holds a value derived from its place, so that a field
// saved or loaded in the wrong place shows.
void fill(sh_cpu *c)
{
    uint32_t k = 1;
    // k starts at 1 and the multiplier is odd, so no call in one fill returns zero and no two
    // calls return the same word.
    auto next = [&k]() { return 0x9E3779B9u * k++; };
    S_ &S = c->regs;
    uint8_t *regs = reinterpret_cast<uint8_t *>(&S);
    // Covers the whole register record word by word, filler included, so a saved byte that is
    // misplaced or skipped changes the round trip.
    for (size_t i = 0; i < sizeof S / 4; i++) {
        const uint32_t w = next();
        std::memcpy(regs + 4 * i, &w, 4);
    }
    // These flags are overwritten with values the loader accepts unchanged, because the patterned
    // words would be refused or normalised.
    S.sleep_mode = 1;
    S.m_fpu_sz = 1;
    S.m_fpu_pr = 0;
    for (int i = 0; i < 128; i++)
        c->exception_priority[i] = int32_t(next());
    std::memset(c->exception_requesting, 0, sizeof c->exception_requesting);
    // Two requests set and, on the next line, a pending count of 2 to match them; the loader
    // refuses a count that disagrees with the requests.
    c->exception_requesting[41] = c->exception_requesting[56] = 1;
    S.m_pending_irq = 2;
    for (int i = 0; i < SH_IRQ_LINES; i++)
        c->irq_line_state[i] = int8_t(i * 7);
    for (uint32_t &w : c->m_m)
        w = next();
    c->TSTR = next();
    for (int n = 0; n < 3; n++) {
        c->TCNT[n] = next();
        c->TCR[n] = next();
        c->TCOR[n] = next();
    }
    c->TOCR = next();
    c->TCPR2 = next();
    c->IPRA = next();
    c->IPRC = next();
    for (int n = 0; n < 4; n++) {
        c->SAR[n] = next();
        c->DAR[n] = next();
        c->CHCR[n] = next();
        c->DMATCR[n] = next();
        c->dma_active[n] = next();
        c->dma_src[n] = next();
        c->dma_dst[n] = next();
        c->dma_count[n] = next();
        c->dma_unit[n] = next();
        c->dma_src_mode[n] = next();
        c->dma_dst_mode[n] = next();
        c->dma_request[n] = next();
    }
    c->DMAOR = next();
    c->refresh_base = next();
    // 0x85 has its top bit set, so the saved word shows whether this byte is sign-extended: it is
    // saved as 0xFFFFFF85.
    c->nmi_level = 0x85;
    c->irl_level = int32_t(next());
    c->internal_level = -1;
    c->spare_word = int32_t(next());
    c->is_slave = next();
    c->cpu_clock = next();
    c->bus_clock = next();
    c->pm_clock = next();
    c->exception_taken = 1;
    c->mmu_enabled = 1;
    for (uint32_t &w : c->sh3_upper)
        w = next();
    for (uint32_t &w : c->sh3_lower)
        w = next();
}

// sh_save_state appends, so starting from an empty vector gives the block alone.
std::vector<uint8_t> save(const sh_cpu *c)
{
    std::vector<uint8_t> out;
    sh_save_state(c, out);
    return out;
}

// Reads a little-endian word: bytes 85 FF FF FF give 0xFFFFFF85.
uint32_t word_at(const std::vector<uint8_t> &b, size_t offset)
{
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
           uint32_t(b[offset + 3]) << 24;
}

TEST(CpuState, SizeAndLayout)
{
    auto c = new_cpu();
    fill(c.get());
    // The leading byte shows that saving appends after existing data; erasing it makes the offsets
    // below start at 0.
    std::vector<uint8_t> out = {0xEE}; // appended after what is there
    sh_save_state(c.get(), out);
    ASSERT_EQ(out.size(), 1u + 95949u);
    out.erase(out.begin());

    EXPECT_EQ(word_at(out, 0), c->regs.pc);
    EXPECT_EQ(word_at(out, 4 * 29), uint32_t(c->regs.icount));
    EXPECT_EQ(out[4 * 30], 1) << "sleep_mode";
    EXPECT_EQ(word_at(out, 4 * 96), uint32_t(c->regs.m_fpu_pr));
    EXPECT_EQ(word_at(out, 388), uint32_t(c->exception_priority[0]));
    EXPECT_EQ(word_at(out, 900 + 4 * 41), 1u);
    // Interrupt line states take one byte each from 1412, so m_m starts unaligned at 1429 and
    // fills 65536 bytes up to 66965.
    EXPECT_EQ(out[1412 + 16], 16 * 7);
    EXPECT_EQ(word_at(out, 1429), c->m_m[0]);
    EXPECT_EQ(word_at(out, 66965), c->TSTR);
    // Peripheral words are grouped by array, not by channel: TSTR, TCNT[0..2], then TCR[0] at word
    // 4, so SAR[0] lands at word 14 and refresh_base at word 31.
    EXPECT_EQ(word_at(out, 66965 + 4 * 4), c->TCR[0]);
    EXPECT_EQ(word_at(out, 66965 + 4 * 14), c->SAR[0]);
    EXPECT_EQ(word_at(out, 66965 + 4 * 31), c->refresh_base);
    EXPECT_EQ(word_at(out, 67093), 0xFFFFFF85u) << "nmi_level, sign-extended";
    EXPECT_EQ(word_at(out, 67093 + 4 * 8), 0u) << "reserved";
    EXPECT_EQ(word_at(out, 67093 + 4 * 13), 1u) << "mmu_enabled";
    EXPECT_EQ(word_at(out, 67149), c->dma_active[0]);
    // The DMA arrays follow one another, 16 bytes each; dma_request is the eighth, so
    // dma_request[3] is its last word at 16*7+12.
    EXPECT_EQ(word_at(out, 67149 + 16 * 7 + 12), c->dma_request[3]);
    EXPECT_EQ(word_at(out, 67277), c->sh3_upper[0]);
    // sh3_lower ends at 79565 + 4*4096 = 95949, the block size checked above.
    EXPECT_EQ(word_at(out, 79565 + 4 * 4095), c->sh3_lower[4095]);
}

TEST(CpuState, SaveLoadSaveGivesIdenticalBytes)
{
    auto a = new_cpu();
    fill(a.get());
    const std::vector<uint8_t> first = save(a.get());
    auto b = new_cpu();
    mstate_reader r = mstate_reader_open(first.data(), first.size());
    sh_load_state(b.get(), &r);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.pos, first.size());
    // Identical bytes show that every saved byte, filler included, is stored on load and saved
    // again.
    EXPECT_EQ(save(b.get()), first);
    // The record itself, field by field where it matters.
    EXPECT_EQ(std::memcmp(&a->regs, &b->regs, sizeof a->regs), 0);
    EXPECT_EQ(std::memcmp(a->m_m, b->m_m, sizeof a->m_m), 0);
    EXPECT_EQ(b->nmi_level, 0x85);
    EXPECT_EQ(b->internal_level, -1);
    EXPECT_EQ(b->pm_clock, a->pm_clock);
    EXPECT_EQ(b->TCR[2], a->TCR[2]);
    EXPECT_EQ(b->dma_dst_mode[1], a->dma_dst_mode[1]);
    // What the block does not carry is left alone.
    EXPECT_EQ(b->self, b.get());
    EXPECT_EQ(b->m_cpu_type, CPU_TYPE_SH3);
}

TEST(CpuState, FillerBytesAndNormalisedWords)
{
    auto a = new_cpu();
    std::vector<uint8_t> block = save(a.get());
    block[4 * 30 + 1] = 0xAB;                 // filler after sleep_mode
    // A nonzero mmu_enabled other than 1; the loader normalises it to 1.
    block[67093 + 4 * 13] = 5;                // mmu_enabled
    block[67093] = 0x34, block[67094] = 0x12; // nmi_level: only the low byte counts
    auto b = new_cpu();
    mstate_reader r = mstate_reader_open(block.data(), block.size());
    sh_load_state(b.get(), &r);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(b->mmu_enabled, 1);
    EXPECT_EQ(b->nmi_level, 0x34);
    const std::vector<uint8_t> again = save(b.get());
    EXPECT_EQ(again[4 * 30 + 1], 0xAB) << "filler bytes are kept as loaded";
    EXPECT_EQ(word_at(again, 67093 + 4 * 13), 1u);
}

TEST(CpuState, ShortBufferZeroFillsFromTheRowThatDoesNotFit)
{
    auto a = new_cpu();
    fill(a.get());
    const std::vector<uint8_t> block = save(a.get());
    // 1000 bytes into the 65536-byte m_m row, so that row does not fit and the load fails there.
    const size_t cut = 1429 + 1000; // in the middle of m_m
    auto b = new_cpu();
    // b is filled first, so the zeros checked below show the loader cleared them; pc is set to 0
    // so a match shows the first row was loaded.
    fill(b.get());
    b->regs.pc = 0;
    mstate_reader r = mstate_reader_open(block.data(), cut);
    sh_load_state(b.get(), &r);
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.pos, 1429u) << "the position stays at the row that did not fit";
    EXPECT_EQ(b->regs.pc, a->regs.pc) << "earlier rows are loaded";
    EXPECT_EQ(std::memcmp(b->exception_priority, a->exception_priority, sizeof a->exception_priority), 0);
    EXPECT_EQ(b->irq_line_state[16], a->irq_line_state[16]);
    for (const uint32_t w : b->m_m)
        ASSERT_EQ(w, 0u);
    EXPECT_EQ(b->TSTR, 0u);
    EXPECT_EQ(b->pm_clock, 0u);
    EXPECT_EQ(b->dma_request[3], 0u);
    EXPECT_EQ(b->sh3_upper[0], 0u);
    EXPECT_EQ(b->sh3_lower[4095], 0u);

    // With no bytes even the first row does not fit, so pc, loaded just above, goes back to 0.
    mstate_reader empty = mstate_reader_open(nullptr, 0);
    sh_load_state(b.get(), &empty);
    EXPECT_EQ(empty.error, 1);
    EXPECT_EQ(b->regs.pc, 0u);
}

// Values the core would use as indexes or counts are refused when out of range.
TEST(CpuState, OutOfRangeValuesFailTheLoad)
{
    struct row {
        const char *what;
        void (*spoil)(std::vector<uint8_t> &block);
    };
    // Only the first row leaves the block intact and must load; each other row changes one word
    // and must fail.
    const row rows[] = {
        {"nothing changed", [](std::vector<uint8_t> &) {}},
        {"FPU precision flag 2", [](std::vector<uint8_t> &b) { b[4 * 96] = 2; }},
        {"FPU transfer size flag 0x100", [](std::vector<uint8_t> &b) { b[4 * 95 + 1] = 1; }},
        {"pending count above the requests", [](std::vector<uint8_t> &b) { b[4 * 89] = 2; }},
        {"a request the pending count does not have", [](std::vector<uint8_t> &b) { b[900 + 4 * 57] = 1; }},
    };
    auto a = new_cpu();
    // One raised request gives the good block a pending count and a request table that agree.
    sh_exception_request(a.get(), SH_EXC_TUNI0);
    const std::vector<uint8_t> good = save(a.get());
    for (const row &w : rows) {
        std::vector<uint8_t> block = good;
        w.spoil(block);
        auto b = new_cpu();
        mstate_reader r = mstate_reader_open(block.data(), block.size());
        sh_load_state(b.get(), &r);
        EXPECT_EQ(r.error, &w == rows ? 0 : 1) << w.what;
        // Even when the load is refused, m_fpu_pr stays 0 or 1.
        EXPECT_LE(uint32_t(b->regs.m_fpu_pr), 1u) << w.what;
    }
}

} // namespace
