// The extras screen, the gameplay (DIP switch) screen, the gadget list and
// the gadget editor: their rows in each state and what each row does.
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_rewind.h"
#include "tests/frontend/scratch.h"
#include "tests/frontend/ui_screen_driver.h"

#include <cstring>
#include <iterator>

namespace {

struct Extras : ScreenTest {
    void SetUp() override
    {
        ScreenTest::SetUp();
        std::snprintf(fe_app.data_dir, sizeof fe_app.data_dir, "/home/player/.local/share/vtq");
        std::snprintf(fe_app.screenshots_dir, sizeof fe_app.screenshots_dir, "/home/player/.local/share/vtq/shots");
        fe_app.settings.rewind_mb = 64;
        fe_menu_push(FE_MENU_EXTRAS);
    }
    // A game in progress with every feature on and a rewind ring.
    void running_game()
    {
        fe_app.rom_loaded = 1;
        fe_app.running = 1;
        for (int &f : fe_app.features)
            f = 1;
        fe_app.settings.rewind = 1;
        fe_rewind_reset();
        // What the ring shows: 150 entries (600 frames at 60 fps) of 3.5 MB.
        fe_app.rewind.count = 150;
        fe_app.rewind.total_bytes = 3 * 1048576 + 524288;
    }
};

} // namespace

TEST_F(Extras, RowsFollowTheGameAndItsFeatures)
{
    struct Expect {
        const char *label, *value;
        bool enabled;
        const char *help;
    };
    // No ROM, rewind and movies switched off by the profile.
    frame();
    EXPECT_STREQ("Extras", fe_recorder.title);
    Expect idle_rows[] = {
        {"Rewind", "Unsupported", false, "Hold the Rewind hotkey (Backspace) to step back in time."},
        {"Rewind Memory Limit", "64 MB", false, "Older history is discarded beyond this budget."},
        {"Autosave on Exit", "Off", true, ""},
        {"Autosave on Main Menu", "Off", true, ""},
        {"Pause When Unfocused", "Off", true, ""},
        {"Record Input Movie", "", false, "Records your inputs from the current moment; replays exactly."},
        {"Play Latest Movie", "", false, "Loads the movie's starting point and replays its inputs."},
        {"Take Screenshot", "", false, "/home/player/.local/share/vtq/shots"},
        {"Data Folder", "/home/player/.local/share/vtq", false,
         "Settings, save states, screenshots, movies and the log live here."},
        {"Reset All Settings", "", true, "Restores every setting and mapping. Save states are kept."},
    };
    std::vector<screen_row> got = rows();
    ASSERT_EQ(std::size(idle_rows), got.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(idle_rows[i].label);
        EXPECT_EQ(idle_rows[i].label, got[i].label);
        EXPECT_EQ(idle_rows[i].value, got[i].value);
        EXPECT_EQ(idle_rows[i].enabled, got[i].enabled);
        EXPECT_EQ(idle_rows[i].help, got[i].help);
    }

    // A running game with its features: the history shows, everything is usable.
    running_game();
    fe_app.settings.autosave_menu = 1;
    frame();
    EXPECT_EQ("On", row("Rewind").value);
    EXPECT_TRUE(row("Rewind").enabled);
    EXPECT_TRUE(row("Rewind Memory Limit").enabled);
    EXPECT_EQ("10.0 s, 3.5 MB", row("Rewind History").value);
    EXPECT_FALSE(row("Rewind History").enabled);
    EXPECT_EQ("On", row("Autosave on Main Menu").value);
    EXPECT_TRUE(row("Record Input Movie").enabled);
    EXPECT_TRUE(row("Play Latest Movie").enabled);
    EXPECT_TRUE(row("Take Screenshot").enabled);

    // A ROM loaded but no game: recording needs a game, playback does not.
    fe_app.running = 0;
    frame();
    EXPECT_FALSE(row("Record Input Movie").enabled);
    EXPECT_TRUE(row("Play Latest Movie").enabled);
    EXPECT_FALSE(row("Take Screenshot").enabled);

    // While recording: the stop row takes the record row's place with the
    // status as its help, and playback waits.
    fe_app.running = 1;
    static int file;
    fe_app.movie.record = &file;
    std::snprintf(fe_app.movie.status, sizeof fe_app.movie.status, "REC movie-demo-20240101-120000.femv");
    frame();
    EXPECT_FALSE(has_row("Record Input Movie"));
    EXPECT_EQ("REC movie-demo-20240101-120000.femv", row("Stop Recording").help);
    EXPECT_TRUE(row("Stop Recording").enabled);
    EXPECT_FALSE(row("Play Latest Movie").enabled);

    // Playback restores a save state: without the movie feature it is not offered.
    fe_app.movie.record = nullptr;
    fe_app.features[FE_FEATURE_INPUT_MOVIES] = 0;
    frame();
    EXPECT_FALSE(row("Play Latest Movie").enabled);
    EXPECT_FALSE(row("Record Input Movie").enabled);
}

