// The blitrun tool: lists from files, busy times on standard output, the
// dumped rectangle, and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/blitter/blit_fixture.h"
#include "tests/support/run_command.h"

namespace {

using namespace blit_test;

// Makes a fresh directory under /tmp for one test and deletes it, with everything in it, when the
// test ends.
struct Dir {
    std::string path;
    Dir()
    {
        char tmpl[] = "/tmp/blitrun-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Dir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

void write_list(const std::string &path, const List &l)
{
    std::ofstream f(path, std::ios::binary);
    for (uint16_t w : l.words) {
        // The list file holds each word high byte first, whatever the host's byte order.
        const char be[2] = {char(w >> 8), char(w & 0xFF)};
        f.write(be, 2);
    }
}

std::vector<uint8_t> read_all(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Runs blitrun with args; returns its exit status and fills its standard output.
int blitrun(const std::string &args, std::string *out)
{
    // Standard error is merged into the captured output, so refusal messages can be matched in it.
    return run_command(std::string(VTQ_BIN_DIR) + "/blitrun " + args + " 2>&1", out);
}

uint32_t pixel_at(const std::vector<uint8_t> &dump, size_t i)
{
    // Reads each dumped pixel as four bytes, low byte first, row after row of the requested
    // rectangle.
    return uint32_t(dump[4 * i]) | uint32_t(dump[4 * i + 1]) << 8 | uint32_t(dump[4 * i + 2]) << 16 |
           uint32_t(dump[4 * i + 3]) << 24;
}

TEST(Blitrun, RunsListsInTurnAndDumpsARectangle)
{
    Dir dir;
    // The first list uploads, the second draws from what the first left.
    write_list(dir.file("a.bin"), List().fill(8190, 0, 2, 1, px16(1, 2, 3)).end());
    Draw d;
    // The draw reads the columns the first list uploaded, so it finds those pixels only if the
    // first list ran to completion before the second.
    d.src_x = 8190;
    d.dst_x = 10;
    d.dst_y = 5;
    d.width = 2;
    write_list(dir.file("b.bin"), List().clip(0).draw(d).end());
    // The default run and --inline must give the same busy times and the same dump, each written
    // to its own file.
    for (const char *mode : {"", "--inline "}) {
        std::string out;
        const std::string dump = dir.file(std::string("dump") + (*mode ? "-inline" : ""));
        ASSERT_EQ(blitrun(std::string(mode) + "--list " + dir.file("a.bin") + " " + dir.file("b.bin") +
                              " --dump 8190,0,14,6 " + dump,
                          &out),
                  0)
            << out;
        // 2 x 1 upload: 100 ns. The draw: t = 2, u = 1, cs = cd = ns = nd = 1 (2 pixels fit
        // in the 2 left of 8190's group of 32), w4 = 4: 13 * (6 + 31 + 0 + 2) + 156 = 663.
        EXPECT_EQ(out, "busy_ns=100\nbusy_ns=663\n");
        const std::vector<uint8_t> bytes = read_all(dump);
        ASSERT_EQ(bytes.size(), 14u * 6 * 4);
        // Columns 8190, 8191, then 0..11 of rows 0..5.
        EXPECT_EQ(pixel_at(bytes, 0), px32(1, 2, 3));
        EXPECT_EQ(pixel_at(bytes, 1), px32(1, 2, 3));
        // Each dumped row starts with the two wrapped columns, so 5 * 14 + 2 + 10 is row 5, column
        // 10; the draw fills columns 10 and 11, and column 9 stays clear.
        EXPECT_EQ(pixel_at(bytes, 5 * 14 + 2 + 10), px32(1, 2, 3));
        EXPECT_EQ(pixel_at(bytes, 5 * 14 + 2 + 11), px32(1, 2, 3));
        EXPECT_EQ(pixel_at(bytes, 5 * 14 + 2 + 9), 0u);
    }
}

TEST(Blitrun, TheScrollOriginPlacesTheClipWindow)
{
    Dir dir;
    Draw d;
    d.dst_x = 2000;
    d.dst_y = 1000;
    // Uploads are not clipped by the window: the fill at (0, 0) lies outside it in both runs, yet
    // the second run's draw reads it.
    write_list(dir.file("l.bin"), List().fill(0, 0, 1, 1, px16(4, 4, 4)).draw(d).end());
    std::string out;
    ASSERT_EQ(blitrun("--list " + dir.file("l.bin") + " --dump 2000,1000,1,1 " + dir.file("near"), &out), 0) << out;
    EXPECT_EQ(pixel_at(read_all(dir.file("near")), 0), 0u); // outside the window of origin (0, 0)
    // Only the origin differs; the same list now draws inside the window.
    ASSERT_EQ(
        blitrun("--scroll 1900,900 --list " + dir.file("l.bin") + " --dump 2000,1000,1,1 " + dir.file("far"), &out), 0)
        << out;
    EXPECT_EQ(pixel_at(read_all(dir.file("far")), 0), px32(4, 4, 4));
}

TEST(Blitrun, RefusesBadInputAndKeepsTheOutput)
{
    Dir dir;
    write_list(dir.file("ok.bin"), List().end());
    // Three bytes cannot split into 16-bit words; the file named old plays an earlier dump that
    // every refused run must leave as it was.
    std::ofstream(dir.file("odd.bin"), std::ios::binary) << "abc";
    std::ofstream(dir.file("old"), std::ios::binary) << "keep";
    const struct {
        std::string args;
        int status;
        const char *message;
    } cases[] = {
        {"--list " + dir.file("missing.bin") + " --dump 0,0,1,1 " + dir.file("old"), 1, "missing.bin"},
        {"--list " + dir.file("odd.bin") + " --dump 0,0,1,1 " + dir.file("old"), 1, "16-bit words"},
        {"--list " + dir.file("ok.bin") + " --dump 0,0,0,1 " + dir.file("old"), 2, "8192"},
        {"--list " + dir.file("ok.bin") + " --dump 0,0,1 " + dir.file("old"), 2, "X,Y,W,H"},
        {"--scroll 1 --list " + dir.file("ok.bin") + " --dump 0,0,1,1 " + dir.file("old"), 2, "X,Y"},
        {"--dump 0,0,1,1 " + dir.file("old"), 2, "usage"},
        {"--list " + dir.file("ok.bin"), 2, "usage"},
        {"--frobnicate", 2, "usage"},
    };
    // Status 1 is expected for an unreadable or malformed list file and status 2 for bad or
    // missing arguments; each message must name the problem.
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(blitrun(c.args, &out), c.status) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
        EXPECT_EQ(read_all(dir.file("old")), std::vector<uint8_t>({'k', 'e', 'e', 'p'})) << c.args;
    }
}

} // namespace
