// The display and audio settings screens: the rows in the states they show,
// every step with its limits and its effect (window, filter, vsync, colour
// table, audio device), "Restore Defaults", the live preview, and Back.
#include <gtest/gtest.h>

#include "frontend/fe_settings.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_menu_settings.h"
#include "frontend/ui/fe_present.h"
#include "tests/frontend/scratch.h"
#include "tests/frontend/ui_canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// An input with nothing pressed. The pointer is put at -1,-1, outside any canvas, rather than left
// at the value-initialised 0,0, which is a real pixel.
fe_menu_input idle()
{
    fe_menu_input nav{};
    nav.mouse_x = -1;
    nav.mouse_y = -1;
    return nav;
}

// The defaults the settings store gives (what fe_settings_defaults leaves).
fe_settings defaults()
{
    // fe_settings_defaults writes into the global fe_app.settings. The current settings are set
    // aside and put back after the copy is taken, so the test's state is unchanged.
    fe_settings kept = fe_app.settings;
    fe_settings_defaults();
    fe_settings d = fe_app.settings;
    fe_app.settings = kept;
    return d;
}

// Starts from a zeroed fe_settings, so every field not set here is 0: fullscreen, filter, mask,
// rotation, accent and an empty device name. The "defaults" rows read these values, e.g.
// window_scale 3 shows as "3x" and mask 0 as "Off".
void typical_settings(fe_settings &s)
{
    s = fe_settings{};
    s.window_scale = 3;
    s.vsync = 1;
    s.mask_strength = 30;
    s.brightness = 100;
    s.gamma = 100;
    s.border = 1;
    s.volume = 80;
    s.latency_ms = 64;
}

// Drives the menus through the global fe_app. start rebuilds canvas, window, adapter and settings.
// open puts a screen over the main menu. frame draws once with the given input while fe_recorder
// captures the rows. step works a labelled row.
struct Screens : ::testing::Test {
    ui_canvas canvas;
    // fe_app.adapter points at this copy, so a test can change aspect, rotation or audio_rate
    // without touching what ui_test_adapter returns.
    fe_adapter adapter{};
    SDL_Window *window = nullptr; // the program's window, on SDL's dummy driver

    void SetUp() override { start(1280, 720); }
    void TearDown() override
    {
        close_window();
        canvas.close();
    }
    // Clears fe_app.window together with the local pointer, so the global never keeps a destroyed
    // window. Nothing is destroyed when no window was made.
    void close_window()
    {
        if (window)
            SDL_DestroyWindow(window);
        window = nullptr;
        fe_app.window = nullptr;
    }

