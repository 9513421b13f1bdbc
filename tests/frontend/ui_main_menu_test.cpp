// The main menu, the pause menu and the About screen: their rows in each
// state (no ROM, ROM loaded, game running, descriptor or single mode, save
// states off), what each row does, the preview card, the status block and
// the About text.
#include <gtest/gtest.h>

#include "frontend/fe_audio.h"
#include "frontend/fe_state.h"
#include "frontend/ui/fe_about.h"
#include "frontend/ui/fe_dialogs.h"
#include "tests/frontend/ui_screen_probe.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sstream>

namespace {

// Its last two strings supply the nouns the menus use ("Select Game", "Switch Game", help about
// "game files of each game"). Its About text holds one line feed, so the About tests read it back
// as two lines, "The About text" and "of the program".
fe_descriptor game_descriptor = {
    "vtq", "Vantoria II and Tovel Recomp", "The About text\nof the program", nullptr, 1, "Game", "Select Game"};
// With no About text and null nouns, the menus fall back to version wording: "Select Version",
// "Switch Version", "Restart Current Version" and "the ROM set of each version".
fe_descriptor bare_descriptor = {"vtq", "Program", nullptr, nullptr, 1, nullptr, nullptr};

// Each test gets a canvas at 1280x720 from SetUp. Tests that loop over cases call open again so
// each case starts from the same main-menu state.
struct Screens : ::testing::Test {
    ui_canvas canvas;
    void SetUp() override { open(1280, 720); }
    void TearDown() override { canvas.close(); }

    // Reopens the canvas at the given size and sets the frontend back to a main menu that is open,
    // has save states on and has a fixed ROM path. Nothing here clears the descriptor, the adapter
    // or the running flags, so cases set those themselves.
    void open(int w, int h)
    {
        canvas.open(w, h);
        // Pins the local time zone to UTC so formatted times come out the same on every machine,
        // e.g. 1700000000 prints as "2023-11-14 22:13" in the preview-card test.
        setenv("TZ", "UTC", 1);
        tzset();
        // With the recorder on, each frame stores its title, subtitle, help line and rows for the
        // checks to read.
        fe_recorder.on = 1;
        fe_app.menu_open = 1;
        // Save states are on by default, so the Load State and Save State rows appear unless a
        // case switches the feature off.
        fe_app.features[FE_FEATURE_SAVE_STATES] = 1;
        // The ROM Selection row shows this path's base name, "vantor2.zip", as its value and the
        // full path as its help.
        std::snprintf(fe_app.rom_path, sizeof fe_app.rom_path, "/home/player/roms/vantor2.zip");
        // Leaves only the main menu on the stack, which is what ui_stack() is compared against in
        // later checks.
        fe_menu_reset_to(FE_MENU_MAIN);
        fe_app.menu.changed_at = 0;
    }
    // Gives n hundredths of the UI unit, truncated by integer division; with a unit of 90, ui(30)
    // is 27. The layout checks use it to rebuild the same pixel positions the screens compute.
    int ui(int n) { return fe_app.ui_unit * n / 100; }
};

// These helpers change only the two flags named. no_rom leaves running as it was, and game sets
// both rom_loaded and running.
void no_rom() { fe_app.rom_loaded = 0; }
void rom() { fe_app.rom_loaded = 1; }
void game()
{
    fe_app.rom_loaded = 1;
    fe_app.running = 1;
}
// A valid autosave on disk, read by the slot scan.
void autosave()
{
    // Writes a real state container into slot 0, the slot the Continue row reads. An ASSERT
    // failing inside this void helper returns only from the helper, and the test then goes on with
    // its case.
    char path[FE_MAX_PATH];
    size_t length = 0;
    uint8_t *container = fe_state_build(&length);
    ASSERT_TRUE(container && fe_state_path(0, path, sizeof path));
    ASSERT_TRUE(fe_write_file_atomic(path, container, length));
    std::free(container);
    // The rescan is what fills fe_app.slots, so the file only counts for the menus once this has
    // run.
    fe_slots_scan();
    ASSERT_EQ(1, fe_app.slots[0].valid);
}

std::string slot_path(int slot)
{
    // If fe_state_path fails, the buffer stays empty and the empty string is returned, so checks
    // such as fe_is_file then look at "".
    char path[FE_MAX_PATH] = "";
    fe_state_path(slot, path, sizeof path);
    return path;
}

// One version, the fake game, for the screens that check each version's set.
fe_descriptor one_version = {"vtq", "Vantoria II and Tovel Recomp", "", nullptr, 1, "Game", "Select Game"};

// Label and help pairs for the rows that end the main menu in every state, in the order they are
// drawn.
const char *const SETTINGS_ROWS[][2] = {
    {"Display Settings", "Scaling, filtering, CRT effects, colour and borders."},
    {"Audio Settings", "Volume, output device and latency."},
    {"Controller Settings", "Keyboard and controller mappings for both players."},
    {"Gameplay Settings", "Cabinet DIP switches: difficulty, coinage and cabinet options."},
    {"Gadgets", "On-screen panels: FPS, frame time, input display and game information."},
    {"Extras", "Rewind, input movies, screenshots and folders."},
    {"About", "Version, credits and licences."},
    {"Exit", "Quit to the desktop."},
};

// Appends the shared rows, each enabled and with an empty value, after the rows that differ
// between cases.
std::vector<ui_row> with_settings(std::vector<ui_row> rows)
{
    for (const auto &row : SETTINGS_ROWS)
        rows.push_back({row[0], "", row[1], true});
    return rows;
}

} // namespace

