// The dialogs: every confirm kind answered "Yes" and "No", the message box,
// and key capture of keys, buttons and stick directions with its timeout.
#include <gtest/gtest.h>

#include "frontend/fe_hotkeys.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_state.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"
#include "tests/frontend/scratch.h"
#include "tests/frontend/ui_canvas.h"
#include "tests/support/run_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds a navigation input with nothing pressed. The mouse is at -1,-1, outside the 1280x720
// canvas, so no button is ever under the pointer unless a test places it there.
fe_menu_input idle()
{
    fe_menu_input nav{};
    nav.mouse_x = -1;
    nav.mouse_y = -1;
    return nav;
}

// True whenever stat succeeds, so any entry at the path counts. The tests use it for slot files
// and their ".bak" backups.
bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Copies the first depth entries of the menu stack, bottom first, so a test can compare the whole
// stack with one vector, such as {PAUSE, CONFIRM}.
std::vector<int> stack() { return std::vector<int>(fe_app.menu.stack, fe_app.menu.stack + fe_app.menu.depth); }

// Each test starts from the same scene: a 1280x720 canvas, the recorder on, every feature flag
// set, and a running game with only the pause menu on the stack.
struct Dialogs : ::testing::Test {
    ui_canvas canvas;

    void SetUp() override
    {
        canvas.open(1280, 720);
        // With the recorder on, the tests read back what a frame drew through fe_recorder.title,
        // subtitle and rows.
        fe_recorder.on = 1;
        // Sets every entry of features to 1, so no test depends on a feature being off.
        for (int &feature : fe_app.features)
            feature = 1;
        // A game in progress with the pause menu open.
        fe_app.rom_loaded = 1;
        fe_app.running = 1;
        fe_app.menu_open = 1;
        // Leaves the stack as just {PAUSE}, the base that stack() comparisons expect after a
        // dialog closes.
        fe_menu_reset_to(FE_MENU_PAUSE);
    }
    // EveryKindActsOnYesAndNotOnNo calls TearDown and SetUp itself between cases, so this must
    // stay safe to pair with a later SetUp.
    void TearDown() override { canvas.close(); }

    // One frame of the menus with this navigation.
    void frame(const fe_menu_input &nav)
    {
        // The menus read their input from fe_app.nav while drawing, so one call is one frame of
        // both input handling and output.
        fe_app.nav = nav;
        fe_menus_draw();
    }
    // The dialog opens on "No" (cursor 1). Setting up in the same frame as accept moves to "Yes"
    // first, so the move is handled before the accept; without up, accept answers "No".
    void answer(bool yes)
    {
        fe_menu_input nav = idle();
        nav.up = yes;
        nav.accept = 1;
        frame(nav);
    }
    // The centre of the "Yes" (0) or "No" (1) button.
    void point_at_button(fe_menu_input &nav, int which)
    {
        // U is the current UI unit; the dialog box is 2.5U tall and centred on the 720-pixel
        // height. For U = 100: h = 250, y = 235 + 250 - 36 - 56 + 5 = 398, "Yes" x = 640 - 20 -
        // 200 + 10 = 430, "No" x = 640 + 20 + 10 = 670. The point sits 10 pixels in from a
        // button's left edge, with the two buttons 2U wide on either side of a 2U/5 gap at x =
        // 640.
        int U = fe_app.ui_unit, h = U * 250 / 100;
        int y = (720 - h) / 2 + h - U * 36 / 100 - U * 56 / 100 + 5;
        int x = which == 0 ? 640 - U / 5 - U * 200 / 100 + 10 : 640 + U / 5 + 10;
        nav.mouse_x = x;
        nav.mouse_y = y;
    }
};

} // namespace

