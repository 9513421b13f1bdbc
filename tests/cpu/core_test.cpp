// The CPU record: construction, clocks, reset, the run loop with its lookup
// hook and statistics, and the address rule of data accesses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/cpu/cpu_fixture.h"
#include "tools/sh3run/sh3_bare.h"

namespace {

// A bare machine whose ROM holds `code` from address 0 (the long word at 4,
// the initial R15, is 0x0C123450 unless the code overwrites it).
struct bare {
    // Value-initialised, so the record starts zeroed before sh3_bare_init fills it.
    sh3_bare m{};
    // Builds the ROM in three passes: NOPs (0x0009, stored big-endian) everywhere, then the
    // initial R15 long word at bytes 4 to 7, then `code` as big-endian halfwords from address 0.
    // Code of three or more halfwords therefore overwrites that R15 value.
    explicit bare(std::vector<uint16_t> code = {}, size_t size = 0x1000)
    {
        std::vector<uint8_t> rom(size);
        // The `i + 1 < size` bound keeps an odd size from writing one byte past the end.
        for (size_t i = 0; i + 1 < size; i += 2) { // NOPs everywhere
            rom[i] = 0x00;
            rom[i + 1] = 0x09;
        }
        rom[4] = 0x0C, rom[5] = 0x12, rom[6] = 0x34, rom[7] = 0x50;
        for (size_t i = 0; i < code.size(); i++) {
            rom[2 * i] = uint8_t(code[i] >> 8);
            rom[2 * i + 1] = uint8_t(code[i]);
        }
        char err[256];
        // EXPECT rather than ASSERT, so a failed init is reported with the message in `err` and
        // the constructor still returns.
        EXPECT_TRUE(sh3_bare_init(&m, rom, err, sizeof err)) << err;
    }
    ~bare() { sh3_bare_destroy(&m); }
    sh_cpu *cpu() { return m.cpu; }
    S_ &S() { return m.cpu->regs; }
};

// Checks the record exactly as init leaves it: pc at the reset vector, R15 taken from the ROM, and
// every TMU counter and constant at all ones.
TEST(Core, ResetState)
{
    bare b;
    const S_ &S = b.S();
    EXPECT_EQ(S.pc, 0xA0000000u);
    EXPECT_EQ(S.sr, 0x700000F0u);
    EXPECT_EQ(S.r[15], 0x0C123450u); // the big-endian long word at program address 4
    EXPECT_EQ(S.m_fpscr, 0x00040001u);
    EXPECT_EQ(S.m_ppc, 0u);
    EXPECT_EQ(S.sleep_mode, 0);
    for (int n = 0; n < 3; n++) {
        EXPECT_EQ(b.cpu()->TCNT[n], 0xFFFFFFFFu);
        EXPECT_EQ(b.cpu()->TCOR[n], 0xFFFFFFFFu);
    }
    EXPECT_EQ(b.cpu()->internal_level, -1);
    EXPECT_EQ(b.cpu()->irl_level, 15);
    EXPECT_EQ(b.cpu()->exception_priority[0], 0x030E00FF);
    EXPECT_EQ(b.cpu()->exception_priority[41], 0x000D07D6);
    EXPECT_EQ(b.cpu()->exception_priority[73], 0x000D00B6);
}

// The order array lists the timers in the order their ids run from TIMER_TMU0, so index i must
// carry id TIMER_TMU0 + i. After reset only the last one, the RTC timer, is armed:
// 7812500000000000 attoseconds is 1/128 of a second.
TEST(Core, StartCreatesTheNineTimersAndResetArmsOnlyTheClock)
{
    bare b;
    const sh_cpu *c = b.cpu();
    const sched_timer *const order[] = {c->tmu_timer[0], c->tmu_timer[1],  c->tmu_timer[2],
                                        c->dma_timer[0], c->dma_timer[1],  c->dma_timer[2],
                                        c->dma_timer[3], c->refresh_timer, c->rtc_timer};
    for (int i = 0; i < 9; i++) {
        ASSERT_NE(order[i], nullptr);
        EXPECT_EQ(order[i]->id, TIMER_TMU0 + i);
        EXPECT_EQ(order[i]->user, c);
    }
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(timer_remaining(order[i]), SCHED_TIME_NEVER) << i;
    const sched_time rtc = timer_remaining(c->rtc_timer);
    EXPECT_EQ(rtc.seconds, 0);
    EXPECT_EQ(rtc.attoseconds, 7812500000000000);
}

// Each row sets the input clock and the md pins on a fresh record and checks the three derived
// clocks and the slave flag. In the first row, 102.4 MHz gives a bus and peripheral clock of a
// quarter, 25.6 MHz. Rows with a clock of zero or below come out at 200, 100 and 50 MHz.
TEST(Core, ClockConfiguration)
{
    struct row {
        int32_t clock;
        int md0, md1, md2, md7;
        uint32_t cpu, bus, pm, slave;
    };
    const row rows[] = {
        {102400000, 0, 0, 0, 1, 102400000, 25600000, 25600000, 0}, // this board
        {102400000, 1, 0, 0, 0, 102400000, 17066666, 17066666, 1},
        {120000000, 0, 1, 0, 1, 120000000, 40000000, 20000000, 0},
        {120000000, 1, 1, 0, 1, 120000000, 40000000, 20000000, 0},
        {120000000, 0, 0, 1, 1, 120000000, 60000000, 30000000, 0},
        {120000000, 1, 0, 1, 1, 120000000, 60000000, 30000000, 0},
        {120000000, 0, 1, 1, 1, 7, 8, 9, 0}, // modes 6 and 7 leave the clocks alone
        {0, 0, 0, 0, 1, 200000000, 100000000, 50000000, 0},
        {-5, 0, 0, 0, 0, 200000000, 100000000, 50000000, 0},
    };
    for (const row &r : rows) {
        flat_cpu f;
        sh_cpu *c = f.cpu.get();
        c->clock = r.clock;
        c->md[0] = r.md0, c->md[1] = r.md1, c->md[2] = r.md2, c->md[7] = r.md7;
        // Sentinel values show which clocks sh_configure_clocks rewrote: the mode-6 row expects 7,
        // 8 and 9 back unchanged.
        c->cpu_clock = 7, c->bus_clock = 8, c->pm_clock = 9;
        sh_configure_clocks(c);
        EXPECT_EQ(c->cpu_clock, r.cpu) << r.clock << " " << r.md0 << r.md1 << r.md2;
        EXPECT_EQ(c->bus_clock, r.bus) << r.clock << " " << r.md0 << r.md1 << r.md2;
        EXPECT_EQ(c->pm_clock, r.pm) << r.clock << " " << r.md0 << r.md1 << r.md2;
        EXPECT_EQ(c->is_slave, r.slave) << r.clock;
    }
}

// With ROM full of NOPs, a budget of 1000 runs 1000 one-cycle instructions, leaves icount at
// exactly 0 and moves pc 2 bytes per instruction, to 0xA00007D0.
TEST(Core, ABudgetOfOneCycleInstructionsRunsExactlyThatMany)
{
    bare b;
    b.S().icount = 1000;
    sh_run(b.cpu());
    EXPECT_EQ(b.S().icount, 0);
    EXPECT_EQ(b.cpu()->insns_interp, 1000u);
    EXPECT_EQ(b.cpu()->cycles_interp, 1000u);
    EXPECT_EQ(b.cpu()->cycles_native, 0u);
    EXPECT_EQ(b.S().pc, 0xA0000000u + 2000);
}

// m_cpu_off makes sh_run drain icount to zero without executing or counting a single instruction.
TEST(Core, StoppedCpuSpendsItsBudgetWithoutRunning)
{
    bare b;
    b.S().m_cpu_off = 1;
    b.S().icount = 50;
    sh_run(b.cpu());
    EXPECT_EQ(b.S().icount, 0);
    EXPECT_EQ(b.cpu()->insns_interp, 0u);
}

// Shared by the lookup tests. `pcs` records each pc the hook was asked about, `give` is returned
// when pc equals `at`, and `calls` and `entry_seen` record what the compiled entry saw (-1 means
// it never ran).
struct lookup_log {
    std::vector<uint32_t> pcs;
    rc_entry_fn give = nullptr;
    uint32_t at = 0;
    int calls = 0;
    int entry_seen = -1;
};
// A global because the compiled entry is a plain function pointer whose first argument is the CPU,
// not the log.
lookup_log *g_lookup;

// Runs the same ROM with and without a hook that always misses and requires identical results. The
// lookups must land exactly on the pcs that start instructions outside a delay slot.
TEST(Core, LookupThatAlwaysMissesBehavesLikeThePureInterpreter)
{
    // 0x100: BRA 0x108 with its slot; every lookup misses.
    std::vector<uint16_t> code(0x100 / 2 + 8, 0x0009);
    // BRA's target is pc + 4 + 2 × disp: 0 + 4 + 2 × 0x7E = 0x100.
    code[0] = 0xA07E; // bra 0x100
    // 0x100 + 4 + 2 × 2 = 0x108, so 0x104 and 0x106 are never executed.
    code[0x100 / 2] = 0xA002;
    bare with_hook(code), plain(code);
    lookup_log log;
    with_hook.cpu()->block_lookup = [](void *ctx, uint32_t pc, uint32_t *) -> rc_entry_fn {
        static_cast<lookup_log *>(ctx)->pcs.push_back(pc);
        return nullptr;
    };
    with_hook.cpu()->block_lookup_ctx = &log;
    with_hook.S().icount = plain.S().icount = 12;
    sh_run(with_hook.cpu());
    sh_run(plain.cpu());
    // Comparing the whole S_ byte for byte means a missing lookup may not change any register,
    // including ea and icount.
    EXPECT_EQ(0, std::memcmp(&with_hook.S(), &plain.S(), sizeof(S_)));
    EXPECT_EQ(with_hook.cpu()->insns_interp, plain.cpu()->insns_interp);
    EXPECT_EQ(with_hook.cpu()->cycles_interp, plain.cpu()->cycles_interp);
    EXPECT_EQ(with_hook.cpu()->cycles_native, 0u);
    // No lookup is made for a delay slot (0xA0000002 and 0xA0000102).
    const std::vector<uint32_t> expected = {0xA0000000, 0xA0000100, 0xA0000108, 0xA000010A,
                                            0xA000010C, 0xA000010E, 0xA0000110, 0xA0000112};
    EXPECT_EQ(log.pcs, expected);
}

// The hook hits only at 0xA0000010, reached after eight NOPs. The entry charges 5 cycles and jumps
// to 0xA0000020, so the remaining 20 - 8 - 5 = 7 NOPs end at 0xA0000020 + 14.
TEST(Core, CompiledEntryRunsInPlaceOfTheInterpreter)
{
    bare b;
    lookup_log log;
    g_lookup = &log;
    log.at = 0xA0000010;
    // D arrives as the CPU, so the entry checks that S is that CPU's own register record.
    log.give = [](void *D, S_ *S, int k) {
        g_lookup->calls++;
        g_lookup->entry_seen = k;
        EXPECT_EQ(S, &static_cast<sh_cpu *>(D)->regs);
        S->icount -= 5;
        S->pc = 0xA0000020;
    };
    b.cpu()->block_lookup = [](void *ctx, uint32_t pc, uint32_t *entry) -> rc_entry_fn {
        lookup_log *l = static_cast<lookup_log *>(ctx);
        if (pc != l->at)
            return nullptr;
        *entry = 3;
        return l->give;
    };
    b.cpu()->block_lookup_ctx = &log;
    b.S().icount = 20;
    sh_run(b.cpu());
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.entry_seen, 3);
    EXPECT_EQ(b.cpu()->blocks_native, 1u);
    EXPECT_EQ(b.cpu()->cycles_native, 5u);
    EXPECT_EQ(b.cpu()->cycles_interp, 15u); // 8 instructions before, 7 after
    EXPECT_EQ(b.cpu()->insns_interp, 15u);
    EXPECT_EQ(b.S().pc, 0xA0000020u + 14);
}