TEST_F(Screens, MainMenuRowsFollowTheState)
{
    const ui_row resume = {"Resume", "", "Return to the game in progress.", true};
    const ui_row continue_help = {"Continue", "", "Resume from the automatic save made when you last left a game.",
                                  true};
    // Continue keeps the same label and help in every state; only its value ("none", "Autosave" or
    // the game name) and whether it can be chosen change.
    auto cont = [&](const char *value, bool enabled) {
        ui_row row = continue_help;
        row.value = value;
        row.enabled = enabled;
        return row;
    };
    const ui_row load_on = {"Load State", "", "Pick one of the save-state slots.", true};
    const ui_row load_off = {"Load State", "", "Pick one of the save-state slots.", false};
    const ui_row save = {"Save State", "", "Save the current game to a slot.", true};
    // Used when no descriptor is set. With a descriptor this row becomes "ROM Configuration",
    // which has no value.
    const ui_row rom_selection = {"ROM Selection", "vantor2.zip", "/home/player/roms/vantor2.zip", true};
    struct Case {
        const char *name;
        std::function<void()> set_up;
        std::vector<ui_row> rows;
    } cases[] = {
        {"no ROM", no_rom,
         with_settings({{"Start Game", "", "Select a ROM set first.", false},
                        cont("none", false),
                        load_off,
                        {"ROM Selection", "not set", "Choose the ROM archive to play.", true}})},
        {"a valid autosave but no ROM",
         [] {
             no_rom();
             autosave();
         },
         with_settings({{"Start Game", "", "Select a ROM set first.", false},
                        cont("Autosave", false),
                        load_off,
                        {"ROM Selection", "not set", "Choose the ROM archive to play.", true}})},
        {"ROM loaded",
         [] {
             rom();
             autosave();
         },
         with_settings({{"Start Game", "", "Start the game from power-on.", true},
                        cont("Autosave", true),
                        load_on,
                        rom_selection})},
        {"an autosave that exists but is damaged",
         [] {
             rom();
             fe_app.slots[0].exists = 1;
         },
         with_settings(
             {{"Start Game", "", "Start the game from power-on.", true}, cont("none", false), load_on, rom_selection})},
        {"game running", game,
         with_settings({resume,
                        {"Start New Game", "", "Start the game from power-on.", true},
                        cont("none", false),
                        load_on,
                        save,
                        rom_selection})},
        {"game running, save states off by the profile",
         [] {
             game();
             fe_app.features[FE_FEATURE_SAVE_STATES] = 0;
         },
         with_settings({resume, {"Start New Game", "", "Start the game from power-on.", true}, rom_selection})},
        {"descriptor with its nouns, ROM loaded",
         [] {
             rom();
             autosave();
             fe_app.descriptor = &game_descriptor;
         },
         with_settings({{"Start Game", "Demo Game", "Start the game from power-on.", true},
                        {"Select Game", "Demo Game", "Choose the game Start Game and Continue use.", true},
                        cont("Demo Game", true),
                        load_on,
                        {"ROM Configuration", "", "Choose the game files of each game.", true}})},
        {"descriptor without nouns, game running",
         [] {
             game();
             fe_app.descriptor = &bare_descriptor;
         },
         with_settings({resume,
                        {"Start New Game", "Demo Game", "Start the game from power-on.", true},
                        {"Select Version", "Demo Game", "Choose which version Start Game and Continue use.", true},
                        cont("none", false),
                        load_on,
                        save,
                        {"ROM Configuration", "", "Choose the ROM set of each version.", true}})},
    };
    // Each case reopens the canvas before its set-up, so flags from the case before are reset. The
    // ones open does not touch (descriptor, running) are set explicitly by the cases that need
    // them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(1280, 720);
        c.set_up();
        ui_frame(ui_idle());
        EXPECT_STREQ("Main Menu", fe_recorder.title);
        EXPECT_STREQ("Test Board - 1999", fe_recorder.subtitle);
        EXPECT_EQ(c.rows, ui_rows());
    }

    // An adapter without a subtitle gives an empty one.
    static fe_adapter plain = *ui_test_adapter();
    plain.subtitle = nullptr;
    fe_app.adapter = &plain;
    ui_frame(ui_idle());
    EXPECT_STREQ("", fe_recorder.subtitle);
}

