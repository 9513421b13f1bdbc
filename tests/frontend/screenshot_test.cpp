// Screenshots: the file name, the picture turned as displayed for each
// rotation (read back with libpng), and the toasts.
#include <png.h>

#include <cstring>
#include <ctime>

#include "frontend/fe_screenshot.h"
#include "tests/frontend/states_fixture.h"

namespace {

// A decoded picture in row-major order with w pixels per row. at() indexes y * w + x without
// bounds checks, so callers keep x below w and y below h.
struct picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px; // 0x00RRGGBB
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

// One clockwise quarter turn: the left column, read bottom to top, becomes the top row.
picture turn(const picture &in)
{
    picture out;
    out.w = in.h;
    out.h = in.w;
    out.px.resize(in.px.size());
    // Width and height swap, and out(x, y) takes in(y, in.h - 1 - x). For a 320x240 input, out(0,
    // 0) is in(0, 239), the bottom left.
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++)
            out.px[size_t(y) * size_t(out.w) + size_t(x)] = in.at(y, in.h - 1 - x);
    return out;
}

// Reads a PNG through libpng's simplified API. Returns false when the file cannot be opened or
// decoded, and fills out only on success.
bool read_png(const std::string &path, picture *out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // The packing loop below takes three bytes per pixel, which holds only for this format.
    EXPECT_EQ(image.format, uint32_t(PNG_FORMAT_RGB)) << "8-bit RGB without alpha";
    // The buffer size is for the image's format at the default row stride, which matches the
    // stride 0 passed to png_image_finish_read.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return false;
    out->w = int(image.width);
    out->h = int(image.height);
    out->px.resize(size_t(out->w) * size_t(out->h));
    // Packs each R, G, B triple into 0x00RRGGBB, the form the frame is filled with, so whole
    // vectors compare directly.
    for (size_t i = 0; i < out->px.size(); i++)
        out->px[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return true;
}

// Returns every name fe_list_dir reports, without filtering by type or extension, so the counts
// below include anything in the folder. A negative count gives an empty list.
std::vector<std::string> pngs_in(const std::string &dir)
{
    fe_dir_entry *list = nullptr;
    const int n = fe_list_dir(dir.c_str(), &list);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.push_back(list[i].name);
    std::free(list);
    return out;
}

} // namespace

TEST_F(FeTest, ScreenshotsAreTurnedAsDisplayed)
{
    use_fake_adapter();
    fe_app.adapter_copy.width = 320;
    fe_app.adapter_copy.height = 240;
    picture frame_pic;
    frame_pic.w = 320;
    frame_pic.h = 240;
    // Each pixel gets a value no other pixel has: red is x & 0xFF, green is y, and blue is 0x40
    // plus x >> 8. For example, x = 300 and y = 10 give 0x2C0A41, so any misplaced pixel breaks
    // the comparison.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            frame[size_t(y) * 320 + size_t(x)] = uint32_t(x & 0xFF) << 16 | uint32_t(y) << 8 | uint32_t(x >> 8) | 0x40;
    frame_pic.px = frame;
    // 12345 % 1000 is 345, the tail the expected file name carries.
    fe_app.frame_count = 12345;

    picture want = frame_pic;
    // want advances one clockwise turn per iteration, so rotation r expects the frame turned r
    // quarter turns.
    for (int rotation = 0; rotation < 4; rotation++, want = turn(want)) {
        SCOPED_TRACE(rotation);
        fe_app.settings.rotation = rotation;
        const time_t before = std::time(nullptr);
        fe_screenshot();
        const std::vector<std::string> files = pngs_in(shots);
        ASSERT_EQ(files.size(), 1u);
        const std::string &name = files[0];
        EXPECT_EQ(std::string(fe_app.toast), "Screenshot saved: " + name);
        // "<id>-shot-<date>-<time>-<frame % 1000>.png", stamped when it was taken.
        bool stamped = false;
        // The clock may cross a second while the shot is taken, so every second from before until
        // now is tried as the stamp.
        for (time_t t = before; t <= std::time(nullptr); t++) {
            struct tm local;
            localtime_r(&t, &local);
            char expect[64];
            std::strftime(expect, sizeof expect, "fake-shot-%Y%m%d-%H%M%S-345.png", &local);
            stamped = stamped || name == expect;
        }
        EXPECT_TRUE(stamped) << name;

        picture got;
        ASSERT_TRUE(read_png(shots + "/" + name, &got));
        // Odd rotations are quarter turns, which make the 320x240 frame 240x320.
        EXPECT_EQ(got.w, rotation % 2 ? 240 : 320);
        EXPECT_EQ(got.h, rotation % 2 ? 320 : 240);
        EXPECT_TRUE(got.px == want.px);
        if (rotation == 1) {
            EXPECT_EQ(got.at(0, 0), frame_pic.at(0, 239)) << "top left shows the frame's bottom left";
        }
        // Removing the shot keeps the next rotation's listing at exactly one entry.
        std::remove((shots + "/" + name).c_str());
    }

    // The frame number keeps two shots of one second apart.
    fe_app.settings.rotation = 0;
    // Frames 1 and 2 give the tails 001 and 002, so the names differ even when both stamps fall in
    // the same second.
    fe_app.frame_count = 1;
    fe_screenshot();
    fe_app.frame_count = 2;
    fe_screenshot();
    const std::vector<std::string> two = pngs_in(shots);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].substr(two[0].size() - 8), "-001.png");
    EXPECT_EQ(two[1].substr(two[1].size() - 8), "-002.png");
}

TEST_F(FeTest, AFailedScreenshotNamesItsPath)
{
    use_fake_adapter();
    // The screenshot folder is set to a path that does not exist, so the write fails. The toast
    // must start with the full file path and end with frame 7's -007 tail.
    const std::string missing = shots + "/gone";
    std::snprintf(fe_app.screenshots_dir, FE_MAX_PATH, "%s", missing.c_str());
    fe_app.frame_count = 7;
    fe_screenshot();
    const std::string toast = fe_app.toast;
    // rfind from position 0 can match only at the start, so this checks for a prefix.
    EXPECT_EQ(toast.rfind("Screenshot failed: " + missing + "/fake-shot-", 0), 0u) << toast;
    EXPECT_EQ(toast.substr(toast.size() - 8), "-007.png");
}
