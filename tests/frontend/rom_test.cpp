// ROM sets: booting one (with its NVRAM file), the search places and their
// order, a file chosen in the browser or dropped, and the version switch.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/fe_audio.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_rom.h"
#include "frontend/ui/fe_menu.h"
#include "tests/frontend/run_support.h"

namespace {

struct Rom : ::testing::Test {
    scratch_dir dir;
    std::string log;
    fe_adapter versions[2];
    fe_descriptor descriptor{};
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(0, SDL_Init(SDL_INIT_AUDIO)) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override
    {
        fake_reset();
        fake_app_setup(dir.at("data"));
        log = dir.at("test.log");
        fe_log_open(log.c_str());
        versions[0] = fake_adapter();
        versions[1] = fake_adapter();
        versions[1].id = "fakegame2";
        versions[1].title = "Fake Two";
        versions[1].rom_hint = "two.zip";
        versions[1].audio_rate = 22050;
        versions[1].width = 32;
        descriptor.id = "fake";
        descriptor.title = "Fake Program";
        descriptor.adapters = versions;
        descriptor.adapter_count = 2;
        descriptor.version_noun = "Game";
    }
    void TearDown() override
    {
        fe_log_close();
        fake_app_teardown();
    }
    std::string logged() { return read_text(log); }
    std::string touch(const std::string &path)
    {
        write_bytes(path, {0x50, 0x4B});
        return path;
    }
};

TEST_F(Rom, LoadBootsTheSetAndHandsItsNvramBack)
{
    const std::string set = touch(dir.at("set.zip"));
    const std::string nv = std::string(fe_app.nvram_dir) + "/fakegame-1234ABCD.nv";
    // The outgoing board's NVRAM is written before it is unloaded.
    fake.nvram = {'V', 'T', 'Q', 'N', 7};
    fake.nvram_changed = true;
    fe_app.running = 1;
    fe_app.slots_dirty = 0;
    ASSERT_TRUE(fe_rom_load(set.c_str()));
    EXPECT_EQ(fake.unloads, 1);
    EXPECT_EQ(fake.loaded_path, set);
    EXPECT_EQ(fe_app.running, 0);
    EXPECT_EQ(fe_app.rom_loaded, 1);
    EXPECT_STREQ(fe_app.rom_path, set.c_str());
    EXPECT_STREQ(fe_app.status_text, "");
    EXPECT_EQ(fe_app.slots_dirty, 1);
    EXPECT_EQ(fake.nvram_given, fake.nvram);
    EXPECT_NE(logged().find("NVRAM restored from " + nv), std::string::npos);
    EXPECT_NE(logged().find("ROM loaded: " + set + " (fingerprint 1234ABCD)"), std::string::npos);

    // Reloading the path it holds (the same buffer) works.
    ASSERT_TRUE(fe_rom_load(fe_app.rom_path));
    EXPECT_EQ(fake.loaded_path, set);
}

TEST_F(Rom, ALoadThatFailsLeavesNoGameAndSaysWhy)
{
    fake.load_ok = false;
    fake.load_error = "vantor2.zip: file 'u2' has the wrong CRC";
    EXPECT_FALSE(fe_rom_load(dir.at("bad.zip").c_str()));
    EXPECT_EQ(fe_app.rom_loaded, 0);
    EXPECT_STREQ(fe_app.status_text, fake.load_error.c_str());
    EXPECT_NE(logged().find("ROM " + dir.at("bad.zip") + " rejected: " + fake.load_error), std::string::npos);

    fake.load_error = "";
    EXPECT_FALSE(fe_rom_load(dir.at("bad.zip").c_str()));
    EXPECT_STRNE(fe_app.status_text, ""); // never an empty reason

    const int loads = fake.loads;
    EXPECT_FALSE(fe_rom_load(""));
    EXPECT_FALSE(fe_rom_load(nullptr));
    EXPECT_EQ(fake.loads, loads);
    EXPECT_STREQ(fe_app.status_text, "No ROM selected.");
}

TEST_F(Rom, SearchTriesThePlacesInOrder)
{
    const std::string exe = dir.at("exe"), home = dir.at("home"), app = dir.at("app"), cwd = dir.at("cwd");
    for (const std::string &d :
         {exe, home + "/Downloads", home + "/roms", app, cwd, std::string(fe_app.data_dir) + "/roms"})
        ASSERT_TRUE(fe_make_dirs(d.c_str()));
    std::snprintf(fe_app.exe_dir, FE_MAX_PATH, "%s/", exe.c_str());
    const char *old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    char old_cwd[FE_MAX_PATH];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    setenv("HOME", home.c_str(), 1);
    setenv("APPIMAGE", (app + "/Program.AppImage").c_str(), 1);
    ASSERT_EQ(0, chdir(cwd.c_str()));

    // Every place holds the archive; each is taken away in turn.
    const std::vector<std::string> places = {exe + "/x.zip",
                                             std::string(fe_app.data_dir) + "/x.zip",
                                             std::string(fe_app.data_dir) + "/roms/x.zip",
                                             home + "/Downloads/x.zip",
                                             home + "/roms/x.zip",
                                             app + "/x.zip",
                                             cwd + "/x.zip"};
    for (const std::string &p : places)
        touch(p);
    for (const std::string &p : places) {
        char path[FE_MAX_PATH] = "";
        fe_rom_search("x.zip", path, sizeof path);
        EXPECT_EQ(std::string(path), p);
        ::unlink(p.c_str());
    }
    char path[FE_MAX_PATH] = "/kept/as/it/was.zip";
    fe_rom_search("x.zip", path, sizeof path);
    EXPECT_STREQ(path, "/kept/as/it/was.zip");
    EXPECT_NE(logged().find("found x.zip at " + places[0]), std::string::npos);

    // Folders are not found by the search, but a configured one is kept.
    ASSERT_TRUE(fe_make_dirs((home + "/roms/x.zip").c_str()));
    touch(cwd + "/x.zip");
    path[0] = 0;
    fe_rom_search("x.zip", path, sizeof path);
    EXPECT_EQ(std::string(path), cwd + "/x.zip");
    std::snprintf(path, sizeof path, "%s/roms/x.zip", home.c_str());
    fe_rom_search("x.zip", path, sizeof path);
    EXPECT_EQ(std::string(path), home + "/roms/x.zip");

    ASSERT_EQ(0, chdir(old_cwd));
    unsetenv("APPIMAGE");
    if (old_home)
        setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(Rom, AChosenFileIsCheckedThenLoadedOrKeptForItsVersion)
{
    fe_app.descriptor = &descriptor;
    const std::string set = touch(dir.at("set.zip"));

    // Refused by the check: a message naming what was expected.
    fake.check_ok = false;
    fe_rom_choose(set.c_str());
    EXPECT_STREQ(fe_app.message_title, "ROM not usable");
    EXPECT_STREQ(fe_app.message_text,
                 "set.zip\n\nthe set's program ROM is missing\n\nExpected: fakegame.zip (ROM set, unmodified).");
    EXPECT_EQ(fake.loads, 0);
    fake.check_ok = true;

    // The running version's game is running: ask first, keep the path.
    fe_app.running = 1;
    fe_menu_open(FE_MENU_PAUSE);
    fe_menu_push(FE_MENU_ROM_BROWSER);
    fe_rom_choose(set.c_str());
    EXPECT_EQ(fe_app.confirm_kind, FE_CONFIRM_SWITCH_ROM);
    EXPECT_STREQ(fe_app.confirm_text, "Switch to set.zip? The current game will end.");
    EXPECT_STREQ(fe_app.confirm_path, set.c_str());
    EXPECT_EQ(fe_menu_top(), FE_MENU_CONFIRM);
    EXPECT_EQ(fake.loads, 0);
    fe_app.menu_open = 0;

    // Not running: loaded at once; the browser closes.
    fe_app.running = 0;
    fe_app.menu.depth = 2;
    fe_app.browser.entries = static_cast<fe_dir_entry *>(std::calloc(3, sizeof(fe_dir_entry)));
    fe_app.browser.count = 3;
    fe_app.browser.places = 1;
    fe_rom_choose(set.c_str());
    EXPECT_EQ(fake.loads, 1);
    EXPECT_EQ(fe_app.rom_loaded, 1);
    EXPECT_STREQ(fe_app.toast, "ROM ready: set.zip");
    EXPECT_EQ(ini_value(fe_app.settings_path, "paths", "rom_fakegame"), set);
    EXPECT_EQ(fe_app.browser.entries, nullptr);
    EXPECT_EQ(fe_app.browser.places, 0);
    EXPECT_EQ(fe_app.menu.depth, 1);

    // For another version: only its path changes.
    fe_app.browse_version = 1;
    fe_app.version_status[1] = FE_ROM_NOT_SET;
    fe_rom_choose(set.c_str());
    EXPECT_STREQ(fe_app.rom_paths[1], set.c_str());
    EXPECT_STREQ(fe_app.toast, "Fake Two: set.zip ready");
    EXPECT_EQ(fe_app.version_status[1], FE_ROM_READY); // the versions screen sees it at once
    EXPECT_EQ(ini_value(fe_app.settings_path, "paths", "rom_fakegame2"), set);
    EXPECT_EQ(fake.loads, 1);

    // A bad file for another version leaves its path alone.
    fake.check_ok = false;
    fe_rom_choose(dir.at("other.zip").c_str());
    EXPECT_STREQ(fe_app.rom_paths[1], set.c_str());
    EXPECT_NE(std::string(fe_app.message_text).find("Expected: two.zip"), std::string::npos);

    // A failed load after a good check shows the load's reason.
    fake.check_ok = true;
    fake.load_ok = false;
    fake.load_error = "the sound ROM is cut short";
    fe_app.browse_version = 0;
    fe_rom_choose(set.c_str());
    EXPECT_STREQ(fe_app.message_text, "the sound ROM is cut short");
    fe_app.descriptor = nullptr;
}

TEST_F(Rom, VersionSwitchLoadsTheOtherSetAndReopensAudioOnlyForANewRate)
{
    fe_app.descriptor = &descriptor;
    fe_app.adapter_copy = versions[0];
    const std::string two = touch(dir.at("two.zip"));
    std::snprintf(fe_app.rom_paths[1], FE_MAX_PATH, "%s", two.c_str());
    fake_renderer_open(320, 240);
    fe_audio_open();
    ASSERT_NE(fe_app.audio.device, 0u) << SDL_GetError();
    // Each opening of the device is logged with what it gave.
    auto audio_opens = [this] {
        const std::string text = logged();
        int n = 0;
        for (size_t at = text.find("] audio: "); at != std::string::npos; at = text.find("] audio: ", at + 1))
            n++;
        return n;
    };
    auto frame_width = [] {
        int w = 0;
        SDL_QueryTexture(fe_app.frame_texture, nullptr, nullptr, &w, nullptr);
        return w;
    };
    ASSERT_EQ(audio_opens(), 1);
    ASSERT_EQ(frame_width(), FAKE_W);
    // A rewind history, a slot list and a changed binding of the old version.
    fe_app.settings.rewind = 1;
    fe_rewind_reset();
    fe_app.rewind.count = 0;
    fe_app.slots[3].exists = 1;
    fe_app.slots[3].valid = 1;
    fe_app.bindings[1] = {SDL_SCANCODE_C, -1, -1};

    fe_version_switch(1);
    EXPECT_EQ(fe_app.version, 1);
    EXPECT_STREQ(fe_app.adapter->id, "fakegame2");
    EXPECT_EQ(fake.unloads, 2); // the old board, then the load's own unload
    EXPECT_EQ(fake.loaded_path, two);
    EXPECT_EQ(fe_app.rom_loaded, 1);
    EXPECT_EQ(audio_opens(), 2);  // another rate: the device opened again
    EXPECT_EQ(frame_width(), 32); // another frame size: another frame texture
    EXPECT_EQ(fe_app.input.release_gate, 1);
    ASSERT_NE(fe_app.rewind.entries, nullptr); // a new, empty history
    EXPECT_EQ(fe_app.rewind.count, 0);
    EXPECT_EQ(fe_app.slots[3].exists, 0); // the old version's slots are gone
    // The settings were saved on the way out and the new version's controls
    // read back from them.
    EXPECT_EQ(ini_value(fe_app.settings_path, "ui", "version"), "fakegame2");
    EXPECT_EQ(fe_app.bindings[1].key, SDL_SCANCODE_C);
    EXPECT_STREQ(fe_app.toast, "Game: Fake Two");
    EXPECT_NE(logged().find("version: Fake Two (fakegame2)"), std::string::npos);
    EXPECT_EQ(fe_app.frame32[0], 0u);

    // Back to version 0 with no path: nothing to load, the status says so;
    // the rate differs again.
    fe_app.rom_paths[0][0] = 0;
    fe_version_switch(0);
    EXPECT_EQ(fe_app.rom_loaded, 0);
    EXPECT_STREQ(fe_app.status_text, "No ROM set for Fake Game. Open ROM Configuration and pick fakegame.zip.");
    EXPECT_EQ(audio_opens(), 3);
    EXPECT_EQ(frame_width(), FAKE_W);

    // Same rate: the device stays open. An unplayable version is not loaded.
    versions[1].width = FAKE_W;
    versions[1].audio_rate = versions[0].audio_rate;
    versions[1].unplayable_reason = "This version needs a second screen.";
    const int loads = fake.loads;
    fe_version_switch(1);
    EXPECT_EQ(audio_opens(), 3);
    EXPECT_EQ(fake.loads, loads);
    EXPECT_STREQ(fe_app.status_text, "This version needs a second screen.");

    // Out of range, or without a descriptor: nothing.
    fe_version_switch(2);
    fe_version_switch(-1);
    EXPECT_EQ(fe_app.version, 1);
    fe_app.descriptor = nullptr;
    fe_version_switch(0);
    EXPECT_EQ(fe_app.version, 1);
}

} // namespace
