// The frame step: the input word (levels, pulses, the release gate, the menu
// chord, movies), a fatal stop, the sound hand-over, the rewind and NVRAM
// points; starting and ending the game.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/fe_frame.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_state.h"
#include "tests/frontend/run_support.h"

namespace {

struct FrameStep : ::testing::Test {
    scratch_dir dir;
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(0, SDL_Init(SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override
    {
        fake_reset();
        fake_seams_install();
        fake_app_setup(dir.path);
    }
    void TearDown() override
    {
        fake_app_teardown();
        fake_seams_remove();
    }
    void press(int key, bool down) { clock_seam.keys[key] = down ? 1 : 0; }
    // Runs frames and returns the word each one sent.
    std::vector<uint32_t> run(int frames)
    {
        std::vector<uint32_t> out;
        for (int i = 0; i < frames; i++) {
            fe_run_frame();
            out.push_back(fe_app.input.last_input);
        }
        return out;
    }
    static int count_bit(const std::vector<uint32_t> &words, uint32_t bit)
    {
        int n = 0;
        for (uint32_t w : words)
            n += (w & bit) ? 1 : 0;
        return n;
    }
};

TEST_F(FrameStep, LevelInputsFollowTheirKeysAndPulsesLastTheirLength)
{
    fe_input_clear();
    for (int j = 0; j < fe_app.adapter->input_count; j++)
        fe_app.input.held[j] = 0;

    // Level input and its alternate key.
    press(FAKE_KEY_UP, true);
    press(FAKE_KEY_START2, true);
    EXPECT_EQ(run(1)[0], FAKE_UP | FAKE_START);
    press(FAKE_KEY_UP, false);
    press(FAKE_KEY_START2, false);
    EXPECT_EQ(run(1)[0], 0u);

    // One frame of coin: exactly five frames of the bit.
    press(FAKE_KEY_COIN, true);
    std::vector<uint32_t> w = run(1);
    press(FAKE_KEY_COIN, false);
    const std::vector<uint32_t> rest = run(10);
    w.insert(w.end(), rest.begin(), rest.end());
    EXPECT_EQ(count_bit(w, FAKE_COIN), FAKE_COIN_PULSE);
    EXPECT_TRUE(w[0] & FAKE_COIN);
    EXPECT_TRUE(w[4] & FAKE_COIN);
    EXPECT_FALSE(w[5] & FAKE_COIN);

    // Held for 100 frames: still five.
    press(FAKE_KEY_COIN, true);
    EXPECT_EQ(count_bit(run(100), FAKE_COIN), FAKE_COIN_PULSE);
    press(FAKE_KEY_COIN, false);
    run(1);

    // Pressed again while the count runs: it starts again at five.
    press(FAKE_KEY_COIN, true);
    w = run(1);
    press(FAKE_KEY_COIN, false);
    const std::vector<uint32_t> mid = run(2);
    press(FAKE_KEY_COIN, true);
    const std::vector<uint32_t> again = run(1);
    press(FAKE_KEY_COIN, false);
    const std::vector<uint32_t> tail = run(10);
    w.insert(w.end(), mid.begin(), mid.end());
    w.insert(w.end(), again.begin(), again.end());
    w.insert(w.end(), tail.begin(), tail.end());
    EXPECT_EQ(count_bit(w, FAKE_COIN), 3 + FAKE_COIN_PULSE);
    EXPECT_EQ(fake.words.size(), size_t(fake.frames_run));
    EXPECT_EQ(fake.words.back(), fe_app.input.last_input);
}

TEST_F(FrameStep, MenuChordHoldsLevelsBackAndLetsARunningPulseFinish)
{
    fe_input_clear();
    for (int j = 0; j < fe_app.adapter->input_count; j++)
        fe_app.input.held[j] = 0;
    virtual_pad pad; // the chord: Back + Start
    press(FAKE_KEY_COIN, true);
    run(2); // the pulse has 3 frames left
    press(FAKE_KEY_UP, true);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    const std::vector<uint32_t> w = run(6);
    EXPECT_EQ(count_bit(w, FAKE_UP), 0);
    EXPECT_EQ(count_bit(w, FAKE_COIN), 3);
    // The chord let go with the coin key still down: a new press.
    pad.button(SDL_CONTROLLER_BUTTON_BACK, false);
    const std::vector<uint32_t> after = run(1);
    EXPECT_EQ(after[0], FAKE_UP | FAKE_COIN);
}

TEST_F(FrameStep, KeysHeldAtTheStartWaitForReleaseWhileOthersWork)
{
    press(FAKE_KEY_START, true); // the key that confirmed the menu entry
    fe_game_start();
    EXPECT_EQ(fe_app.input.release_gate, 1);
    EXPECT_EQ(run(3), std::vector<uint32_t>(3, 0u));

    press(FAKE_KEY_UP, true); // pressed after the start: the gate still holds it back
    EXPECT_EQ(run(1)[0], 0u);
    press(FAKE_KEY_UP, false);
    press(FAKE_KEY_START, false);
    EXPECT_EQ(run(1)[0], 0u);
    EXPECT_EQ(fe_app.input.release_gate, 0);
    press(FAKE_KEY_START, true);
    EXPECT_EQ(run(1)[0], FAKE_START);
}

TEST_F(FrameStep, MoviePlaybackFeedsItsWordsAndEndsWithZero)
{
    const uint32_t words[] = {0x11223344, FAKE_UP};
    uint8_t *data = static_cast<uint8_t *>(std::malloc(8 + 2));
    std::memcpy(data, words, 8);
    data[8] = 0xAA; // half a word at the end
    data[9] = 0xBB;
    fe_app.movie.play = data;
    fe_app.movie.play_size = 10;
    fe_app.movie.play_pos = 0;
    fe_log_open(fe_app.log_path);
    press(FAKE_KEY_START, true); // the keyboard has no effect
    fe_input_clear();

    const std::vector<uint32_t> w = run(3);
    EXPECT_EQ(w[0], 0x11223344u);
    EXPECT_EQ(w[1], uint32_t(FAKE_UP));
    EXPECT_EQ(w[2], 0u);
    EXPECT_EQ(fake.frames_run, 3); // the frame where the movie ran out still runs
    // The playback was stopped as the movies stop it.
    EXPECT_EQ(fe_app.movie.play, nullptr);
    EXPECT_STREQ(fe_app.toast, "Playback finished");
    EXPECT_NE(read_text(fe_app.log_path).find("movie playback finished"), std::string::npos);
    // Later frames read the controls again.
    press(FAKE_KEY_START, false);
    press(FAKE_KEY_UP, true);
    EXPECT_EQ(run(1)[0], uint32_t(FAKE_UP));
    fe_log_close();
}

TEST_F(FrameStep, RecordingAppendsEachWordLittleEndian)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    fe_app.movie.record = f;
    fe_input_clear();
    for (int j = 0; j < fe_app.adapter->input_count; j++)
        fe_app.input.held[j] = 0;
    press(FAKE_KEY_UP, true);
    run(1);
    press(FAKE_KEY_UP, false);
    press(FAKE_KEY_SERVICE, true);
    run(1);
    std::fflush(f);
    std::rewind(f);
    uint8_t bytes[16] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, f), 8u);
    const uint8_t expected[8] = {0x01, 0, 0, 0, 0, 0, 0x10, 0};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 8));
    std::fclose(f);
    fe_app.movie.record = nullptr;
}

