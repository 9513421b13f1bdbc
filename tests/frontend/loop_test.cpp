// The main loop through its seams: frame pacing (display-synchronised or
// accumulated, the catch-up cap), the sleep, presents that ignore vsync,
// --frames, rewind while held, statistics and FE_PROFILE; the event rules and
// the hotkeys.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frontend/fe_frame.h"
#include "frontend/fe_input.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_state.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"
#include "tests/frontend/run_support.h"

namespace {

struct Loop : ::testing::Test {
    scratch_dir dir;
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER));
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override
    {
        fake_reset();
        fake_seams_install();
        fake_app_setup(dir.path);
        fake_renderer_open(320, 240);
        fe_log_open(fe_app.log_path);
        fe_loop_reset();
        fe_app.last_tick = fe_app.stats_tick = clock_seam.now;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override
    {
        fe_log_close();
        fake_app_teardown();
        fake_seams_remove();
    }
    std::string slot_file(int slot)
    {
        char path[FE_MAX_PATH] = "";
        fe_state_path(slot, path, sizeof path);
        return path;
    }
    bool pause_menu_open() const
    {
        return fe_app.menu_open && fe_app.menu.depth == 1 && fe_app.menu.stack[0] == FE_MENU_PAUSE;
    }
    void close_menu()
    {
        fe_app.menu_open = 0;
        fe_app.menu.depth = 0;
    }
    // A pass after `ms` of real time.
    int pass_after(double ms)
    {
        clock_seam.now += uint64_t(std::ceil(ms * FAKE_FREQ / 1000.0));
        const int before = fake.frames_run;
        fe_loop_pass();
        return fake.frames_run - before;
    }
    static SDL_Event key(int scancode, bool repeat = false, int mod = 0)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_Scancode(scancode);
        e.key.keysym.mod = uint16_t(mod);
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    static void feed(SDL_Event e) { fe_loop_event(&e); }
};

constexpr double PERIOD = 1000.0 / 60.0;

TEST_F(Loop, DisplaySyncRunsOneFramePerPassAt60HzOnly)
{
    fe_app.settings.pacing = 1;
    fe_app.settings.vsync = 1;
    clock_seam.vsync = true;
    for (int rate : {59, 60, 61}) {
        clock_seam.refresh = rate;
        // However long the pass, one frame, and no sleep: vsync paces.
        EXPECT_EQ(pass_after(3), 1) << rate;
        EXPECT_EQ(pass_after(40), 1) << rate;
    }
    EXPECT_TRUE(clock_seam.delays.empty());

    // At 75 Hz the accumulator decides: 60 frames in 75 passes of 1/75 s.
    clock_seam.refresh = 75;
    fe_app.pace_acc_ms = 0;
    int frames = 0;
    for (int i = 0; i < 75; i++)
        frames += pass_after(1000.0 / 75.0);
    EXPECT_NEAR(frames, 60, 1);
    EXPECT_TRUE(clock_seam.delays.empty());

    // An unknown rate, pacing 0 or vsync off use the accumulator too.
    clock_seam.refresh = 60;
    fe_app.settings.pacing = 0;
    fe_app.pace_acc_ms = 0;
    EXPECT_EQ(pass_after(3), 0);
}

TEST_F(Loop, AStallCatchesUpAtMostFourFrames)
{
    fe_app.settings.vsync = 0;
    EXPECT_EQ(pass_after(2000), 4);
    EXPECT_LT(fe_app.pace_acc_ms, PERIOD);
    // The rest of the stall is lost, not raced through.
    EXPECT_EQ(pass_after(PERIOD), 1);
    EXPECT_EQ(pass_after(PERIOD * 2.5), 2);
}

