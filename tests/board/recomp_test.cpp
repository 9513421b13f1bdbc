// The recompiler link: a translated game matches the interpreter frame for
// frame, sample for sample and register for register; writes into translated
// RAM kill the modules holding it; a failed compile falls back to the
// interpreter for the rest of the boot; a jump into memory without branches
// makes modules of bounded size; and the four states of the link.
#include <algorithm>
#include <cstring>

#include "recomp/rc_generate.h"
#include "recomp/recomp.h"
#include "tests/board/board_fixture.h"

namespace {

void expect_same_run(const run_record &a, const run_record &b, const char *what)
{
    ASSERT_EQ(a.frame_crcs.size(), b.frame_crcs.size()) << what;
    for (size_t f = 0; f < a.frame_crcs.size(); f++)
        ASSERT_EQ(a.frame_crcs[f], b.frame_crcs[f]) << what << ": frame " << f;
    EXPECT_TRUE(a.audio == b.audio) << what << ": the sound differs";
    EXPECT_EQ(std::memcmp(&a.regs, &b.regs, sizeof a.regs), 0)
        << what << ": the registers differ (pc " << std::hex << a.regs.pc << " against " << b.regs.pc << ")";
    EXPECT_EQ(a.ram_crc, b.ram_crc) << what << ": RAM differs";
}

run_record run_set(homebrew_kind kind, bool recompiler, int frames, bool wait_for_compiler = false)
{
    board_ptr b = boot_homebrew(kind, 0, recompiler);
    if (!b)
        return {};
    run_record r = run_frames(b.get(), frames, wait_for_compiler);
    EXPECT_EQ(b->recomp_error, "");
    return r;
}

int live_modules(const rc_recompiler *rc)
{
    int n = 0;
    for (const rc_module &m : rc->modules)
        n += m.live;
    return n;
}

uint32_t var(board *b, uint32_t offset) { return board_read32(b, HOMEBREW_VARS + offset); }

// The most records one module holds: every module installed since the reset
// (the entry table keeps one entry per record, those of killed modules too)
// and the one the compile thread has in hand.
size_t largest_module(const rc_recompiler *rc)
{
    std::vector<size_t> records(rc->modules.size());
    for (size_t e = 1; e < rc->ents.size(); e++)
        records[rc->ents[e].module]++;
    size_t most = rc->job ? rc->job->insns.size() : 0;
    for (size_t n : records)
        most = std::max(most, n);
    return most;
}

// Runs frames until the RAM halfword at index h is translated again. Each
// frame waits for the compile it started, so the number of frames that takes
// does not depend on how busy the machine is.
bool run_until_translated(board *b, uint32_t h)
{
    for (int tries = 0; tries < 1000 && !b->code_map[h]; tries++) {
        board_run_frame(b);
        wait_for_compile_thread(b);
    }
    return b->code_map[h] != 0;
}

// Lets every compile in flight finish and be installed through the board's
// own per-frame step (which may start the next one, until the queued misses
// are used up): afterwards no compile runs, whatever the machine's load.
void finish_compiles(board *b)
{
    while (b->recomp && b->recomp->job) {
        wait_for_compile_thread(b);
        board_poll_recompiler(b);
    }
}

} // namespace

TEST(BoardRecomp, TheDemoRecompiledMatchesTheInterpreterAndItself)
{
    const run_record interpreted = run_set(HOMEBREW_DEMO, false, LONG_RUN_FRAMES);
    // The first recompiled run waits for each module; the second lets the
    // compile thread run at whatever pace the machine allows.
    const run_record first = run_set(HOMEBREW_DEMO, true, LONG_RUN_FRAMES, true);
    const run_record second = run_set(HOMEBREW_DEMO, true, LONG_RUN_FRAMES);
    expect_same_run(interpreted, first, "interpreted against recompiled");
    expect_same_run(first, second, "two recompiled runs");
    EXPECT_GT(first.cycles_native, first.cycles_interp);
}

TEST(BoardRecomp, TheCompiledIdleLoopStillSleeps)
{
    // Asleep, the CPU wakes every 10 microseconds and enters the compiled loop
    // again; awake, the loop runs inside its module until the budget is spent.
    constexpr int FRAMES = 60, FROM = 20;
    auto run = [&](bool skip, std::vector<uint32_t> *crcs) {
        board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, true);
        if (!b)
            return uint64_t(0);
        if (!skip)
            b->idle_pc = 0;
        uint64_t entries = 0;
        for (int f = 0; f < FRAMES; f++) {
            b->input_word = scripted_input(f);
            const uint64_t at = b->cpu.blocks_native;
            board_run_frame(b.get());
            wait_for_compile_thread(b.get());
            if (f >= FROM)
                entries += b->cpu.blocks_native - at;
            crcs->push_back(frame_crc(b.get()));
        }
        return entries / (FRAMES - FROM);
    };
    std::vector<uint32_t> with, without;
    const uint64_t asleep = run(true, &with);
    const uint64_t awake = run(false, &without);
    EXPECT_EQ(with, without);
    EXPECT_GT(asleep, 300u);
    EXPECT_LT(awake * 20, asleep) << awake << " entries a frame awake, " << asleep << " asleep";
}