TEST_F(FrameStep, FatalStopEndsTheGameWithItsMessageAndNothingElse)
{
    fe_log_open(fe_app.log_path);
    fake_audio_open();
    ASSERT_NE(fe_app.audio.device, 0u) << SDL_GetError();
    fe_app.settings.rewind = 1;
    fe_rewind_reset();
    fake.audio_frames = 100;
    fake.nvram = {'V', 'T', 'Q', 'N'};
    fake.stop_at_frame = 120;
    fe_app.frame_count = 0;
    run(119);
    const int snapshots = fe_app.rewind.count;
    EXPECT_EQ(snapshots, 119 / 4);
    SDL_ClearQueuedAudio(fe_app.audio.device);
    const int drops = fe_app.audio.drops;
    fe_run_frame();
    EXPECT_EQ(fe_app.running, 0);
    EXPECT_EQ(fe_app.frame_count, 120u);
    EXPECT_STREQ(fe_app.message_title, "The game stopped");
    const std::string expected = std::string("illegal instruction at 0C001234\n\nThe native translation does not "
                                             "interpret instructions, so it stops instead of guessing. Your autosave "
                                             "and slots are unaffected. The log has details:\n") +
                                 fe_app.log_path;
    EXPECT_EQ(fe_app.message_text, expected);
    // The message box is up over the stopped game.
    EXPECT_EQ(fe_app.menu_open, 1);
    EXPECT_EQ(fe_app.menu.stack[fe_app.menu.depth - 1], FE_MENU_MESSAGE);
    // No sound, no snapshot, no NVRAM file for the frame that stopped.
    EXPECT_EQ(fake_audio_queued(), 0u);
    EXPECT_EQ(fe_app.audio.drops, drops);
    EXPECT_EQ(fe_app.rewind.count, snapshots);
    EXPECT_EQ(fake.get_nvram_calls, 0);
    fe_log_close();
}

