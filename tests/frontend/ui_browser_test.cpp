// The ROM browser on scratch folders: ordering and filtering of the listing,
// where it starts, moving up to the places view and back down, handing
// choices to the ROM choice, folders that cannot be listed, paths that would
// not fit, and names holding a backslash.
#include "frontend/fe_rom.h"
#include "tests/frontend/scratch.h"
#include "tests/frontend/ui_screen_driver.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

fe_adapter browser_adapter()
{
    fe_adapter a = *ui_test_adapter();
    a.rom_hint = "demo.zip";
    a.rom_extensions = ".bin;;"; // the empty item must not match everything
    return a;
}

void touch(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    std::fclose(f);
}

void make_dir(const std::string &path) { ASSERT_EQ(0, mkdir(path.c_str(), 0755)) << path; }

struct Browser : ScreenTest {
    fe_adapter adapter = browser_adapter();
    std::string root, roms;
    std::string saved_home;
    bool had_home = false;

    void SetUp() override
    {
        ScreenTest::SetUp();
        char dir[] = "/tmp/vtq-browser-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        root = dir;
        roms = root + "/roms";
        make_dir(roms);
        for (const char *folder : {"Apps", "zeta", ".hidden"})
            make_dir(roms + "/" + folder);
        for (const char *file : {".secret.zip", "BETA.ZIP", "alpha.zip", "demo.zip", "Set.Bin", "notes.txt", "cabin"})
            touch(roms + "/" + file);
        if (const char *home = std::getenv("HOME")) {
            had_home = true;
            saved_home = home;
        }
        setenv("HOME", root.c_str(), 1);
        fe_app.adapter = &adapter;
    }
    void TearDown() override
    {
        if (had_home)
            setenv("HOME", saved_home.c_str(), 1);
        else
            unsetenv("HOME");
        ScreenTest::TearDown();
        ASSERT_EQ(0, std::system(("rm -rf '" + root + "'").c_str()));
    }

    void open_at(const std::string &folder)
    {
        std::snprintf(fe_app.browse_dir, sizeof fe_app.browse_dir, "%s", folder.c_str());
        fe_menu_push(FE_MENU_ROM_BROWSER);
        frame();
    }
    std::string subtitle() const { return fe_recorder.subtitle; }

    // Up from the root (its listing stood in by an empty one) to the places.
    void show_places()
    {
        std::free(fe_app.browser.entries);
        fe_app.browser.entries = static_cast<fe_dir_entry *>(std::calloc(1, sizeof(fe_dir_entry)));
        fe_app.browser.count = 0;
        std::snprintf(fe_app.browse_dir, sizeof fe_app.browse_dir, "/");
        press(".. (parent folder)", 'a');
        ASSERT_EQ(1, fe_app.browser.places);
    }
};

// The lowest free descriptor as the limit: the folder exists, but nothing
// more can be opened, so listing it fails even for root.
struct descriptors_exhausted {
    rlimit saved{};
    descriptors_exhausted()
    {
        getrlimit(RLIMIT_NOFILE, &saved);
        int probe = ::open("/dev/null", O_RDONLY);
        ::close(probe);
        rlimit low = saved;
        low.rlim_cur = rlim_t(probe);
        setrlimit(RLIMIT_NOFILE, &low);
    }
    ~descriptors_exhausted() { setrlimit(RLIMIT_NOFILE, &saved); }
};

} // namespace

