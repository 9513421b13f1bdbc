// A state saved at one frame and loaded into a fresh board reproduces the
// frames and sound that followed it exactly, interpreted and recompiled, with
// the blitter's worker thread and without.
#include <gtest/gtest.h>

#include <cstdlib>

#include "board/mstate.h"
#include "tests/board/board_fixture.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
// Shorter spans under sanitizers or unoptimised builds.
constexpr int SAVE_AT = 60, END = 130;
#else
constexpr int SAVE_AT = 100, END = 300;
#endif

// Holds one CRC and one copy of the audio buffer for each frame played.
struct frames_played {
    std::vector<uint32_t> crcs;
    std::vector<std::vector<float>> sound;
};

frames_played play(board *b, int from, int to)
{
    frames_played p;
    for (int f = from; f < to; f++) {
        // Input depends only on the absolute frame number, so both boards get the same input for
        // frames SAVE_AT to END.
        b->input_word = scripted_input(f);
        board_run_frame(b);
        p.crcs.push_back(frame_crc(b));
        p.sound.push_back(b->audio);
    }
    return p;
}

} // namespace

TEST(StateDeterminism, ALoadedStateReplaysTheFramesAndSoundThatFollowed)
{
    const struct {
        bool recompiler;
        const char *blit_thread;
    } cases[] = {{false, "1"}, {false, "0"}, {true, "1"}, {true, "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.recompiler ? "recompiled" : "interpreted") + ", blitter thread " + c.blit_thread);
        // The variable is set before the board boots, and the check below confirms the blitter
        // picked it up.
        setenv("NB7K_BLIT_THREAD", c.blit_thread, 1);
        board_ptr first = boot_homebrew(HOMEBREW_DEMO, 0, c.recompiler);
        ASSERT_TRUE(first);
        EXPECT_EQ(blit_worker_threaded(first->blitter.worker), c.blit_thread[0] == '1');
        play(first.get(), 0, SAVE_AT);
        std::vector<uint8_t> state;
        ASSERT_TRUE(mstate_save(first.get(), state));
        const frames_played want = play(first.get(), SAVE_AT, END);
        // The first board is released before the second boots.
        first.reset();

        board_ptr second = boot_homebrew(HOMEBREW_DEMO, 0, c.recompiler);
        ASSERT_TRUE(second);
        // Running the second board to a different frame first means the load must overwrite real
        // state rather than match a fresh boot.
        run_frames(second.get(), 7); // somewhere else entirely first
        ASSERT_TRUE(mstate_load(second.get(), state.data(), state.size()));
        const frames_played got = play(second.get(), SAVE_AT, END);
        EXPECT_EQ(got.crcs, want.crcs);
        // The audio floats are compared exactly, not within a tolerance.
        EXPECT_TRUE(got.sound == want.sound);
        size_t samples = 0;
        for (const auto &s : got.sound)
            samples += s.size();
        // Requires more than 200 samples per frame on average; for 70 frames that is over 14000
        // samples.
        EXPECT_GT(samples, size_t(END - SAVE_AT) * 200);
        bool heard = false;
        for (const auto &s : want.sound)
            for (float v : s)
                heard = heard || v != 0.0f;
        EXPECT_TRUE(heard) << "the phrase of frame 100 plays in the compared span";
    }
    // Cleared after the loop so later tests boot with the default blitter setting.
    unsetenv("NB7K_BLIT_THREAD");
}