TEST_F(Loop, SleepsTheRestOfThePeriodWithoutVsyncAndEightMsInMenus)
{
    fe_app.settings.vsync = 0;
    pass_after(PERIOD * 1.25); // one frame, a quarter period left in the accumulator
    ASSERT_EQ(clock_seam.delays.size(), 1u);
    EXPECT_EQ(clock_seam.delays[0], uint32_t(PERIOD - PERIOD * 0.25 - 1.0));

    fe_menu_open(FE_MENU_PAUSE);
    pass_after(1);
    EXPECT_EQ(clock_seam.delays.back(), 8u);
    close_menu();
    fe_app.running = 0;
    pass_after(1);
    EXPECT_EQ(clock_seam.delays.back(), 8u);
    EXPECT_EQ(clock_seam.delays.size(), 3u);
}

TEST_F(Loop, PresentsThatDoNotWaitForTheDisplayStopTheSpin)
{
    // Vsync asked for and reported, but presents come back at once (each pass
    // takes 0.1 ms): after a few passes the loop notices, sleeps and paces by
    // the accumulator.
    fe_app.settings.vsync = 1;
    fe_app.settings.pacing = 1;
    clock_seam.vsync = true;
    clock_seam.refresh = 60;
    clock_seam.sleeps_take_time = true;
    int passes = 0;
    while (fe_loop_vsync_active() && passes < 100) {
        EXPECT_EQ(pass_after(0.1), 1); // believed display-synchronised until then
        passes++;
    }
    EXPECT_LE(passes, 10);
    EXPECT_LE(clock_seam.delays.size(), 1u); // only the pass that noticed

    // One second of real time: about 60 frames, and a few passes per frame
    // instead of the ten thousand of a spinning loop.
    const uint64_t start = clock_seam.now;
    const int frames_before = fake.frames_run;
    passes = 0;
    while (clock_seam.now - start < FAKE_FREQ) {
        pass_after(0.1);
        passes++;
    }
    EXPECT_NEAR(fake.frames_run - frames_before, 60, 2);
    EXPECT_LT(passes, 60 * 25);
    EXPECT_GE(clock_seam.delays.size(), 55u);

    // A renderer that does not grant vsync never counts as synchronised.
    fe_loop_reset();
    clock_seam.vsync = false;
    EXPECT_FALSE(fe_loop_vsync_active());
    // Turning vsync off and on again gives the driver a new chance.
    clock_seam.vsync = true;
    fe_app.settings.vsync = 0;
    EXPECT_FALSE(fe_loop_vsync_active());
    fe_app.settings.vsync = 1;
    EXPECT_TRUE(fe_loop_vsync_active());
    // Presents that do wait keep vsync in force.
    clock_seam.sleeps_take_time = false;
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(pass_after(PERIOD), 1);
    EXPECT_TRUE(fe_loop_vsync_active());
}

TEST_F(Loop, FramesLimitStopsAtItsCountEvenWhenCatchingUp)
{
    fe_app.settings.vsync = 0;
    fe_app.frames_limit = 3;
    EXPECT_EQ(pass_after(2000), 3);
    EXPECT_EQ(fe_app.quit, 1);
    EXPECT_EQ(fe_app.frame_count, 3u);
    EXPECT_EQ(fake.frames_run, 3);
    // The picture of the last frame was fetched.
    EXPECT_EQ(fe_app.frame32[0], fake.pixel);

    // Negative counts never end the run; the count is read as 32 bits.
    for (int64_t limit : {int64_t(-5), int64_t(0), int64_t(0x100000000)}) {
        fe_app.quit = 0;
        fe_app.frame_count = 0;
        fe_app.frames_limit = limit;
        for (int i = 0; i < 20; i++)
            pass_after(PERIOD * 4);
        EXPECT_EQ(fe_app.quit, 0) << limit;
    }
}

