// The program in a real X window (an Xvfb server): it starts, plays a
// homebrew set for 300 frames and writes the last picture, which must be the
// game's; and a whole session driven by key presses, from the main menu
// without a ROM to the exit, checked by the files it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/fe_files.h"
#include "tests/board/board_fixture.h"
#include "tests/board/homebrew.h"
#include "tests/frontend/demo_reference.h"
#include "tests/frontend/png_read.h"
#include "tests/frontend/scratch.h"
#include "tests/frontend/x_session.h"
#include "tests/support/run_command.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

TEST(Xvfb, TheProgramPlaysInARealWindow)
{
    ASSERT_EQ(run_command("command -v Xvfb >/dev/null"), 0)
        << "Xvfb is missing: tools/install-deps.sh test installs it";
    x_session x;
    ASSERT_TRUE(x.start(1280, 1024)) << x.error;
    scratch_dir dir;
    const std::string &set = homebrew_set(HOMEBREW_DEMO, 0);
    const std::string shot = dir.at("window.png");
    // Leak checks stay off in the child: X11 and GL drivers keep allocations to the end.
    const std::string cmd = "env -u SDL_VIDEODRIVER DISPLAY=" + x.display_name() +
                            " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME='" + dir.at("xdg") +
                            "' HOME='" + dir.at("home") + "' " + VTQ_BIN_DIR + "/vtq-recomp --rom '" + set +
                            "' --no-menu --frames 300 --screenshot '" + shot + "' 2>&1";
    std::string out;
    ASSERT_EQ(run_command(cmd, &out), 0) << out;
    const std::string log = read_text(dir.at("xdg") + "/Duskfern/Vantoria II and Tovel Recomp/frontend.log");
    EXPECT_NE(log.find("] renderer: "), std::string::npos) << log;
    // Xvfb has no GPU: an OpenGL driver there draws on the CPU and the
    // program takes SDL's software renderer instead.
    if (log.find("OpenGL renders on the CPU") != std::string::npos) {
        EXPECT_NE(log.find("] renderer: software"), std::string::npos) << log;
    }
    EXPECT_NE(log.find("] exit: 300 frames, "), std::string::npos) << log;

    png_image png;
    ASSERT_TRUE(png_read(shot, &png)) << png.error;
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 240);
    const std::vector<uint32_t> expected = demo_reference_frame(set, 300);
    int differing = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        const uint32_t got = uint32_t(png.rgb[i * 3]) << 16 | uint32_t(png.rgb[i * 3 + 1]) << 8 | png.rgb[i * 3 + 2];
        differing += got != expected[i];
    }
    EXPECT_EQ(differing, 0);
}

// ---------------------------------------------------------------------------
// A session driven by key presses

// Where things are in a 1280 x 720 window (a UI unit of 94): the rows of a
// menu screen are 45 pixels apart from y 155 (row centres), and the
// highlighted row carries an accent bar at x 26..29; a confirm dialog's
// "Yes" and "No" buttons span x 434..622 and 658..846 around y 418, and the
// one under the cursor is filled with the accent.
constexpr int WINDOW_W = 1280, WINDOW_H = 720;
constexpr int ROW_TOP = 155, ROW_STEP = 45, BAR_X = 27;
constexpr int YES_X = 444, NO_X = 668, BUTTON_Y = 418;

bool accent(uint32_t rgb)
{
    const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    return b > 200 && r < 120 && g > 100 && g < 200; // Azure, 0x409cff
}

// The highlight sits on visible row `row` of a menu screen.
bool on_row(const x_picture &p, int row) { return accent(p.at(BAR_X, ROW_TOP + row * ROW_STEP)); }

// No menu row is highlighted: the game runs with the overlay closed.
bool no_menu(const x_picture &p)
{
    for (int row = 0; row < 11; row++)
        if (on_row(p, row))
            return false;
    return true;
}

// A confirm dialog is up with the cursor on "Yes" (or on "No").
bool confirm_on(const x_picture &p, bool yes)
{
    return accent(p.at(yes ? YES_X : NO_X, BUTTON_Y)) && !accent(p.at(yes ? NO_X : YES_X, BUTTON_Y));
}

using condition = std::function<bool(const x_picture &)>;

condition row_is(int row)
{
    return [row](const x_picture &p) { return on_row(p, row) && !confirm_on(p, false) && !confirm_on(p, true); };
}

condition dialog_on(bool yes)
{
    return [yes](const x_picture &p) { return confirm_on(p, yes); };
}

// The value column of visible row `row` differs from the one in `before`.
condition value_changed(const x_picture &before, int row)
{
    return [before, row](const x_picture &p) {
        for (int y = ROW_TOP + row * ROW_STEP - 18; y < ROW_TOP + row * ROW_STEP + 18; y++)
            for (int x = 300; x < 590; x++)
                if (p.at(x, y) != before.at(x, y))
                    return on_row(p, row);
        return false;
    };
}

struct Session : ::testing::Test {
    scratch_dir dir;
    x_session x;
    x_picture now;
    std::string shots; // VTQ_E2E_SHOTS: a folder that receives the window at each step
    int step = 0;
    std::string data, log;

