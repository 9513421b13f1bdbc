// The versions of a descriptor: their ROM statuses from scripted check_rom
// results, the version selection screen with its rows, actions and card, and
// the ROM configuration screen.
#include "frontend/ui/fe_screens.h"
#include "tests/frontend/scratch.h"
#include "tests/frontend/test_util.h"
#include "tests/frontend/ui_screen_driver.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// check_rom of every version: a path holding "bad" is refused.
std::vector<std::string> checked;
// Records each path it is asked about, in order; a path containing "bad" fails with a fixed
// message, bounded by size.
bool scripted_check(const char *path, char *error, size_t size)
{
    checked.push_back(path);
    if (std::strstr(path, "bad")) {
        std::snprintf(error, size, "The set is missing vg2_sound.bin.");
        return false;
    }
    return true;
}

// A copy of the test adapter with its identity, ROM hint and unplayable reason replaced; check_rom
// goes through the script above.
fe_adapter version(const char *id, const char *title, const char *subtitle, const char *hint,
                   const char *unplayable = nullptr)
{
    fe_adapter a = *ui_test_adapter();
    a.id = id;
    a.title = title;
    a.subtitle = subtitle;
    a.rom_hint = hint;
    a.unplayable_reason = unplayable;
    a.check_rom = scripted_check;
    return a;
}

constexpr int VERSION_COUNT = 5;

// Built on first use: the test adapter they start from is itself built at
// start-up, in another file.
const fe_adapter *versions()
{
    // Tovel has an empty subtitle and Empty a null one; in both cases the row help holds no
    // subtitle. Only Prototype has an unplayable reason.
    static const fe_adapter table[VERSION_COUNT] = {
        version("vantor2", "Vantoria II", "Brackwell - NB7000-B arcade board", "vantor2.zip"),
        version("tovel", "Tovel", "", "tovel.zip"),
        version("candorel", "Candorell", "Brackwell - sequel", "candorel.zip"),
        version("proto", "Prototype", "Unreleased", "proto.zip", "Its sound program is not dumped yet."),
        version("empty", "Empty", nullptr, "empty.zip"),
    };
    return table;
}

struct Versions : ScreenTest {
    // The last two fields are the version noun and the version menu title, which tests set to
    // nullptr to get the fallback wording.
    fe_descriptor descriptor = {"vtq",        "Vantoria II and Tovel Recomp", "", versions(), VERSION_COUNT, "Game",
                                "Select Game"};
    // fe_app.adapter points here; switching versions repoints fe_app.adapter, as the switch case
    // shows by reading its id.
    fe_adapter current = versions()[0]; // the selected version's copy

    void SetUp() override
    {
        ScreenTest::SetUp();
        select_first();
    }
    // The first version selected with its set loaded, the others' sets known.
    void select_first()
    {
        checked.clear();
        fe_app.descriptor = &descriptor;
        fe_app.adapter = &current;
        fe_app.version = 0;
        fe_app.rom_loaded = 1;
        std::snprintf(fe_app.rom_path, sizeof fe_app.rom_path, "/roms/vantor2.zip");
        const char *paths[] = {"/roms/old-vantor2.zip", "/roms/tovel.zip", "/roms/bad/candorel.zip", "/roms/proto.zip",
                               ""};
        for (int v = 0; v < VERSION_COUNT; v++)
            std::snprintf(fe_app.rom_paths[v], sizeof fe_app.rom_paths[v], "%s", paths[v]);
    }
    std::vector<int> statuses() const
    {
        return std::vector<int>(fe_app.version_status, fe_app.version_status + VERSION_COUNT);
    }
    // Statuses are refreshed before the screen is pushed, and one frame then records its rows.
    void open(int menu)
    {
        fe_menu_reset_to(FE_MENU_MAIN);
        fe_versions_refresh();
        fe_menu_push(menu);
        frame();
    }
};

} // namespace