// Each case sets up a state, chooses one row, then runs a check built by the helper lambdas below.
TEST_F(Screens, MainMenuRowsAct)
{
    struct Case {
        const char *name;
        std::function<void()> set_up;
        const char *row;
        std::function<void()> check;
    };
    // Builds a check that the row pushed exactly one screen over the main menu and left the menu
    // open.
    auto pushed = [](int menu) {
        return [menu] {
            EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, menu}), ui_stack());
            EXPECT_EQ(1, fe_app.menu_open);
        };
    };
    // Builds a check that the row asked for confirmation instead of acting, with the given kind,
    // value and prompt text.
    auto confirm = [](int kind, int value, const char *text) {
        return [=] {
            EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_CONFIRM}), ui_stack());
            EXPECT_EQ(kind, fe_app.confirm_kind);
            EXPECT_EQ(value, fe_app.confirm_value);
            EXPECT_STREQ(text, fe_app.confirm_text);
        };
    };
    Case cases[] = {
        {"resume",
         [] {
             game();
             ASSERT_TRUE(ui_audio_open()) << SDL_GetError();
             // The menu pauses audio while it is open, so Resume must undo this pause for the
             // check after it to pass.
             fe_audio_pause(1); // as the menu left it
         },
         "Resume",
         [] {
             EXPECT_EQ(0, fe_app.menu_open);
             EXPECT_FALSE(ui_audio_paused());
         }},
        {"start without a game starts at once and closes the menu", rom, "Start Game",
         [] {
             EXPECT_EQ(1, ui_game.resets);
             EXPECT_EQ(1, fe_app.running);
             EXPECT_EQ(0, fe_app.menu_open);
             EXPECT_EQ(1, fe_app.input.release_gate);
         }},
        {"start without a ROM does nothing", no_rom, "Start Game",
         [] {
             EXPECT_EQ(0, ui_game.resets);
             EXPECT_EQ(0, fe_app.running);
             EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, ui_stack());
         }},
        {"a new game over a running one asks first", game, "Start New Game",
         [&] {
             confirm(FE_CONFIRM_NEW_GAME, 0, "Start a new game? Unsaved progress in the current game will be lost.")();
             EXPECT_EQ(0, ui_game.resets);
         }},
        {"select the version",
         [] {
             // one_version starts with a null adapter list. Pointing it at the test adapter gives
             // the versions screen one version, whose ROM check ui_game.rom_checks counts.
             one_version.adapters = ui_test_adapter();
             fe_app.descriptor = &one_version;
         },
         "Select Game",
         [&] {
             // The versions' sets were checked for the screen.
             EXPECT_EQ(FE_ROM_READY, fe_app.version_status[0]);
             EXPECT_EQ(1, ui_game.rom_checks);
             pushed(FE_MENU_VERSIONS)();
         }},
        {"continue without a game loads the autosave and closes the menu",
         [] {
             rom();
             autosave();
         },
         "Continue",
         [] {
             EXPECT_EQ(1, ui_game.state_loads);
             EXPECT_STREQ("Continued from autosave", fe_app.toast);
             EXPECT_EQ(1, fe_app.running);
             EXPECT_EQ(0, fe_app.menu_open);
         }},
        {"continue whose load fails keeps the menu",
         [] {
             rom();
             autosave();
             // Makes the fake game's state load fail. The case then expects no counted load, no
             // game running and a message screen over the menu.
             ui_game.load_state_ok = false;
         },
         "Continue",
         [] {
             EXPECT_EQ(0, ui_game.state_loads);
             EXPECT_EQ(0, fe_app.running);
             EXPECT_EQ(1, fe_app.menu_open);
             // The load's message over the main menu.
             EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_MESSAGE}), ui_stack());
             EXPECT_STREQ("Cannot load state", fe_app.message_title);
         }},
        {"continue over a running game asks first",
         [] {
             game();
             autosave();
         },
         "Continue",
         [&] {
             confirm(FE_CONFIRM_LOAD_SLOT, 0, "Continue from the autosave? Unsaved progress will be lost.")();
             EXPECT_EQ(0, ui_game.state_loads);
         }},
        {"continue without an autosave does nothing", rom, "Continue",
         [] {
             EXPECT_EQ(0, ui_game.state_loads);
             EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, ui_stack());
         }},
        {"load state", rom, "Load State",
         [&] {
             pushed(FE_MENU_LOAD_SLOTS)();
             EXPECT_EQ(1, fe_app.slots_dirty);
         }},
        {"save state", game, "Save State",
         [&] {
             pushed(FE_MENU_SAVE_SLOTS)();
             EXPECT_EQ(1, fe_app.slots_dirty);
         }},
        {"ROM configuration",
         [] {
             one_version.adapters = ui_test_adapter();
             fe_app.descriptor = &one_version;
         },
         "ROM Configuration",
         [&] {
             EXPECT_EQ(FE_ROM_READY, fe_app.version_status[0]);
             EXPECT_EQ(1, ui_game.rom_checks);
             pushed(FE_MENU_ROM_CONFIG)();
         }},
        {"ROM selection browses for the current version",
         [] {
             fe_app.version = 0;
             // A stale browse target: choosing ROM Selection must reset it to the current version,
             // 0.
             fe_app.browse_version = 5;
         },
         "ROM Selection",
         [&] {
             EXPECT_EQ(0, fe_app.browse_version);
             pushed(FE_MENU_ROM_BROWSER)();
         }},
        {"display", nullptr, "Display Settings", pushed(FE_MENU_DISPLAY)},
        {"audio", nullptr, "Audio Settings", pushed(FE_MENU_AUDIO)},
        {"controls", nullptr, "Controller Settings", pushed(FE_MENU_CONTROLS)},
        {"gameplay", nullptr, "Gameplay Settings", pushed(FE_MENU_GAMEPLAY)},
        {"gadgets", nullptr, "Gadgets", pushed(FE_MENU_GADGETS)},
        {"extras", nullptr, "Extras", pushed(FE_MENU_EXTRAS)},
        {"about", nullptr, "About", pushed(FE_MENU_ABOUT)},
        {"exit without a game quits", nullptr, "Exit",
         [] {
             EXPECT_EQ(1, fe_app.quit);
             // Slot 0 is the autosave file; with no game running, exiting writes none.
             EXPECT_FALSE(fe_is_file(slot_path(0).c_str())); // no game, no autosave
         }},
        {"exit over a game with autosave",
         [] {
             game();
             fe_app.settings.autosave_exit = 1;
         },
         "Exit", confirm(FE_CONFIRM_EXIT, 0, "Exit the game? Progress will be autosaved.")},
        {"exit over a game without autosave", game, "Exit",
         [&] {
             confirm(FE_CONFIRM_EXIT, 0, "Exit the game? Unsaved progress will be lost.")();
             EXPECT_EQ(0, fe_app.quit);
         }},
    };
    // The cases whose set-up is null start from the plain state that open leaves. ASSERT_TRUE ends
    // the test if ui_choose cannot choose the named row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(1280, 720);
        if (c.set_up)
            c.set_up();
        ASSERT_TRUE(ui_choose(c.row));
        c.check();
    }
}