TEST_F(FrameStep, SoundSnapshotsAndNvramComeAtTheirFrames)
{
    fake_audio_open();
    ASSERT_NE(fe_app.audio.device, 0u) << SDL_GetError();
    fe_app.settings.rewind = 1;
    fe_rewind_reset();
    fake.nvram = {'V', 'T', 'Q', 'N', 1, 2, 3};
    fake.audio_frames = 267;
    run(8);
    // The sound of every frame is queued on the device.
    EXPECT_EQ(fake_audio_queued(), 8u * 267 * 4);
    EXPECT_EQ(fe_app.rewind.count, 2); // frames 4 and 8
    // An adapter reporting more frames than its buffer holds is cut to it.
    SDL_ClearQueuedAudio(fe_app.audio.device);
    fe_app.adapter_copy.audio_frames_max = 100;
    run(1);
    EXPECT_EQ(fake_audio_queued(), 100u * 4);
    fake.audio_frames = 0;
    run(2);
    EXPECT_EQ(fake_audio_queued(), 100u * 4);

    run(120 - 12);
    EXPECT_EQ(fe_app.rewind.count, 120 / 4 - 1); // frame 120 is yet to come
    const std::string path = std::string(fe_app.nvram_dir) + "/fakegame-1234ABCD.nv";
    EXPECT_FALSE(fe_is_file(path.c_str()));
    run(1); // frame 120: the first file of this revision, even unchanged
    EXPECT_EQ(read_bytes(path), fake.nvram);
    EXPECT_EQ(fe_app.rewind.count, 120 / 4);
}