// insn_hook receives the full P2 pc, while debugger_hook receives ppc already reduced to 29 bits.
// With a debugger hook set, the block lookup is never consulted.
TEST(Core, HooksSeeEveryInterpretedInstructionAndTheDebuggerBlocksCompiledCode)
{
    // Static, because captureless lambdas stand in for the hook function pointers and cannot hold
    // references.
    static std::vector<uint32_t> seen_insn, seen_debug;
    seen_insn.clear();
    seen_debug.clear();
    bare b;
    int lookups = 0;
    b.cpu()->block_lookup_ctx = &lookups;
    b.cpu()->block_lookup = [](void *ctx, uint32_t, uint32_t *) -> rc_entry_fn {
        ++*static_cast<int *>(ctx);
        return nullptr;
    };
    b.cpu()->insn_hook = [](sh_cpu *, uint32_t pc) { seen_insn.push_back(pc); };
    b.cpu()->debugger_hook = [](sh_cpu *, uint32_t ppc) { seen_debug.push_back(ppc); };
    b.S().icount = 3;
    sh_run(b.cpu());
    EXPECT_EQ(seen_insn, (std::vector<uint32_t>{0xA0000000, 0xA0000002, 0xA0000004}));
    EXPECT_EQ(seen_debug, (std::vector<uint32_t>{0x00000000, 0x00000002, 0x00000004}));
    EXPECT_EQ(lookups, 0);
}