// Back on the main menu with no game does nothing and the menu stays. Once a game runs, the same
// input closes the menu and undoes the audio pause, like Resume does.
TEST_F(Screens, MainMenuBackResumesOnlyAGame)
{
    fe_menu_input back = ui_idle();
    back.back = 1;
    ui_frame(back);
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, ui_stack());
    EXPECT_EQ(1, fe_app.menu_open);
    game();
    ASSERT_TRUE(ui_audio_open()) << SDL_GetError();
    fe_audio_pause(1);
    ui_frame(back);
    EXPECT_EQ(0, fe_app.menu_open);
    EXPECT_FALSE(ui_audio_paused());
}

// The cursor is stored as a row number per menu, not as a row name. With only a ROM, row 2 is Load
// State. Once a game runs, Resume and Start New Game come first, so the same number 2 now lands on
// Continue and Save State moves to row 4.
TEST_F(Screens, MainMenuRowsShiftWhenAGameStartsAndTheCursorKeepsItsNumber)
{
    rom();
    fe_app.menu.cursor[FE_MENU_MAIN] = 2;
    ui_frame(ui_idle());
    EXPECT_STREQ("Load State", fe_recorder.rows[2].label);
    EXPECT_TRUE(fe_recorder.rows[2].highlighted);
    game();
    ui_frame(ui_idle());
    EXPECT_EQ(2, fe_app.menu.cursor[FE_MENU_MAIN]);
    EXPECT_STREQ("Continue", fe_recorder.rows[2].label);
    EXPECT_TRUE(fe_recorder.rows[2].highlighted);
    EXPECT_STREQ("Save State", fe_recorder.rows[4].label);
}

// The slot list is read once and kept. Deleting the file changes nothing until slots_dirty is set;
// the next frame then rescans and clears the flag.
TEST_F(Screens, MainMenuRescansTheSlotsWhenAsked)
{
    rom();
    autosave();
    ASSERT_EQ(0, std::remove(slot_path(0).c_str()));
    ui_frame(ui_idle());
    EXPECT_EQ(1, fe_app.slots[0].exists); // the list as it was read
    fe_app.slots_dirty = 1;
    ui_frame(ui_idle());
    EXPECT_EQ(0, fe_app.slots[0].exists); // read again
    EXPECT_EQ(0, fe_app.slots_dirty);
}

namespace {

// The card's box as its rule places it, or w = 0 when it has no room.
SDL_Rect card_box(int out_w, int out_h, int U, double aspect)
{
    // e is the room right of the centre line less a right margin of 0.48 units; f is the height
    // less 1.1 units below and 1.4 units above. If the unit were 100 at 1280x720, e = 592 and f =
    // 470. At 4:3, h = trunc(592 / (4/3)) = 444, which fits, so the box is 592x444 at (640, 153).
    int e = out_w - U * 48 / 100 - out_w / 2, f = out_h - U * 110 / 100 - U * 140 / 100;
    if (e < 2 * U || f < U * 150 / 100)
        return {0, 0, 0, 0};
    int w = e, h = int(std::trunc(e / aspect));
    // When the width-led height does not fit, the height leads instead. With the same numbers at
    // 3:4, h would be 789 > 470, so w = trunc(470 * 0.75) = 352 and the box is centred across the
    // room at x = 640 + (592 - 352) / 2 = 760.
    if (f < h) {
        w = int(std::trunc(f * aspect));
        h = f;
    }
    return {out_w / 2 + (e - w) / 2, U * 140 / 100 + (f - h) / 2, w, h};
}

// The card's fill and frame colours as canvas.rgb reports them. The trailing comments give the
// 32-bit forms, and that form of the fill is used as the text background in the ready-card test.
constexpr uint32_t CARD_FILL = 0x0a0c12;  // 0xff120c0a
constexpr uint32_t CARD_FRAME = 0x1e222e; // 0xff2e221e

} // namespace

// Odd rotations turn the card to 3:4. The last three sizes sit on the edge of the room rule:
// 222x179 still fits, and one size step less in width or height drops the card.
TEST_F(Screens, ThePreviewCardHasItsRoomOrIsLeftOut)
{
    struct Case {
        int w, h, rotation;
        bool drawn;
    } cases[] = {
        {1280, 720, 0, true}, {1280, 720, 1, true}, {1920, 1080, 3, true}, {800, 600, 0, true},
        {222, 179, 0, true},  {220, 179, 0, false}, {222, 178, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " rotation " << c.rotation);
        open(c.w, c.h);
        rom();
        fe_app.settings.rotation = c.rotation;
        // Clearing to black first means any card colour found afterwards was drawn by this frame.
        canvas.clear(0xff000000);
        ui_frame(ui_idle());
        int U = fe_app.ui_unit;
        SDL_Rect card = card_box(c.w, c.h, U, c.rotation & 1 ? 3.0 / 4.0 : 4.0 / 3.0);
        if (!c.drawn) {
            // The helper's rule must agree that there is no room, and then no pixel right of the
            // centre may carry the card's fill.
            EXPECT_EQ(0, card.w);
            // Nothing of the card anywhere right of the centre line.
            for (int y = 0; y < c.h; y++)
                for (int x = c.w / 2; x < c.w; x++)
                    ASSERT_NE(CARD_FILL, canvas.rgb(x, y)) << x << "," << y;
            continue;
        }
        ASSERT_GT(card.w, 0);
        // r is the frame's thickness around the card. The checks read the middle of the frame band
        // left of the card and below it, and black just past the band.
        int r = U * 6 / 100;
        // Reads one pixel in from opposite corners so the check avoids the card's edge pixels.
        EXPECT_EQ(CARD_FILL, canvas.rgb(card.x + 1, card.y + 1));
        EXPECT_EQ(CARD_FILL, canvas.rgb(card.x + card.w - 2, card.y + card.h - 2));
        EXPECT_EQ(CARD_FRAME, canvas.rgb(card.x - r + r / 2, card.y + card.h / 2));
        EXPECT_EQ(CARD_FRAME, canvas.rgb(card.x + card.w / 2, card.y + card.h + r / 2));
        EXPECT_EQ(0u, canvas.rgb(card.x + card.w / 2, card.y + card.h + r + 1));
    }
}