    // Rebuilds the whole state each time, so a case loop calls it once per case. Each case then
    // begins with the same window, adapter, settings and a menu stack holding only the main menu.
    void start(int w, int h)
    {
        close_window();
        canvas.open(w, h);
        // Overwrite flag 0 keeps a driver already chosen in the environment.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
        // Video is initialised once per process. If that fails, window stays null, and tests that
        // need it assert on it.
        if (SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            window = SDL_CreateWindow("display", 0, 0, 333, 222, SDL_WINDOW_RESIZABLE);
        fe_app.window = window;
        adapter = *ui_test_adapter();
        // The rows read these values: rotation 3 with settings rotation 3 shows "270 (original)",
        // and the rate appears in the "Output Format" row.
        adapter.rotation = 3;
        adapter.audio_rate = 16000;
        fe_app.adapter = &adapter;
        typical_settings(fe_app.settings);
        fe_app.menu_open = 1;
        fe_menu_reset_to(FE_MENU_MAIN);
        // Makes fe_menus_draw record each row's label, value, enabled state and help into
        // fe_recorder for the checks.
        fe_recorder.on = 1;
    }
    void open(int id)
    {
        // Resetting first leaves the stack as exactly [MAIN, id], which
        // DisplayStepsStopOrWrapAndTakeEffect checks after each step.
        fe_menu_reset_to(FE_MENU_MAIN);
        fe_menu_push(id);
    }
    void frame(const fe_menu_input &nav = idle())
    {
        // fe_menus_draw takes its input from fe_app.nav, so the input must be stored there before
        // the draw.
        fe_app.nav = nav;
        fe_menus_draw();
    }
    int index_of(const char *label)
    {
        // Searches the rows recorded by the last frame and returns the first exact, case-sensitive
        // match.
        for (int i = 0; i < fe_recorder.count; i++)
            if (std::strcmp(fe_recorder.rows[i].label, label) == 0)
                return i;
        return -1;
    }
    const fe_recorded_row &row(const char *label)
    {
        // On a miss, EXPECT_GE fails the test but execution goes on. Row 0 is returned instead of
        // index -1, which would read before the array.
        int i = index_of(label);
        EXPECT_GE(i, 0) << label;
        return fe_recorder.rows[i < 0 ? 0 : i];
    }
    // Whether the window was sized or made full screen since it was made.
    bool window_applied()
    {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        // True if the window holds the desktop full screen flag, or if either dimension has moved
        // from 333x222.
        return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) || w != 333 || h != 222;
    }
    // The frame texture's first pixel, drawn onto the output.
    uint32_t texture_pixel()
    {
        // Copies the texture into a 4x4 square at the top left and reads a pixel inside it. A
        // texture never uploaded to reads as 0.
        SDL_Rect at = {0, 0, 4, 4};
        SDL_RenderCopy(canvas.renderer, fe_app.frame_texture, nullptr, &at);
        return canvas.rgb(1, 1);
    }
    // The device openings the log has seen ("audio: ..." or "audio disabled").
    int audio_opens()
    {
        const std::string log = canvas.log();
        int n = 0;
        // Counts every "] audio" marker in the log. Both "audio: ..." and "audio disabled" lines
        // match, so a failed opening counts as well. Restarting at at + 1 finds each occurrence
        // once.
        for (size_t at = log.find("] audio"); at != std::string::npos; at = log.find("] audio", at + 1))
            n++;
        return n;
    }
    bool settings_written() { return fe_is_file(fe_app.settings_path); }
    // One frame with the cursor on the labelled row: -1 left, 1 right, 2 accept.
    void step(const char *label, int how)
    {
        // The first frame records the rows so the label can be found. The second, idle frame draws
        // with the cursor already on that row. The third delivers the input.
        frame();
        int id = fe_menu_top(), i = index_of(label);
        // ASSERT in a void helper returns only from step. The calling test goes on with its next
        // check.
        ASSERT_GE(i, 0) << label;
        fe_app.menu.cursor[id] = i;
        frame();
        fe_menu_input nav = idle();
        (how == 2 ? nav.accept : how < 0 ? nav.left : nav.right) = 1;
        frame(nav);
    }
};

} // namespace

TEST(StepRules, TogglesCyclesAndLimits)
{
    // The rule's three numbers act as low, high and step. TOGGLE sends any value other than 0 to 0
    // (5 gives 0). CYCLE wraps at both ends (3 +1 gives 0, and 0 -1 gives 3). WITHIN clamps (248
    // +8 gives 250, and 20 -8 gives 16).
    struct Case {
        fe_step_rule rule;
        int value, direction, expected;
    } cases[] = {
        {{FE_STEP_TOGGLE, 0, 1, 1}, 0, 1, 1},        {{FE_STEP_TOGGLE, 0, 1, 1}, 1, -1, 0},
        {{FE_STEP_TOGGLE, 0, 1, 1}, 5, 1, 0},        {{FE_STEP_CYCLE, 0, 3, 1}, 3, 1, 0},
        {{FE_STEP_CYCLE, 0, 3, 1}, 0, -1, 3},        {{FE_STEP_CYCLE, 0, 1, 1}, 7, 1, 1},
        {{FE_STEP_CYCLE, -1, 2, 1}, -1, -1, 2},      {{FE_STEP_CYCLE, -1, 2, 1}, 2, 1, -1},
        {{FE_STEP_CYCLE, -1, -1, 1}, -1, 1, -1},     {{FE_STEP_WITHIN, 16, 250, 8}, 248, 1, 250},
        {{FE_STEP_WITHIN, 16, 250, 8}, 250, 1, 250}, {{FE_STEP_WITHIN, 16, 250, 8}, 20, -1, 16},
        {{FE_STEP_WITHIN, 50, 150, 5}, 100, -1, 95},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, fe_step_value(c.rule, c.value, c.direction))
            << "kind " << c.rule.kind << " value " << c.value << " direction " << c.direction;
}