// 0x5210 is MOV.L @(0,R1),R2 and 0x5212 uses displacement 2, that is 8 bytes. An address below
// 0xE0000000 loses its top three bits; one at or above it passes unchanged. 0xFFFFFFFC + 8 wraps
// to 4, which is then below 0xE0000000 and stays 4.
TEST(Core, DataAddressRule)
{
    struct row {
        uint32_t rm;
        uint16_t op; // MOV.L @(d4*4,R1),R2 forms
        uint32_t seen;
    };
    const row rows[] = {
        {0x8C001234, 0x5210, 0x0C001234}, {0xAC001234, 0x5210, 0x0C001234}, {0x0C001234, 0x5210, 0x0C001234},
        {0xFFFFFFD0, 0x5210, 0xFFFFFFD0}, {0xDFFFFFFF, 0x5210, 0x1FFFFFFF}, {0xE0000000, 0x5210, 0xE0000000},
        {0xFFFFFFFC, 0x5212, 0x00000004}, // the sum wraps
        {0x0C000002, 0x5210, 0x0C000002}, // not aligned down
    };
    for (const row &r : rows) {
        flat_cpu f;
        f.S().r[1] = r.rm;
        f.exec(r.op);
        ASSERT_EQ(f.reads.size(), 1u);
        EXPECT_EQ(f.reads[0], r.seen) << std::hex << r.rm;
        // The expected ea is computed in uint32_t, so it wraps just as the core's sum does.
        EXPECT_EQ(f.S().ea, r.rm + (r.op & 15) * 4) << "ea keeps the unmasked address";
    }
    // The same rule through the core's access functions.
    flat_cpu f;
    // The flat memory masks with 0xFFFF anyway, so the check falls on the logged callback
    // addresses, not on the data.
    sh_write16(f.cpu.get(), 0x8C00FFF0, 0x1234);
    EXPECT_EQ(f.writes.back(), 0x0C00FFF0u);
    EXPECT_EQ(sh_read16(f.cpu.get(), 0xAC00FFF0), 0x1234);
    EXPECT_EQ(f.reads.back(), 0x0C00FFF0u);
}