TEST(BoardRecomp, TheBusyProgramRecompiledMatchesTheInterpreter)
{
    constexpr int FRAMES = LONG_RUN_FRAMES / 5;
    const run_record interpreted = run_set(HOMEBREW_BUSY, false, FRAMES);
    const run_record recompiled = run_set(HOMEBREW_BUSY, true, FRAMES, true);
    expect_same_run(interpreted, recompiled, "busy program");
    EXPECT_GT(recompiled.cycles_native, 10 * recompiled.cycles_interp);
}

TEST(BoardRecomp, WritesIntoTranslatedRamKillItsModules)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, true);
    ASSERT_TRUE(b);
    rc_recompiler *rc = b->recomp;
    ASSERT_NE(rc, nullptr);
    for (int f = 0; f < 40; f++) {
        board_run_frame(b.get());
        wait_for_compile_thread(b.get());
    }
    // The demo rewrote its routine at frame 32: the module holding it died
    // and the routine returns its new immediate.
    EXPECT_EQ(var(b.get(), HB_PATCHED), (var(b.get(), HB_FRAME) >> 5) & 63);
    EXPECT_LT(live_modules(rc), int(rc->modules.size()));

    // The idle loop is translated by now; writing its own bytes back kills
    // every module holding them.
    const uint32_t idle = uint32_t(b->idle_pc);
    const uint32_t h = (idle - BOARD_RAM_BASE) / 2;
    ASSERT_TRUE(run_until_translated(b.get(), h));
    const struct {
        int size;
        uint32_t addr;
        bool code;
    } writes[] = {
        {1, 0x0C300001, false}, {8, 0x0C300008, false}, {1, idle + 1, true},
        {2, idle, true},        {4, idle + 2, true},    {8, idle & ~7u, true},
    };
    for (const auto &w : writes) {
        ASSERT_TRUE(run_until_translated(b.get(), h));
        const int before = live_modules(rc);
        const uint64_t group = board_read64(b.get(), w.addr & ~7u);
        switch (w.size) {
        case 1:
            board_write8(b.get(), w.addr, board_read8(b.get(), w.addr));
            break;
        case 2:
            board_write16(b.get(), w.addr, board_read16(b.get(), w.addr));
            break;
        case 4:
            board_write32(b.get(), w.addr, board_read32(b.get(), w.addr));
            break;
        default:
            board_write64(b.get(), w.addr, group);
            break;
        }
        if (w.code) {
            EXPECT_LT(live_modules(rc), before) << w.size << " bytes at " << std::hex << w.addr;
            EXPECT_EQ(b->code_map[h], 0);
        } else {
            EXPECT_EQ(live_modules(rc), before) << w.size << " bytes at " << std::hex << w.addr;
        }
    }
    // The game goes on, translated again.
    EXPECT_TRUE(run_until_translated(b.get(), h));
    EXPECT_EQ(b->recomp_error, "");
}

// A machine state whose PC lies where memory holds no branch, as a damaged
// state or a crashed game leaves it: zero-filled RAM, or the program ROM past
// the program (zeros in the homebrew sets). Each frame that follows makes a
// module of at most the record limit (one walk through the region would be
// millions of records, gigabytes of text and a frame of half a minute), and
// the game runs as on the interpreter.
TEST(BoardRecomp, AJumpIntoMemoryWithoutBranchesMakesModulesOfAtMostTheLimit)
{
    constexpr int WARM_UP = 10, FRAMES = 6;
    for (const uint32_t pc : {0x8C1D177Au, 0x0000177Au}) {
        board_ptr interp = boot_homebrew(HOMEBREW_DEMO, 0, false);
        board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, true);
        ASSERT_TRUE(interp && b);
        rc_recompiler *rc = b->recomp;
        run_frames(interp.get(), WARM_UP);
        run_frames(b.get(), WARM_UP, true);
        // What discovery makes of the jump, checked before any frame runs
        // there so that a walk past the limit fails here within seconds.
        ASSERT_EQ(rc_discover(rc, {pc}).size(), size_t(RC_MODULE_MAX_INSNS)) << std::hex << pc;
        interp->cpu.regs.pc = b->cpu.regs.pc = pc;
        for (int f = 0; f < FRAMES; f++) {
            interp->input_word = b->input_word = scripted_input(f);
            board_run_frame(interp.get());
            board_run_frame(b.get());
            wait_for_compile_thread(b.get());
            ASSERT_LE(largest_module(rc), size_t(RC_MODULE_MAX_INSNS)) << std::hex << pc << std::dec << ", frame " << f;
            ASSERT_EQ(frame_crc(interp.get()), frame_crc(b.get())) << std::hex << pc << std::dec << ", frame " << f;
        }
        // The walk from the jump was cut at the limit, not ended by a branch.
        EXPECT_EQ(largest_module(rc), size_t(RC_MODULE_MAX_INSNS)) << std::hex << pc;
        EXPECT_EQ(std::memcmp(&interp->cpu.regs, &b->cpu.regs, sizeof b->cpu.regs), 0) << std::hex << pc;
        EXPECT_EQ(ram_crc(interp.get()), ram_crc(b.get())) << std::hex << pc;
        EXPECT_EQ(b->recomp_error, "");
    }
}