TEST_F(Screens, ThePreviewCardShowsTheRunningGameUndimmedAndTurned)
{
    // A frame whose left half is red and right half blue, dimmed as the
    // picture behind the menus leaves it.
    SDL_Texture *frame =
        SDL_CreateTexture(canvas.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    // The two halves differ in colour, so the checks can tell from where each half lands how the
    // picture was turned.
    std::vector<uint32_t> pixels(320 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            pixels[size_t(y) * 320 + size_t(x)] = x < 160 ? 0xffd02010 : 0xff1020d0;
    SDL_UpdateTexture(frame, nullptr, pixels.data(), 320 * 4);
    for (int rotation : {0, 1, 2, 3}) {
        SCOPED_TRACE(rotation);
        game();
        fe_app.frame_texture = frame;
        fe_app.settings.rotation = rotation;
        // This colour mod dims the texture as the background picture does. The card is still
        // expected to show the full colours, so it must draw the frame without that dimming.
        SDL_SetTextureColorMod(frame, 90, 90, 100);
        canvas.clear(0xff000000);
        ui_frame(ui_idle());
        SDL_Rect card = card_box(1280, 720, fe_app.ui_unit, rotation & 1 ? 3.0 / 4.0 : 4.0 / 3.0);
        int cx = card.x + card.w / 2, cy = card.y + card.h / 2;
        // Where the frame's left half shows: left, top, right or bottom.
        SDL_Point left_half[4] = {
            {card.x + 4, cy}, {cx, card.y + 4}, {card.x + card.w - 5, cy}, {cx, card.y + card.h - 5}};
        SDL_Point right_half[4] = {
            {card.x + card.w - 5, cy}, {cx, card.y + card.h - 5}, {card.x + 4, cy}, {cx, card.y + 4}};
        EXPECT_EQ(0xd02010u, canvas.rgb(left_half[rotation].x, left_half[rotation].y));
        EXPECT_EQ(0x1020d0u, canvas.rgb(right_half[rotation].x, right_half[rotation].y));
        // The picture fills the card to its edges.
        EXPECT_NE(0u, canvas.rgb(card.x, card.y));
        EXPECT_NE(0u, canvas.rgb(card.x + card.w - 1, card.y + card.h - 1));
    }
    // Clears the pointer before destroying the texture so fe_app does not keep a dangling texture
    // for later frames.
    fe_app.frame_texture = nullptr;
    SDL_DestroyTexture(frame);
}

// Without a descriptor the ready card has no third line. With one, the third line depends on the
// stored last-played time: 0 means never played, and INT64_MAX is shown as unknown.
TEST_F(Screens, ThePreviewCardOfAReadyROMSaysWhatWillStart)
{
    struct Case {
        const fe_descriptor *descriptor;
        int64_t last_played;
        const char *line; // the third line, or null
    } cases[] = {
        {nullptr, 0, nullptr},
        {&game_descriptor, 0, "Never played"},
        {&game_descriptor, 1700000000, "Last played 2023-11-14 22:13"},
        {&game_descriptor, INT64_MAX, "Last played: unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line ? c.line : "single");
        open(1280, 720);
        rom();
        fe_app.descriptor = c.descriptor;
        fe_app.last_played[0] = c.last_played;
        ui_frame(ui_idle());
        int U = fe_app.ui_unit;
        SDL_Rect card = card_box(1280, 720, U, 4.0 / 3.0);
        int cx = card.x + card.w / 2, cy = card.y + card.h / 2;
        // The text is checked against the card's own fill, since the lines are drawn on top of the
        // card.
        const uint32_t fill = 0xff120c0a;
        EXPECT_TRUE(ui_text_at(canvas, "Ready", cx, cy - U / 5, ui(30), 0xffd6ccc8, 1, fill));
        EXPECT_TRUE(ui_text_at(canvas, "vantor2.zip", cx, cy + U / 5, ui(18), 0xff968882, 1, fill));
        if (c.line)
            EXPECT_TRUE(ui_text_at(canvas, c.line, cx, cy + U / 2, ui(18), 0xff968882, 1, fill));
        else
            EXPECT_FALSE(canvas.any_not(card.x, cy + U / 2, card.w, ui(24), CARD_FILL));
    }
}

// The block sits at the centre line when no ROM is loaded and the status text is non-empty. An
// adapter with an unplayable reason changes the heading to "In development".
TEST_F(Screens, TheStatusBlockExplainsWhyNothingCanStart)
{
    // Static for the same reason as the plain adapter above: fe_app keeps a pointer to it.
    static fe_adapter unplayable = *ui_test_adapter();
    unplayable.unplayable_reason = "Not playable yet.";
    struct Case {
        const fe_adapter *adapter;
        int rom_loaded;
        const char *status;
        const char *heading; // null: no block
    } cases[] = {
        {ui_test_adapter(), 0, "No ROM set was found.", "ROM not ready"},
        {&unplayable, 0, "Not playable yet.", "In development"},
        {ui_test_adapter(), 0, "", nullptr},
        {ui_test_adapter(), 1, "Left over from an earlier try.", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        open(1280, 720);
        fe_app.adapter = c.adapter;
        fe_app.rom_loaded = c.rom_loaded;
        std::snprintf(fe_app.status_text, sizeof fe_app.status_text, "%s", c.status);
        canvas.clear(0xff000000);
        ui_frame(ui_idle());
        // When no block is expected: with a ROM loaded the leftover status text must not show, and
        // with nothing to say the right half stays black.
        if (!c.heading) {
            // With a ROM loaded the preview card takes the right half.
            if (c.rom_loaded)
                EXPECT_FALSE(ui_text_at(canvas, "ROM not ready", 640, ui(150), ui(26), 0xff78a0ff, 0, 0xff000000));
            else
                EXPECT_FALSE(canvas.any_not(640, ui(150), 1280 - 640, ui(80), 0)) << "nothing right of the centre";
            continue;
        }
        EXPECT_TRUE(ui_text_at(canvas, c.heading, 640, ui(150), ui(26), 0xff78a0ff, 0, 0xff000000));
        EXPECT_TRUE(ui_text_at(canvas, c.status, 640, ui(190), ui(18), 0xffd2c8c8, 0, 0xff000000));
    }
    // A long reason wraps within the right half.
    open(1280, 720);
    // 30 copies of "word " make 150 characters, too long for one line across the right half.
    std::string reason;
    for (int i = 0; i < 30; i++)
        reason += "word ";
    std::snprintf(fe_app.status_text, sizeof fe_app.status_text, "%s", reason.c_str());
    canvas.clear(0xff000000);
    ui_frame(ui_idle());
    // A second line lies one line step (ui(26)) below the first, and the last ui(40) before the
    // right edge stays black, so the text wraps inside that margin.
    EXPECT_TRUE(canvas.any_not(640, ui(190) + ui(26), 600, ui(20), 0)) << "a second line";
    EXPECT_FALSE(canvas.any_not(1280 - ui(40) + 2, ui(190), ui(40) - 2, ui(80), 0)) << "the right margin";
}

TEST_F(Screens, PauseMenuRowsFollowTheState)
{
    // Builds the expected pause rows. Restart takes its label from the descriptor's noun, the slot
    // rows appear only with save states on, and the Switch row appears only with a descriptor. The
    // help of Return to Main Menu follows the autosave setting.
    auto rows = [](const char *restart, bool slots, const char *switch_row, const char *switch_help,
                   const char *main_menu_help) {
        std::vector<ui_row> r = {{"Resume", "", "Return to the game.", true},
                                 {restart, "", "Reset the board. Unsaved progress is lost.", true}};
        if (slots) {
            r.push_back({"Save State", "Slot 3", "Choose a slot to save to.", true});
            r.push_back({"Load State", "Slot 3", "Choose a slot to load.", true});
        }
        for (const char *label : {"Display Settings", "Audio Settings", "Controller Configuration", "Gadgets"})
            r.push_back({label, "", "", true});
        r.push_back({"Extras", "", "Rewind, input movie recording, screenshots.", true});
        if (switch_row)
            r.push_back({switch_row, "Demo Game", switch_help, true});
        r.push_back({"Return to Main Menu", "", main_menu_help, true});
        r.push_back({"Exit", "", "", true});
        return r;
    };
    const char *autosaved = "Leaves the game; it is autosaved first.", *unsaved = "Leaves the game without saving.";
    struct Case {
        const char *name;
        std::function<void()> set_up;
        std::vector<ui_row> rows;
        const char *subtitle;
    } cases[] = {
        {"single", [] {}, rows("Restart Game", true, nullptr, nullptr, unsaved), ""},
        {"save states off, autosave on leaving",
         [] {
             fe_app.features[FE_FEATURE_SAVE_STATES] = 0;
             fe_app.settings.autosave_menu = 1;
         },
         rows("Restart Game", false, nullptr, nullptr, autosaved), ""},
        {"descriptor with a noun", [] { fe_app.descriptor = &game_descriptor; },
         rows("Restart Game", true, "Switch Game", "End this game and play another one.", unsaved), ""},
        {"descriptor without a noun, a movie playing",
         [] {
             fe_app.descriptor = &bare_descriptor;
             std::snprintf(fe_app.movie.status, sizeof fe_app.movie.status, "PLAY movie-demo-20231114-221320.femv");
         },
         rows("Restart Current Version", true, "Switch Version", "End this game and play another version.", unsaved),
         "PLAY movie-demo-20231114-221320.femv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(1280, 720);
        game();
        // The Save State and Load State rows show this slot number as their value.
        fe_app.slot = 3;
        fe_menu_reset_to(FE_MENU_PAUSE);
        c.set_up();
        ui_frame(ui_idle());
        EXPECT_STREQ("Paused", fe_recorder.title);
        EXPECT_STREQ(c.subtitle, fe_recorder.subtitle);
        EXPECT_EQ(c.rows, ui_rows());
    }
    // The slot value follows the current slot (the slot hotkeys change it).
    fe_app.slot = 10;
    ui_frame(ui_idle());
    EXPECT_STREQ("Slot 10", fe_recorder.rows[2].value);
    EXPECT_STREQ("Slot 10", fe_recorder.rows[3].value);
}

TEST_F(Screens, PauseMenuRowsAct)
{
    struct Case {
        const char *name;
        std::function<void()> set_up;
        const char *row;
        std::function<void()> check;
    };
    // Unlike the main menu's helper, this one checks the stack over the pause menu and not whether
    // the menu is open.
    auto pushed = [](int menu) { return [menu] { EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, menu}), ui_stack()); }; };
    auto confirm = [](int kind, const char *text) {
        return [=] {
            EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_CONFIRM}), ui_stack());
            EXPECT_EQ(kind, fe_app.confirm_kind);
            EXPECT_STREQ(text, fe_app.confirm_text);
        };
    };
    Case cases[] = {
        {"resume", nullptr, "Resume", [] { EXPECT_EQ(0, fe_app.menu_open); }},
        {"restart", nullptr, "Restart Game",
         confirm(FE_CONFIRM_RESTART, "Restart the game? Unsaved progress will be lost.")},
        {"save", nullptr, "Save State",
         [&] {
             pushed(FE_MENU_SAVE_SLOTS)();
             EXPECT_EQ(1, fe_app.slots_dirty);
         }},
        {"load", nullptr, "Load State",
         [&] {
             pushed(FE_MENU_LOAD_SLOTS)();
             EXPECT_EQ(1, fe_app.slots_dirty);
         }},
        {"display", nullptr, "Display Settings", pushed(FE_MENU_DISPLAY)},
        {"audio", nullptr, "Audio Settings", pushed(FE_MENU_AUDIO)},
        {"controls", nullptr, "Controller Configuration", pushed(FE_MENU_CONTROLS)},
        {"gadgets", nullptr, "Gadgets", pushed(FE_MENU_GADGETS)},
        {"extras", nullptr, "Extras", pushed(FE_MENU_EXTRAS)},
        {"switch",
         [] {
             one_version.adapters = ui_test_adapter();
             fe_app.descriptor = &one_version;
         },
         "Switch Game",
         [&] {
             EXPECT_EQ(FE_ROM_READY, fe_app.version_status[0]);
             pushed(FE_MENU_VERSIONS)();
         }},
        {"main menu with autosave", [] { fe_app.settings.autosave_menu = 1; }, "Return to Main Menu",
         confirm(FE_CONFIRM_MAIN_MENU, "Return to the main menu? The game will be autosaved.")},
        {"main menu without autosave", nullptr, "Return to Main Menu",
         confirm(FE_CONFIRM_MAIN_MENU, "Return to the main menu? Unsaved progress will be lost.")},
        {"exit with autosave", [] { fe_app.settings.autosave_exit = 1; }, "Exit",
         confirm(FE_CONFIRM_EXIT, "Exit to the desktop? The game will be autosaved.")},
        {"exit without autosave", nullptr, "Exit",
         confirm(FE_CONFIRM_EXIT, "Exit to the desktop? Unsaved progress will be lost.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(1280, 720);
        game();
        fe_menu_reset_to(FE_MENU_PAUSE);
        if (c.set_up)
            c.set_up();
        ASSERT_TRUE(ui_choose(c.row));
        c.check();
        // Every pause row either resumes, opens a screen or asks for confirmation, so after any
        // single choice the game still runs and nothing has quit.
        EXPECT_EQ(1, fe_app.running); // nothing here ends the game without asking
        EXPECT_EQ(0, fe_app.quit);
    }

    // Back resumes the game; with no game left, it falls back to the main menu.
    open(1280, 720);
    game();
    fe_menu_reset_to(FE_MENU_PAUSE);
    fe_menu_input back = ui_idle();
    back.back = 1;
    ui_frame(back);
    EXPECT_EQ(0, fe_app.menu_open);
    fe_app.running = 0;
    fe_app.menu_open = 1;
    fe_menu_reset_to(FE_MENU_PAUSE);
    ui_frame(back);
    EXPECT_EQ(1, fe_app.menu_open);
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, ui_stack());
}

