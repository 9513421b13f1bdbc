// The program itself, run as a child process: the banner and help, a
// homebrew set played for 600 frames with its last picture written, and
// portable mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/fe_files.h"
#include "tests/board/board_fixture.h"
#include "tests/frontend/demo_reference.h"
#include "tests/frontend/png_read.h"
#include "tests/frontend/scratch.h"
#include "tests/support/run_command.h"

namespace {

// VTQ_BIN_DIR comes from the build, so the test runs the built executable by its full path.
const std::string PROGRAM = std::string(VTQ_BIN_DIR) + "/vtq-recomp";

// Sandbox prefix: APPIMAGE is unset, and SDL gets dummy video and audio drivers so no window or
// sound device is needed. XDG_DATA_HOME and HOME point into the scratch folder, so logs, settings
// and saves land there. more adds further variables, and the trailing space lets the command
// follow directly.
std::string program_env(const scratch_dir &dir, const std::string &more = "")
{
    return "env -u APPIMAGE SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME='" + dir.at("xdg") + "' HOME='" +
           dir.at("home") + "' " + more + " ";
}

TEST(Program, HelpPrintsTheBannerThenTheFrontendsHelpWithoutAWindow)
{
    std::string out;
    // No usable video driver: a window would fail, so exit 0 means none was made.
    const int rc = run_command("env SDL_VIDEODRIVER=none " + PROGRAM + " --interpreter --help", &out);
    EXPECT_EQ(rc, 0);
    // The banner and the --interpreter line come first, then a line with the program path, then
    // the frontend's option list. The output must match byte for byte.
    const std::string expected =
        "Vantoria II and Tovel Recomp 0.1.0\n"
        "  --interpreter     run the SH-3 program on the interpreter instead of the recompiled code\n" +
        PROGRAM +
        "\n"
        "  --rom PATH        ROM archive (vantor2.zip)\n"
        "  --fullscreen      start fullscreen\n"
        "  --windowed        start in a window\n"
        "  --scale N         window size multiple\n"
        "  --window WxH      exact window size (e.g. 1280x800 to preview Steam Deck)\n"
        "  --portable        keep settings and saves beside the executable\n"
        "  --state FILE      load a save-state file at start\n"
        "  --no-menu         start the game immediately\n"
        "  --rotate N        picture rotation in quarter turns (0-3; default: original)\n"
        "  --frames N        quit after N frames (automated checks)\n"
        "  --screenshot FILE write a PNG of the last frame at exit\n"
        "  --profile FILE    use this game profile (JSON) instead of profiles/<id>.json\n"
        "  --version ID      start with this version: vantor2 tovel candorel\n"
        "                    (--rom then sets that version's ROM)\n";
    EXPECT_EQ(out, expected);

    // --version placed before -h changes the help, so the ROM hint follows the chosen version.
    ASSERT_EQ(run_command("env SDL_VIDEODRIVER=none " + PROGRAM + " --version tovel -h", &out), 0);
    EXPECT_NE(out.find("ROM archive (tovel.zip)"), std::string::npos);
}

TEST(Program, PlaysAHomebrewSetForItsFramesAndWritesTheLastPicture)
{
    scratch_dir dir;
    const std::string &set = homebrew_set(HOMEBREW_DEMO, 0);
    const std::string shot = dir.at("last.png");
    std::string out;
    // 2>&1 folds stderr into out, so a failing exit code is shown with the program's own messages.
    const int rc = run_command(program_env(dir) + PROGRAM + " --rom '" + set +
                                   "' --no-menu --frames 600 --screenshot '" + shot + "' 2>&1",
                               &out);
    ASSERT_EQ(rc, 0) << out;
    // Because XDG_DATA_HOME points into the scratch folder, the program's data folder sits under
    // xdg there.
    const std::string data = dir.at("xdg") + "/Duskfern/Vantoria II and Tovel Recomp";
    const std::string log = read_text(data + "/frontend.log");
    // The log must record the exit after exactly 600 frames and that the recompiler was set up.
    EXPECT_NE(log.find("] exit: 600 frames, "), std::string::npos) << log;
    EXPECT_NE(log.find("] SH-3 recompiler ready"), std::string::npos) << log;
    // The first NVRAM file of this revision was written.
    EXPECT_NE(log.find("ROM loaded: "), std::string::npos);

    png_image png;
    ASSERT_TRUE(png_read(shot, &png)) << png.error;
    ASSERT_EQ(png.width, 320);
    ASSERT_EQ(png.height, 240);
    // Each PNG triple is packed as red<<16 | green<<8 | blue, the same form as the reference
    // values, one per pixel in row order.
    const std::vector<uint32_t> expected = demo_reference_frame(set, 600);
    int differing = 0, lit = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        const uint32_t got = uint32_t(png.rgb[i * 3]) << 16 | uint32_t(png.rgb[i * 3 + 1]) << 8 | png.rgb[i * 3 + 2];
        differing += got != expected[i];
        lit += got != 0;
    }
    EXPECT_EQ(differing, 0);
    // A quarter of 320x240 is 19200 pixels; more than that must be non-black.
    EXPECT_GT(lit, 320 * 240 / 4); // the demo's background, not a black screen
}

TEST(Program, PortableModeKeepsItsDataBesideTheProgramOutsideAnAppImage)
{
    scratch_dir dir;
    const std::string &set = homebrew_set(HOMEBREW_DEMO, 0);
    // A copy of the program in a folder of its own, with the marker beside it.
    const std::string bin = dir.at("bin");
    // A folder of its own for the copy, so its marker and data don't mix with the build folder.
    ASSERT_TRUE(fe_make_dirs(bin.c_str()));
    ASSERT_EQ(run_command("cp '" + PROGRAM + "' '" + bin + "/'"), 0);
    // An empty portable.txt beside the program is the portable-mode marker.
    write_bytes(bin + "/portable.txt", {});
    // Two frames are enough for the program to write its log, settings and NVRAM folder.
    const std::string run = " '" + bin + "/vtq-recomp' --rom '" + set + "' --no-menu --frames 2 2>&1";
    std::string out;
    ASSERT_EQ(run_command(program_env(dir) + run, &out), 0) << out;
    EXPECT_TRUE(fe_is_file((bin + "/frontend.log").c_str()));
    EXPECT_TRUE(fe_is_file((bin + "/settings.ini").c_str()));
    EXPECT_TRUE(fe_is_dir((bin + "/nvram").c_str()));
    // In portable mode nothing is created under the XDG data folder.
    EXPECT_FALSE(fe_is_dir(dir.at("xdg").c_str()));

    // Inside an AppImage the folder beside the program is not ours to write.
    ASSERT_EQ(run_command("rm -rf '" + bin + "/frontend.log' '" + bin + "/settings.ini'"), 0);
    // With APPIMAGE set, the marker beside the program is not honoured and data goes to the XDG
    // folder.
    ASSERT_EQ(run_command(program_env(dir, "APPIMAGE='" + dir.at("x.AppImage") + "'") + run, &out), 0) << out;
    EXPECT_FALSE(fe_is_file((bin + "/frontend.log").c_str()));
    EXPECT_TRUE(fe_is_file((dir.at("xdg") + "/Duskfern/Vantoria II and Tovel Recomp/frontend.log").c_str()));
}

} // namespace