TEST(BoardRecomp, AFailedCompileFallsBackToTheInterpreterForTheRestOfTheBoot)
{
    constexpr int FRAMES = 120, BREAK_AT = 30;
    const run_record interpreted = run_set(HOMEBREW_DEMO, false, FRAMES);

    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, true);
    ASSERT_TRUE(b);
    rc_recompiler *rc = b->recomp;
    run_record r;
    bool injected = false;
    for (int f = 0; f < FRAMES; f++) {
        if (f == BREAK_AT) {
            // A background compile that TinyCC rejects, started once the
            // compiles in flight are done.
            finish_compiles(b.get());
            ASSERT_EQ(rc->job, nullptr);
            rc_job *job = new rc_job();
            job->source = "this is not C";
            std::string error;
            ASSERT_TRUE(rc_start_compile(rc, job, &error)) << error;
            injected = true;
        }
        b->input_word = scripted_input(f);
        board_run_frame(b.get());
        r.frame_crcs.push_back(frame_crc(b.get()));
        r.audio.insert(r.audio.end(), b->audio.begin(), b->audio.end());
        if (injected)
            wait_for_compile_thread(b.get());
    }
    ASSERT_TRUE(injected);
    EXPECT_EQ(b->recomp_error.rfind("TinyCC: ", 0), 0u) << b->recomp_error;
    EXPECT_EQ(b->use_recompiler, 0);
    EXPECT_EQ(b->recomp_ready, 0);
    EXPECT_EQ(b->cpu.block_lookup, nullptr);
    r.regs = b->cpu.regs;
    r.ram_crc = ram_crc(b.get());
    expect_same_run(interpreted, r, "after a failed compile");
    // The recompiler stays, unused, and keeps its code map for RAM writes.
    EXPECT_EQ(b->recomp, rc);
    EXPECT_EQ(b->code_map, rc->codemap.data());

    // A reset keeps the interpreter; a new boot brings the recompiler back.
    board_reset(b.get(), nullptr, 0, nullptr, 0);
    EXPECT_EQ(b->cpu.block_lookup, nullptr);
    EXPECT_EQ(b->code_map, nullptr);
    b->use_recompiler = 1;
    std::string message;
    ASSERT_TRUE(board_load_rom_set(b.get(), 0, homebrew_set(HOMEBREW_DEMO, 0).c_str(), &message)) << message;
    EXPECT_EQ(b->recomp, nullptr);
    board_reset(b.get(), nullptr, 0, nullptr, 0);
    EXPECT_EQ(b->recomp_ready, 1);
    EXPECT_EQ(b->recomp_error, "");
    EXPECT_EQ(b->cpu.block_lookup, board_block_lookup);
}

TEST(BoardRecomp, TheLinkStates)
{
    // The interpreter chosen: no recompiler at all.
    {
        board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->recomp, nullptr);
        EXPECT_EQ(b->cpu.block_lookup, nullptr);
        EXPECT_EQ(b->code_map, nullptr);
        EXPECT_EQ(board_insns_compiled(b.get()), 0u);
    }
    // Translating: the reset entry is compiled before the first frame.
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, true);
    ASSERT_TRUE(b);
    rc_recompiler *rc = b->recomp;
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(b->recomp_ready, 1);
    EXPECT_EQ(b->cpu.block_lookup, board_block_lookup);
    EXPECT_EQ(b->cpu.block_lookup_ctx, rc);
    EXPECT_EQ(b->code_map, rc->codemap.data());
    EXPECT_GE(rc->modules_installed, 1u);
    EXPECT_GT(board_insns_compiled(b.get()), 0u);
    const uint32_t at_boot = rc->modules_installed;

    // A reset discards every module and compiles the reset entry again, with
    // the same recompiler.
    for (int f = 0; f < 30; f++) {
        board_run_frame(b.get());
        wait_for_compile_thread(b.get());
    }
    EXPECT_GT(rc->modules_installed, at_boot);
    board_reset(b.get(), nullptr, 0, nullptr, 0);
    EXPECT_EQ(b->recomp, rc);
    EXPECT_EQ(rc->modules_installed, at_boot);
    EXPECT_EQ(rc->modules.size(), size_t(at_boot));
    EXPECT_EQ(b->cpu.block_lookup, board_block_lookup);

    // After a failed reset-entry compile the next reset tries again with the
    // same recompiler.
    b->recomp_ready = 0;
    b->recomp_error = "TinyCC: an earlier failure";
    board_reset(b.get(), nullptr, 0, nullptr, 0);
    EXPECT_EQ(b->recomp, rc);
    EXPECT_EQ(b->recomp_ready, 1);
    EXPECT_EQ(b->recomp_error, "");
}