namespace {

// One call of the About callback: the text and where, at what size and in what colour it is to be
// drawn.
struct about_line {
    std::string text;
    int x, y, size;
    uint32_t colour;
};

// A lambda with no captures converts to a plain function pointer, so it reaches the vector through
// the user pointer passed beside it.
std::vector<about_line> about()
{
    std::vector<about_line> lines;
    fe_about_lines(
        [](void *user, const char *text, int x, int y, int size, uint32_t colour) {
            static_cast<std::vector<about_line> *>(user)->push_back({text, x, y, size, colour});
        },
        &lines);
    return lines;
}

} // namespace

TEST_F(Screens, AboutLaysOutTheTextsAndTheInstallation)
{
    static fe_adapter adapter = *ui_test_adapter();
    adapter.full_title = "Demo Game\nRevision B";
    fe_app.adapter = &adapter;
    fe_app.descriptor = &game_descriptor;
    std::snprintf(fe_app.data_dir, sizeof fe_app.data_dir, "/home/player/.local/share/vtq");
    fe_app.profile.valid = 1;
    std::snprintf(fe_app.profile.path, sizeof fe_app.profile.path, "/home/player/.local/share/vtq/profiles/demo.json");
    std::snprintf(fe_app.features_text, sizeof fe_app.features_text, "save_states: on,  rewind: off");

    // x is the left margin shared by all lines. text and info are the two colours: the About text
    // uses the first, the installation lines the second.
    const int U = fe_app.ui_unit, x = ui(40), text = 0xffdcd2ce, info = 0xffa0928c;
    std::vector<about_line> lines = about();
    ASSERT_EQ(8u, lines.size());
    int y = ui(160);
    const char *texts[] = {"The About text", "of the program"};
    // The About text's lines start at ui(160), one ui(30) apart. After them comes a gap of a tenth
    // of a unit, then the two title lines split at the line feed.
    for (int i = 0; i < 2; i++, y += ui(30))
        EXPECT_EQ(std::make_tuple(std::string(texts[i]), x, y, ui(21), uint32_t(text)),
                  std::make_tuple(lines[i].text, lines[i].x, lines[i].y, lines[i].size, lines[i].colour));
    y += U / 10;
    EXPECT_EQ("Demo Game", lines[2].text);
    EXPECT_EQ(y, lines[2].y);
    EXPECT_EQ("Revision B", lines[3].text);
    EXPECT_EQ(y + ui(30), lines[3].y);
    // Skips the two title lines and another tenth-unit gap. The four installation lines then sit
    // at offsets ui(16), ui(44), ui(72) and one full unit below this point.
    y += 2 * ui(30) + U / 10;
    EXPECT_EQ("Data folder: /home/player/.local/share/vtq", lines[4].text);
    EXPECT_EQ(y + ui(16), lines[4].y);
    // The version expected is that of the SDL library linked at run time. This test's renderer
    // names itself "software".
    SDL_version linked;
    SDL_GetVersion(&linked);
    std::ostringstream sdl;
    sdl << "SDL " << int(linked.major) << "." << int(linked.minor) << "." << int(linked.patch)
        << "   Renderer: software";
    EXPECT_EQ(sdl.str(), lines[5].text);
    EXPECT_EQ(y + ui(44), lines[5].y);
    EXPECT_EQ("Profile: /home/player/.local/share/vtq/profiles/demo.json", lines[6].text);
    EXPECT_EQ(y + ui(72), lines[6].y);
    EXPECT_EQ("save_states: on,  rewind: off", lines[7].text);
    EXPECT_EQ(y + U, lines[7].y);
    for (int i = 4; i < 8; i++) {
        EXPECT_EQ(x, lines[i].x);
        EXPECT_EQ(uint32_t(info), lines[i].colour);
        // The first three installation lines use ui(18) and the feature line is smaller, at
        // ui(16).
        EXPECT_EQ(i < 7 ? ui(18) : ui(16), lines[i].size);
    }

    // Without a descriptor the game's title comes first; without a loaded
    // profile or renderer information the lines say so.
    fe_app.descriptor = nullptr;
    fe_app.profile.valid = 0;
    SDL_Renderer *renderer = fe_app.renderer;
    // With no renderer the line falls back to a generic renderer name. The pointer is put back
    // straight after so later frames and teardown still have it.
    fe_app.renderer = nullptr;
    lines = about();
    fe_app.renderer = renderer;
    // Six lines: the two title lines and the four installation lines, with no About text before
    // them.
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ("Demo Game", lines[0].text);
    EXPECT_EQ(ui(160), lines[0].y);
    EXPECT_NE(std::string::npos, lines[3].text.find("   Renderer: SDL_Renderer"));
    EXPECT_EQ("Profile: none (adapter defaults)", lines[4].text);
}

