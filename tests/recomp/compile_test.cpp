// Compilation, installation and the per-frame translate step: compiler
// messages, rejected installations, batches, the background compile and its
// hand-over, the translate debug line, and a delayed branch to address 0.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/recomp/rc_fixture.h"

namespace {

using Compile = RecompilerTest;

// Polls every 50 microseconds until no job is attached or the attached job's job_done reads 1;
// with no job it returns at once, so it can follow a translate that started nothing.
void wait_for_job(rc_recompiler *rc)
{
    while (rc->job && rc->job_done.load() != 1)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

TEST_F(Compile, CompilerMessagesBecomeTheError)
{
    rc_job job;
    job.source = "void m(void *D, struct S_ *S, int k) { undeclared_name = 1; }\n";
    // The source assigns to an undeclared variable, so compiling fails: the error must start with
    // "TinyCC: ", name the symbol, end in a newline and leave job.tcc null.
    rc_job_compile(&job);
    EXPECT_EQ(job.error.rfind("TinyCC: ", 0), 0u) << job.error;
    EXPECT_NE(job.error.find("undeclared_name"), std::string::npos);
    EXPECT_EQ(job.error.back(), '\n');
    EXPECT_EQ(job.tcc, nullptr);

    rc_job no_entry;
    // This source compiles but lacks the entry symbol, which gives a fixed message with no
    // trailing newline and again no compiler state.
    no_entry.source = "int f(void) { return 1; }\n";
    rc_job_compile(&no_entry);
    EXPECT_EQ(no_entry.error, "TinyCC: no entry symbol");
    EXPECT_EQ(no_entry.tcc, nullptr);
}

TEST_F(Compile, MessagesStopAfterTwoThousandCharacters)
{
    rc_job job;
    std::string src = "void m(void) {\n";
    // Each of the 400 calls to an undeclared function gives its own message, far past 2000
    // characters in all, and a syntax error follows them, so the limit on kept text is reached
    // well before the end.
    for (int i = 0; i < 400; i++)
        src += "undeclared_function_with_a_long_name_" + std::to_string(i) + "();\n";
    job.source = src + "}\nint x = ;\n";
    rc_job_compile(&job);
    ASSERT_FALSE(job.error.empty());
    EXPECT_GT(job.error.size(), 2000u);
    EXPECT_LT(job.error.size(), 2000u + 300u); // at most one message past the limit
}

TEST_F(Compile, ChangedMemoryRejectsTheJob)
{
    // ADD #1,R1 then SLEEP at RAM offset 0x40, generated through the 0x8C000040 alias.
    code(FX_RAM_BASE + 0x40, {0x7101, OP_SLEEP});
    rc_job job;
    ASSERT_TRUE(rc_generate(rc, {0x8C000040}, &job));
    rc_job_compile(&job);
    ASSERT_TRUE(job.error.empty()) << job.error;
    // Overwriting the SLEEP after compiling makes memory differ from what was generated, so
    // install refuses, frees the compiled state and leaves no module and no code count at 0x40.
    m.put16(FX_RAM_BASE + 0x42, OP_NOP);
    EXPECT_FALSE(rc_install(rc, &job));
    EXPECT_EQ(job.tcc, nullptr);
    EXPECT_TRUE(rc->modules.empty());
    EXPECT_EQ(rc->ents.size(), 1u);
    EXPECT_EQ(count(FX_RAM_BASE + 0x40), 0);
}

TEST_F(Compile, DelaySlotIsCountedAndVerifiedButHasNoEntry)
{
    // 0xAFFE is BRA with displacement -2, so its target is 0x40 + 4 - 4 = 0x40, a loop onto
    // itself; 0x7101 sits in its delay slot at 0x42.
    code(FX_RAM_BASE + 0x40, {0xAFFE, 0x7101});
    ASSERT_TRUE(compile({0x8C000040}));
    EXPECT_NE(entry(0x8C000040), nullptr);
    EXPECT_EQ(entry(0x8C000042), nullptr);
    EXPECT_EQ(count(FX_RAM_BASE + 0x42), 1);
    ASSERT_EQ(rc->modules[0].addrs, (std::vector<uint32_t>{0x8C000040, 0x8C000042}));
    // The slot's address is in the module's addrs, so changing its halfword makes
    // rc_verify_modules mark the module dead even though nothing enters there.
    m.put16(FX_RAM_BASE + 0x42, 0x7102);
    rc_verify_modules(rc);
    EXPECT_FALSE(rc->modules[0].live);
}

TEST_F(Compile, CompileNowRunsBatchesOfTwoThousand)
{
    // An empty list is a success that generates no module.
    EXPECT_TRUE(compile({}));
    EXPECT_EQ(rc->modules_generated, 0u);
    std::vector<uint32_t> entries;
    // 4500 single-SLEEP entries at separate words are split into batches of 2000, giving modules
    // of 2000, 2000 and 500 addresses.
    for (uint32_t i = 0; i < 4500; i++) {
        code(0x100 + 4 * i, {OP_SLEEP});
        entries.push_back(0x100 + 4 * i);
    }
    ASSERT_TRUE(compile(entries));
    EXPECT_EQ(rc->modules_installed, 3u);
    EXPECT_EQ(rc->modules[0].addrs.size(), 2000u);
    EXPECT_EQ(rc->modules[2].addrs.size(), 500u);
}

TEST_F(Compile, TranslateCompilesInTheBackgroundAndInstallsOnALaterCall)
{
    std::string error;
    EXPECT_TRUE(rc_translate(rc, &error)); // nothing to do
    EXPECT_EQ(rc->job, nullptr);
    std::vector<uint32_t> entries;
    // Each lookup of an untranslated address queues a miss; the kind written to k is not used.
    for (uint32_t i = 0; i < 2500; i++) {
        code(0x100 + 4 * i, {OP_SLEEP});
        int32_t k;
        rc_lookup(rc, 0x100 + 4 * i, &k);
    }
    ASSERT_EQ(rc->misses.size(), 2500u);
    // The first translate hands the first 2000 misses to a background job and keeps the last 500,
    // starting at 0x100 + 4 * 2000; the handed-over addresses stay RC_HW_UNKNOWN until their
    // module is installed.
    ASSERT_TRUE(rc_translate(rc, &error)) << error;
    ASSERT_NE(rc->job, nullptr);
    EXPECT_EQ(rc->misses.size(), 500u);
    EXPECT_EQ(rc->misses.front(), 0x100u + 4 * 2000);
    EXPECT_EQ(state(0x100 + 4 * 2000), RC_HW_UNKNOWN);
    EXPECT_EQ(state(0x100), RC_HW_UNKNOWN);
    wait_for_job(rc);
    ASSERT_TRUE(rc_translate(rc, &error)) << error; // installs, then starts the other 500
    EXPECT_EQ(rc->modules_installed, 1u);
    EXPECT_NE(entry(0x100), nullptr);
    ASSERT_NE(rc->job, nullptr);
    wait_for_job(rc);
    ASSERT_TRUE(rc_translate(rc, &error)) << error;
    EXPECT_EQ(rc->modules_installed, 2u);
    EXPECT_EQ(rc->job, nullptr);
}

TEST_F(Compile, TranslateWaitsForTheThreadBeforeFreeingKilledModules)
{
    code(FX_RAM_BASE, {0x7101, OP_SLEEP});
    ASSERT_TRUE(compile({0x8C000000}));
    // Invalidating two bytes of the module's code kills it, but its compiled code is freed only by
    // a translate that finds no job running.
    rc_invalidate(rc, FX_RAM_BASE, 2);
    ASSERT_FALSE(rc->modules[0].live);
    // A job that has not finished: nothing happens.
    rc_job *busy = new rc_job;
    rc->job = busy;
    std::string error;
    EXPECT_TRUE(rc_translate(rc, &error));
    EXPECT_NE(rc->modules[0].tcc, nullptr);
    // Once the job is detached, the next translate frees the dead module's compiled state, entry
    // function and address list.
    rc->job = nullptr;
    delete busy;
    EXPECT_TRUE(rc_translate(rc, &error));
    EXPECT_EQ(rc->modules[0].tcc, nullptr);
    EXPECT_EQ(rc->modules[0].m, nullptr);
    EXPECT_TRUE(rc->modules[0].addrs.empty());
}

TEST_F(Compile, FailedBackgroundCompileIsReported)
{
    // rc_start_compile only launches the work; a failure shows at the next translate, which
    // returns false with the compiler message, drops the job and sets job_done back to 0.
    rc_job *job = new rc_job;
    job->source = "this is not C\n";
    std::string error;
    ASSERT_TRUE(rc_start_compile(rc, job, &error));
    wait_for_job(rc);
    EXPECT_FALSE(rc_translate(rc, &error));
    EXPECT_EQ(error.rfind("TinyCC: ", 0), 0u) << error;
    EXPECT_EQ(rc->job, nullptr);
    EXPECT_EQ(rc->job_done.load(), 0);
}

TEST_F(Compile, DebugLineNamesTheFirstEightMisses)
{
    // With the variable set, translate prints the miss count and then at most eight missed
    // addresses, each as a space and eight hex digits; rounds of 3 and 12 misses check both sides
    // of that cap.
    setenv("NB7K_RECOMP_DEBUG", "1", 1);
    std::string error;
    for (const size_t n : {size_t(3), size_t(12)}) {
        for (uint32_t i = 0; i < n; i++) {
            code(0x100 + 2 * i, {OP_SLEEP});
            int32_t k;
            // Misses are made through the 0xA0000000 alias, and the line prints them in that form.
            rc_lookup(rc, 0xA0000100 + 2 * i, &k);
        }
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(rc_translate(rc, &error));
        const std::string out = ::testing::internal::GetCapturedStderr();
        std::string want = "translate " + std::to_string(n) + " misses:";
        for (uint32_t i = 0; i < n && i < 8; i++) {
            char b[16];
            std::snprintf(b, sizeof b, " %08X", 0xA0000100 + 2 * i);
            want += b;
        }
        EXPECT_EQ(out, want + "\n");
        // Finishing, installing and resetting before the next round means the 12-miss round counts
        // only its own lookups, although its first three addresses repeat the 3-miss round's.
        wait_for_job(rc);
        rc_translate(rc, &error);
        rc_reset(rc);
    }
    unsetenv("NB7K_RECOMP_DEBUG");
}

// The interpreter does not take a delayed branch whose target is 0 (0 means
// none is pending): compiled code goes on after the slot as well.
TEST(BranchToZero, IsNotTakenByCompiledCode)
{
    const struct {
        const char *what;
        uint16_t branch;
        uint32_t reg1, pr;
    } cases[] = {
        {"BRA to 0", 0xAFF6, 0, 0x100}, // at 0x10: 0x10 + 4 - 20 = 0
        {"BSR to 0", 0xBFF6, 0, 0x100},
        {"JMP @R1 with R1 = 0", 0x412B, 0, 0x100},
        {"RTS with PR = 0", 0x000B, 0x100, 0},
    };
    for (const auto &c : cases) {
        S_ result[2];
        for (int compiled = 0; compiled < 2; compiled++) {
            // Each case runs twice on a fresh machine: once interpreted, once with 0x10 and 0x14
            // compiled, and the two final register sets must match.
            rc_test_machine m(FX_ROM, FX_RAM, 0);
            // 0x10 branch; 0x12 ADD #1,R2 (slot); 0x14 ADD #1,R3; 0x16 SLEEP
            const uint16_t prog[] = {c.branch, 0x7201, 0x7301, OP_SLEEP};
            for (uint32_t i = 0; i < 4; i++)
                m.put16(0x10 + 2 * i, prog[i]);
            if (compiled) {
                m.attach_recompiler();
                std::string error;
                ASSERT_TRUE(m.compile({0x10, 0x14}, &error)) << error;
            }
            S_ &S = m.cpu->regs;
            S.sr = 0x40000000;
            S.r[1] = c.reg1;
            S.pr = c.pr;
            S.pc = 0x10;
            S.icount = 5;
            sh_run(m.cpu.get());
            result[compiled] = S;
            if (compiled) {
                // Confirms the compiled run really entered compiled blocks rather than
                // interpreting throughout.
                EXPECT_GT(m.cpu->blocks_native, 0u);
            }
        }
        // The interpreter ignores the branch to 0 and runs the ADD at 0x14, so R3 ends at 1.
        EXPECT_EQ(result[0].r[3], 1u) << c.what;
        EXPECT_EQ(rc_regs_diff(result[0], result[1]), "") << c.what;
    }
}

} // namespace