    void SetUp() override
    {
        ASSERT_EQ(run_command("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && "
                              "command -v xwd >/dev/null"),
                  0)
            << "Xvfb, xdotool or xwd is missing: tools/install-deps.sh test installs them";
        ASSERT_TRUE(x.start(WINDOW_W, WINDOW_H)) << x.error;
        if (const char *s = std::getenv("VTQ_E2E_SHOTS"))
            shots = s;
        data = dir.at("xdg") + "/Duskfern/Vantoria II and Tovel Recomp";
        log = data + "/frontend.log";
    }
    void shot(const std::string &what)
    {
        step++;
        if (!shots.empty())
            x_picture_png(now, shots + "/" + (step < 10 ? "0" : "") + std::to_string(step) + "-" + what + ".png");
    }
    // Waits, however long it takes, for the window to change and then show
    // what `ok` looks for; menus must also have come to rest.
    void wait(const char *what, const condition &ok, bool still = true)
    {
        SCOPED_TRACE(what);
        const x_picture before = now;
        if (!x.wait_for(before, ok, still, &now)) {
            now = x.seen;
            shot((std::string("FAILED-") + what).c_str());
            FAIL() << x.error;
        }
        shot(what);
    }
    // A key, and what it must bring about.
    void press(const char *key, const char *what, const condition &ok, bool still = true)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(x.key(key)) << x.error;
        wait(what, ok, still);
    }
    // Moves the cursor of a menu screen with a key per row, each seen to land.
    void move(const char *key, int from, int to)
    {
        const int by = to > from ? 1 : -1;
        for (int row = from; row != to && !HasFatalFailure(); row += by)
            press(key, "cursor", row_is(row + by));
    }
    void wait_log(const std::string &text) { ASSERT_TRUE(x.wait_for_text(log, text)) << x.error; }
};