// The bare machine serves a misaligned access as the board does: from the
// aligned halfword, long word or group that holds the address, never byte by
// byte across it, so the interpreter and compiled code (which reads the
// aligned unit) agree.
TEST(Core, BareMachineRoundsMisalignedAccessesDownLikeTheBoard)
{
    bare b;
    sh_cpu *c = b.cpu();
    // Seeds two adjacent long words; every later read is compared against these or the writes
    // below.
    sh_write32(c, 0x0C0000E8, 0x871C1CBE);
    sh_write32(c, 0x0C0000EC, 0xA1B2C3D4);
    EXPECT_EQ(sh_read16(c, 0x0C0000E9), 0x871C); // not 0x1CBE
    EXPECT_EQ(sh_read32(c, 0x0C0000EA), 0x871C1CBEu);
    EXPECT_EQ(sh_read32(c, 0x0C0000EF), 0xA1B2C3D4u);
    EXPECT_EQ(sh_read16(c, 0x0000000B), sh_read16(c, 0x0000000A)); // ROM alike
    // Rounded down to 0x0C0000EC, so it replaces the upper halfword of the long word there.
    sh_write16(c, 0x0C0000ED, 0x5566);
    EXPECT_EQ(sh_read32(c, 0x0C0000EC), 0x5566C3D4u);
    // Lands on 0x0C0000E8 and leaves the following long word untouched.
    sh_write32(c, 0x0C0000E9, 0x01020304);
    EXPECT_EQ(sh_read32(c, 0x0C0000E8), 0x01020304u);
    EXPECT_EQ(sh_read32(c, 0x0C0000EC), 0x5566C3D4u);
    // MOV.W @R2+,R1 with R2 = 0x0C0000E9 reads the halfword at 0x0C0000E8.
    b.S().r[2] = 0x0C0000E9;
    // 0x6125 loads the halfword at 0x0C0000E8, which is 0x0102 from the write above and is
    // sign-extended as positive. The post-increment adds 2 to the unrounded 0x0C0000E9.
    sh_execute_opcode(c, 0x6125);
    EXPECT_EQ(b.S().r[1], 0x00000102u);
    EXPECT_EQ(b.S().r[2], 0x0C0000EBu);
}

TEST(Core, InstructionFetchAlwaysReducesTo29Bits)
{
    static std::vector<uint32_t> fetches;
    fetches.clear();
    flat_cpu f;
    // Replaces the bus read16 installed by the fixture, so only instruction fetches go through
    // this hook.
    f.cpu->read16 = [](void *, uint32_t a) -> uint16_t {
        fetches.push_back(a);
        return 0x0009;
    };
    // A single NOP fetched from P4: both the fetch address and m_ppc must come out with the top
    // three bits cleared.
    f.S().pc = 0xFFFFFFF0; // P4: data accesses would keep it
    f.S().icount = 1;
    sh_run(f.cpu.get());
    EXPECT_EQ(fetches, std::vector<uint32_t>{0x1FFFFFF0});
    EXPECT_EQ(f.S().m_ppc, 0x1FFFFFF0u);
}

} // namespace
