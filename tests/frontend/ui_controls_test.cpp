// The controls, hotkeys and player-controller screens: their rows for the
// games' own adapters, editing bindings through key capture or clearing them,
// the chord and dead-zone steps, the player's controller with virtual
// controllers, and leaving with Back.
#include <gtest/gtest.h>

#include "board/adapter.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_input.h"
#include "frontend/fe_settings.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"
#include "tests/frontend/ui_canvas.h"
#include "tests/frontend/virtual_pad.h"

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Nothing pressed, with the mouse at -1, -1, outside the canvas, so no pointer position lands on a
// row.
fe_menu_input idle()
{
    fe_menu_input nav{};
    nav.mouse_x = -1;
    nav.mouse_y = -1;
    return nav;
}

// Each test gets a 1280 x 720 canvas, default bindings, a 30% dead zone (shown as "30%" by the
// first test), the pause menu as the bottom of the stack, and the recorder on so that every drawn
// row is recorded.
struct Controls : ::testing::Test {
    ui_canvas canvas;

    void SetUp() override
    {
        canvas.open(1280, 720);
        fe_bindings_defaults();
        fe_app.settings.deadzone = 30;
        fe_app.menu_open = 1;
        fe_menu_reset_to(FE_MENU_PAUSE);
        fe_recorder.on = 1;
    }
    void TearDown() override { canvas.close(); }

    void open(int id)
    {
        // Resetting first means each call leaves exactly [PAUSE, id] on the stack, whatever the
        // previous case left.
        fe_menu_reset_to(FE_MENU_PAUSE);
        fe_menu_push(id);
    }
    void frame(const fe_menu_input &nav = idle())
    {
        fe_app.nav = nav;
        // One frame of every menu on the stack, with this navigation as the frame's input.
        fe_menus_draw();
    }
    // One frame with the cursor on the row labelled so, and this navigation.
    void on_row(const char *label, const fe_menu_input &nav)
    {
        // The first frame records the rows so the label can be found; the cursor index is the
        // recorded row index, which assumes the screen records its rows in cursor order.
        frame();
        int id = fe_menu_top(), row = index_of(label);
        // A failed ASSERT returns only from on_row; the calling test goes on and fails at its own
        // checks.
        ASSERT_GE(row, 0) << label;
        fe_app.menu.cursor[id] = row;
        frame(); // the footer scrolls the row into view
        frame(nav);
    }
    int index_of(const char *label)
    {
        // Searches the rows of the last frame drawn; -1 when the label is absent.
        for (int i = 0; i < fe_recorder.count; i++)
            if (std::strcmp(fe_recorder.rows[i].label, label) == 0)
                return i;
        return -1;
    }
    const fe_recorded_row &row(const char *label)
    {
        int i = index_of(label);
        EXPECT_GE(i, 0) << label;
        // A missing label is already reported by EXPECT_GE; row 0 is returned so that the caller
        // never reads out of range.
        return fe_recorder.rows[i < 0 ? 0 : i];
    }
    std::vector<int> stack() { return std::vector<int>(fe_app.menu.stack, fe_app.menu.stack + fe_app.menu.depth); }
};

// Builds the value text a binding row shows, "key / alternate   |   controller", from the same
// naming functions the screen uses.
std::string binding_text(int key, int alt_key, int pad)
{
    char k[64], a[64], p[48];
    fe_key_binding_name(key, k, sizeof k);
    fe_key_binding_name(alt_key, a, sizeof a);
    fe_pad_binding_name(pad, p, sizeof p);
    return std::string(k) + " / " + a + "   |   " + p;
}

} // namespace