TEST_F(Dialogs, ConfirmOpensOnNoAndOnlyYesActs)
{
    // fe_confirm formats its text printf-style into confirm_text. It pushes CONFIRM over the
    // current screen with the cursor on "No".
    fe_confirm(FE_CONFIRM_EXIT, 0, "Exit to the desktop? %s", "Really.");
    EXPECT_STREQ("Exit to the desktop? Really.", fe_app.confirm_text);
    EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_CONFIRM}), stack());
    EXPECT_EQ(1, fe_app.menu.cursor[FE_MENU_CONFIRM]);
    // Accept at once answers "No".
    answer(false);
    EXPECT_EQ(std::vector<int>{FE_MENU_PAUSE}, stack());
    // A "No" to exit leaves quit at 0 and the game running.
    EXPECT_EQ(0, fe_app.quit);
    EXPECT_EQ(1, fe_app.running);

    // Back answers "No" even with "Yes" highlighted.
    fe_confirm(FE_CONFIRM_EXIT, 0, "Exit?");
    fe_menu_input nav = idle();
    // Left moves the cursor to "Yes" (0). The recorder shows row 0 labelled "Yes" and highlighted.
    nav.left = 1;
    frame(nav);
    EXPECT_EQ(0, fe_app.menu.cursor[FE_MENU_CONFIRM]);
    EXPECT_TRUE(fe_recorder.rows[0].highlighted);
    EXPECT_STREQ("Yes", fe_recorder.rows[0].label);
    nav = idle();
    // Back and accept arrive in the same frame; back wins, so this is a "No" even with "Yes"
    // highlighted.
    nav.back = 1;
    nav.accept = 1;
    frame(nav);
    EXPECT_EQ(0, fe_app.quit);
    EXPECT_EQ(std::vector<int>{FE_MENU_PAUSE}, stack());

    // Down or right move back to "No"; the mouse picks a button when it moves
    // onto it and a click answers the button under it.
    fe_confirm(FE_CONFIRM_EXIT, 0, "Exit?");
    nav = idle();
    // Up moves to "Yes" and right moves back to "No", so the cursor ends at 1.
    nav.up = 1;
    frame(nav);
    nav = idle();
    nav.right = 1;
    frame(nav);
    EXPECT_EQ(1, fe_app.menu.cursor[FE_MENU_CONFIRM]);
    nav = idle();
    point_at_button(nav, 0);
    frame(nav);
    EXPECT_EQ(1, fe_app.menu.cursor[FE_MENU_CONFIRM]); // hovering without moving
    // Only when mouse_moved is set does hovering over "Yes" move the cursor to it.
    nav.mouse_moved = 1;
    frame(nav);
    EXPECT_EQ(0, fe_app.menu.cursor[FE_MENU_CONFIRM]);
    nav = idle();
    point_at_button(nav, 0);
    // A click answers the button under the pointer. Here that is "Yes" to exit, so quit becomes 1.
    nav.click = 1;
    frame(nav);
    EXPECT_EQ(1, fe_app.quit);
}

TEST_F(Dialogs, TheScreenBeneathIsDrawnButDoesNotReact)
{
    // Puts the pause menu's cursor on row 1 so the test can show the dialog's input never reaches
    // it.
    fe_app.menu.cursor[FE_MENU_PAUSE] = 1;
    fe_confirm(FE_CONFIRM_RESTART, 0, "Restart the game?");
    // Clears the layout so anything found in it afterwards was written by this frame's draw.
    fe_app.layout = {};
    fe_menu_input nav = idle();
    // Sends every kind of navigation that could move the pause menu: down, page down, wheel, and a
    // moved mouse over "No".
    nav.down = 1;
    nav.page_down = 1;
    nav.wheel = -2;
    nav.mouse_moved = 1;
    point_at_button(nav, 1);
    frame(nav);
    // The pause menu laid out its rows beneath the dialog.
    EXPECT_EQ(FE_MENU_PAUSE, fe_app.layout.menu_id);
    // A layout from the pause menu with rows in it shows the screen beneath was drawn.
    EXPECT_GT(fe_app.layout.item_index, 0);
    EXPECT_EQ(1, fe_app.menu.cursor[FE_MENU_PAUSE]);
    // The navigation is back for the dialog: "down" moved its cursor to "No".
    EXPECT_EQ(1, fe_app.menu.cursor[FE_MENU_CONFIRM]);
    // nav.down is still set after the frame, so the input held back while the screen beneath was
    // drawn was restored for the dialog.
    EXPECT_EQ(1, fe_app.nav.down);
    // Accept answers the dialog, not the pause menu's row (which would ask
    // its own question).
    nav = idle();
    // The cursor is on "No" from the down above, so this accept closes the dialog and leaves the
    // pause menu open.
    nav.accept = 1;
    frame(nav);
    EXPECT_EQ(std::vector<int>{FE_MENU_PAUSE}, stack());
    EXPECT_EQ(1, fe_app.menu_open);

    // Screens that are not drawn beneath a dialog: About.
    fe_menu_push(FE_MENU_ABOUT);
    fe_message_box("Note", "Text");
    fe_app.layout = {};
    frame(idle());
    EXPECT_NE(FE_MENU_ABOUT, fe_app.layout.menu_id);
}

