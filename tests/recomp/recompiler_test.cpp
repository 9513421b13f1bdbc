// The recompiler record: lookup, invalidation, verification, reset, aliases,
// the code-map counts, and the runtime entry points.
#include "recomp/rc_runtime.h"
#include "tests/recomp/rc_fixture.h"

namespace {

using Record = RecompilerTest;

TEST_F(Record, LookupMissesQueueEachEvenAddressInsideOnce)
{
    int32_t k = -1;
    EXPECT_EQ(rc_lookup(rc, 0xA0000101, &k), nullptr); // odd
    EXPECT_EQ(rc_lookup(rc, 0x10000000, &k), nullptr); // neither ROM nor RAM
    EXPECT_TRUE(rc->misses.empty());
    EXPECT_EQ(rc_lookup(rc, 0xA0000100, &k), nullptr);
    EXPECT_EQ(rc_lookup(rc, 0xA0000100, &k), nullptr);
    EXPECT_EQ(rc->misses, std::vector<uint32_t>{0xA0000100});
    EXPECT_EQ(state(0xA0000100), RC_HW_QUEUED);
    rc->shared.exit_req = 1;
    rc_lookup(rc, 0xA0000100, &k);
    EXPECT_EQ(rc->shared.exit_req, 0); // every lookup clears it
}

TEST_F(Record, AnotherAreaAliasMissesAndIsTranslatedAnew)
{
    code(0x100, {OP_NOP, OP_SLEEP});
    ASSERT_TRUE(compile({0xA0000100}));
    int32_t k = -1;
    ASSERT_NE(rc_lookup(rc, 0xA0000100, &k), nullptr);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(rc_lookup(rc, 0x80000100, &k), nullptr);
    EXPECT_EQ(rc->misses, std::vector<uint32_t>{0x80000100});
    // The new module takes the slots over; the old one stays live.
    ASSERT_TRUE(compile({0x80000100}));
    EXPECT_NE(entry(0x80000100), nullptr);
    EXPECT_EQ(entry(0xA0000100), nullptr);
    EXPECT_EQ(rc->modules.size(), 2u);
    EXPECT_TRUE(rc->modules[0].live && rc->modules[1].live);
}

TEST_F(Record, WriteIntoTranslatedRamKillsEveryModuleHoldingIt)
{
    const uint32_t at = FX_RAM_BASE + 0x100;
    code(at, {0x7101, 0x7201, OP_SLEEP});
    ASSERT_TRUE(compile({0x8C000100}));
    ASSERT_TRUE(compile({0xAC000100}));
    EXPECT_EQ(count(at + 2), 2);
    rc_invalidate(rc, at + 3, 1); // one byte inside the second instruction
    EXPECT_EQ(rc->shared.exit_req, 1);
    EXPECT_FALSE(rc->modules[0].live);
    EXPECT_FALSE(rc->modules[1].live);
    EXPECT_EQ(count(at), 0);
    EXPECT_EQ(count(at + 2), 0);
    EXPECT_EQ(entry(0xAC000100), nullptr);
    int32_t k;
    EXPECT_EQ(rc_lookup(rc, 0xAC000100, &k), nullptr); // killed entries are not found
    EXPECT_NE(rc->modules[1].m, nullptr);              // the code stays until the next translate step
    rc->shared.exit_req = 0;
    rc_invalidate(rc, at + 3, 1); // counts are 0 now: nothing to do
    EXPECT_EQ(rc->shared.exit_req, 0);
}

// Killing a module forgets what lookups and generation knew of its
// halfwords: a queued alias or a branch left to the interpreter is looked at
// afresh, since the code there may have changed.
TEST_F(Record, KillingAModuleForgetsWhatWasKnownOfItsHalfwords)
{
    const uint32_t at = FX_RAM_BASE + 0x100;
    code(at, {0x7101, 0x7201, 0x7301, OP_SLEEP});
    ASSERT_TRUE(compile({0x8C000100}));
    int32_t k;
    EXPECT_EQ(rc_lookup(rc, 0xAC000102, &k), nullptr); // another alias misses and is queued
    EXPECT_EQ(state(at + 2), RC_HW_QUEUED);
    // As generation marks a delayed branch whose slot it cannot translate.
    rc->hw_state[size_t(rc_halfword_index(rc, at + 4))] = RC_HW_UNTRANSLATABLE;
    rc_invalidate(rc, at + 6, 2);
    ASSERT_FALSE(rc->modules[0].live);
    for (uint32_t a = at; a < at + 8; a += 2)
        EXPECT_EQ(state(a), RC_HW_UNKNOWN) << std::hex << a;
    // So the alias is queued again.
    EXPECT_EQ(rc_lookup(rc, 0xAC000102, &k), nullptr);
    EXPECT_EQ(rc->misses, (std::vector<uint32_t>{0xAC000102, 0xAC000102}));
    EXPECT_EQ(state(at + 2), RC_HW_QUEUED);
}

// Compiled code reads the directory, the entry table and the code map through
// the shared context: after every installation (the entry table grows and
// moves) those pointers are the tables' current ones.
TEST_F(Record, InstallationKeepsTheSharedTablePointersCurrent)
{
    std::vector<const E_ *> tables;
    for (uint32_t i = 0; i < 40; i++) {
        code(0x100 + 8 * i, {0x7101, OP_SLEEP});
        ASSERT_TRUE(compile({0xA0000100 + 8 * i}));
        EXPECT_EQ(rc->shared.ents, rc->ents.data()) << "after module " << i;
        EXPECT_EQ(rc->shared.dir, rc->dir.data()) << "after module " << i;
        EXPECT_EQ(rc->shared.codemap, rc->codemap.data()) << "after module " << i;
        if (tables.empty() || tables.back() != rc->ents.data())
            tables.push_back(rc->ents.data());
    }
    EXPECT_GT(tables.size(), 2u); // the entry table moved as it grew
    rc_reset(rc);
    EXPECT_EQ(rc->shared.ents, rc->ents.data());
    // Compiled code still runs from the moved tables: module 0 runs on into
    // module 1's code through the entry table.
    code(0x100, {0x7101, OP_NOP, OP_NOP, OP_NOP});
    ASSERT_TRUE(compile({0xA0000108}));
    for (uint32_t i = 0; i < 40; i++) {
        code(0x200 + 8 * i, {0x7201, OP_SLEEP});
        ASSERT_TRUE(compile({0xA0000200 + 8 * i}));
    }
    ASSERT_TRUE(compile({0xA0000100}));
    m.cpu->regs.r[1] = 0;
    run(0xA0000100, 10);
    EXPECT_EQ(m.cpu->regs.r[1], 2u);
    EXPECT_GT(m.cpu->blocks_native, 0u);
}

TEST_F(Record, InvalidationOfNothingOrOfNoCode)
{
    code(FX_RAM_BASE, {0x7101, OP_SLEEP});
    ASSERT_TRUE(compile({0x8C000000}));
    rc_invalidate(rc, FX_RAM_BASE, 0); // length 0
    rc_invalidate(rc, 0, 0);           // length 0 at address 0 would wrap
    rc_invalidate(rc, FX_RAM_BASE + 0x40, 4);
    EXPECT_TRUE(rc->modules[0].live);
    EXPECT_EQ(rc->shared.exit_req, 0);
}

TEST_F(Record, VerificationKillsOnlyChangedModules)
{
    code(FX_RAM_BASE + 0x10, {0x7101, OP_SLEEP});
    code(FX_RAM_BASE + 0x20, {0x7201, OP_SLEEP});
    code(0x40, {0x7301, OP_SLEEP});
    ASSERT_TRUE(compile({0x8C000010}));
    ASSERT_TRUE(compile({0x8C000020}));
    ASSERT_TRUE(compile({0x80000040}));
    rc_verify_modules(rc); // nothing changed
    EXPECT_TRUE(rc->modules[0].live && rc->modules[1].live && rc->modules[2].live);
    EXPECT_EQ(rc->shared.exit_req, 1);
    m.put16(FX_RAM_BASE + 0x22, OP_NOP); // as a loaded state would
    rc_verify_modules(rc);
    EXPECT_TRUE(rc->modules[0].live);
    EXPECT_FALSE(rc->modules[1].live);
    EXPECT_TRUE(rc->modules[2].live);
}

TEST_F(Record, ResetDiscardsModulesButKeepsTheGeneratedCount)
{
    code(0x100, {0x7101, OP_SLEEP});
    ASSERT_TRUE(compile({0xA0000100}));
    int32_t k;
    rc_lookup(rc, 0xA0000200, &k);
    EXPECT_EQ(rc->modules_installed, 1u);
    EXPECT_EQ(rc->insns_installed, 2u);
    rc_reset(rc);
    EXPECT_EQ(rc->modules_generated, 1u);
    EXPECT_EQ(rc->modules_installed, 0u);
    EXPECT_EQ(rc->insns_installed, 0u);
    EXPECT_TRUE(rc->modules.empty() && rc->misses.empty());
    EXPECT_EQ(rc->ents.size(), 1u);
    EXPECT_EQ(entry(0xA0000100), nullptr);
    EXPECT_EQ(state(0xA0000200), RC_HW_UNKNOWN);
}

// More live modules than a code-map byte can count: the count stays at 255
// instead of wrapping, so a write still finds the code.
TEST_F(Record, CodeMapCountSaturates)
{
    const uint32_t at = FX_RAM_BASE + 0x100;
    code(at, {0x7101, OP_SLEEP});
    for (int i = 0; i < 260; i++)
        ASSERT_TRUE(compile({(i & 1 ? 0x8C000000u : 0xAC000000u) | 0x100}));
    EXPECT_EQ(rc->modules.size(), 260u);
    EXPECT_EQ(count(at), 255);
    rc_invalidate(rc, at, 2);
    for (const rc_module &mod : rc->modules)
        EXPECT_FALSE(mod.live);
    EXPECT_EQ(count(at), 255); // no longer known: stays until the next reset
    rc_reset(rc);
    EXPECT_EQ(count(at), 0);
}

TEST_F(Record, RuntimeEntryPoints)
{
    static_assert(noexcept(rc_rb(nullptr, 0)) &&noexcept(rc_codew(nullptr, 0, 0)));
    sh_cpu *cpu = m.cpu.get();
    m.put16(0x10, 0x80FF);
    EXPECT_EQ(rc_rb(cpu, 0x80000010), 0x80u); // zero-extended
    EXPECT_EQ(rc_rw(cpu, 0x10), 0x80FFu);
    rc_wb(cpu, 0x10000000, 0x1234);
    rc_ww(cpu, 0x10000002, 0x12345678);
    ASSERT_EQ(m.log.size(), 2u);
    EXPECT_EQ(m.log[0].value, 0x34u);
    EXPECT_EQ(m.log[1].value, 0x5678u);

    // No source requesting, or one refused by the mask: pc stays.
    cpu->regs.pc = 0x8C000100;
    cpu->regs.sr = 0x400000F0;
    rc_irq(cpu);
    sh_set_input_line(cpu, 0, 1);
    rc_irq(cpu);
    EXPECT_EQ(cpu->regs.pc, 0x8C000100u);
    cpu->regs.sr = 0x40000000;
    rc_irq(cpu);
    EXPECT_EQ(cpu->regs.pc, cpu->regs.vbr + 0x600);

    // rc_exec runs one instruction on the interpreter.
    cpu->regs.r[1] = 5;
    rc_exec(cpu, 0x7103);
    EXPECT_EQ(cpu->regs.r[1], 8u);
}

TEST(RecordLifetime, CodeWriteAfterDestructionDoesNothing)
{
    rc_recompiler *a = rc_create();
    EXPECT_EQ(rc_current, a);
    rc_recompiler *b = rc_create();
    EXPECT_EQ(rc_current, b);
    rc_delete(a); // not the current one: stays
    EXPECT_EQ(rc_current, b);
    rc_delete(b);
    EXPECT_EQ(rc_current, nullptr);
    rc_codew(nullptr, 0x0C000000, 4);
}

} // namespace