TEST_F(Loop, RewindHeldStepsBackAndKeepsTheLastEntry)
{
    // Three snapshots of the fake game (frames 4, 8 and 12), each a full state.
    fe_app.settings.vsync = 0;
    fe_app.settings.rewind = 1;
    fe_rewind_reset();
    for (int i = 0; i < 12; i++)
        fe_run_frame();
    ASSERT_EQ(fe_app.rewind.count, 3);
    fake_audio_open();
    ASSERT_NE(fe_app.audio.device, 0u) << SDL_GetError();
    std::vector<uint8_t> sound(4000, 1);
    SDL_QueueAudio(fe_app.audio.device, sound.data(), uint32_t(sound.size()));
    clock_seam.keys[fe_app.hotkeys[FE_HOTKEY_REWIND].key] = 1;
    fe_app.pace_acc_ms = 10;
    fake.pixel = 0x00ABCDEF;

    EXPECT_EQ(pass_after(PERIOD * 3), 0);
    EXPECT_EQ(fe_app.rewind.rewinding, 1);
    EXPECT_EQ(fake.load_state_calls, 1); // the newest entry went back into the game
    EXPECT_EQ(fe_app.rewind.count, 2);
    EXPECT_EQ(fe_app.frame32[0], 0x00ABCDEFu); // refetched
    EXPECT_EQ(fe_app.pace_acc_ms, 0);
    EXPECT_EQ(fake_audio_queued(), 0u);
    pass_after(PERIOD);
    EXPECT_EQ(fe_app.rewind.count, 1);
    // One entry left: the game stands still, sound cleared, nothing removed.
    SDL_QueueAudio(fe_app.audio.device, sound.data(), uint32_t(sound.size()));
    EXPECT_EQ(pass_after(PERIOD * 3), 0);
    EXPECT_EQ(fake.load_state_calls, 2);
    EXPECT_EQ(fe_app.rewind.count, 1);
    EXPECT_EQ(fake_audio_queued(), 0u);

    // A failed restore leaves the picture as it was.
    clock_seam.keys[fe_app.hotkeys[FE_HOTKEY_REWIND].key] = 0;
    for (int i = 0; i < 8; i++)
        fe_run_frame();
    ASSERT_GE(fe_app.rewind.count, 2);
    fe_app.frame32[0] = 0x00ABCDEF;
    clock_seam.keys[fe_app.hotkeys[FE_HOTKEY_REWIND].key] = 1;
    fake.load_state_ok = false;
    fake.pixel = 0x00111111;
    const int frames = fake.frames_run;
    pass_after(PERIOD);
    EXPECT_EQ(fake.frames_run, frames);
    EXPECT_EQ(fe_app.frame32[0], 0x00ABCDEFu);

    // Released: frames run again.
    clock_seam.keys[fe_app.hotkeys[FE_HOTKEY_REWIND].key] = 0;
    EXPECT_EQ(pass_after(PERIOD * 1.5), 1);
    EXPECT_EQ(fe_app.rewind.rewinding, 0);

    // Without a ring the hotkey does nothing.
    fe_rewind_free();
    clock_seam.keys[fe_app.hotkeys[FE_HOTKEY_REWIND].key] = 1;
    EXPECT_EQ(pass_after(PERIOD), 1);
    EXPECT_EQ(fe_app.rewind.rewinding, 0);
}

TEST_F(Loop, StatisticsAndTheProfileLine)
{
    fe_app.settings.vsync = 0;
    for (int i = 0; i < 60; i++)
        pass_after(PERIOD);
    pass_after(PERIOD);
    EXPECT_NEAR(fe_app.fps, 60.0, 3.0);
    EXPECT_GT(fe_app.present_fps, 0.0);

    const std::string log = dir.at("profile.log");
    fe_log_open(log.c_str());
    setenv("FE_PROFILE", "1", 1);
    for (int i = 0; i < 120; i++)
        pass_after(PERIOD);
    unsetenv("FE_PROFILE");
    fe_log_close();
    EXPECT_NE(read_text(log).find("] profile: loop "), std::string::npos) << read_text(log);
}

TEST_F(Loop, QuitEndsTheGameWithTheExitAutosave)
{
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    fe_app.settings.autosave_exit = 1;
    feed(quit);
    EXPECT_EQ(fe_app.quit, 1);
    EXPECT_EQ(fe_app.running, 0);
    EXPECT_TRUE(fe_is_file(slot_file(0).c_str()));

    ASSERT_EQ(0, std::remove(slot_file(0).c_str()));
    fe_app.quit = 0;
    fe_app.running = 1;
    fe_app.settings.autosave_exit = 0;
    feed(quit);
    EXPECT_FALSE(fe_is_file(slot_file(0).c_str()));
    EXPECT_EQ(fe_app.quit, 1);
}