TEST_F(Extras, TogglesFlipOnAcceptLeftAndRight)
{
    running_game();
    struct Case {
        const char *label;
        int32_t *flag;
    } cases[] = {
        {"Autosave on Exit", &fe_app.settings.autosave_exit},
        {"Autosave on Main Menu", &fe_app.settings.autosave_menu},
        {"Pause When Unfocused", &fe_app.settings.pause_on_focus_loss},
        {"Rewind", &fe_app.settings.rewind},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        int before = *c.flag;
        for (char key : {'a', 'l', 'r'}) {
            press(c.label, key);
            EXPECT_NE(before, *c.flag);
            before = *c.flag;
            // While a game runs the ring follows each change of the rewind
            // setting: made empty when it comes on, gone when it goes off.
            if (c.flag == &fe_app.settings.rewind) {
                EXPECT_EQ(fe_app.settings.rewind != 0, fe_app.rewind.entries != nullptr);
                EXPECT_EQ(0, fe_app.rewind.count);
            }
        }
    }
    // Without a game the ring is left alone.
    ASSERT_EQ(0, fe_app.settings.rewind);
    fe_app.running = 0;
    press("Rewind", 'a');
    EXPECT_EQ(1, fe_app.settings.rewind);
    EXPECT_EQ(nullptr, fe_app.rewind.entries);
}

TEST_F(Extras, TheRewindBudgetStepsBySixteenWithinItsRange)
{
    running_game();
    struct Case {
        int from;
        char key;
        int to;
    } cases[] = {{64, 'r', 80},   {64, 'a', 80}, {64, 'l', 48}, {512, 'r', 512},
                 {504, 'r', 512}, {16, 'l', 16}, {20, 'l', 16}, {1000, 'l', 512}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + c.key);
        fe_app.settings.rewind_mb = c.from;
        press("Rewind Memory Limit", c.key);
        EXPECT_EQ(c.to, fe_app.settings.rewind_mb);
        EXPECT_EQ(uint64_t(c.to) << 20, fe_app.rewind.budget_bytes);
    }
    frame();
    EXPECT_EQ("512 MB", row("Rewind Memory Limit").value);
}

TEST_F(Extras, MovieScreenshotAndResetRowsDoTheirActions)
{
    running_game();
    std::snprintf(fe_app.screenshots_dir, sizeof fe_app.screenshots_dir, "%s/screenshots", canvas.data_dir.c_str());

    // Without a game and without a movie, playing finds nothing and the menu stays.
    fe_app.running = 0;
    press("Play Latest Movie", 'a');
    EXPECT_STREQ("No recorded movies yet", fe_app.toast);
    EXPECT_EQ(1, fe_app.menu_open);
    fe_app.running = 1;

    // Recording starts into the movies folder and the game resumes.
    press("Record Input Movie", 'a');
    EXPECT_NE(nullptr, fe_app.movie.record);
    EXPECT_EQ(1u, folder_files(fe_app.movies_dir).size());
    EXPECT_EQ(0, fe_app.menu_open);

    // Stopping closes the recording.
    fe_menu_open(FE_MENU_EXTRAS);
    press("Stop Recording", 'a');
    EXPECT_EQ(nullptr, fe_app.movie.record);
    EXPECT_STREQ("Recording saved", fe_app.toast);

    // Playing while a game runs asks first.
    press("Play Latest Movie", 'a');
    EXPECT_EQ(FE_MENU_CONFIRM, fe_menu_top());
    EXPECT_EQ(FE_CONFIRM_PLAY_MOVIE, fe_app.confirm_kind);
    EXPECT_EQ(99, fe_app.confirm_value);
    EXPECT_STREQ("Play the latest movie? Unsaved progress will be lost.", fe_app.confirm_text);
    EXPECT_EQ(nullptr, fe_app.movie.play);
    fe_menu_pop();

    // Without a game it plays at once, from the movie's state, and the menu closes.
    fe_app.running = 0;
    press("Play Latest Movie", 'a');
    EXPECT_NE(nullptr, fe_app.movie.play);
    EXPECT_EQ(1, ui_game.state_loads);
    EXPECT_EQ(0, fe_app.menu_open);

    fe_menu_open(FE_MENU_EXTRAS);
    fe_movie_stop();
    fe_app.running = 1;
    press("Take Screenshot", 'a');
    EXPECT_EQ(1u, folder_files(fe_app.screenshots_dir).size());

    press("Reset All Settings", 'a');
    EXPECT_EQ(FE_CONFIRM_RESET_SETTINGS, fe_app.confirm_kind);
    EXPECT_STREQ("Reset all settings and controls to defaults? Save states are kept.", fe_app.confirm_text);
    fe_menu_pop();

    // Nothing happens on the rows that only show a value.
    press("Data Folder", 'a');
    press("Rewind History", 'r');
    EXPECT_EQ(FE_MENU_EXTRAS, fe_menu_top());
    EXPECT_FALSE(fe_is_file(fe_app.settings_path));

    // Back from the only screen returns to the game, with the settings written.
    back();
    EXPECT_EQ("1", ini_value(fe_app.settings_path, "ui", "rewind"));
    EXPECT_EQ(0, fe_app.menu_open);
}