TEST_F(Versions, RefreshChecksEveryVersionButTheLoadedOne)
{
    fe_versions_refresh();
    // Only Tovel and Candorell are checked. The loaded version is ready without a check, Prototype
    // is not playable whatever its path, and an empty path is not set.
    EXPECT_EQ((std::vector<int>{FE_ROM_READY, FE_ROM_READY, FE_ROM_NOT_USABLE, FE_ROM_NOT_PLAYABLE, FE_ROM_NOT_SET}),
              statuses());
    EXPECT_STREQ("/roms/vantor2.zip", fe_app.rom_paths[0]) << "the live path is copied first";
    EXPECT_EQ((std::vector<std::string>{"/roms/tovel.zip", "/roms/bad/candorel.zip"}), checked);
    EXPECT_STREQ("", fe_app.version_status_text[0]);
    EXPECT_STREQ("The set is missing vg2_sound.bin.", fe_app.version_status_text[2]);
    EXPECT_STREQ("Its sound program is not dumped yet.", fe_app.version_status_text[3]);
    EXPECT_STREQ("No ROM set configured (expected empty.zip).", fe_app.version_status_text[4]);

    // A version that becomes usable loses its old message.
    checked.clear();
    // With no ROM loaded, version 0 is checked as well, from the live path copied in before.
    std::snprintf(fe_app.rom_paths[2], sizeof fe_app.rom_paths[2], "/roms/candorel.zip");
    fe_app.rom_loaded = 0;
    fe_versions_refresh();
    EXPECT_EQ(FE_ROM_READY, fe_app.version_status[2]);
    EXPECT_STREQ("", fe_app.version_status_text[2]);
    EXPECT_EQ((std::vector<std::string>{"/roms/vantor2.zip", "/roms/tovel.zip", "/roms/candorel.zip"}), checked);

    // Without a descriptor there is nothing to refresh.
    fe_app.descriptor = nullptr;
    checked.clear();
    std::memset(fe_app.version_status, 0, sizeof fe_app.version_status);
    std::snprintf(fe_app.rom_path, sizeof fe_app.rom_path, "/elsewhere.zip");
    fe_versions_refresh();
    EXPECT_EQ(std::vector<int>(VERSION_COUNT, 0), statuses());
    EXPECT_STREQ("/roms/vantor2.zip", fe_app.rom_paths[0]);
    EXPECT_TRUE(checked.empty());
}

TEST_F(Versions, RowsShowEachVersionsStatus)
{
    open(FE_MENU_VERSIONS);
    EXPECT_STREQ("Select Game", fe_recorder.title);
    EXPECT_STREQ("Start Game and Continue use the selected game", fe_recorder.subtitle);
    struct Expect {
        const char *label, *value, *help;
    } expected[] = {
        {"Vantoria II", "selected", "Brackwell - NB7000-B arcade board:  /roms/vantor2.zip"},
        {"Tovel", "ready", "/roms/tovel.zip"},
        {"Candorell", "ROM not usable", "Brackwell - sequel:  The set is missing vg2_sound.bin."},
        {"Prototype", "not playable", "Unreleased"},
        {"Empty", "ROM not set", "No ROM set configured (expected empty.zip)."},
    };
    std::vector<screen_row> got = rows();
    ASSERT_EQ(size_t(VERSION_COUNT), got.size());
    for (int v = 0; v < VERSION_COUNT; v++) {
        EXPECT_EQ(expected[v].label, got[v].label);
        EXPECT_EQ(expected[v].value, got[v].value);
        EXPECT_EQ(expected[v].help, got[v].help);
        // Every row is enabled, even the unusable ones, since activating them opens the ROM
        // browser.
        EXPECT_TRUE(got[v].enabled);
    }

    // No ROM for the selected version; a game running with save states on.
    fe_app.rom_loaded = 0;
    frame();
    EXPECT_EQ("selected - no ROM", row("Vantoria II").value);
    fe_app.rom_loaded = 1;
    // A running game with save states adds the "Save State First" row after the versions and
    // changes the subtitle.
    fe_app.running = 1;
    fe_app.features[FE_FEATURE_SAVE_STATES] = 1;
    frame();
    EXPECT_STREQ("Switching ends the game in progress", fe_recorder.subtitle);
    EXPECT_EQ("Save this game to a slot before switching.", row("Save State First").help);
    fe_app.features[FE_FEATURE_SAVE_STATES] = 0;
    frame();
    EXPECT_FALSE(has_row("Save State First"));

    // A descriptor without a menu title speaks of versions.
    fe_app.running = 0;
    // With the menu title unset, title and subtitle both say "version", although the noun is still
    // "Game".
    descriptor.version_menu_title = nullptr;
    frame();
    EXPECT_STREQ("Select Version", fe_recorder.title);
    EXPECT_STREQ("Start Game and Continue use the selected version", fe_recorder.subtitle);
}