TEST(StepRules, TheConfiguredDeviceIsTheLastOfThatName)
{
    // The null entry at index 3 is skipped. "Speakers" sits at 0 and 2, and the later index, 2, is
    // expected. An empty or null name, a name differing only in case, and an unknown name all give
    // -1.
    const char *const names[] = {"Speakers", "HDMI", "Speakers", nullptr, "USB"};
    struct Case {
        const char *configured;
        int expected;
    } cases[] = {{"Speakers", 2}, {"HDMI", 1}, {"USB", 4}, {"", -1}, {nullptr, -1}, {"speakers", -1}, {"Gone", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, fe_audio_device_index(c.configured, names, 5)) << (c.configured ? c.configured : "null");
}

TEST_F(Screens, TheDisplayRowsShowTheSettings)
{
    struct Row {
        const char *label, *value;
        bool enabled;
    };
    struct Case {
        const char *name;
        // Edits the fresh settings and adapter before the screen is opened. The listed rows are
        // the only ones checked; the count is checked in full.
        void (*set)(fe_settings &, fe_adapter &);
        std::vector<Row> rows;
        const char *aspect_help;
    } cases[] = {
        {"defaults",
         [](fe_settings &, fe_adapter &) {},
         {{"Mode", "Windowed", true},
          {"Window Size", "3x", true},
          {"Scaling", "Fit to screen", true},
          {"Aspect Ratio", "Original 4:3", true},
          {"Filtering", "Nearest (sharp)", true},
          {"VSync", "On", true},
          {"Frame Pacing", "Exact game rate", true},
          {"Rotation", "0", true},
          {"Scanlines", "0%", true},
          {"Phosphor Mask", "Off", true},
          {"Mask Strength", "30%", false},
          {"Brightness", "100%", true},
          {"Gamma", "1.00", true},
          {"Background", "Gradient wallpaper", true},
          {"Menu Accent", "Azure", true},
          {"Restore Defaults", "", true}},
         "4:3 matches the original arcade monitor."},
        {"full screen, turned, masked",
         [](fe_settings &s, fe_adapter &) {
             // Mask 2 turns Mask Strength on. Full screen turns Window Size off while still
             // showing "3x". Gamma 50 shows as "0.50", so the value is kept in hundredths.
             s.fullscreen = 1;
             s.scale_mode = 1;
             s.aspect_mode = 1;
             s.filter = 1;
             s.vsync = 0;
             s.pacing = 1;
             s.rotation = 3;
             s.scanlines = 40;
             s.mask = 2;
             s.gamma = 50;
             s.border = 2;
             s.accent = 6;
         },
         {{"Mode", "Fullscreen", true},
          {"Window Size", "3x", false},
          {"Scaling", "Integer", true},
          {"Aspect Ratio", "Square pixels", true},
          {"Filtering", "Bilinear (smooth)", true},
          {"VSync", "Off", true},
          {"Frame Pacing", "Display sync", true},
          {"Rotation", "270 (original)", true},
          {"Scanlines", "40%", true},
          {"Phosphor Mask", "Shadow mask", true},
          {"Mask Strength", "30%", true},
          {"Gamma", "0.50", true},
          {"Background", "Ambient glow", true},
          {"Menu Accent", "Per profile", true}},
         "4:3 matches the original arcade monitor."},
        {"a wide picture, turned once",
         [](fe_settings &s, fe_adapter &a) {
             // A 16:9 adapter changes the Aspect Ratio value to "Original" and its help to the
             // handheld text. Settings rotation 1 equals adapter rotation 1, so it shows "90
             // (original)".
             a.aspect = 16.0 / 9.0;
             a.rotation = 1;
             s.rotation = 1;
             s.mask = 3;
         },
         {{"Aspect Ratio", "Original", true},
          {"Rotation", "90 (original)", true},
          {"Phosphor Mask", "Slot mask", true},
          {"Mask Strength", "30%", true}},
         "Original shows the handheld screen's own shape (square pixels)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(1280, 720);
        c.set(fe_app.settings, adapter);
        open(FE_MENU_DISPLAY);
        frame();
        EXPECT_STREQ("Display", fe_recorder.title);
        EXPECT_STREQ("", fe_recorder.subtitle);
        // There are sixteen rows in every case: disabled rows are still drawn and counted.
        EXPECT_EQ(16, fe_recorder.count);
        for (const Row &r : c.rows) {
            EXPECT_STREQ(r.value, row(r.label).value) << r.label;
            EXPECT_EQ(r.enabled, row(r.label).enabled != 0) << r.label;
        }
        EXPECT_STREQ(c.aspect_help, row("Aspect Ratio").help);
    }
    // Help texts, and the rows that have none.
    EXPECT_STREQ("Borderless fullscreen or a window.", row("Mode").help);
    // These help checks read the rows recorded by the loop's last frame, which is the wide-picture
    // case.
    EXPECT_STREQ("Reset display settings only.", row("Restore Defaults").help);
    for (const char *none : {"Filtering", "Mask Strength", "Brightness", "Gamma", "Menu Accent"})
        EXPECT_STREQ("", row(none).help) << none;
}

TEST_F(Screens, DisplayStepsStopOrWrapAndTakeEffect)
{
    struct Case {
        const char *label;
        // A pointer to member lets one table set and check a different int32_t field per case.
        int32_t fe_settings::*field;
        int start, how, expected;
        int window_applied; // the window was sized or made full screen
        int uploads;        // the last frame was uploaded again (a game runs)
    } cases[] = {
        {"Mode", &fe_settings::fullscreen, 1, -1, 0, 1, 0},
        {"Mode", &fe_settings::fullscreen, 0, 2, 1, 1, 0},
        {"Window Size", &fe_settings::window_scale, 3, 1, 4, 1, 0},
        {"Window Size", &fe_settings::window_scale, 8, 1, 8, 0, 0},
        {"Window Size", &fe_settings::window_scale, 1, -1, 1, 0, 0},
        {"Scaling", &fe_settings::scale_mode, 1, 1, 0, 0, 0},
        {"Scaling", &fe_settings::scale_mode, 0, -1, 1, 0, 0},
        {"Aspect Ratio", &fe_settings::aspect_mode, 0, 2, 1, 0, 0},
        {"Frame Pacing", &fe_settings::pacing, 0, 2, 1, 0, 0},
        {"Rotation", &fe_settings::rotation, 0, -1, 3, 0, 0},
        {"Rotation", &fe_settings::rotation, 3, 1, 0, 0, 0},
        {"Scanlines", &fe_settings::scanlines, 100, 1, 100, 0, 0},
        {"Scanlines", &fe_settings::scanlines, 0, 2, 10, 0, 0},
        {"Phosphor Mask", &fe_settings::mask, 3, 1, 0, 0, 0},
        {"Brightness", &fe_settings::brightness, 150, 1, 150, 0, 0},
        {"Brightness", &fe_settings::brightness, 50, -1, 50, 0, 0},
        {"Brightness", &fe_settings::brightness, 100, -1, 95, 0, 1},
        {"Gamma", &fe_settings::gamma, 50, -1, 50, 0, 0},
        {"Gamma", &fe_settings::gamma, 200, 1, 200, 0, 0},
        {"Gamma", &fe_settings::gamma, 100, 1, 105, 0, 1},
        {"Background", &fe_settings::border, 2, 1, 0, 0, 0},
        {"Menu Accent", &fe_settings::accent, 0, -1, 6, 0, 0},
        {"Menu Accent", &fe_settings::accent, 6, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.label << " from " << c.start << " step " << c.how);
        start(1280, 720);
        ASSERT_NE(nullptr, window) << SDL_GetError();
        // Marks a game as running, so a colour-table change is applied to the last frame at once
        // rather than only marked.
        fe_app.running = 1;
        fe_app.settings.*c.field = c.start;
        // The last frame a mid grey; the texture still black from before.
        std::fill(fe_app.frame32, fe_app.frame32 + 320 * 240, 0x00808080u);
        canvas.picture(0xff000000);
        open(FE_MENU_DISPLAY);
        step(c.label, c.how);
        EXPECT_EQ(c.expected, fe_app.settings.*c.field);
        EXPECT_EQ(c.window_applied != 0, window_applied());
        if (c.uploads) {
            EXPECT_NE(0u, texture_pixel()); // the frame through the new table
        } else {
            EXPECT_EQ(0u, texture_pixel());
        }
        // Steps only change memory. The settings file is written on Back, which BackSavesAndLeaves
        // checks.
        EXPECT_FALSE(settings_written());
        EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_DISPLAY}),
                  std::vector<int>(fe_app.menu.stack, fe_app.menu.stack + 2));
    }
    // In full screen the window size does not move; without a mask neither does its strength.
    start(1280, 720);
    fe_app.settings.fullscreen = 1;
    open(FE_MENU_DISPLAY);
    // Window scale stays at 3 because the row is disabled in full screen.
    step("Window Size", 1);
    EXPECT_EQ(3, fe_app.settings.window_scale);
    // typical_settings leaves mask at 0, so Mask Strength is disabled and stays at 30.
    step("Mask Strength", 1);
    EXPECT_EQ(30, fe_app.settings.mask_strength);
    // Without a game the table is only marked: the next upload rebuilds it.
    std::fill(fe_app.frame32, fe_app.frame32 + 320 * 240, 0x00808080u);
    canvas.picture(0xff000000);
    step("Brightness", 1);
    EXPECT_EQ(105, fe_app.settings.brightness);
    // Brightness steps by 5: 100 becomes 105, and the table is flagged for rebuilding.
    EXPECT_EQ(1, fe_app.lut_dirty);
    EXPECT_EQ(0u, texture_pixel()); // nothing uploaded
    fe_video_free();
    // The filter sets the frame texture's scale mode, both ways.
    SDL_Texture *frame_texture =
        SDL_CreateTexture(canvas.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    fe_app.frame_texture = frame_texture;
    SDL_ScaleMode mode;
    // Filter 0 +1 becomes 1, which maps to linear; -1 brings it back to 0, which maps to nearest.
    step("Filtering", 1);
    SDL_GetTextureScaleMode(frame_texture, &mode);
    EXPECT_EQ(SDL_ScaleModeLinear, mode);
    step("Filtering", -1);
    SDL_GetTextureScaleMode(frame_texture, &mode);
    EXPECT_EQ(SDL_ScaleModeNearest, mode);
    // VSync toggles.
    step("VSync", 2);
    EXPECT_EQ(0, fe_app.settings.vsync);
    step("VSync", 1);
    EXPECT_EQ(1, fe_app.settings.vsync);
    // fe_app's pointer is cleared before the texture is destroyed, so the global never refers to a
    // freed texture.
    fe_app.frame_texture = nullptr;
    SDL_DestroyTexture(frame_texture);
}