// ---------------------------------------------------------------------------
// Gameplay

namespace {

fe_dip_def dip(const char *label, int word, uint16_t mask, uint16_t default_value,
               std::initializer_list<fe_dip_choice> choices)
{
    fe_dip_def def{};
    def.key = label;
    def.label = label;
    def.word = word;
    def.mask = mask;
    def.default_value = default_value;
    for (const fe_dip_choice &c : choices)
        def.choices[def.choice_count++] = c;
    return def;
}

const fe_dip_def test_dips[] = {
    dip("Difficulty", 0, 0x0003, 0x0001, {{"Easy", 0}, {"Normal", 1}, {"Hard", 2}, {"Hardest", 3}}),
    // The last choice with a value wins; a value with bits outside the mask
    // is stored masked.
    dip("Demo Sounds", 0, 0x0030, 0x0010, {{"Off", 0x10}, {"On", 0x20}, {"Also On", 0x20}, {"Loud", 0x70}}),
    dip("Service", 1, 0x0100, 0x0000, {}),
    dip("Beyond", 9, 0x0001, 0x0001, {{"A", 0}, {"B", 1}}),
};

fe_adapter dip_adapter()
{
    fe_adapter a = *ui_test_adapter();
    a.dips = test_dips;
    a.dip_count = int32_t(std::size(test_dips));
    a.dip_words = 2;
    return a;
}

struct Gameplay : ScreenTest {
    fe_adapter adapter = dip_adapter();
    void SetUp() override
    {
        ScreenTest::SetUp();
        fe_app.adapter = &adapter;
        fe_menu_push(FE_MENU_GAMEPLAY);
    }
    uint16_t &word(int i) { return fe_app.settings.dip_words[i]; }
};

} // namespace

TEST_F(Gameplay, EachSwitchShowsItsCurrentChoice)
{
    struct Case {
        uint16_t word0;
        const char *difficulty, *sounds;
    } cases[] = {
        {0x0000, "Easy", "Off"}, // 0x00 matches no sound choice: the first
        {0x0012, "Hard", "Off"},
        {0x0023, "Hardest", "Also On"},
        {0xFF31, "Normal", "Loud"}, // other bits of the word do not matter
    };
    for (const Case &c : cases) {
        word(0) = c.word0;
        frame();
        EXPECT_EQ(c.difficulty, row("Difficulty").value);
        EXPECT_EQ(c.sounds, row("Demo Sounds").value);
    }
    EXPECT_STREQ("Gameplay", fe_recorder.title);
    EXPECT_STREQ("Cabinet DIP switches - applied when the game is next started or restarted", fe_recorder.subtitle);
    // A definition without choices, or outside the DIP words, is shown but
    // cannot be changed.
    EXPECT_FALSE(row("Service").enabled);
    EXPECT_EQ("", row("Service").value);
    EXPECT_FALSE(row("Beyond").enabled);
    EXPECT_EQ((std::vector<std::string>{"Difficulty", "Demo Sounds", "Service", "Beyond", "Restore Defaults"}),
              labels());
}