namespace {

// Three versions of the fake game, for the version switch.
const fe_adapter versions[3] = {*ui_test_adapter(),
                                [] {
                                    // Each extra version copies the test adapter and changes only
                                    // its id and title.
                                    fe_adapter a = *ui_test_adapter();
                                    a.id = "demo2";
                                    a.title = "Demo Two";
                                    return a;
                                }(),
                                [] {
                                    fe_adapter a = *ui_test_adapter();
                                    a.id = "demo3";
                                    a.title = "Demo Three";
                                    return a;
                                }()};
// Three versions with index 0 the plain test adapter; switching to index 2 selects the "demo3"
// adapter.
const fe_descriptor three_versions = {"demo", "Demo Program", "", versions, 3, "Game", "Select Game"};

// A movie of the fake game in the movies folder, made as a recording makes it.
void record_movie()
{
    // A start, three words and a stop give a complete movie file, which the play-movie cases can
    // find.
    fe_movie_record_start();
    for (uint32_t word : {1u, 2u, 3u})
        fe_movie_write_word(word);
    fe_movie_stop();
}

// What an answer could have changed outside the menus: the fake game's
// record, the files of the data folder, and the game's state.
std::string world(const ui_canvas &canvas)
{
    // Builds a text snapshot of everything an answer could change, so two snapshots compare as
    // plain strings.
    std::ostringstream out;
    out << "resets " << ui_game.resets << " loads " << ui_game.state_loads << " roms " << ui_game.rom_loads
        << " unloads " << ui_game.unloads << " inputs " << ui_game.inputs.size() << "\n";
    out << "running " << fe_app.running << " slot " << fe_app.slot << " version " << fe_app.version << " movie "
        << (fe_app.movie.play != nullptr) << " volume " << fe_app.settings.volume << " toast " << fe_app.toast << "\n";
    std::string listing;
    // Lists every file under the data folder, sorted so the order is stable. frontend.log is left
    // out so log lines written while answering do not count as a change.
    run_command("cd '" + canvas.data_dir + "' && find . -type f ! -name frontend.log | sort", &listing);
    return out.str() + listing;
}

} // namespace