TEST_F(Loop, EscapeOpensThePauseMenuWhateverTheMenuHotkey)
{
    fe_app.hotkeys[FE_HOTKEY_MENU] = {SDL_SCANCODE_M, -1, 7};
    feed(key(SDL_SCANCODE_ESCAPE, true)); // a repeat does nothing
    EXPECT_EQ(fe_app.menu_open, 0);
    feed(key(SDL_SCANCODE_ESCAPE));
    EXPECT_TRUE(pause_menu_open());

    // Inside a menu Escape is navigation, handed to the menus.
    fe_app.nav = fe_menu_input{};
    feed(key(SDL_SCANCODE_ESCAPE));
    EXPECT_TRUE(pause_menu_open());
    EXPECT_EQ(fe_app.nav.back, 1);

    close_menu();
    feed(key(SDL_SCANCODE_M));
    EXPECT_TRUE(pause_menu_open());
    close_menu();
    SDL_Event button{};
    button.type = SDL_CONTROLLERBUTTONDOWN;
    button.cbutton.button = 7;
    feed(button);
    EXPECT_TRUE(pause_menu_open());
}

TEST_F(Loop, HotkeysActWhileNoMenuIsOpen)
{
    // Slots wrap both ways with a toast.
    fe_app.slot = 1;
    feed(key(fe_app.hotkeys[FE_HOTKEY_SLOT_PREV].key));
    EXPECT_EQ(fe_app.slot, 10);
    EXPECT_STREQ(fe_app.toast, "Slot 10");
    feed(key(fe_app.hotkeys[FE_HOTKEY_SLOT_NEXT].key));
    EXPECT_EQ(fe_app.slot, 1);
    EXPECT_STREQ(fe_app.toast, "Slot 1");

    // Quick save and load use the slot, only with save states; repeats never fire.
    fe_app.slot = 4;
    feed(key(fe_app.hotkeys[FE_HOTKEY_QUICK_SAVE].key, true));
    EXPECT_FALSE(fe_is_file(slot_file(4).c_str()));
    feed(key(fe_app.hotkeys[FE_HOTKEY_QUICK_SAVE].key));
    EXPECT_TRUE(fe_is_file(slot_file(4).c_str()));
    EXPECT_STREQ(fe_app.toast, "Saved to slot 4");
    feed(key(fe_app.hotkeys[FE_HOTKEY_QUICK_LOAD].key));
    EXPECT_EQ(fake.load_state_calls, 1);
    EXPECT_STREQ(fe_app.toast, "Loaded slot 4");
    ASSERT_EQ(0, std::remove(slot_file(4).c_str()));
    fe_app.features[FE_FEATURE_SAVE_STATES] = 0;
    feed(key(fe_app.hotkeys[FE_HOTKEY_QUICK_SAVE].key));
    feed(key(fe_app.hotkeys[FE_HOTKEY_QUICK_LOAD].key));
    EXPECT_FALSE(fe_is_file(slot_file(4).c_str()));
    EXPECT_EQ(fake.load_state_calls, 1);

    EXPECT_TRUE(folder_files(fe_app.screenshots_dir).empty());
    feed(key(fe_app.hotkeys[FE_HOTKEY_SCREENSHOT].key));
    EXPECT_EQ(folder_files(fe_app.screenshots_dir).size(), 1u);

    // Pause flips, and lets go of the inputs and the queued sound.
    fake_audio_open();
    ASSERT_NE(fe_app.audio.device, 0u) << SDL_GetError();
    std::vector<uint8_t> sound(4000, 1);
    SDL_QueueAudio(fe_app.audio.device, sound.data(), uint32_t(sound.size()));
    const size_t sent = fake.words.size();
    feed(key(fe_app.hotkeys[FE_HOTKEY_PAUSE].alt_key));
    EXPECT_EQ(fe_app.paused, 1);
    EXPECT_EQ(fake.words.size(), sent + 1);
    EXPECT_EQ(fake.words.back(), 0u);
    EXPECT_EQ(fake_audio_queued(), 0u);
    fe_app.settings.vsync = 0;
    EXPECT_EQ(pass_after(PERIOD * 3), 0); // paused: no frames
    feed(key(fe_app.hotkeys[FE_HOTKEY_PAUSE].key));
    EXPECT_EQ(fe_app.paused, 0);

    feed(key(fe_app.hotkeys[FE_HOTKEY_TOGGLE_FPS].key));
    EXPECT_EQ(fe_app.settings.gadgets[FE_GADGET_FPS].enabled, 1);

    // Full screen is saved at once.
    feed(key(fe_app.hotkeys[FE_HOTKEY_FULLSCREEN].key));
    EXPECT_EQ(fe_app.settings.fullscreen, 1);
    EXPECT_EQ(ini_value(fe_app.settings_path, "display", "fullscreen"), "1");

    // Reset asks first, over the pause menu, leaving inputs and sound alone.
    SDL_QueueAudio(fe_app.audio.device, sound.data(), uint32_t(sound.size()));
    const size_t words = fake.words.size();
    feed(key(fe_app.hotkeys[FE_HOTKEY_RESET].key));
    EXPECT_EQ(fe_app.menu_open, 1);
    ASSERT_EQ(fe_app.menu.depth, 2);
    EXPECT_EQ(fe_app.menu.stack[0], FE_MENU_PAUSE);
    EXPECT_EQ(fe_app.menu.stack[1], FE_MENU_CONFIRM);
    EXPECT_EQ(fe_app.confirm_kind, FE_CONFIRM_RESTART);
    EXPECT_STREQ(fe_app.confirm_text, "Restart the game? Unsaved progress will be lost.");
    EXPECT_EQ(fake.words.size(), words);
    EXPECT_EQ(fake_audio_queued(), sound.size());
}