TEST_F(Browser, ListsFoldersFirstThenGameFilesByName)
{
    // A FIFO is no file to choose, even under a game file's name.
    ASSERT_EQ(0, mkfifo((roms + "/pipe.zip").c_str(), 0644));
    open_at(roms);
    EXPECT_STREQ("ROM Selection", fe_recorder.title);
    EXPECT_EQ(roms, subtitle());
    struct Expect {
        const char *label, *value;
    };
    const Expect game_files[] = {
        {".. (parent folder)", ""},
        {"Use this folder's ROM", "demo.zip"},
        {"Use this folder", "unzipped set"},
        {"Show", "Game files"},
        {"Apps/", "folder"},
        {"zeta/", "folder"},
        {"alpha.zip", "zip"},
        {"BETA.ZIP", "zip"},
        {"demo.zip", "expected name"},
        {"Set.Bin", "zip"},
    };
    std::vector<screen_row> got = rows();
    ASSERT_EQ(std::size(game_files), got.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(game_files[i].label, got[i].label);
        EXPECT_EQ(game_files[i].value, got[i].value);
    }
    EXPECT_EQ(roms + "/demo.zip", row("Use this folder's ROM").help);
    EXPECT_EQ("Go up one level.", row(".. (parent folder)").help);
    EXPECT_EQ("Use the ROM files in this folder (an unzipped ROM set).", row("Use this folder").help);
    EXPECT_EQ("Toggle between the game's file types and every file.", row("Show").help);

    press("Show", 'a');
    frame();
    EXPECT_EQ("All files", row("Show").value);
    EXPECT_EQ(
        (std::vector<std::string>{".. (parent folder)", "Use this folder's ROM", "Use this folder", "Show", "Apps/",
                                  "zeta/", "alpha.zip", "BETA.ZIP", "cabin", "demo.zip", "notes.txt", "Set.Bin"}),
        labels());
    EXPECT_EQ("", row("notes.txt").value);

    // Without extensions of its own the adapter's game files are zip archives.
    adapter.rom_extensions = nullptr;
    press("Show", 'a');
    frame();
    EXPECT_EQ("ZIP archives", row("Show").value);
    EXPECT_FALSE(has_row("Set.Bin"));
    EXPECT_TRUE(has_row("BETA.ZIP"));

    // No expected archive in the folder: no shortcut to it.
    std::remove((roms + "/demo.zip").c_str());
    fe_menu_pop();
    fe_menu_push(FE_MENU_ROM_BROWSER);
    std::free(fe_app.browser.entries);
    fe_app.browser.entries = nullptr;
    frame();
    EXPECT_FALSE(has_row("Use this folder's ROM"));
}