TEST_F(Versions, ActivatingAVersionActsOnItsStatus)
{
    struct Case {
        const char *name;
        const char *row;
        bool running, autosave;
        std::vector<int> stack;
        const char *toast, *question;
        int switched, browse_version;
    } cases[] = {
        {"not playable",
         "Prototype",
         false,
         false,
         {FE_MENU_MAIN, FE_MENU_VERSIONS},
         "Prototype is not playable yet",
         nullptr,
         0,
         -1},
        {"the selected one", "Vantoria II", true, false, {FE_MENU_MAIN}, "", nullptr, 0, -1},
        {"ready, no game", "Tovel", false, false, {FE_MENU_MAIN}, "Game: Tovel", nullptr, 1, -1},
        {"ready, game with autosave",
         "Tovel",
         true,
         true,
         {FE_MENU_MAIN, FE_MENU_VERSIONS, FE_MENU_CONFIRM},
         "",
         "Switch to Tovel? This game ends and is autosaved first.",
         0,
         -1},
        {"ready, game without autosave",
         "Tovel",
         true,
         false,
         {FE_MENU_MAIN, FE_MENU_VERSIONS, FE_MENU_CONFIRM},
         "",
         "Switch to Tovel? Unsaved progress in this game will be lost.",
         0,
         -1},
        {"not usable",
         "Candorell",
         true,
         false,
         {FE_MENU_MAIN, FE_MENU_VERSIONS, FE_MENU_ROM_BROWSER},
         "Pick the ROM set for Candorell",
         nullptr,
         0,
         2},
        {"not set",
         "Empty",
         false,
         false,
         {FE_MENU_MAIN, FE_MENU_VERSIONS, FE_MENU_ROM_BROWSER},
         "Pick the ROM set for Empty",
         nullptr,
         0,
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select_first();
        // Counted before so the switch case can check for exactly one more ROM load.
        const int loads = ui_game.rom_loads;
        // Cleared so that a case which sets neither expects "" and -1.
        fe_app.toast[0] = 0;
        fe_app.browse_version = -1;
        fe_app.running = c.running;
        fe_app.settings.autosave_menu = c.autosave;
        // Nonzero, so that a switch can be seen putting the main menu back to its top.
        fe_app.menu.cursor[FE_MENU_MAIN] = 4;
        fe_app.menu.scroll[FE_MENU_MAIN] = 1;
        open(FE_MENU_VERSIONS);
        press(c.row, 'a');
        EXPECT_EQ(c.stack, stack());
        EXPECT_STREQ(c.toast, fe_app.toast);
        EXPECT_EQ(c.switched, fe_app.version); // 1 when Tovel became the version
        EXPECT_EQ(c.browse_version, fe_app.browse_version);
        if (c.question) {
            EXPECT_STREQ(c.question, fe_app.confirm_text);
            EXPECT_EQ(FE_CONFIRM_SWITCH_VERSION, fe_app.confirm_kind);
            // 1 is Tovel's index in the version table.
            EXPECT_EQ(1, fe_app.confirm_value);
        }
        if (c.switched) {
            // Its set was loaded and the choice written down.
            EXPECT_STREQ("tovel", fe_app.adapter->id);
            EXPECT_EQ(loads + 1, ui_game.rom_loads);
            EXPECT_EQ("/roms/tovel.zip", ui_game.rom_loaded);
            // The choice is stored as the version's id under [ui] in the settings file.
            EXPECT_EQ("tovel", ini_value(fe_app.settings_path, "ui", "version"));
            EXPECT_EQ(0, fe_app.menu.cursor[FE_MENU_MAIN]);
            EXPECT_EQ(0, fe_app.menu.scroll[FE_MENU_MAIN]);
        }
    }

    // Saving first opens the save slots, to be scanned again.
    select_first();
    fe_app.running = 1;
    fe_app.features[FE_FEATURE_SAVE_STATES] = 1;
    open(FE_MENU_VERSIONS);
    press("Save State First", 'a');
    EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_VERSIONS, FE_MENU_SAVE_SLOTS}), stack());
    // Opening the save slots marks them dirty, so they are scanned again on their next frame.
    EXPECT_EQ(1, fe_app.slots_dirty);

    open(FE_MENU_VERSIONS);
    back();
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
}

TEST_F(Versions, ROMConfigurationShowsEachVersionsFile)
{
    // The value shown is the text after the last '/', so the backslash stays in the name.
    std::snprintf(fe_app.rom_paths[1], sizeof fe_app.rom_paths[1], "/roms/sets\\tovel.zip");
    open(FE_MENU_ROM_CONFIG);
    EXPECT_STREQ("ROM Configuration", fe_recorder.title);
    EXPECT_STREQ("Each game needs its own game files; any configured game runs on its own", fe_recorder.subtitle);
    struct Expect {
        const char *label, *value, *help;
    } expected[] = {
        {"Vantoria II", "vantor2.zip", "/roms/vantor2.zip"},
        {"Tovel", "sets\\tovel.zip", "/roms/sets\\tovel.zip"}, // a backslash is part of the name
        {"Candorell", "candorel.zip  (not usable)", "The set is missing vg2_sound.bin."},
        {"Prototype", "not playable", "Its sound program is not dumped yet."},
        {"Empty", "not set", "No ROM set configured (expected empty.zip)."},
    };
    std::vector<screen_row> got = rows();
    ASSERT_EQ(size_t(VERSION_COUNT), got.size());
    for (int v = 0; v < VERSION_COUNT; v++) {
        EXPECT_EQ(expected[v].label, got[v].label);
        EXPECT_EQ(expected[v].value, got[v].value);
        EXPECT_EQ(expected[v].help, got[v].help);
    }

    // A version that is not playable only gets a toast; the screen stays.
    press("Prototype", 'a');
    EXPECT_STREQ("Prototype is not playable yet", fe_app.toast);
    EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_ROM_CONFIG}), stack());
    // On this screen, a ready version opens the ROM browser for itself instead of switching to it.
    press("Tovel", 'a');
    EXPECT_EQ(1, fe_app.browse_version);
    EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_ROM_CONFIG, FE_MENU_ROM_BROWSER}), stack());

    // Without a noun, the subtitle speaks of versions and ROM sets.
    descriptor.version_noun = nullptr;
    open(FE_MENU_ROM_CONFIG);
    EXPECT_STREQ("Each version needs its own ROM set; any configured version runs on its own", fe_recorder.subtitle);
    back();
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
}