TEST_F(Controls, TheControlsScreenListsEveryInputOfTheGameInItsOrder)
{
    const char *const fixed[] = {"Quick Menu (controller)", "Hotkeys", "Player Controllers", "Stick Dead Zone"};
    // Each game's own adapter in turn; bindings are reset after switching, so the defaults come
    // from that adapter. Rows are the 4 fixed ones, one per input, then the restore row: 4 + 23 +
    // 1 = 28 for game 0.
    for (int game = 0; game < ADAPTER_GAME_COUNT; game++) {
        fe_adapter record{};
        adapter_init(&record, game);
        fe_app.adapter = &record;
        fe_bindings_defaults();
        open(FE_MENU_CONTROLS);
        frame();
        SCOPED_TRACE(record.title);
        EXPECT_EQ(game == 0 ? 23 : 22, record.input_count);
        ASSERT_EQ(4 + record.input_count + 1, fe_recorder.count);
        EXPECT_STREQ("Controls", fe_recorder.title);
        EXPECT_STREQ("Enter: keyboard   Right: alternate key   Y/Tab: controller   Del: clear", fe_recorder.subtitle);
        for (int i = 0; i < 4; i++)
            EXPECT_STREQ(fixed[i], fe_recorder.rows[i].label);
        EXPECT_STREQ("Back + Start", fe_recorder.rows[0].value);
        EXPECT_STREQ("30%", fe_recorder.rows[3].value);
        for (int j = 0; j < record.input_count; j++) {
            const fe_input_def &input = record.inputs[j];
            const fe_recorded_row &r = fe_recorder.rows[4 + j];
            EXPECT_STREQ(input.label, r.label);
            EXPECT_EQ(binding_text(input.default_key, input.default_alt_key, input.default_button), r.value);
            EXPECT_STREQ("Enter: set key.  Right: set alternate key.  Y or Tab: set controller button.  "
                         "Delete/X: clear.",
                         r.help);
            EXPECT_TRUE(r.enabled);
        }
        EXPECT_STREQ("Restore Default Controls", fe_recorder.rows[4 + record.input_count].label);
    }
}

TEST_F(Controls, BindingRowsNameKeysAndControllerButtons)
{
    open(FE_MENU_CONTROLS);
    frame();
    // The test adapter's P1 Up is the Up key and the D-pad; Coin 1 is 5 and Back.
    EXPECT_STREQ("Up / -   |   D-Up", row("P1 Up").value);
    EXPECT_STREQ("5 / -   |   Back", row("Coin 1").value);
    // An axis binding is FE_PAD_AXIS + 2 * axis, plus 0 for the negative direction ("lefty-") or 1
    // for the positive (see "rightx+" below).
    fe_app.bindings[0] = {SDL_SCANCODE_W, SDL_SCANCODE_KP_8, FE_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_LEFTY};
    // -1 is shown as "-", the out-of-range key 600 as "?", and pad value 25 as "Button 25".
    fe_app.bindings[1] = {-1, 600, 25};
    frame();
    EXPECT_STREQ("W / Keypad 8   |   lefty-", row("P1 Up").value);
    EXPECT_STREQ("- / ?   |   Button 25", row("P1 Down").value);
}

TEST_F(Controls, KeysOnABindingRowCaptureOrClearIt)
{
    struct Case {
        const char *name;
        int screen;
        const char *label;
        int index; // input or hotkey
        void (*press)(fe_menu_input &);
        // 0 the key, 1 the alternate key, 2 the controller button, as the accept, right and Tab
        // cases show.
        int kind; // -1: no capture
        bool cleared;
    } cases[] = {
        {"accept", FE_MENU_CONTROLS, "P1 Button 1", 2, [](fe_menu_input &n) { n.accept = 1; }, 0, false},
        {"right", FE_MENU_CONTROLS, "P1 Button 1", 2, [](fe_menu_input &n) { n.right = 1; }, 1, false},
        {"tab", FE_MENU_CONTROLS, "P1 Button 1", 2, [](fe_menu_input &n) { n.action = 1; }, 2, false},
        {"delete", FE_MENU_CONTROLS, "P1 Button 1", 2, [](fe_menu_input &n) { n.action = 2; }, -1, true},
        {"left", FE_MENU_CONTROLS, "P1 Button 1", 2, [](fe_menu_input &n) { n.left = 1; }, -1, false},
        {"accept on a hotkey", FE_MENU_HOTKEYS, "Screenshot", FE_HOTKEY_SCREENSHOT,
         [](fe_menu_input &n) { n.accept = 1; }, 0, false},
        {"right on a hotkey", FE_MENU_HOTKEYS, "Pause", FE_HOTKEY_PAUSE, [](fe_menu_input &n) { n.right = 1; }, 1,
         false},
        {"controller for a hotkey", FE_MENU_HOTKEYS, "Quick Menu", FE_HOTKEY_MENU,
         [](fe_menu_input &n) { n.action = 1; }, 2, false},
        {"delete on a hotkey", FE_MENU_HOTKEYS, "Reset Game", FE_HOTKEY_RESET, [](fe_menu_input &n) { n.action = 2; },
         -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp reopens the canvas, and open closes the old one first, so every case has a fresh
        // fe_app and data folder; that is what lets the settings-file check below hold per case.
        SetUp();
        bool hotkey = c.screen == FE_MENU_HOTKEYS;
        fe_binding &binding = hotkey ? fe_app.hotkeys[c.index] : fe_app.bindings[c.index];
        binding = {SDL_SCANCODE_Z, SDL_SCANCODE_Y, 1};
        // -5 fills the capture so a case that starts none can prove the index was not touched.
        fe_app.capture = {-5, -5, -5, 0};
        // Advancing the clock makes the started check prove the time was read during this case.
        ui_clock += 777;
        open(c.screen);
        fe_menu_input nav = idle();
        c.press(nav);
        on_row(c.label, nav);
        if (c.kind >= 0) {
            EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, c.screen, FE_MENU_KEY_CAPTURE}), stack());
            EXPECT_EQ(c.index, fe_app.capture.index);
            EXPECT_EQ(c.kind, fe_app.capture.kind);
            EXPECT_EQ(hotkey ? 1 : 0, fe_app.capture.is_hotkey);
            EXPECT_EQ(ui_clock, fe_app.capture.started);
        } else {
            EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, c.screen}), stack());
            EXPECT_EQ(-5, fe_app.capture.index);
        }
        fe_binding expected = c.cleared ? fe_binding{-1, -1, -1} : fe_binding{SDL_SCANCODE_Z, SDL_SCANCODE_Y, 1};
        EXPECT_EQ(expected.key, binding.key);
        EXPECT_EQ(expected.alt_key, binding.alt_key);
        EXPECT_EQ(expected.pad, binding.pad);
        if (c.cleared) {
            frame();
            EXPECT_STREQ("- / -   |   -", row(c.label).value);
        }
        // Capturing or clearing alone leaves the settings file unwritten.
        EXPECT_FALSE(fe_is_file(fe_app.settings_path)); // only Back writes the file
    }
}