TEST_F(Browser, StartsInTheLastFolderElseBesideTheROMElseAtHome)
{
    struct Case {
        const char *name;
        std::string browse_dir, rom_path;
        bool home;
        std::string expected; // "" for the places view
    } cases[] = {
        {"last folder", roms + "/Apps", roms + "/demo.zip", true, roms + "/Apps"},
        {"beside the ROM", "", roms + "/demo.zip", true, roms},
        {"last folder gone", root + "/gone", roms + "/demo.zip", true, roms},
        {"the ROM is an unzipped set", "", roms + "/zeta", true, roms},
        {"no ROM", "", "", true, root},
        {"ROM folder gone", "", root + "/gone/demo.zip", true, root},
        {"no home", "", "", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::free(fe_app.browser.entries);
        fe_app.browser = {};
        fe_menu_reset_to(FE_MENU_MAIN);
        std::snprintf(fe_app.rom_path, sizeof fe_app.rom_path, "%s", c.rom_path.c_str());
        if (!c.home)
            unsetenv("HOME");
        open_at(c.browse_dir);
        setenv("HOME", root.c_str(), 1);
        if (c.expected.empty()) {
            EXPECT_EQ(1, fe_app.browser.places);
            EXPECT_EQ("Drives and locations", subtitle());
        } else {
            EXPECT_EQ(0, fe_app.browser.places);
            EXPECT_EQ(c.expected, fe_app.browse_dir);
            EXPECT_EQ(c.expected, subtitle());
        }
        EXPECT_STREQ("", fe_app.toast);
    }
}

TEST_F(Browser, MovesThroughFoldersAndUpToThePlaces)
{
    open_at(roms);
    press("zeta/", 'a');
    EXPECT_EQ(roms + "/zeta", fe_app.browse_dir);
    EXPECT_EQ(0, fe_app.menu.cursor[FE_MENU_ROM_BROWSER]);
    frame();
    EXPECT_EQ((std::vector<std::string>{".. (parent folder)", "Use this folder", "Show"}), labels());

    press(".. (parent folder)", 'a');
    EXPECT_EQ(roms, fe_app.browse_dir);
    press(".. (parent folder)", 'a');
    EXPECT_EQ(root, fe_app.browse_dir);

    // At the root the places replace the listing; "(locations)" goes nowhere.
    show_places();
    frame();
    EXPECT_EQ("Drives and locations", subtitle());
    std::vector<std::string> all = labels();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ("(locations)", all[0]);
    EXPECT_EQ("Show", all[1]);
    EXPECT_EQ(root + "/", all[2]); // the home folder first, as a full path
    EXPECT_EQ("/", all[3]);        // the root, without a second slash
    EXPECT_EQ("folder", row("/").value);
    press("(locations)", 'a');
    EXPECT_EQ(1, fe_app.browser.places);
    EXPECT_STREQ("/", fe_app.browse_dir);

    press(root + "/", 'a');
    EXPECT_EQ(0, fe_app.browser.places);
    EXPECT_EQ(root, fe_app.browse_dir);
    frame();
    EXPECT_TRUE(has_row("roms/"));
    EXPECT_EQ(0, ui_game.rom_checks); // folders are entered, not chosen
}

TEST_F(Browser, ChoicesGoToTheROMChoiceWithTheirFullPaths)
{
    open_at(roms);
    struct Case {
        const char *row;
        std::string path;
    } cases[] = {
        {"BETA.ZIP", roms + "/BETA.ZIP"},
        {"Use this folder's ROM", roms + "/demo.zip"},
        {"Use this folder", roms},
    };
    // The game refuses them: each is checked with its full path, its message
    // box goes over the browser, and the listing stays.
    ui_game.check_rom_ok = false;
    for (const Case &c : cases) {
        press(c.row, 'a');
        EXPECT_EQ(c.path, ui_game.rom_checked);
        EXPECT_EQ((std::vector<int>{FE_MENU_MAIN, FE_MENU_ROM_BROWSER, FE_MENU_MESSAGE}), stack());
        EXPECT_STREQ("ROM not usable", fe_app.message_title);
        fe_menu_pop(); // dismissed
    }
    EXPECT_EQ(3, ui_game.rom_checks);
    EXPECT_EQ(0, ui_game.rom_loads);
    EXPECT_NE(nullptr, fe_app.browser.entries);
    EXPECT_EQ(FE_MENU_ROM_BROWSER, fe_menu_top());

    // An accepted one is loaded and closes the browser; reopened, it lists the same folder.
    ui_game.check_rom_ok = true;
    press("alpha.zip", 'a');
    EXPECT_EQ(roms + "/alpha.zip", ui_game.rom_loaded);
    EXPECT_STREQ("ROM ready: alpha.zip", fe_app.toast);
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
    EXPECT_EQ(nullptr, fe_app.browser.entries);
    fe_menu_push(FE_MENU_ROM_BROWSER);
    frame();
    EXPECT_EQ(roms, subtitle());
    EXPECT_TRUE(has_row("alpha.zip"));
}

TEST_F(Browser, AFileDroppedOnTheWindowLeavesTheBrowserReadyToReopen)
{
    // The browser shows the places when a file is dropped on the window; the
    // drop goes through the ROM choice.
    open_at(roms);
    show_places();
    ui_game.check_rom_ok = false;
    fe_rom_choose("/media/usb/vantor2.zip");
    fe_menu_pop(); // its message box, dismissed
    frame();
    EXPECT_EQ(1, fe_app.browser.places) << "a refused drop leaves the browser as it was";
    EXPECT_EQ("Drives and locations", subtitle());

    // An accepted one takes the browser down; reopened, it lists the last
    // folder shown rather than stale places.
    ui_game.check_rom_ok = true;
    fe_rom_choose("/media/usb/vantor2.zip");
    EXPECT_EQ("/media/usb/vantor2.zip", ui_game.rom_loaded);
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
    std::snprintf(fe_app.browse_dir, sizeof fe_app.browse_dir, "%s", roms.c_str());
    fe_menu_push(FE_MENU_ROM_BROWSER);
    frame();
    EXPECT_EQ(0, fe_app.browser.places);
    EXPECT_EQ(roms, subtitle());
    EXPECT_TRUE(has_row("demo.zip"));
}

TEST_F(Browser, BackWritesTheSettingsAndReopensInTheSameFolder)
{
    open_at(roms);
    press("Apps/", 'a');
    back();
    EXPECT_EQ(roms + "/Apps", ini_value(fe_app.settings_path, "paths", "browse_dir"));
    EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, stack());
    EXPECT_EQ(nullptr, fe_app.browser.entries);
    EXPECT_EQ(roms + "/Apps", fe_app.browse_dir);
    fe_menu_push(FE_MENU_ROM_BROWSER);
    frame();
    EXPECT_EQ(roms + "/Apps", subtitle());
}