TEST_F(Gameplay, SteppingWrapsAndWritesOnlyTheSwitchBits)
{
    word(0) = 0xA580; // Easy, sounds matching nothing
    word(1) = 0x1234;
    struct Step {
        const char *label;
        char key;
        uint16_t word0;
    } steps[] = {
        {"Difficulty", 'r', 0xA581},  {"Difficulty", 'a', 0xA582},
        {"Difficulty", 'r', 0xA583},  {"Difficulty", 'r', 0xA580}, // wraps to the first
        {"Difficulty", 'l', 0xA583},                               // and back to the last
        {"Demo Sounds", 'r', 0xA5A3},                              // from the first ("Off") to "On"
        {"Demo Sounds", 'r', 0xA5B3},                              // "Loud": 0x70 lands masked, as 0x30
        {"Demo Sounds", 'r', 0xA593},                              // wraps to "Off"
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.label) + s.key);
        press(s.label, s.key);
        EXPECT_EQ(s.word0, word(0));
    }
    // The switches without choices never move, whatever is pressed.
    for (char key : {'a', 'l', 'r'})
        press("Service", key);
    EXPECT_EQ(0x1234, word(1));
    EXPECT_EQ(0xA593, word(0));

    press("Restore Defaults", 'a');
    EXPECT_EQ(0xA591, word(0)); // Normal, Off
    EXPECT_EQ(0x1234, word(1)); // the default of Service is 0 in bit 8, which is clear already
    word(1) = 0xFFFF;
    press("Restore Defaults", 'a');
    EXPECT_EQ(0xFEFF, word(1));
    EXPECT_FALSE(fe_is_file(fe_app.settings_path));
    back();
    EXPECT_TRUE(fe_is_file(fe_app.settings_path));
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
}

TEST_F(Gameplay, RestartIsOfferedWhileAGameRuns)
{
    frame();
    EXPECT_FALSE(has_row("Restart Now to Apply"));
    fe_app.rom_loaded = 1;
    fe_app.running = 1;
    press("Restart Now to Apply", 'a');
    EXPECT_EQ(FE_MENU_CONFIRM, fe_menu_top());
    EXPECT_EQ(FE_CONFIRM_RESTART, fe_app.confirm_kind);
    EXPECT_STREQ("Restart the game with the new switch settings? Unsaved progress will be lost.", fe_app.confirm_text);
}

TEST_F(Gameplay, AnAdapterWithoutSwitchesOffersOnlyTheDefaults)
{
    adapter.dips = nullptr;
    adapter.dip_count = 3;
    frame();
    EXPECT_EQ(std::vector<std::string>{"Restore Defaults"}, labels());
    press("Restore Defaults", 'a');
    EXPECT_EQ(0, word(0));
}

// ---------------------------------------------------------------------------
// Gadgets

namespace {

bool no_text(char *, size_t) { return false; }

const fe_gadget_def two_gadgets[] = {{"stage", "Stage", no_text}, {"lap", nullptr, no_text}};

struct Gadgets : ScreenTest {
    fe_adapter adapter = *ui_test_adapter();
    void SetUp() override
    {
        ScreenTest::SetUp();
        adapter.gadgets = two_gadgets;
        adapter.gadget_count = 2;
        fe_app.adapter = &adapter;
        fe_menu_push(FE_MENU_GADGETS);
    }
    fe_gadget_config &gadget(int i) { return fe_app.settings.gadgets[i]; }
};

} // namespace

TEST_F(Gadgets, TheListFollowsTheAdaptersGadgetCount)
{
    struct Case {
        int count;
        std::vector<std::string> labels;
    } cases[] = {
        {-3, {}},
        {-2, {"FPS"}},
        {-1, {"FPS", "Frame Time"}},
        {0, {"FPS", "Frame Time", "Input Display"}},
        {2, {"FPS", "Frame Time", "Input Display", "Stage", "lap"}},
    };
    for (const Case &c : cases) {
        adapter.gadget_count = c.count;
        frame();
        EXPECT_EQ(c.labels, labels()) << c.count;
    }
    EXPECT_STREQ("Gadgets", fe_recorder.title);
    EXPECT_STREQ("Enter: position and size", fe_recorder.subtitle);

    gadget(0) = {1, 1, 1, 0, 0};
    gadget(3) = {1, 5, 0, 0, 0};
    gadget(4) = {1, 7, 0, 0, 0};
    frame();
    EXPECT_EQ("On  -  Top right", row("FPS").value);
    EXPECT_EQ("Off", row("Frame Time").value);
    EXPECT_EQ("On  -  Bottom centre", row("Stage").value);
    EXPECT_EQ("On  -  Top right", row("lap").value); // 7 is placed as 1
    EXPECT_EQ("", row("FPS").help);
    EXPECT_EQ("Shows the inputs sent to the board each frame.", row("Input Display").help);
    EXPECT_EQ("Read from the game's verified RAM layout.", row("Stage").help);
}