TEST_F(Controls, OnlyTheCursorRowOfTheScreenOnTopTakesTheKeys)
{
    open(FE_MENU_CONTROLS);
    fe_app.bindings[2] = {SDL_SCANCODE_Z, -1, 0};
    fe_menu_input del = idle();
    del.action = 2;
    // The cursor on another row: the binding stays.
    on_row("P1 Down", del);
    // Delete acted on the cursor row (P1 Down, index 1), not on P1 Button 1.
    EXPECT_EQ(SDL_SCANCODE_Z, fe_app.bindings[2].key);
    EXPECT_EQ(-1, fe_app.bindings[1].key); // the cursor row was cleared
    // Beneath a dialog the screen shows but takes nothing.
    fe_app.menu.cursor[FE_MENU_CONTROLS] = index_of("P1 Button 1");
    fe_confirm(FE_CONFIRM_DEFAULT_CONTROLS, 0, "Restore all default keyboard and controller mappings?");
    // With the dialog on top, the delete reaches only the dialog.
    frame(del);
    EXPECT_EQ(SDL_SCANCODE_Z, fe_app.bindings[2].key);
    EXPECT_EQ(FE_MENU_CONFIRM, fe_menu_top());
}

TEST_F(Controls, ACaptureStartedOnARowStoresWhatIsPressed)
{
    open(FE_MENU_CONTROLS);
    fe_menu_input nav = idle();
    nav.right = 1;
    // Right starts a capture for the alternate key, so Q goes into that slot while the main key
    // and controller button keep their values.
    on_row("P2 Up", nav);
    ASSERT_EQ(FE_MENU_KEY_CAPTURE, fe_menu_top());
    frame();
    EXPECT_STREQ("P2 Up", fe_recorder.subtitle); // the dialog names the input
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    // True means the event was taken; the capture screen is then gone from the stack.
    EXPECT_TRUE(fe_key_capture_event(&e));
    EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_CONTROLS}), stack());
    frame();
    EXPECT_STREQ("I / Q   |   D-Up", row("P2 Up").value);
    // A controller capture on a hotkey stores a stick direction.
    open(FE_MENU_HOTKEYS);
    nav = idle();
    nav.action = 1;
    on_row("Rewind (hold)", nav);
    e = SDL_Event{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_RIGHTX;
    // A positive deflection on RIGHTX is stored as the axis base + 1, the positive direction.
    e.caxis.value = 30000;
    EXPECT_TRUE(fe_key_capture_event(&e));
    EXPECT_EQ(FE_PAD_AXIS + 2 * SDL_CONTROLLER_AXIS_RIGHTX + 1, fe_app.hotkeys[FE_HOTKEY_REWIND].pad);
    frame();
    EXPECT_STREQ("Backspace / -   |   rightx+", row("Rewind (hold)").value);
}