TEST_F(Screens, RestoreDefaultsResetsTheDisplayOnly)
{
    SDL_Texture *frame_texture =
        SDL_CreateTexture(canvas.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    fe_app.frame_texture = frame_texture;
    fe_settings &s = fe_app.settings;
    s.fullscreen = 1;
    s.window_scale = 6;
    s.scale_mode = 1;
    s.aspect_mode = 1;
    s.vsync = 0;
    s.pacing = 1;
    s.scanlines = 70;
    s.mask = 3;
    s.mask_strength = 90;
    s.brightness = 130;
    s.gamma = 150;
    s.border = 0;
    s.rotation = 2;
    s.accent = 3;
    s.volume = 35;
    s.mute = 1;
    std::snprintf(s.device, sizeof s.device, "%s", "HDMI");
    s.deadzone = 50;
    s.gadgets[0].enabled = 1;
    s.dip_words[0] = 0x1234;
    fe_app.bindings[0] = {SDL_SCANCODE_W, -1, 3};
    // A copy taken before the step, for the controller mapping, which is compared as raw bytes.
    fe_settings before = s;
    fe_settings d = defaults();

    open(FE_MENU_DISPLAY);
    step("Restore Defaults", 2);
    for (auto field : {&fe_settings::fullscreen, &fe_settings::window_scale, &fe_settings::scale_mode,
                       &fe_settings::aspect_mode, &fe_settings::filter, &fe_settings::vsync, &fe_settings::pacing,
                       &fe_settings::scanlines, &fe_settings::mask, &fe_settings::mask_strength,
                       &fe_settings::brightness, &fe_settings::gamma, &fe_settings::border, &fe_settings::rotation})
        EXPECT_EQ(d.*field, s.*field);
    // Menu Accent sits on the display screen but is not reset: 3 stays 3.
    EXPECT_EQ(3, s.accent);
    EXPECT_EQ(35, s.volume);
    EXPECT_EQ(1, s.mute);
    EXPECT_STREQ("HDMI", s.device);
    EXPECT_EQ(50, s.deadzone);
    EXPECT_EQ(1, s.gadgets[0].enabled);
    EXPECT_EQ(0x1234, s.dip_words[0]);
    EXPECT_EQ(0, std::memcmp(before.controller_of_player, s.controller_of_player, sizeof s.controller_of_player));
    EXPECT_EQ(SDL_SCANCODE_W, fe_app.bindings[0].key);
    // Then everything that follows the display settings is applied.
    EXPECT_EQ(1, fe_app.lut_dirty); // no game: the next upload rebuilds the table
    // full screen 1 becomes windowed, so the window is applied again.
    EXPECT_TRUE(window_applied());
    EXPECT_EQ(0u, SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP); // windowed again
    SDL_ScaleMode mode;
    SDL_GetTextureScaleMode(frame_texture, &mode);
    // The texture's scale mode follows whatever filter value the defaults hold, not a fixed mode.
    EXPECT_EQ(d.filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest, mode);
    EXPECT_STREQ("Display settings restored", fe_app.toast);
    EXPECT_FALSE(settings_written()); // written on Back as usual
    fe_app.frame_texture = nullptr;
    SDL_DestroyTexture(frame_texture);
}

TEST_F(Screens, ThePreviewShowsTheRunningGameBesideTheList)
{
    struct Case {
        int w, h, running, drawn;
    } cases[] = {{1280, 720, 1, 1}, {1280, 720, 0, 0}, {1920, 1080, 1, 1}, {220, 400, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " running " << c.running);
        start(c.w, c.h);
        fe_app.running = c.running;
        canvas.picture(0xff808080);
        open(FE_MENU_DISPLAY);
        // Clearing to black after the picture is set means any 0x808080 pixel found later was
        // drawn by the frame below.
        canvas.clear(0xff000000);
        frame();
        SDL_Rect viewport;
        SDL_RenderGetViewport(canvas.renderer, &viewport);
        // After drawing, the viewport is back to the full output size.
        EXPECT_EQ(c.w, viewport.w); // reset afterwards
        EXPECT_EQ(c.h, viewport.h);
        // The picture, undimmed, fitted into the area it is given.
        int U = fe_app.ui_unit, x = c.w * 52 / 100, y = U * 150 / 100;
        int w = c.w - U * 48 / 100 - x, h = c.h - U * 120 / 100 - y;
        bool grey = false;
        // Scans every column but only every seventh row, enough to meet a grey area of any useful
        // size.
        for (int i = 0; i < c.w && !grey; i++)
            for (int j = 0; j < c.h && !grey; j += 7)
                grey = canvas.rgb(i, j) == 0x808080u;
        EXPECT_EQ(c.drawn != 0, grey);
        if (!c.drawn)
            continue;
        EXPECT_EQ(0x808080u, canvas.rgb(x + w / 2, y + h / 2));
        // Just left of the area and just below it must not be grey, so the picture stays within
        // the area it is given.
        EXPECT_NE(0x808080u, canvas.rgb(x - 2, y + h / 2));
        EXPECT_NE(0x808080u, canvas.rgb(x + w / 2, y + h + 2));
    }
}

TEST_F(Screens, TheAudioRowsShowTheOutput)
{
    // A non-zero device handle with a 44100 Hz spec. The adapter rate of 15999.6 is shown rounded
    // as "16000 Hz".
    fe_app.audio.device = 2;
    fe_app.audio.spec.freq = 44100;
    fe_app.audio.underruns = 3;
    fe_app.audio.drops = 2;
    adapter.audio_rate = 15999.6;
    open(FE_MENU_AUDIO);
    frame();
    EXPECT_STREQ("Audio", fe_recorder.title);
    struct Row {
        const char *label, *value;
        bool enabled;
        const char *help;
    } rows[] = {
        {"Master Volume", "80%", true, ""},
        {"Mute", "Off", true, ""},
        {"Output Device", "System default", false, "Changes take effect immediately."}, // SDL lists none here
        {"Latency Target", "64 ms", true, "Lower is more responsive; raise it only if you hear crackling."},
        {"Output Format", "16000 Hz -> 44100 Hz", false,
         "The game's sound chip runs at its native rate and is resampled to the device."},
        {"Diagnostics", "3 underruns, 2 drops", false,
         "Counts since start. Non-zero values point to a timing problem; see the log."},
        {"Music / Effects Volume", "Not exposed", false,
         "The original hardware mixes music and effects on the same sound chips, so separate levels are not "
         "available."},
    };
    // ASSERT stops the test on a count mismatch, so the loop never indexes past the end of rows.
    // The rows are compared in order.
    ASSERT_EQ(int(std::size(rows)), fe_recorder.count);
    for (int i = 0; i < fe_recorder.count; i++) {
        EXPECT_STREQ(rows[i].label, fe_recorder.rows[i].label);
        EXPECT_STREQ(rows[i].value, fe_recorder.rows[i].value) << rows[i].label;
        EXPECT_EQ(rows[i].enabled, fe_recorder.rows[i].enabled != 0) << rows[i].label;
        EXPECT_STREQ(rows[i].help, fe_recorder.rows[i].help) << rows[i].label;
    }
}

TEST_F(Screens, AudioStepsReopenTheDeviceOnlyForLatency)
{
    struct Case {
        const char *label;
        int32_t fe_settings::*field;
        int start, how, expected;
        // Whether a device is opened before the step. Opened counts new log lines about audio;
        // paused means the device is paused after the step.
        uint32_t device;
        int opened, paused;
    } cases[] = {
        {"Master Volume", &fe_settings::volume, 100, 1, 100, 1, 0, 0},
        {"Master Volume", &fe_settings::volume, 0, -1, 0, 1, 0, 0},
        {"Master Volume", &fe_settings::volume, 80, 2, 85, 1, 0, 0},
        {"Mute", &fe_settings::mute, 0, 2, 1, 1, 0, 0},
        {"Mute", &fe_settings::mute, 1, -1, 0, 1, 0, 0},
        {"Latency Target", &fe_settings::latency_ms, 250, 1, 250, 1, 0, 0},
        {"Latency Target", &fe_settings::latency_ms, 16, -1, 16, 1, 0, 0},
        {"Latency Target", &fe_settings::latency_ms, 64, 1, 72, 1, 1, 1},
        {"Latency Target", &fe_settings::latency_ms, 64, -1, 56, 0, 1, 0}, // no device: nothing to pause
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.label << " from " << c.start << " step " << c.how);
        start(1280, 720);
        fe_app.settings.*c.field = c.start;
        if (c.device) {
            ASSERT_TRUE(ui_audio_open()) << SDL_GetError();
        } else {
            // Without the audio subsystem, the reopen still logs one line, but no device is
            // opened, so nothing is paused.
            SDL_QuitSubSystem(SDL_INIT_AUDIO); // no device can open
        }
        // Log lines from earlier openings are counted first, so only the step's own openings are
        // compared.
        const int opens = audio_opens();
        open(FE_MENU_AUDIO);
        step(c.label, c.how);
        EXPECT_EQ(c.expected, fe_app.settings.*c.field);
        EXPECT_EQ(c.opened, audio_opens() - opens);
        // A pause is checked only while a device handle exists; with no device the expectation is
        // false.
        EXPECT_EQ(c.paused != 0, fe_app.audio.device && ui_audio_paused());
        if (c.device) {
            EXPECT_NE(0u, fe_app.audio.device);
        }
    }
}

