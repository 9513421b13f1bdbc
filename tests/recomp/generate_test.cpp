// Module text generation: discovery from the misses, the shape of the text,
// the code-write test of the write macros, and the module dumps.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "recomp/rc_generate.h"
#include "tests/recomp/rc_fixture.h"

namespace {

using Generate = RecompilerTest;

std::set<uint32_t> addrs(const rc_job &job)
{
    std::set<uint32_t> s;
    for (const rc_insn &r : job.insns)
        s.insert(r.addr);
    return s;
}

TEST_F(Generate, NothingToTranslate)
{
    rc_job job;
    EXPECT_FALSE(rc_generate(rc, {0xA0000101, 0x10000000, 0x0C800000, 0xE0001000 | 0x10000000}, &job));
    EXPECT_EQ(rc->modules_generated, 0u);
    EXPECT_TRUE(job.source.empty());
}

TEST_F(Generate, AliasesAreSeparateRecordsWithTheirOwnLabels)
{
    code(0x100, {0x7101, OP_SLEEP});
    rc_job job;
    ASSERT_TRUE(rc_generate(rc, {0xA0000100, 0x80000100}, &job));
    EXPECT_EQ(addrs(job), (std::set<uint32_t>{0x80000100, 0x80000102, 0xA0000100, 0xA0000102}));
    EXPECT_NE(job.source.find("LA0000100:\n"), std::string::npos);
    EXPECT_NE(job.source.find("L80000100:\n"), std::string::npos);
    EXPECT_EQ(job.insns.front().addr, 0x80000100u); // sorted
    EXPECT_EQ(rc->modules_generated, 1u);
}

TEST_F(Generate, WalksFollowDirectBranchesOnly)
{
    // 0x100 BSR 0x120; slot; 0x104 BRA 0x140; slot; 0x108 not reached
    // 0x120 JSR @R1; slot; 0x124 RTS; slot; 0x128 not reached
    // 0x140 BT 0x160; 0x142 SLEEP; 0x160 SLEEP
    code(0x100, {0xB00E, OP_NOP, 0xA01C, OP_NOP, 0x7101});
    code(0x120, {0x410B, OP_NOP, OP_RTS, OP_NOP, 0x7101});
    code(0x140, {0x890E, OP_SLEEP});
    code(0x160, {OP_SLEEP});
    rc_job job;
    ASSERT_TRUE(rc_generate(rc, {0x100}, &job));
    EXPECT_EQ(addrs(job), (std::set<uint32_t>{0x100, 0x104, 0x120, 0x124, 0x140, 0x142, 0x160}));
    for (const rc_insn &r : job.insns) {
        if (r.addr == 0x100) {
            EXPECT_EQ(r.slot_opcode, OP_NOP);
        }
    }
}

TEST_F(Generate, BranchWithABranchInItsSlotIsLeftToTheInterpreter)
{
    code(0xFE, {0x7101, 0xA002, OP_RTS, OP_SLEEP});
    rc_job job;
    EXPECT_FALSE(rc_generate(rc, {0x100}, &job));
    EXPECT_EQ(state(0x100), RC_HW_UNTRANSLATABLE);
    // A later walk stops there too.
    ASSERT_TRUE(rc_generate(rc, {0xFE}, &job));
    EXPECT_EQ(addrs(job), (std::set<uint32_t>{0xFE}));
}

TEST_F(Generate, LastHalfwordOfARegionIsNeverTranslated)
{
    code(FX_ROM - 4, {OP_NOP, OP_NOP});
    code(FX_RAM_BASE + FX_RAM - 4, {OP_NOP, OP_NOP});
    rc_job job;
    ASSERT_TRUE(rc_generate(rc, {FX_ROM - 4, FX_ROM - 2, 0x8C000000 | (FX_RAM - 4), 0x8C000000 | (FX_RAM - 2)}, &job));
    EXPECT_EQ(addrs(job), (std::set<uint32_t>{FX_ROM - 4, 0x8C000000 | (FX_RAM - 4)}));
}

// No module holds more than RC_MODULE_MAX_INSNS records: the limit ends the
// walk under way as well as the discovery. Memory without branches would
// otherwise make one walk run to the end of its region (zero-filled RAM, the
// 0xFFFF padding of a ROM: millions of records on the board). The machine has
// the board's sizes; discovery alone is checked, so a walk that ignores the
// limit fails here in a few seconds rather than building such a module.
TEST(GenerateLimit, NoModuleHoldsMoreThanTheLimit)
{
    constexpr uint32_t MAX = RC_MODULE_MAX_INSNS, ROM = 0x400000, RAM = 0x800000;
    // A: 23,998 NOPs and a SLEEP; B: 10 instructions; C: 1.
    constexpr uint32_t A = 0x100, B = 0xF000, C = 0xF100;
    const struct {
        const char *what;
        std::vector<uint32_t> misses; // popped last first
        uint32_t first, last;         // of the records
    } cases[] = {
        {"zero-filled RAM", {0x8C1D177A}, 0x8C1D177A, 0x8C1D177A + 2 * (MAX - 1)},
        {"ROM padding", {0x2177A}, 0x2177A, 0x2177A + 2 * (MAX - 1)},
        // A's walk ends one record short of the limit; B's is cut after its
        // first record and C is never popped.
        {"a walk started below the limit", {C, B, A}, A, B},
    };
    for (const auto &c : cases) {
        rc_test_machine big(ROM, RAM, 0);
        big.attach_recompiler();
        for (uint32_t a = 0x20000; a < ROM; a += 2)
            big.put16(a, 0xFFFF);
        for (uint32_t i = 0; i < 23998; i++)
            big.put16(A + 2 * i, OP_NOP);
        big.put16(A + 2 * 23998, OP_SLEEP);
        for (uint32_t i = 0; i < 9; i++)
            big.put16(B + 2 * i, OP_NOP);
        big.put16(B + 18, OP_SLEEP);
        big.put16(C, OP_SLEEP);
        const std::vector<rc_insn> recs = rc_discover(big.rc, c.misses);
        ASSERT_FALSE(recs.empty()) << c.what;
        EXPECT_EQ(recs.size(), size_t(MAX)) << c.what;
        EXPECT_EQ(recs.front().addr, c.first) << c.what;
        EXPECT_EQ(recs.back().addr, c.last) << c.what;
    }
}

// A module cut at the limit ends on a plain instruction, which leaves for the
// next address: the run loop misses there and the interpreter goes on, with
// the same result as the interpreter alone.
TEST(GenerateLimit, AModuleCutAtTheLimitLeavesForTheNextAddress)
{
    constexpr uint32_t MAX = RC_MODULE_MAX_INSNS, RUN = MAX + 100, AT = 0x8C000000, CUT = AT + 2 * MAX;
    rc_test_machine interp(0x1000, 0x20000, 0), comp(0x1000, 0x20000, 0);
    for (rc_test_machine *m : {&interp, &comp}) {
        for (uint32_t i = 0; i < RUN; i++)
            m->put16(FX_RAM_BASE + 2 * i, 0x7101); // ADD #1,R1
        m->put16(FX_RAM_BASE + 2 * RUN, OP_SLEEP);
    }
    comp.attach_recompiler();
    rc_job job;
    ASSERT_TRUE(rc_generate(comp.rc, {AT}, &job));
    ASSERT_EQ(job.insns.size(), size_t(MAX));
    // The last ADD stores the next address and its own, and returns.
    char leave[80];
    std::snprintf(leave, sizeof leave, "S->pc = 0x%X; S->m_ppc = 0x%X; return;\n", CUT, (CUT - 2) & RC_AREA_MASK);
    EXPECT_NE(job.source.find(leave), std::string::npos);
    rc_job_compile(&job);
    ASSERT_EQ(job.error, "");
    ASSERT_TRUE(rc_install(comp.rc, &job));
    for (rc_test_machine *m : {&interp, &comp}) {
        m->cpu->regs.pc = AT;
        m->cpu->regs.icount = 2 * RUN;
        sh_run(m->cpu.get());
    }
    EXPECT_EQ(rc_regs_diff(interp.cpu->regs, comp.cpu->regs), "");
    EXPECT_EQ(comp.cpu->regs.r[1], RUN);
    EXPECT_EQ(comp.cpu->cycles_native, uint64_t(MAX));
    ASSERT_FALSE(comp.rc->misses.empty());
    EXPECT_EQ(comp.rc->misses.front(), CUT);
}

TEST_F(Generate, ExitsAndLabels)
{
    // 0x100 ADD; 0x102 ADD; 0x104 MOVA (reads S->pc); 0x106 ADD, then code that is not translated.
    code(0x100, {0x7101, 0x7201, 0xC701, 0x7301});
    code(0x108, {0xA002, OP_RTS});
    rc_job job;
    ASSERT_TRUE(rc_generate(rc, {0x100}, &job));
    const std::string &t = job.source;
    // The first ADD falls through to the next label: nothing between its block and L102.
    const size_t l100 = t.find("L100:\n"), l102 = t.find("L102:\n");
    ASSERT_NE(l102, std::string::npos);
    const std::string first = t.substr(l100, l102 - l100);
    EXPECT_EQ(first.find("goto"), first.rfind("goto DYN; }")); // only the interrupt path leaves
    EXPECT_NE(first.find("E0:;"), std::string::npos);          // every template gets its end label
    // MOVA stores its pc first and leaves through a dynamic exit.
    const size_t l104 = t.find("L104:\n"), l106 = t.find("L106:\n");
    const std::string mova = t.substr(l104, l106 - l104);
    EXPECT_NE(mova.find("S->pc = PCV;\n"), std::string::npos);
    EXPECT_NE(mova.find("if (S->pc == 0x106) goto L106;\nS->m_ppc = 0x104; goto DYN;\n"), std::string::npos);
    // The last one returns with the next address and its own.
    EXPECT_NE(t.find("E3:;\n}\n"), std::string::npos);
    EXPECT_NE(t.find("S->pc = 0x108; S->m_ppc = 0x106; return;\n"), std::string::npos);
    EXPECT_EQ(t.find("@"), std::string::npos);
}

// A long-word store whose first halfword holds no code and whose second does
// reports a write of 4 bytes, and the module returns right after it.
TEST_F(Generate, LongWriteOverHalfTranslatedWordInvalidates)
{
    const uint32_t at = FX_RAM_BASE + 0x200;
    // MOV.L R2,@R1; ADD #1,R3; SLEEP; then at +0x10: NOP; the code 0x7401 at +0x12
    code(at, {0x2122, 0x7301, OP_SLEEP});
    code(at + 0x10, {0x0000, 0x7401, OP_SLEEP});
    ASSERT_TRUE(compile({0x8C000000 | (0x212)}));
    ASSERT_TRUE(compile({0x8C000000 | (0x200)}));
    EXPECT_EQ(count(at + 0x10), 0);
    EXPECT_EQ(count(at + 0x12), 1);
    m.cpu->regs.r[1] = 0x8C000210;
    m.cpu->regs.r[2] = 0x00097402;
    run(0x8C000200, 100);
    EXPECT_FALSE(rc->modules[0].live);
    EXPECT_TRUE(rc->modules[1].live);
    EXPECT_EQ(m.cpu->regs.r[3], 1u); // the store's module returned, the next instruction ran after it
}

TEST_F(Generate, DumpsAreNumberedByGeneratedAndInstalledModules)
{
    // A folder of this process's own: other runs of the suite may be going on.
    char tmpl[] = "/tmp/vtq-recomp-dump-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    setenv("NB7K_RECOMP_DUMP", dir.c_str(), 1);
    code(0x100, {0x7101, OP_SLEEP});
    code(0x200, {0x7101, OP_SLEEP});
    rc_job job;
    ASSERT_TRUE(rc_generate(rc, {0x100}, &job));
    rc_job_compile(&job);
    ASSERT_TRUE(rc_install(rc, &job));
    rc_job second;
    ASSERT_TRUE(rc_generate(rc, {0x200}, &second));
    unsetenv("NB7K_RECOMP_DUMP");
    EXPECT_TRUE(std::filesystem::exists(dir / "module0.c"));
    EXPECT_TRUE(std::filesystem::exists(dir / "module2.c"));
    std::ifstream f(dir / "module2.c");
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), second.source);
    std::filesystem::remove_all(dir);
    // A folder that does not exist is skipped without a word.
    setenv("NB7K_RECOMP_DUMP", "/nonexistent/vtq", 1);
    rc_job third;
    EXPECT_TRUE(rc_generate(rc, {0x200}, &third));
    unsetenv("NB7K_RECOMP_DUMP");
}

TEST_F(Generate, ReplaceAllDoesNotRescanInsertedText)
{
    std::string s = "@n@ + @n@ @m@";
    rc_replace_all(s, "@n@", "@n@@n@");
    EXPECT_EQ(s, "@n@@n@ + @n@@n@ @m@");
    rc_replace_all(s, "@m@", "0x3");
    EXPECT_EQ(s, "@n@@n@ + @n@@n@ 0x3");
}

} // namespace