TEST_F(Dialogs, EveryKindActsOnYesAndNotOnNo)
{
    // prepare runs after a fresh SetUp and before fe_confirm. check_yes runs only after "Yes";
    // every "No" is checked by the same common rules in the loop below.
    struct Case {
        const char *name;
        int kind, value;
        std::function<void(ui_canvas &)> prepare;
        std::function<void(ui_canvas &)> check_yes;
    };
    // A path of over 1500 characters. The switch-ROM case expects it to reach the loader and the
    // settings file whole.
    const std::string long_path = "/media/user/" + std::string(1500, 'r') + "/vantor2.zip";
    auto settings_file = [](ui_canvas &c) { return c.data_dir + "/settings.ini"; };
    Case cases[] = {
        {"play movie", FE_CONFIRM_PLAY_MOVIE, 99, [](ui_canvas &) { record_movie(); },
         [](ui_canvas &) {
             // Value 99 starts playback from the recorded movie's state, which counts as one state
             // load, and closes the menus.
             EXPECT_NE(nullptr, fe_app.movie.play); // playing, from its state
             EXPECT_EQ(1, ui_game.state_loads);
             EXPECT_EQ(0, fe_app.menu_open);
         }},
        {"play movie that does not start", FE_CONFIRM_PLAY_MOVIE, 99, [](ui_canvas &) {},
         [](ui_canvas &) {
             // With no movie recorded, "Yes" only shows a toast and the menu stays open.
             EXPECT_STREQ("No recorded movies yet", fe_app.toast);
             EXPECT_EQ(nullptr, fe_app.movie.play);
             EXPECT_EQ(1, fe_app.menu_open);
         }},
        {"play movie with another value", FE_CONFIRM_PLAY_MOVIE, 3, [](ui_canvas &) { record_movie(); },
         [](ui_canvas &) {
             // The same movie with value 3 instead of 99 is not played and loads no state.
             EXPECT_EQ(nullptr, fe_app.movie.play);
             EXPECT_EQ(0, ui_game.state_loads);
         }},
        {"exit", FE_CONFIRM_EXIT, 0, [](ui_canvas &) { fe_app.settings.autosave_exit = 1; },
         [](ui_canvas &c) {
             // With autosave_exit on, exiting stops the game, writes the slot 0 file and sets
             // quit.
             EXPECT_EQ(0, fe_app.running);
             EXPECT_TRUE(exists(c.slot_file(0))); // the exit autosave
             EXPECT_EQ(1, fe_app.quit);
         }},
        {"main menu", FE_CONFIRM_MAIN_MENU, 0, [](ui_canvas &) { fe_app.settings.autosave_menu = 1; },
         [](ui_canvas &c) {
             // Going to the main menu also autosaves into slot 0, and the stack is then only
             // {MAIN}.
             EXPECT_EQ(0, fe_app.running);
             EXPECT_TRUE(exists(c.slot_file(0)));
             EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
             EXPECT_EQ(1, fe_app.menu_open);
         }},
        {"restart", FE_CONFIRM_RESTART, 0, [](ui_canvas &) {},
         [](ui_canvas &) {
             EXPECT_EQ(1, ui_game.resets);
             EXPECT_EQ(1, fe_app.running);
             EXPECT_EQ(0, fe_app.menu_open);
             // A restart resumes the game with release_gate set to 1 in the input state.
             EXPECT_EQ(1, fe_app.input.release_gate);
         }},
        {"new game", FE_CONFIRM_NEW_GAME, 0, [](ui_canvas &) {},
         [](ui_canvas &) {
             EXPECT_EQ(1, ui_game.resets);
             EXPECT_EQ(0, fe_app.menu_open);
         }},
        {"load slot", FE_CONFIRM_LOAD_SLOT, 4, [](ui_canvas &c) { c.write_slot(4); },
         [](ui_canvas &) {
             EXPECT_EQ(1, ui_game.state_loads);
             // Loading slot 4 makes it the current slot and returns to the game.
             EXPECT_STREQ("Loaded slot 4", fe_app.toast);
             EXPECT_EQ(4, fe_app.slot);
             EXPECT_EQ(0, fe_app.menu_open);
         }},
        {"load the autosave", FE_CONFIRM_LOAD_SLOT, 0, [](ui_canvas &c) { c.write_slot(0); },
         [](ui_canvas &) {
             EXPECT_EQ(1, ui_game.state_loads);
             EXPECT_STREQ("Continued from autosave", fe_app.toast);
             // Loading the autosave (slot 0) gets its own toast, and fe_app.slot reads 1 rather
             // than 0 afterwards.
             EXPECT_EQ(1, fe_app.slot);
             EXPECT_EQ(0, fe_app.menu_open);
         }},
        {"load slot that fails", FE_CONFIRM_LOAD_SLOT, 4,
         [](ui_canvas &c) {
             c.write_slot(4);
             // Makes the fake game's state load fail. The slot stays at 1 and the load puts its
             // own MESSAGE screen on top.
             ui_game.load_state_ok = false;
         },
         [](ui_canvas &) {
             EXPECT_EQ(1, fe_app.slot);
             EXPECT_EQ(1, fe_app.menu_open);
             EXPECT_EQ(FE_MENU_MESSAGE, fe_menu_top()); // the load's own message
         }},
        {"overwrite slot from the pause menu", FE_CONFIRM_OVERWRITE_SLOT, 3,
         [](ui_canvas &c) {
             c.write_slot(3);
             fe_menu_push(FE_MENU_SAVE_SLOTS);
             // The fake game saves these three bytes as its state, so the new file can be told
             // from the old one.
             ui_game.state_payload = {'N', 'E', 'W'};
         },
         [](ui_canvas &c) {
             const std::vector<uint8_t> file = read_bytes(c.slot_file(3));
             ASSERT_GE(file.size(), 7u);
             // The new payload is expected 7 bytes from the file's end, with 4 bytes following its
             // 3.
             EXPECT_EQ(0, std::memcmp(&file[file.size() - 7], "NEW", 3)); // the new state
             // The old slot file is kept as a ".bak" beside the new one.
             EXPECT_TRUE(exists(c.slot_file(3) + ".bak"));
             EXPECT_EQ(3, fe_app.slot);
             EXPECT_EQ(1, fe_app.slots[3].valid); // rescanned
             EXPECT_EQ(0, fe_app.menu_open);      // back to the game
         }},
        {"overwrite slot from the main menu", FE_CONFIRM_OVERWRITE_SLOT, 7,
         [](ui_canvas &c) {
             // The same overwrite from the main menu keeps the menu open, with the stack back to
             // {MAIN}, instead of returning to a game.
             c.write_slot(7);
             fe_menu_reset_to(FE_MENU_MAIN);
             fe_menu_push(FE_MENU_SAVE_SLOTS);
         },
         [](ui_canvas &c) {
             EXPECT_TRUE(exists(c.slot_file(7) + ".bak"));
             EXPECT_EQ(7, fe_app.slot);
             EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
             EXPECT_EQ(1, fe_app.menu_open);
         }},
        {"reset settings", FE_CONFIRM_RESET_SETTINGS, 0,
         [](ui_canvas &) {
             // Volume 20 and an open audio device let the check see the reset change the volume
             // and reopen the device.
             fe_app.settings.volume = 20;
             ASSERT_TRUE(ui_audio_open()) << SDL_GetError();
         },
         [&](ui_canvas &c) {
             EXPECT_EQ(80, fe_app.settings.volume);
             EXPECT_EQ(1, fe_app.lut_dirty);
             // The device opened again, and paused: the menu is still open.
             const std::string log = c.log();
             // find and rfind differ only when the log has at least two "] audio: " lines: the
             // open in prepare and the reopen after the reset.
             EXPECT_NE(log.find("] audio: "), log.rfind("] audio: "));
             EXPECT_TRUE(ui_audio_paused());
             EXPECT_EQ("80", ini_value(settings_file(c), "audio", "volume"));
             EXPECT_STREQ("All settings restored", fe_app.toast);
             EXPECT_EQ(41, fe_app.hotkeys[FE_HOTKEY_MENU].key);
             EXPECT_EQ(82, fe_app.bindings[0].key);
         }},
        {"default controls", FE_CONFIRM_DEFAULT_CONTROLS, 0,
         [](ui_canvas &) {
             // Sets input settings, a binding and a hotkey away from their defaults so the reset
             // has something to restore.
             fe_app.settings.deadzone = 70;
             fe_app.settings.menu_combo = 2;
             fe_app.settings.controller_of_player[1] = 3;
             fe_app.bindings[0] = {5, 6, 7};
             fe_app.hotkeys[FE_HOTKEY_PAUSE] = {1, 2, 3};
         },
         [&](ui_canvas &c) {
             EXPECT_EQ(30, fe_app.settings.deadzone);
             EXPECT_EQ(0, fe_app.settings.menu_combo);
             // The player's controller assignment stays at 3, so default controls leave it alone.
             EXPECT_EQ(3, fe_app.settings.controller_of_player[1]);
             EXPECT_EQ(82, fe_app.bindings[0].key);
             EXPECT_EQ(19, fe_app.hotkeys[FE_HOTKEY_PAUSE].alt_key);
             EXPECT_EQ("30", ini_value(settings_file(c), "input", "deadzone"));
             EXPECT_STREQ("Default controls restored", fe_app.toast);
         }},
        {"switch version", FE_CONFIRM_SWITCH_VERSION, 2,
         [](ui_canvas &) {
             // A nonzero cursor and scroll on the main menu let the check see the switch reset
             // both to 0.
             fe_app.descriptor = &three_versions;
             fe_app.menu.cursor[FE_MENU_MAIN] = 5;
             fe_app.menu.scroll[FE_MENU_MAIN] = 2;
             fe_menu_push(FE_MENU_VERSIONS);
         },
         [&](ui_canvas &c) {
             EXPECT_EQ(0, fe_app.running);
             EXPECT_EQ(2, fe_app.version);
             EXPECT_STREQ("demo3", fe_app.adapter->id);
             EXPECT_EQ("demo3", ini_value(settings_file(c), "ui", "version"));
             EXPECT_EQ(0, fe_app.menu.cursor[FE_MENU_MAIN]);
             EXPECT_EQ(0, fe_app.menu.scroll[FE_MENU_MAIN]);
             EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
         }},
        {"switch ROM", FE_CONFIRM_SWITCH_ROM, 0,
         [&](ui_canvas &c) {
             // The question's path travels in confirm_path, not in the value argument, which is 0
             // here.
             std::snprintf(fe_app.confirm_path, sizeof fe_app.confirm_path, "%s", long_path.c_str());
             // The browser shows beneath the question.
             std::snprintf(fe_app.browse_dir, sizeof fe_app.browse_dir, "%s", c.data_dir.c_str());
             fe_menu_push(FE_MENU_ROM_BROWSER);
         },
         [&](ui_canvas &c) {
             EXPECT_EQ(0, fe_app.running);
             EXPECT_EQ(long_path, ui_game.rom_loaded); // the whole path, never cut
             EXPECT_EQ(long_path, ini_value(settings_file(c), "paths", "rom"));
             // The toast names only the file part after the last slash.
             EXPECT_STREQ("ROM ready: vantor2.zip", fe_app.toast);
             EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
         }},
        {"switch ROM that fails", FE_CONFIRM_SWITCH_ROM, 0,
         [&](ui_canvas &) {
             std::snprintf(fe_app.confirm_path, sizeof fe_app.confirm_path, "/roms/bad.zip");
             // The fake loader refuses the ROM. Its error text becomes the message, and no
             // settings file is written.
             ui_game.load_rom_ok = false;
         },
         [&](ui_canvas &c) {
             EXPECT_STREQ("ROM not usable", fe_app.message_title);
             EXPECT_EQ(ui_game.rom_error, fe_app.message_text);
             EXPECT_EQ(FE_MENU_MESSAGE, fe_menu_top());
             EXPECT_FALSE(exists(settings_file(c)));
         }},
    };
    // The fixture's SetUp has already run; closing it here lets each answer below start from its
    // own SetUp.
    TearDown();
    for (const Case &c : cases) {
        // Each case runs twice, "No" first, each time from a fresh SetUp, so one answer cannot
        // affect the other.
        for (bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (yes ? ": yes" : ": no"));
            SetUp();
            c.prepare(canvas);
            // The stack is taken before the dialog opens, because "No" must return to exactly this
            // stack.
            std::vector<int> before = stack();
            fe_confirm(c.kind, c.value, "Question?");
            // The snapshot is taken after fe_confirm, so anything the question itself changes is
            // not counted against "No".
            const std::string world_before = world(canvas);
            answer(yes);
            if (yes) {
                c.check_yes(canvas);
            } else {
                // A "No" of any kind leaves the stack, the game, the files and the settings as
                // they were, and the menu open.
                EXPECT_EQ(before, stack());
                EXPECT_EQ(world_before, world(canvas));
                EXPECT_EQ(0, fe_app.quit);
                EXPECT_EQ(1, fe_app.menu_open);
            }
            TearDown();
        }
    }
    // Reopens the fixture so the test framework's own TearDown has a canvas to close.
    SetUp();
}