TEST_F(Loop, AltReturnFlipsFullScreenEverywhereWithoutSaving)
{
    fe_app.menu_open = 1;
    fe_app.menu.depth = 1;
    fe_app.menu.stack[0] = FE_MENU_MAIN;
    fe_app.nav = fe_menu_input{};
    feed(key(SDL_SCANCODE_RETURN, false, KMOD_LALT));
    EXPECT_EQ(fe_app.settings.fullscreen, 1);
    EXPECT_EQ(fe_app.nav.accept, 0); // it does not also activate the highlighted row
    feed(key(SDL_SCANCODE_RETURN, true, KMOD_RALT));
    EXPECT_EQ(fe_app.settings.fullscreen, 1);
    fe_app.menu_open = 0;
    feed(key(SDL_SCANCODE_RETURN, false, KMOD_RALT));
    EXPECT_EQ(fe_app.settings.fullscreen, 0);
    EXPECT_FALSE(fe_is_file(fe_app.settings_path));
    feed(key(SDL_SCANCODE_RETURN));
    EXPECT_EQ(fe_app.settings.fullscreen, 0);
}

TEST_F(Loop, MenuEventsGoToTheMenusOrToKeyCapture)
{
    // Key capture on top: the key becomes the binding, and no hotkey or
    // navigation sees it.
    fe_app.menu_open = 1;
    fe_app.menu.depth = 2;
    fe_app.menu.stack[0] = FE_MENU_PAUSE;
    fe_app.menu.stack[1] = FE_MENU_KEY_CAPTURE;
    fe_app.capture = {0, 1, 0, clock_seam.now}; // the alternate key of "up"
    fe_app.nav = fe_menu_input{};
    feed(key(SDL_SCANCODE_F5));
    EXPECT_EQ(fe_app.bindings[0].alt_key, SDL_SCANCODE_F5);
    EXPECT_TRUE(pause_menu_open());
    EXPECT_FALSE(fe_is_file(slot_file(1).c_str()));
    // The pause menu gathers it as navigation: F5 means nothing there.
    feed(key(SDL_SCANCODE_F5));
    feed(key(SDL_SCANCODE_DOWN));
    EXPECT_EQ(fe_app.nav.down, 1);
    EXPECT_FALSE(fe_is_file(slot_file(1).c_str()));

    // Each pass starts from a cleared record: what the last pass gathered
    // does not act again (an accept here would resume the game).
    fe_app.nav.accept = 1;
    pass_after(1);
    EXPECT_TRUE(pause_menu_open());

    // The sticks drive the menus once per pass while they are open.
    virtual_pad pad;
    fe_app.menu.cursor[FE_MENU_PAUSE] = 0;
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 32000);
    pass_after(1);
    EXPECT_EQ(fe_app.stick_dir, 2);
    EXPECT_EQ(fe_app.menu.cursor[FE_MENU_PAUSE], 1);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    close_menu();
    fe_app.stick_dir = 3;
    pass_after(1);
    EXPECT_EQ(fe_app.stick_dir, 3);
}