TEST_F(Screens, TheOutputDeviceCyclesThroughSystemDefaultAndSDLsDevices)
{
    // SDL's dummy driver lists one output device on any machine, with or
    // without a sound server.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    int n = SDL_GetNumAudioDevices(0);
    ASSERT_GE(n, 1) << "SDL's " << SDL_GetCurrentAudioDriver() << " driver lists no output device";
    // Names are taken before the step so they can be matched against the stored device name.
    std::string last = SDL_GetAudioDeviceName(n - 1, 0);
    std::string first = SDL_GetAudioDeviceName(0, 0);
    ASSERT_TRUE(ui_audio_open()) << SDL_GetError();
    int opens = audio_opens();
    open(FE_MENU_AUDIO);
    frame();
    EXPECT_TRUE(row("Output Device").enabled);
    EXPECT_STREQ("System default", row("Output Device").value);
    // Left from the system default: the last device, and the device is reopened and paused.
    step("Output Device", -1);
    EXPECT_EQ(last, fe_app.settings.device);
    EXPECT_EQ(opens + 1, audio_opens());
    EXPECT_TRUE(ui_audio_paused());
    frame();
    EXPECT_EQ(last, row("Output Device").value);
    // Right from the last: the system default again.
    step("Output Device", 1);
    // Right from the last device wraps to the system default, which is stored as an empty name.
    // That step also reopens the device.
    EXPECT_STREQ("", fe_app.settings.device);
    EXPECT_EQ(opens + 2, audio_opens());
    // Accept steps like right: the first device.
    step("Output Device", 2);
    EXPECT_EQ(first, fe_app.settings.device);
    // A configured device SDL no longer lists shows as the system default.
    std::snprintf(fe_app.settings.device, sizeof fe_app.settings.device, "%s", "Unplugged Headset");
    frame();
    EXPECT_STREQ("System default", row("Output Device").value);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(Screens, BackSavesAndLeaves)
{
    for (int id : {FE_MENU_DISPLAY, FE_MENU_AUDIO}) {
        open(id);
        // A different volume for each screen shows that this screen's own Back wrote the file,
        // rather than the earlier pass.
        fe_app.settings.volume = id == FE_MENU_DISPLAY ? 45 : 55; // a change the file shows
        fe_menu_input back = idle();
        back.back = 1;
        frame(back);
        EXPECT_EQ(id == FE_MENU_DISPLAY ? "45" : "55", ini_value(fe_app.settings_path, "audio", "volume"));
        // Back pops the screen, leaving only the main menu on the stack.
        EXPECT_EQ(1, fe_app.menu.depth);
        EXPECT_EQ(FE_MENU_MAIN, fe_menu_top());
    }
}