TEST_F(Screens, AboutLinesAreCutAt255BytesAndKeepEmptyLines)
{
    // Both are static because the descriptor keeps a pointer to the string's buffer, and d stays
    // installed in fe_app after the test.
    static std::string long_text;
    // 254 bytes of 'a' and then a two-byte character make 256 bytes, so a cut at 255 would fall
    // inside the character. The line is cut before it, and the rest of that line, "tail", is
    // dropped.
    long_text = std::string(254, 'a') + "\xC3\xA9" + "tail\n\nlast\n";
    static fe_descriptor d = game_descriptor;
    d.about = long_text.c_str();
    fe_app.descriptor = &d;
    std::vector<about_line> lines = about();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::string(254, 'a'), lines[0].text); // the cut never splits the two-byte character
    EXPECT_EQ("", lines[1].text);
    EXPECT_EQ(ui(160) + ui(30), lines[1].y);
    EXPECT_EQ("last", lines[2].text);
    EXPECT_EQ("Demo Game", lines[3].text); // a final line feed adds no line
    // Three About lines come before the title: the cut line, the empty one and "last". Then comes
    // the tenth-unit gap.
    EXPECT_EQ(ui(160) + 3 * ui(30) + fe_app.ui_unit / 10, lines[3].y);

    // A line of exactly 255 bytes is kept whole; a null text has no lines.
    long_text = std::string(255, 'b');
    d.about = long_text.c_str();
    lines = about();
    EXPECT_EQ(long_text, lines[0].text);
    d.about = nullptr;
    lines = about();
    EXPECT_EQ("Demo Game", lines[0].text);
    EXPECT_EQ(ui(160) + fe_app.ui_unit / 10, lines[0].y);
}

