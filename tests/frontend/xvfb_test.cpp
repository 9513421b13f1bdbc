// The program in a real X window (an Xvfb server): it starts, plays a
// homebrew set for 300 frames and writes the last picture, which must be the
// game's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/fe_files.h"
#include "tests/board/board_fixture.h"
#include "tests/frontend/demo_reference.h"
#include "tests/frontend/png_read.h"
#include "tests/frontend/scratch.h"
#include "tests/support/run_command.h"

namespace {

TEST(Xvfb, TheProgramPlaysInARealWindow)
{
    ASSERT_EQ(run_command("command -v xvfb-run >/dev/null"), 0)
        << "xvfb-run is missing: tools/install-deps.sh test installs it";
    scratch_dir dir;
    const std::string &set = homebrew_set(HOMEBREW_DEMO, 0);
    const std::string shot = dir.at("window.png");
    // Leak checks stay off in the child: X11 and GL drivers keep allocations to the end.
    const std::string cmd = "xvfb-run -a -s '-screen 0 1280x1024x24' env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "
                            "ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME='" +
                            dir.at("xdg") + "' HOME='" + dir.at("home") + "' " + VTQ_BIN_DIR + "/vtq-recomp --rom '" +
                            set + "' --no-menu --frames 300 --screenshot '" + shot + "' 2>&1";
    std::string out;
    ASSERT_EQ(run_command(cmd, &out), 0) << out;
    const std::string log = read_text(dir.at("xdg") + "/Duskfern/Vantoria II and Tovel Recomp/frontend.log");
    EXPECT_NE(log.find("] renderer: "), std::string::npos) << log;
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

} // namespace