TEST_F(Controls, TheChordCyclesAndTheDeadZoneStopsAtItsLimits)
{
    struct Case {
        const char *label;
        int32_t *setting;
        int start;
        int step; // -1 left, 1 right, 2 accept
        int expected;
        const char *shown;
    } cases[] = {
        {"Quick Menu (controller)", &fe_app.settings.menu_combo, 0, -1, 3, "L3 + R3"},
        {"Quick Menu (controller)", &fe_app.settings.menu_combo, 3, 1, 0, "Back + Start"},
        {"Quick Menu (controller)", &fe_app.settings.menu_combo, 1, 2, 2, "Right stick click"},
        {"Quick Menu (controller)", &fe_app.settings.menu_combo, 2, -1, 1, "Guide"},
        {"Stick Dead Zone", &fe_app.settings.deadzone, 90, 1, 90, "90%"},
        {"Stick Dead Zone", &fe_app.settings.deadzone, 5, -1, 5, "5%"},
        {"Stick Dead Zone", &fe_app.settings.deadzone, 30, 2, 35, "35%"},
        {"Stick Dead Zone", &fe_app.settings.deadzone, 30, -1, 25, "25%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.label << " from " << c.start << " step " << c.step);
        open(FE_MENU_CONTROLS);
        *c.setting = c.start;
        fe_menu_input nav = idle();
        (c.step == 2 ? nav.accept : c.step < 0 ? nav.left : nav.right) = 1;
        on_row(c.label, nav);
        EXPECT_EQ(c.expected, *c.setting);
        frame();
        EXPECT_STREQ(c.shown, row(c.label).value);
        EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_CONTROLS}), stack());
    }
}

TEST_F(Controls, TheHotkeysScreenListsTheElevenHotkeys)
{
    open(FE_MENU_HOTKEYS);
    frame();
    EXPECT_STREQ("Hotkeys", fe_recorder.title);
    EXPECT_STREQ("Enter: key   Right: alternate key   Y/Tab: controller   Del: clear", fe_recorder.subtitle);
    ASSERT_EQ(FE_HOTKEY_COUNT, fe_recorder.count);
    for (int i = 0; i < FE_HOTKEY_COUNT; i++) {
        const fe_binding &d = fe_hotkey_names[i].defaults;
        EXPECT_STREQ(fe_hotkey_names[i].label, fe_recorder.rows[i].label);
        EXPECT_EQ(binding_text(d.key, d.alt_key, d.pad), fe_recorder.rows[i].value);
        // Only the first hotkey row carries help text.
        EXPECT_STREQ(i == 0 ? "Esc is always available as a fallback for the menu." : "", fe_recorder.rows[i].help);
    }
    EXPECT_STREQ("Pause / P   |   -", row("Pause").value);
}

TEST_F(Controls, LinksRestoreAndBack)
{
    // The two links push their screens.
    open(FE_MENU_CONTROLS);
    fe_menu_input accept = idle();
    accept.accept = 1;
    on_row("Hotkeys", accept);
    EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_CONTROLS, FE_MENU_HOTKEYS}), stack());
    open(FE_MENU_CONTROLS);
    on_row("Player Controllers", accept);
    EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_CONTROLS, FE_MENU_PLAYER_CONTROLLERS}), stack());
    // Restore asks first; "Yes" puts the defaults back.
    open(FE_MENU_CONTROLS);
    fe_app.bindings[0] = {-1, -1, -1};
    on_row("Restore Default Controls", accept);
    EXPECT_EQ(FE_MENU_CONFIRM, fe_menu_top());
    EXPECT_EQ(FE_CONFIRM_DEFAULT_CONTROLS, fe_app.confirm_kind);
    EXPECT_STREQ("Restore all default keyboard and controller mappings?", fe_app.confirm_text);
    fe_menu_input yes = idle();
    // Up and accept in the one frame choose Yes, as the stack and the restored P1 Up binding below
    // show.
    yes.up = 1;
    yes.accept = 1;
    frame(yes);
    EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_CONTROLS}), stack());
    frame();
    EXPECT_STREQ("Up / -   |   D-Up", row("P1 Up").value);
    // Back saves the settings and pops, on each of the three screens.
    for (int id : {FE_MENU_CONTROLS, FE_MENU_HOTKEYS, FE_MENU_PLAYER_CONTROLLERS}) {
        SCOPED_TRACE(id);
        open(id);
        fe_menu_input back = idle();
        back.back = 1;
        // The file is removed first, so its presence afterwards shows that this Back wrote it.
        std::remove(fe_app.settings_path);
        frame(back);
        EXPECT_TRUE(fe_is_file(fe_app.settings_path));
        EXPECT_EQ(std::vector<int>{FE_MENU_PAUSE}, stack());
    }
}