// A down press and an action value on the About screen change nothing, since it has no rows, no
// subtitle and no help line. Then accept (which = 0) or back (which = 1) each pop it.
TEST_F(Screens, AboutHasNoRowsAndClosesOnAcceptOrBack)
{
    fe_app.descriptor = &game_descriptor;
    for (int which : {0, 1}) {
        fe_menu_reset_to(FE_MENU_MAIN);
        fe_menu_push(FE_MENU_ABOUT);
        canvas.clear(0xff000000);
        fe_menu_input nav = ui_idle();
        nav.down = 1;
        nav.action = 2;
        ui_frame(nav);
        EXPECT_STREQ("About", fe_recorder.title);
        EXPECT_STREQ("", fe_recorder.subtitle);
        EXPECT_EQ(0, fe_recorder.count);
        EXPECT_STREQ("", fe_recorder.help_line);
        EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_ABOUT}), ui_stack());
        EXPECT_TRUE(ui_text_at(canvas, "The About text", ui(40), ui(160), ui(21), 0xffdcd2ce, 0, 0xff000000));
        // No footer: the rule above the legend is not drawn.
        EXPECT_EQ(0u, canvas.rgb(fe_app.output_w / 2, fe_app.output_h - ui(52) - fe_app.ui_unit / 10));
        nav = ui_idle();
        (which ? nav.back : nav.accept) = 1;
        ui_frame(nav);
        EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, ui_stack());
    }
}

TEST_F(Screens, TheLicenceLinesFitTheAboutScreen)
{
    // The narrowest output for its unit is 12.8 units wide.
    for (auto size : {std::pair{1280, 760}, std::pair{1280, 720}, std::pair{800, 600}, std::pair{1920, 1200}}) {
        open(size.first, size.second);
        std::string text = FE_ABOUT_LICENCES;
        std::istringstream in(text);
        std::string line;
        int count = 0;
        while (std::getline(in, line)) {
            count++;
            EXPECT_LE(fe_text_width(line.c_str(), ui(21)), size.first - 2 * ui(40)) << line;
        }
        EXPECT_EQ(2, count);
    }
    EXPECT_NE(nullptr, std::strstr(FE_ABOUT_LICENCES, "licences folder"));
}