TEST_F(Session, FromTheMainMenuWithoutARomToTheExitThroughTheMenus)
{
    // A homebrew set in a folder of the home folder, where the ROM browser
    // opens; nothing the program's own search would find.
    const std::string home = dir.at("home");
    const std::string set = home + "/sets/demo";
    std::string message;
    ASSERT_TRUE(homebrew_build_set(HOMEBREW_DEMO, 0, set, &message)) << message;
    ASSERT_TRUE(x.launch(
        std::string(VTQ_BIN_DIR) + "/vtq-recomp", {"--window", "1280x720"},
        {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "XDG_DATA_HOME=" + dir.at("xdg"), "HOME=" + home},
        home, dir.at("output.txt")))
        << x.error;

    // The main menu on "Start Game", which cannot start anything yet.
    ASSERT_NO_FATAL_FAILURE(wait("main-menu", row_is(0)));
    EXPECT_NE(read_text(log).find("] version: Vantoria II (vantor2)"), std::string::npos) << read_text(log);
    EXPECT_EQ(read_text(log).find("] ROM loaded: "), std::string::npos);

    // ROM Configuration (row 4), Vantoria II, and the browser in the home
    // folder: "..", "Use this folder", "Show", "sets/"; then "sets/",
    // "demo/" and "Use this folder" there.
    ASSERT_NO_FATAL_FAILURE(move("Down", 0, 4));
    ASSERT_NO_FATAL_FAILURE(press("Return", "rom-configuration", row_is(0)));
    ASSERT_NO_FATAL_FAILURE(press("Return", "browser-home", row_is(0)));
    ASSERT_NO_FATAL_FAILURE(move("Down", 0, 3));
    ASSERT_NO_FATAL_FAILURE(press("Return", "browser-sets", row_is(0)));
    ASSERT_NO_FATAL_FAILURE(move("Down", 0, 3));
    ASSERT_NO_FATAL_FAILURE(press("Return", "browser-set", row_is(0)));
    ASSERT_NO_FATAL_FAILURE(move("Down", 0, 1));
    ASSERT_NO_FATAL_FAILURE(press("Return", "rom-chosen", row_is(0)));
    ASSERT_NO_FATAL_FAILURE(wait_log("ROM ready: demo"));
    EXPECT_NE(read_text(log).find("] ROM loaded: " + set + " (fingerprint "), std::string::npos) << read_text(log);

    // Back to the main menu, up to Start Game, and the game runs.
    ASSERT_NO_FATAL_FAILURE(press("Escape", "main-menu-ready", row_is(4)));
    ASSERT_NO_FATAL_FAILURE(move("Up", 4, 0));
    ASSERT_NO_FATAL_FAILURE(press("Return", "game", no_menu, false));
    ASSERT_NO_FATAL_FAILURE(wait("playing", no_menu, false));

    // Pause menu, Save State, slot 2: saved, and straight back to the game.
    ASSERT_NO_FATAL_FAILURE(press("Escape", "pause", row_is(0)));
    ASSERT_NO_FATAL_FAILURE(move("Down", 0, 2));
    ASSERT_NO_FATAL_FAILURE(press("Return", "save-slots", row_is(0)));
    ASSERT_NO_FATAL_FAILURE(move("Down", 0, 1));
    ASSERT_NO_FATAL_FAILURE(press("Return", "saved", no_menu, false));
    ASSERT_NO_FATAL_FAILURE(wait_log("Saved to slot 2"));

    // Display Settings (pause row 4): Scanlines (row 8) one step up, then
    // Back, which writes settings.ini.
    ASSERT_NO_FATAL_FAILURE(press("Escape", "pause-again", row_is(2)));
    ASSERT_NO_FATAL_FAILURE(move("Down", 2, 4));
    ASSERT_NO_FATAL_FAILURE(press("Return", "display", row_is(0)));
    ASSERT_NO_FATAL_FAILURE(move("Down", 0, 8));
    ASSERT_NO_FATAL_FAILURE(press("Right", "scanlines", value_changed(now, 8)));
    ASSERT_NO_FATAL_FAILURE(press("Escape", "pause-after-display", row_is(4)));
    EXPECT_EQ(ini_value(data + "/settings.ini", "display", "scanlines"), "10");

    // Load State (row 3), slot 2 (row 2, below the autosave), the question
    // with "No" under the cursor, and "Yes".
    ASSERT_NO_FATAL_FAILURE(move("Up", 4, 3));
    ASSERT_NO_FATAL_FAILURE(press("Return", "load-slots", row_is(0)));
    ASSERT_NO_FATAL_FAILURE(move("Down", 0, 2));
    ASSERT_NO_FATAL_FAILURE(press("Return", "load-question", dialog_on(false)));
    ASSERT_NO_FATAL_FAILURE(press("Left", "load-yes", dialog_on(true)));
    ASSERT_NO_FATAL_FAILURE(press("Return", "loaded", no_menu, false));
    ASSERT_NO_FATAL_FAILURE(wait_log("Loaded slot 2"));

    // Playing again, with the new scanlines, and a screenshot.
    ASSERT_NO_FATAL_FAILURE(wait("playing-again", no_menu, false));
    ASSERT_TRUE(x.key("F12")) << x.error;
    ASSERT_NO_FATAL_FAILURE(wait_log("Screenshot saved: "));

    // Exit, the last of the pause menu's twelve rows (eleven show, so the
    // list scrolls by one for it), and "Yes": the game is autosaved and the
    // program ends.
    ASSERT_NO_FATAL_FAILURE(press("Escape", "pause-to-exit", row_is(3)));
    ASSERT_NO_FATAL_FAILURE(move("Down", 3, 10));
    ASSERT_NO_FATAL_FAILURE(press("Down", "exit-row", row_is(10)));
    ASSERT_NO_FATAL_FAILURE(press("Return", "exit-question", dialog_on(false)));
    ASSERT_NO_FATAL_FAILURE(press("Left", "exit-yes", dialog_on(true)));
    ASSERT_TRUE(x.key("Return")) << x.error;
    EXPECT_EQ(x.wait_exit(), 0) << x.error << read_text(dir.at("output.txt"));

    // What it left behind.
    const std::string ini = data + "/settings.ini";
    EXPECT_EQ(ini_value(ini, "paths", "rom_vantor2"), set);
    EXPECT_EQ(ini_value(ini, "ui", "version"), "vantor2");
    EXPECT_EQ(ini_value(ini, "ui", "slot"), "2");
    EXPECT_EQ(ini_value(ini, "display", "scanlines"), "10");
    EXPECT_EQ(ini_value(ini, "paths", "browse_dir"), set);

    for (const std::string &name : folder_files(data + "/states"))
        ADD_FAILURE() << "a stray file in states/: " << name;
    std::string slot_folder;
    fe_dir_entry *list = nullptr;
    const int n = fe_list_dir((data + "/states").c_str(), &list);
    for (int i = 0; i < n; i++)
        if (list[i].is_dir && std::strncmp(list[i].name, "vantor2-", 8) == 0)
            slot_folder = data + "/states/" + list[i].name;
    std::free(list);
    ASSERT_FALSE(slot_folder.empty());
    const std::vector<uint8_t> slot = read_bytes(slot_folder + "/slot02.fest");
    ASSERT_GT(slot.size(), 104u);
    EXPECT_EQ(std::string(slot.begin(), slot.begin() + 8), "FESTATE1");
    EXPECT_TRUE(fe_is_file((slot_folder + "/autosave.fest").c_str())); // the exit's autosave

    const std::vector<std::string> pictures = folder_files(data + "/screenshots");
    ASSERT_EQ(pictures.size(), 1u);
    png_image png;
    ASSERT_TRUE(png_read(data + "/screenshots/" + pictures[0], &png)) << png.error;
    EXPECT_EQ(png.width * png.height, 320 * 240);
    int lit = 0;
    for (size_t i = 0; i < png.rgb.size(); i += 3)
        lit += png.rgb[i] || png.rgb[i + 1] || png.rgb[i + 2];
    EXPECT_GT(lit, 320 * 240 / 4); // the game's picture, not a black frame

    const std::string text = read_text(log);
    for (const char *line : {"] ROM loaded: ", "] ROM ready: demo", "] Saved to slot 2", "] Loaded slot 2",
                             "] Screenshot saved: ", "] autosaved to ", "] exit: "})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