TEST_F(FrameStep, GameStartResetsTheRunAndGameEndAutosaves)
{
    fake_audio_open();
    ASSERT_NE(fe_app.audio.device, 0u) << SDL_GetError();
    fe_app.running = 0;
    fe_app.paused = 1;
    fe_app.frame_count = 77;
    fe_app.pace_acc_ms = 9;
    fe_app.settings.dip_words[0] = 0xABCD;
    fe_app.settings.rewind = 1;
    static fe_descriptor descriptor{};
    descriptor.adapters = &fe_app.adapter_copy;
    descriptor.adapter_count = 1;
    fe_app.descriptor = &descriptor;
    // A movie playing, sound waiting in the queue, no rewind history yet.
    fe_app.movie.play = static_cast<uint8_t *>(std::calloc(16, 1));
    fe_app.movie.play_size = 16;
    std::vector<uint8_t> sound(4000, 1);
    SDL_QueueAudio(fe_app.audio.device, sound.data(), uint32_t(sound.size()));

    fe_game_start();
    EXPECT_EQ(fe_app.running, 1);
    EXPECT_EQ(fe_app.paused, 0);
    EXPECT_EQ(fe_app.frame_count, 0u);
    EXPECT_EQ(fe_app.pace_acc_ms, 0);
    EXPECT_EQ(fake.dips[0], 0xABCD);
    EXPECT_EQ(fake.resets, 1);
    EXPECT_EQ(fe_app.movie.play, nullptr); // the movie stopped
    EXPECT_STREQ(fe_app.toast, "Playback finished");
    ASSERT_NE(fe_app.rewind.entries, nullptr); // a new, empty history
    EXPECT_EQ(fe_app.rewind.count, 0);
    EXPECT_EQ(fake_audio_queued(), 0u);
    EXPECT_GT(fe_app.last_played[0], 0);
    EXPECT_EQ(ini_value(fe_app.settings_path, "ui", "last_played_fakegame"), std::to_string(fe_app.last_played[0]));
    ASSERT_FALSE(fake.words.empty());
    EXPECT_EQ(fake.words.back(), 0u);

    // Ending with autosave: the NVRAM file first, then slot 0.
    char autosave[FE_MAX_PATH];
    ASSERT_TRUE(fe_state_path(0, autosave, sizeof autosave));
    fake.nvram = {'V', 'T', 'Q', 'N'};
    fe_game_end(1);
    EXPECT_EQ(fake.get_nvram_calls, 1);
    EXPECT_TRUE(fe_is_file(autosave));
    EXPECT_EQ(fe_app.running, 0);
    EXPECT_EQ(fe_app.input.release_gate, 1); // left as it was

    // No autosave when the game no longer runs, or without save states.
    ASSERT_EQ(0, std::remove(autosave));
    fe_game_end(1);
    fe_app.running = 1;
    fe_app.features[FE_FEATURE_SAVE_STATES] = 0;
    fe_game_end(1);
    EXPECT_FALSE(fe_is_file(autosave));
    // Nor when asked for none.
    fe_app.running = 1;
    fe_app.features[FE_FEATURE_SAVE_STATES] = 1;
    fe_game_end(0);
    EXPECT_FALSE(fe_is_file(autosave));

    // Without a ROM the game cannot start.
    fe_app.rom_loaded = 0;
    fe_game_start();
    EXPECT_EQ(fe_app.running, 0);
    fe_app.descriptor = nullptr;
}

TEST_F(FrameStep, SixteenBitFramesAreExpandedBeforeTheUpload)
{
    fe_app.adapter_copy.get_frame32 = nullptr;
    fe_app.adapter_copy.get_frame16 = [](uint16_t *pixels) {
        for (int i = 0; i < FAKE_W * FAKE_H; i++)
            pixels[i] = 0x7C1F; // red and blue full, green 0
    };
    fake_renderer_open(FAKE_W, FAKE_H);
    fe_frame_fetch();
    EXPECT_EQ(fe_app.frame32[0], 0x00FF00FFu);
    EXPECT_EQ(fe_app.frame32[FAKE_W * FAKE_H - 1], 0x00FF00FFu);
    // Uploaded into the frame texture.
    SDL_RenderCopy(fe_app.renderer, fe_app.frame_texture, nullptr, nullptr);
    EXPECT_EQ(fake_canvas_pixel(0, 0), 0xFFFF00FFu);
    EXPECT_EQ(fake_canvas_pixel(FAKE_W - 1, FAKE_H - 1), 0xFFFF00FFu);
}

} // namespace