TEST_F(Dialogs, DeleteRemovesTheSlotFileButKeepsItsBackup)
{
    fe_state_save_slot(5);
    // The second save of slot 5 creates the backup, which the delete must leave in place.
    fe_state_save_slot(5); // the second save keeps the first as the backup
    const std::string file = canvas.slot_file(5);
    ASSERT_TRUE(exists(file + ".bak"));
    fe_menu_push(FE_MENU_LOAD_SLOTS);
    fe_confirm(FE_CONFIRM_DELETE_SLOT, 5, "Delete slot 5?");
    answer(false);
    EXPECT_TRUE(exists(file));
    // "No" leaves the file and does not mark the slot list for rescanning.
    EXPECT_EQ(0, fe_app.slots_dirty);
    fe_confirm(FE_CONFIRM_DELETE_SLOT, 5, "Delete slot 5?");
    answer(true);
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(exists(file + ".bak"));
    EXPECT_EQ(1, fe_app.slots_dirty);
    // After deleting, the load-slot list stays open on top of the pause menu.
    EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_LOAD_SLOTS}), stack());
    // The slot list shows it empty on the next frame.
    frame(idle());
    // The next frame rescans the dirty slot list, so slot 5 is shown as empty.
    EXPECT_EQ(0, fe_app.slots[5].exists);
}