TEST_F(Loop, ControllersFocusAndTheChord)
{
    virtual_pad pad; // attached before the frontend hears of it
    fe_controllers_close();
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    fe_app.input.pulse_left[1] = 3;
    feed(added);
    EXPECT_EQ(fe_app.controller_count, 1);
    EXPECT_STREQ(fe_app.toast, "Controller connected");
    EXPECT_EQ(fe_app.input.pulse_left[1], 0);
    EXPECT_EQ(fake.words.back(), 0u);
    added.type = SDL_CONTROLLERDEVICEREMOVED;
    feed(added);
    EXPECT_STREQ(fe_app.toast, "Controller disconnected");

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    fe_app.settings.pause_on_focus_loss = 0;
    feed(focus);
    EXPECT_EQ(fe_app.menu_open, 0);
    fe_app.settings.pause_on_focus_loss = 1;
    feed(focus);
    EXPECT_TRUE(pause_menu_open());

    // The chord (Back + Start) opens the pause menu on its press edge only.
    close_menu();
    pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    pass_after(1);
    EXPECT_TRUE(pause_menu_open());
    close_menu();
    pass_after(1);
    EXPECT_EQ(fe_app.menu_open, 0);
    pad.button(SDL_CONTROLLER_BUTTON_START, false);
    pass_after(1);
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    pass_after(1);
    EXPECT_TRUE(pause_menu_open());
}

TEST_F(Loop, DroppedFileGoesThroughTheRomBrowserOfTheSelectedVersion)
{
    // A drop while the game runs opens the overlay so the switch question shows.
    const std::string rom = dir.at("other.zip");
    write_bytes(rom, {1, 2, 3});
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup(rom.c_str());
    fe_app.browse_version = 3;
    feed(drop);
    EXPECT_EQ(fe_app.browse_version, 0);
    EXPECT_EQ(fe_app.menu_open, 1);
    ASSERT_EQ(fe_app.menu.depth, 3);
    EXPECT_EQ(fe_app.menu.stack[0], FE_MENU_PAUSE);
    EXPECT_EQ(fe_app.menu.stack[1], FE_MENU_ROM_BROWSER);
    EXPECT_EQ(fe_app.menu.stack[2], FE_MENU_CONFIRM);
    EXPECT_STREQ(fe_app.confirm_text, "Switch to other.zip? The current game will end.");
    EXPECT_STREQ(fe_app.confirm_path, rom.c_str());
    EXPECT_EQ(fake.checks, 1);
    EXPECT_EQ(fake.loads, 0);

    // "Yes" ends the game and loads the dropped set from its full path.
    fe_menu_input nav{};
    nav.mouse_x = -1;
    nav.up = 1;
    nav.accept = 1;
    fe_app.nav = nav;
    fe_menus_draw();
    EXPECT_EQ(fake.loads, 1);
    EXPECT_EQ(fake.loaded_path, rom);
    EXPECT_STREQ(fe_app.toast, "ROM ready: other.zip");
}

} // namespace