TEST_F(Gadgets, LeftAndRightToggleAcceptOpensTheEditor)
{
    press("Frame Time", 'r');
    EXPECT_EQ(1, gadget(1).enabled);
    press("Frame Time", 'l');
    EXPECT_EQ(0, gadget(1).enabled);
    press("Stage", 'a');
    EXPECT_EQ(3, fe_app.gadget_edit);
    EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_GADGETS, FE_MENU_GADGET_EDITOR}), stack());
    frame();
    EXPECT_STREQ("Stage", fe_recorder.title);
    EXPECT_EQ((std::vector<std::string>{"Enabled", "Position", "Size", "Offset X", "Offset Y"}), labels());
    EXPECT_EQ("Fine horizontal adjustment in UI pixels.", row("Offset X").help);
    back();
    EXPECT_TRUE(fe_is_file(fe_app.settings_path));
    std::remove(fe_app.settings_path);
    back();
    EXPECT_TRUE(fe_is_file(fe_app.settings_path));
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
}

TEST_F(Gadgets, TheEditorStepsEachOptionWithinItsRange)
{
    fe_app.gadget_edit = 0;
    fe_menu_push(FE_MENU_GADGET_EDITOR);
    struct Step {
        const char *label;
        fe_gadget_config before;
        char key;
        fe_gadget_config after;
        const char *shown; // the row's value afterwards
    } steps[] = {
        {"Enabled", {0, 0, 1, 0, 0}, 'a', {1, 0, 1, 0, 0}, "On"},
        {"Enabled", {1, 0, 1, 0, 0}, 'l', {0, 0, 1, 0, 0}, "Off"},
        {"Position", {0, 0, 1, 0, 0}, 'l', {0, 5, 1, 0, 0}, "Bottom centre"},
        {"Position", {0, 5, 1, 0, 0}, 'r', {0, 0, 1, 0, 0}, "Top left"},
        {"Position", {0, 2, 1, 0, 0}, 'a', {0, 3, 1, 0, 0}, "Bottom right"},
        {"Position", {0, 8, 1, 0, 0}, 'r', {0, 3, 1, 0, 0}, "Bottom right"},
        // A hand-edited negative position shows as the top-left corner it is
        // drawn in, and steps from there.
        {"Position", {0, -4, 1, 0, 0}, 'r', {0, 1, 1, 0, 0}, "Top right"},
        {"Position", {0, -4, 1, 0, 0}, 'l', {0, 5, 1, 0, 0}, "Bottom centre"},
        {"Size", {0, 0, 2, 0, 0}, 'r', {0, 0, 0, 0, 0}, "Small"},
        {"Size", {0, 0, 0, 0, 0}, 'l', {0, 0, 2, 0, 0}, "Large"},
        {"Size", {0, 0, 4, 0, 0}, 'a', {0, 0, 2, 0, 0}, "Large"},
        {"Size", {0, 0, -1, 0, 0}, 'r', {0, 0, 0, 0, 0}, "Small"},
        {"Offset X", {0, 0, 1, 396, 0}, 'r', {0, 0, 1, 400, 0}, "+400"},
        {"Offset X", {0, 0, 1, 400, 0}, 'a', {0, 0, 1, 400, 0}, "+400"},
        {"Offset X", {0, 0, 1, 0, 0}, 'l', {0, 0, 1, -8, 0}, "-8"},
        {"Offset X", {0, 0, 1, -396, 0}, 'l', {0, 0, 1, -400, 0}, "-400"},
        {"Offset Y", {0, 0, 1, 0, 296}, 'r', {0, 0, 1, 0, 300}, "+300"},
        {"Offset Y", {0, 0, 1, 0, -300}, 'l', {0, 0, 1, 0, -300}, "-300"},
        {"Offset Y", {0, 0, 1, 0, 900}, 'l', {0, 0, 1, 0, 300}, "+300"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.label) + s.key);
        gadget(0) = s.before;
        press(s.label, s.key);
        const fe_gadget_config &g = gadget(0);
        EXPECT_EQ(0, std::memcmp(&s.after, &g, sizeof g))
            << g.enabled << " " << g.position << " " << g.size << " " << g.offset_x << " " << g.offset_y;
        frame();
        EXPECT_EQ(s.shown, row(s.label).value);
    }
    // Shown names of hand-edited values.
    gadget(0) = {1, -1, -2, 0, 0};
    frame();
    EXPECT_EQ("Top left", row("Position").value);
    EXPECT_EQ("Large", row("Size").value);
}

TEST_F(Gadgets, AnEditorWhoseGadgetWentAwayCloses)
{
    fe_app.gadget_edit = 4;
    fe_menu_push(FE_MENU_GADGET_EDITOR);
    adapter.gadget_count = 1; // a version switch left one adapter gadget
    frame();
    EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_GADGETS}), stack());
}