TEST_F(Dialogs, AMessageBoxOpensTheOverlayAndClosesBackToTheGame)
{
    // Opening audio lets the test see the message box pause the sound.
    ASSERT_TRUE(ui_audio_open()) << SDL_GetError();
    fe_app.menu_open = 0;
    // With the overlay closed and the stack empty, the message box alone makes up the stack.
    fe_app.menu.depth = 0;
    // The text is formatted printf-style into message_text.
    fe_message_box("The game stopped", "%s\n\n%s", "Reason", "/tmp/log");
    EXPECT_EQ(1, fe_app.menu_open);
    EXPECT_EQ(std::vector<int>{FE_MENU_MESSAGE}, stack());
    EXPECT_TRUE(ui_audio_paused()); // the game and its sound stop
    EXPECT_STREQ("Reason\n\n/tmp/log", fe_app.message_text);
    frame(idle());
    EXPECT_EQ(1, fe_app.menu_open); // until dismissed
    EXPECT_STREQ("The game stopped", fe_recorder.title);
    fe_menu_input nav = idle();
    nav.accept = 1;
    frame(nav);
    // Dismissing while a game is running closes the overlay and returns to the game.
    EXPECT_EQ(0, fe_app.menu_open);

    // Without a game, dismissing shows the main menu; a click dismisses too.
    fe_app.running = 0;
    fe_message_box("ROM not usable", "text");
    nav = idle();
    nav.click = 1;
    frame(nav);
    EXPECT_EQ(1, fe_app.menu_open);
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());

    // Raised with the overlay open it goes on top; a second one replaces the
    // texts of both.
    fe_message_box("First", "one");
    fe_message_box("Second", "two");
    // Each box pushes its own MESSAGE entry, but the title and text are single shared buffers, so
    // both entries show "Second".
    EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_MESSAGE, FE_MENU_MESSAGE}), stack());
    nav = idle();
    nav.back = 1;
    // Back closes the top box; the next frame draws the remaining one, which still reads "Second".
    frame(nav);
    frame(idle());
    EXPECT_STREQ("Second", fe_recorder.title);

    // Titles and texts are cut to their buffers.
    std::string title(100, 't'), text(1000, 'x');
    fe_message_box(title.c_str(), "%s", text.c_str());
    // The expected lengths, 63 and 699, are where each buffer cuts an overlong title and text.
    EXPECT_EQ(63u, std::strlen(fe_app.message_title));
    EXPECT_EQ(699u, std::strlen(fe_app.message_text));
}