namespace {

// Adds a temporary data folder with a profiles folder, so each version can have a profile file.
struct VersionCards : Versions {
    char data[64];
    void SetUp() override
    {
        Versions::SetUp();
        // mkdtemp replaces the Xs in place, so the template must sit in a writable array; this one
        // fits in 64 bytes.
        std::strcpy(data, "/tmp/vtq-versions-XXXXXX");
        ASSERT_NE(nullptr, mkdtemp(data));
        std::snprintf(fe_app.data_dir, sizeof fe_app.data_dir, "%s", data);
        ASSERT_EQ(0, mkdir((std::string(data) + "/profiles").c_str(), 0755));
    }
    void TearDown() override
    {
        // The base teardown runs first, then the shell removes the whole temporary folder.
        Versions::TearDown();
        ASSERT_EQ(0, std::system((std::string("rm -rf ") + data).c_str()));
    }
    void profile(const char *id, const std::string &json)
    {
        fe_test::write_text(std::string(data) + "/profiles/" + id + ".json", json);
    }
    // The card's accent bar, in the middle of its width.
    uint32_t card_bar()
    {
        int U = fe_app.ui_unit, w = fe_app.output_w;
        // The card runs from the middle of the output to 0.48 unit from the right edge; the bar is
        // sampled at its centre, 0.03 unit below its top at 1.5 units.
        int x = w / 2, card_w = w - w / 2 - U * 48 / 100;
        return canvas.rgb(x + card_w / 2, U * 150 / 100 + U * 3 / 100);
    }
    void draw_at(int cursor)
    {
        canvas.clear(0xff000000);
        fe_app.menu.cursor[FE_MENU_VERSIONS] = cursor;
        frame();
    }
};

} // namespace

TEST_F(VersionCards, TheCardTakesItsColourFromProfilesReadOnce)
{
    profile("vantor2", R"({"id": "vantor2", "manufacturer": "Brackwell", "year": "1999",
                           "theme": {"accent": "Jade"}})");
    profile("tovel", R"({"id": "someone-else", "theme": {"accent": "Crimson"}})");
    open(FE_MENU_VERSIONS);
    // Profiles are read when the screen opens. vantor2's is kept; Tovel's names another id and is
    // dropped, leaving no accent.
    EXPECT_EQ(1, fe_app.version_profiles_loaded);
    EXPECT_EQ(1, fe_app.version_profiles[0].valid);
    EXPECT_STREQ("Brackwell", fe_app.version_profiles[0].manufacturer);
    EXPECT_EQ(0, fe_app.version_profiles[1].valid) << "a profile of another game is dropped";
    EXPECT_STREQ("", fe_app.version_profiles[1].accent);

    draw_at(0);
    EXPECT_EQ(0x40ce84u, card_bar()); // Jade
    draw_at(1);
    EXPECT_EQ(0x409cffu, card_bar()); // Azure: no usable profile
    // Prototype has no profile at all and gets the same accent as a dropped profile.
    draw_at(3);
    EXPECT_EQ(0x409cffu, card_bar());

    // Edited on disk afterwards, the profile is not read again.
    profile("vantor2", R"({"id": "vantor2", "theme": {"accent": "Violet"}})");
    draw_at(0);
    EXPECT_EQ(0x40ce84u, card_bar());

    // No card while the cursor is on "Save State First".
    fe_app.running = 1;
    fe_app.features[FE_FEATURE_SAVE_STATES] = 1;
    // Row VERSION_COUNT is the "Save State First" row after the five versions; with no card drawn,
    // the sampled spot keeps the cleared black.
    draw_at(VERSION_COUNT);
    EXPECT_EQ(0x000000u, card_bar());
}