// The player-controller screen with SDL's virtual controllers.
struct PlayerControllers : Controls {
    void SetUp() override
    {
        Controls::SetUp();
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
        // Virtual pads would not get the expected indices beside a real one, so the test is
        // skipped.
        if (SDL_NumJoysticks() != 0)
            GTEST_SKIP() << "a real joystick is connected";
    }
    void TearDown() override
    {
        fe_controllers_close();
        // Detaches from the last index down, so each index used is still valid.
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        Controls::TearDown();
    }
    void attach(const char *name)
    {
        ASSERT_GE(virtual_pad_attach(name), 0) << SDL_GetError();
        // Controllers are reopened after each attach so the frontend's list includes the new pad.
        fe_controllers_open();
    }
};

TEST_F(PlayerControllers, EachPlayerShowsItsControllerAndTheConnectedOnesFollow)
{
    int32_t *chosen = fe_app.settings.controller_of_player;
    // -1 is shown as "Automatic"; a stored index of 2 is "Controller 3", counted from 1, and stays
    // marked not connected while fewer pads exist.
    chosen[0] = -1;
    chosen[1] = 2;
    open(FE_MENU_PLAYER_CONTROLLERS);
    frame();
    EXPECT_STREQ("Player Controllers", fe_recorder.title);
    EXPECT_STREQ("", fe_recorder.subtitle);
    ASSERT_EQ(3, fe_recorder.count);
    EXPECT_STREQ("Automatic", row("Player 1").value);
    EXPECT_STREQ("Controller 3 (not connected)", row("Player 2").value);
    EXPECT_STREQ("Coin, service and test accept every controller.", row("Player 1").help);
    EXPECT_FALSE(row("No controllers connected").enabled);
    EXPECT_STREQ("Plug one in at any time; it is detected automatically.", row("No controllers connected").help);

    attach("Pad One");
    ASSERT_EQ(1, fe_app.controller_count);
    chosen[0] = 0;
    frame();
    ASSERT_EQ(3, fe_recorder.count);
    EXPECT_STREQ("1: Pad One", row("Player 1").value);
    EXPECT_STREQ("Controller 3 (not connected)", row("Player 2").value); // the third, with one connected
    EXPECT_STREQ("Pad One", row("Connected 1").value);
    EXPECT_FALSE(row("Connected 1").enabled);
    EXPECT_EQ(-1, index_of("No controllers connected"));
    attach("Pad Two");
    chosen[1] = 1;
    frame();
    EXPECT_STREQ("2: Pad Two", row("Player 2").value);
    EXPECT_STREQ("Pad Two", row("Connected 2").value);
}

TEST_F(PlayerControllers, ThePlayersFollowTheAdapterAndTheirChoiceStaysInRange)
{
    fe_adapter record = *ui_test_adapter();
    fe_app.adapter = &record;
    struct Players {
        int adapter, shown;
    } players[] = {{0, 2}, {1, 1}, {2, 2}, {4, 4}, {6, 4}, {-3, 2}};
    for (const Players &p : players) {
        record.players = p.adapter;
        open(FE_MENU_PLAYER_CONTROLLERS);
        frame();
        EXPECT_EQ(p.shown + 1, fe_recorder.count) << p.adapter;
        EXPECT_STREQ(("Player " + std::to_string(p.shown)).c_str(), fe_recorder.rows[p.shown - 1].label);
    }
    record.players = 2;
    struct Case {
        int start, step, expected; // step 2: accept
    } cases[] = {{-1, -1, -1}, {7, 1, 7}, {-1, 1, 0}, {2, 2, 3}, {3, -1, 2}, {9, 1, 7}};
    for (const Case &c : cases) {
        fe_app.settings.controller_of_player[1] = c.start;
        open(FE_MENU_PLAYER_CONTROLLERS);
        fe_menu_input nav = idle();
        (c.step == 2 ? nav.accept : c.step < 0 ? nav.left : nav.right) = 1;
        on_row("Player 2", nav);
        EXPECT_EQ(c.expected, fe_app.settings.controller_of_player[1]) << c.start << " step " << c.step;
    }
}