TEST_F(Dialogs, MessageBodiesStopAtTheBottomOfTheBox)
{
    std::string text;
    // Twenty lines of text, more than the box can hold.
    for (int i = 0; i < 20; i++)
        text += "IIIIIIII\n";
    fe_message_box("Lines", "%s", text.c_str());
    // Clears the canvas to opaque black, so that the box's colour can be told apart.
    canvas.clear(0xff000000);
    frame(idle());
    const int U = fe_app.ui_unit;
    // Box geometry for the message: 9U wide and 3.8U tall, centred. For U = 100: x = 190, y = 170,
    // left = 226, first = 254, step = 28. Lines are counted while line_y < 470, giving 254 through
    // 450, so 8 lines.
    int w = 9 * U, h = U * 380 / 100, x = (1280 - w) / 2, y = (720 - h) / 2;
    int left = x + U * 36 / 100, first = y + U * 84 / 100, step = U * 28 / 100;
    // Samples the box colour just left of and below the first line's start, where no text is
    // drawn.
    uint32_t box = canvas.rgb(left - 2, first + 2);
    int lines = 0;
    for (int line_y = first; line_y < y + h - U * 80 / 100; line_y += step)
        lines++;
    // The last line that fits has text pixels, and the strip one step below is plain box colour,
    // so drawing stops at the bottom margin.
    EXPECT_TRUE(canvas.any_not(left, first + (lines - 1) * step, 60, step, box));
    EXPECT_FALSE(canvas.any_not(left, first + lines * step, 60, step, box));
}

TEST_F(Dialogs, KeyCaptureStoresKeysButtonsAndStickDirections)
{
    // kind 0 captures the key, 1 the alternative key and 2 the controller input. is_hotkey chooses
    // hotkeys over bindings, and ui_clock marks when the wait started.
    auto capture = [](int index, int kind, int is_hotkey) {
        fe_app.capture = {index, kind, is_hotkey, ui_clock};
        fe_menu_push(FE_MENU_KEY_CAPTURE);
    };
    // Each helper returns whether the capture screen took the event.
    auto key = [](int scancode, int repeat = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_Scancode(scancode);
        e.key.repeat = uint8_t(repeat);
        return fe_key_capture_event(&e);
    };
    auto pad_button = [](int b) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = uint8_t(b);
        return fe_key_capture_event(&e);
    };
    auto axis = [](int a, int value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = uint8_t(a);
        e.caxis.value = int16_t(value);
        return fe_key_capture_event(&e);
    };
    auto capturing = [] { return fe_menu_top() == FE_MENU_KEY_CAPTURE; };
    // Binding 2 starts at {29, -1, 0}. The checks below see only the fields that a capture writes.
    fe_app.bindings[2] = {29, -1, 0};

    // Not on top: nothing is taken.
    EXPECT_FALSE(key(SDL_SCANCODE_A));

    capture(2, 0, 0);
    frame(idle());
    EXPECT_STREQ("Press a key for", fe_recorder.title);
    EXPECT_STREQ("P1 Button 1", fe_recorder.subtitle);
    SDL_Event motion{};
    motion.type = SDL_MOUSEBUTTONDOWN;
    EXPECT_FALSE(fe_key_capture_event(&motion)); // the mouse is ignored
    SDL_Event alt_return{};
    alt_return.type = SDL_KEYDOWN;
    alt_return.key.keysym.scancode = SDL_SCANCODE_RETURN;
    alt_return.key.keysym.mod = KMOD_RALT;
    EXPECT_FALSE(fe_key_capture_event(&alt_return)); // the fullscreen toggle
    EXPECT_TRUE(capturing());
    // A repeated key is taken but does not finish the capture.
    EXPECT_TRUE(key(SDL_SCANCODE_B, 1)); // auto-repeat ignored
    EXPECT_TRUE(capturing());
    EXPECT_TRUE(key(SDL_SCANCODE_B));
    EXPECT_FALSE(capturing());
    EXPECT_EQ(SDL_SCANCODE_B, fe_app.bindings[2].key);

    capture(2, 1, 0);
    key(SDL_SCANCODE_N);
    // kind 1 writes alt_key and leaves key as it was.
    EXPECT_EQ(SDL_SCANCODE_N, fe_app.bindings[2].alt_key);
    EXPECT_EQ(SDL_SCANCODE_B, fe_app.bindings[2].key);

    // Controller capture: keys other than Escape do nothing, buttons and
    // sticks beyond 24000 are stored.
    capture(2, 2, 0);
    frame(idle());
    EXPECT_STREQ("Press a controller button or move a stick for", fe_recorder.title);
    // In controller capture a key other than Escape is taken and ignored.
    EXPECT_TRUE(key(SDL_SCANCODE_C));
    EXPECT_TRUE(capturing());
    // 24000 exactly is not enough; a stick counts only beyond it.
    EXPECT_TRUE(axis(0, 24000));
    EXPECT_TRUE(capturing());
    EXPECT_TRUE(pad_button(SDL_CONTROLLER_BUTTON_Y));
    // A button press is stored at once and closes the capture.
    EXPECT_EQ(3, fe_app.bindings[2].pad);
    EXPECT_FALSE(capturing());
    capture(2, 2, 0);
    axis(0, 24001);
    // Axis 0 past +24000 and axis 1 at -32768 each store their own pad value, so both stick
    // directions count.
    EXPECT_EQ(101, fe_app.bindings[2].pad);
    capture(2, 2, 0);
    axis(1, -32768);
    EXPECT_EQ(102, fe_app.bindings[2].pad);

    // Escape cancels, for keys and for controllers.
    capture(2, 0, 0);
    // Escape closes the capture and leaves the old binding, for keys and for controllers alike.
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(capturing());
    EXPECT_EQ(SDL_SCANCODE_B, fe_app.bindings[2].key);
    capture(2, 2, 0);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(capturing());
    EXPECT_EQ(102, fe_app.bindings[2].pad);

    // Hotkeys: only the menu hotkey can take Escape as its key.
    fe_app.hotkeys[FE_HOTKEY_MENU] = {SDL_SCANCODE_F1, -1, -1};
    // For the menu hotkey's main key, Escape is stored instead of cancelling.
    capture(FE_HOTKEY_MENU, 0, 1);
    frame(idle());
    EXPECT_STREQ("Quick Menu", fe_recorder.subtitle);
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(SDL_SCANCODE_ESCAPE, fe_app.hotkeys[FE_HOTKEY_MENU].key);
    capture(FE_HOTKEY_SCREENSHOT, 1, 1);
    // For any other hotkey, Escape cancels, so alt_key stays -1.
    key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(-1, fe_app.hotkeys[FE_HOTKEY_SCREENSHOT].alt_key);
    capture(FE_HOTKEY_SCREENSHOT, 2, 1);
    pad_button(SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_EQ(4, fe_app.hotkeys[FE_HOTKEY_SCREENSHOT].pad);
    // Every capture closed itself, so the stack is back to just the pause menu.
    EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE}), stack());
}