TEST_F(Browser, AFolderThatCannotBeListedIsReportedOnce)
{
    std::snprintf(fe_app.browse_dir, sizeof fe_app.browse_dir, "%s", roms.c_str());
    fe_menu_push(FE_MENU_ROM_BROWSER);
    {
        descriptors_exhausted limit;
        frame();
        EXPECT_EQ("Cannot open " + roms, std::string(fe_app.toast));
        EXPECT_EQ(0, fe_app.browser.count);
        fe_app.toast[0] = 0;
        for (int i = 0; i < 3; i++)
            frame();
    }
    EXPECT_STREQ("", fe_app.toast);
    EXPECT_EQ((std::vector<std::string>{".. (parent folder)", "Use this folder's ROM", "Use this folder", "Show"}),
              labels());

    // A folder that went away after it was listed: reported, and empty.
    press(".. (parent folder)", 'a');
    press("roms/", 'a');
    ASSERT_EQ(roms, fe_app.browse_dir);
    frame();
    ASSERT_EQ(0, rmdir((roms + "/zeta").c_str()));
    press("zeta/", 'a');
    EXPECT_EQ("Cannot open " + roms + "/zeta", std::string(fe_app.toast));
    fe_app.toast[0] = 0;
    frame();
    frame();
    EXPECT_STREQ("", fe_app.toast);
    EXPECT_EQ((std::vector<std::string>{".. (parent folder)", "Use this folder", "Show"}), labels());
}

TEST_F(Browser, PathsThatWouldBeCutAreNeverUsed)
{
    // A folder whose path, joined with the expected name, no longer fits: cut
    // to fit, the path would name the file "demo.z" beside it.
    const size_t target = FE_MAX_PATH - 8;
    std::string deep = root;
    while (deep.size() < target) {
        size_t left = target - deep.size(); // the slash included
        size_t part = left > 201 ? (left == 202 ? 199 : 200) : left - 1;
        deep += "/" + std::string(part, 'd');
        make_dir(deep);
    }
    ASSERT_EQ(target, deep.size());
    touch(deep + "/demo.z");
    open_at(deep);
    EXPECT_FALSE(has_row("Use this folder's ROM"));
    ASSERT_EQ(1, fe_app.browser.count);

    // An entry whose joined path would be cut is refused with a message.
    std::snprintf(fe_app.browser.entries[0].name, sizeof fe_app.browser.entries[0].name, "%s",
                  "a-name-long-enough-to-overflow.zip");
    press("a-name-long-enough-to-overflow.zip", 'a');
    EXPECT_EQ(0, ui_game.rom_checks);
    EXPECT_STREQ("The path of a-name-long-enough-to-overflow.zip is too long", fe_app.toast);
    EXPECT_EQ(deep, fe_app.browse_dir);
}

TEST_F(Browser, OnlySlashSeparatesFolders)
{
    std::string odd = roms + "/back\\slash";
    make_dir(odd);
    touch(odd + "/inside.zip");
    open_at(roms);
    press("back\\slash/", 'a');
    EXPECT_EQ(odd, fe_app.browse_dir);
    frame();
    EXPECT_TRUE(has_row("inside.zip"));
    ui_game.check_rom_ok = false; // refused: the browser stays
    press("inside.zip", 'a');
    EXPECT_EQ(odd + "/inside.zip", ui_game.rom_checked);
    fe_menu_pop(); // its message box, dismissed
    press(".. (parent folder)", 'a');
    EXPECT_EQ(roms, fe_app.browse_dir);
    EXPECT_STREQ("", fe_app.toast);

    // A folder written with a trailing slash goes up to its real parent.
    std::snprintf(fe_app.browse_dir, sizeof fe_app.browse_dir, "%s/Apps/", roms.c_str());
    press(".. (parent folder)", 'a');
    EXPECT_EQ(roms, fe_app.browse_dir);
}

TEST_F(Browser, ConfiguresTheVersionBeingBrowsedFor)
{
    fe_adapter versions[2] = {browser_adapter(), browser_adapter()};
    versions[0].title = "Demo Game";
    versions[1].title = "Second Game";
    versions[1].rom_hint = "alpha.zip";
    versions[1].rom_extensions = nullptr;
    fe_descriptor descriptor = {"demo", "Demo Collection", "", versions, 2, "Game", "Select Game"};
    fe_app.descriptor = &descriptor;
    adapter.title = "Demo Game (profile)"; // the selected version's copy with its profile applied
    fe_app.version = 0;

    fe_app.browse_version = 1;
    open_at(roms);
    EXPECT_STREQ("ROM: Second Game", fe_recorder.title);
    EXPECT_EQ("alpha.zip", row("Use this folder's ROM").value);
    EXPECT_EQ("expected name", row("alpha.zip").value);
    EXPECT_EQ("zip", row("demo.zip").value);
    EXPECT_EQ("ZIP archives", row("Show").value);

    fe_app.browse_version = 0;
    frame();
    EXPECT_STREQ("ROM: Demo Game (profile)", fe_recorder.title);
    EXPECT_EQ("demo.zip", row("Use this folder's ROM").value);
    fe_app.descriptor = nullptr;
}