TEST_F(Dialogs, KeyCaptureCountsDownAndGivesUpAfterFiveSeconds)
{
    // A known key and pad value, checked at the end to show the timeout stores nothing.
    fe_app.bindings[0] = {82, -1, 11};
    fe_app.capture = {0, 0, 0, ui_clock};
    fe_menu_push(FE_MENU_KEY_CAPTURE);
    // perf_freq is the number of clock ticks in one second, and the test moves ui_clock by hand.
    const uint64_t second = fe_app.perf_freq;
    uint64_t start = ui_clock;
    const char *expected[] = {"Waiting 5 s  -  Esc cancels", "Waiting 4 s  -  Esc cancels",
                              "Waiting 3 s  -  Esc cancels", "Waiting 2 s  -  Esc cancels",
                              "Waiting 1 s  -  Esc cancels"};
    for (int s = 0; s < 5; s++) {
        // A tenth of a second past each whole second, the label counts from 5 down to 1.
        ui_clock = start + uint64_t(s) * second + second / 10;
        frame(idle());
        ASSERT_EQ(FE_MENU_KEY_CAPTURE, fe_menu_top()) << s;
        EXPECT_STREQ(expected[s], fe_recorder.rows[0].label);
    }
    // One tick before five seconds the label already reads 0 s, but the capture is still open.
    ui_clock = start + 5 * second - 1;
    frame(idle());
    EXPECT_STREQ("Waiting 0 s  -  Esc cancels", fe_recorder.rows[0].label);
    EXPECT_EQ(FE_MENU_KEY_CAPTURE, fe_menu_top());
    // At exactly five seconds the capture closes back to the pause menu and the binding is
    // unchanged.
    ui_clock = start + 5 * second;
    frame(idle());
    EXPECT_EQ(FE_MENU_PAUSE, fe_menu_top());
    EXPECT_EQ(82, fe_app.bindings[0].key);
    EXPECT_EQ(11, fe_app.bindings[0].pad);
}
