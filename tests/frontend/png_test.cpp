// The PNG writer: the file's layout byte by byte, and a read-back through
// libpng, which checks every CRC on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "frontend/fe_png.h"
#include "test_util.h"

using fe_test::read_text;

namespace {

// Fills w*h RGB triples row by row. Each byte wraps modulo 256 through the uint8_t cast: red at
// x=40 with seed 1 is 281, stored as 25. The seed shifts red and green, so calls with different
// seeds give different images.
std::vector<uint8_t> pattern(int w, int h, int seed)
{
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 13 + seed * 3);
            p[2] = uint8_t((x ^ y) * 5 + 1);
        }
    return rgb;
}

// Reads four bytes at at as a big-endian number, the byte order PNG uses for chunk lengths and
// sizes. Each char goes through uint8_t first, so bytes above 127 don't sign-extend into the high
// bits.
uint32_t be32(const std::string &s, size_t at)
{
    auto b = [&](size_t i) { return uint32_t(uint8_t(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// PNG chunk CRCs use the same CRC-32 as zlib, started from 0, over the chunk type and data but not
// the length field.
uint32_t crc_of(const std::string &s, size_t at, size_t len)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(s.data() + at), uInt(len)));
}

} // namespace

using FePng = fe_test::ScratchDir;

TEST_F(FePng, LayoutLengthsAndCrcs)
{
    const int w = 37, h = 23;
    std::vector<uint8_t> rgb = pattern(w, h, 1);
    std::string path = at("shot.png");
    ASSERT_TRUE(fe_png_write(path.c_str(), rgb.data(), w, h));
    std::string f = read_text(path);

    // 57 bytes is the file with an empty IDAT: 8 for the signature, 25 for IHDR (length, type, 13
    // data bytes, CRC), then 12 each for IDAT and IEND.
    ASSERT_GE(f.size(), 57u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), f.substr(0, 8));
    EXPECT_EQ(13u, be32(f, 8));
    EXPECT_EQ("IHDR", f.substr(12, 4));
    EXPECT_EQ(uint32_t(w), be32(f, 16));
    EXPECT_EQ(uint32_t(h), be32(f, 20));
    // Bit depth 8 and colour type 2 (truecolour, no alpha), then compression, filter and interlace
    // method 0.
    EXPECT_EQ(std::string("\x08\x02\x00\x00\x00", 5), f.substr(24, 5));
    // The IHDR CRC covers its type and its 13 data bytes: 17 bytes from offset 12.
    EXPECT_EQ(crc_of(f, 12, 17), be32(f, 29));

    // IDAT's length z, read at offset 33, places everything after it: data at 41, its CRC at 41+z,
    // IEND at 45+z and the end at 57+z. The file must therefore hold exactly one IDAT followed by
    // IEND.
    const uint32_t z = be32(f, 33);
    ASSERT_EQ(57u + z, f.size());
    EXPECT_EQ("IDAT", f.substr(37, 4));
    EXPECT_EQ(crc_of(f, 37, 4 + z), be32(f, 41 + z));
    EXPECT_EQ(0u, be32(f, 45 + z));
    EXPECT_EQ("IEND", f.substr(49 + z, 4));
    EXPECT_EQ(crc_of(f, 49 + z, 4), be32(f, 53 + z));

    // The stream holds each row as filter byte 0 and the row's triples.
    std::vector<uint8_t> raw(size_t(3 * w + 1) * h + 16);
    // The buffer has 16 spare bytes, so a stream that inflates to more than h rows still
    // decompresses and is caught by the length check below. For 37x23 a row is 3*37+1 = 112 bytes
    // and the total is 2576.
    uLongf raw_len = raw.size();
    ASSERT_EQ(Z_OK, uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef *>(f.data() + 41), z));
    ASSERT_EQ(size_t(3 * w + 1) * h, raw_len);
    for (int y = 0; y < h; y++) {
        EXPECT_EQ(0, raw[size_t(y) * (3 * w + 1)]);
        EXPECT_EQ(0, std::memcmp(&raw[size_t(y) * (3 * w + 1) + 1], &rgb[size_t(y) * 3 * w], 3 * w)) << y;
    }
}

TEST_F(FePng, LibpngReadsTheSamePixels)
{
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {320, 240}, {240, 320}, {3, 1000}};
    for (const auto &s : sizes) {
        // Each size gets its own seed and so its own pattern. The same file is rewritten every
        // round.
        std::vector<uint8_t> rgb = pattern(s.w, s.h, s.w);
        std::string path = at("read.png");
        ASSERT_TRUE(fe_png_write(path.c_str(), rgb.data(), s.w, s.h));

        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_NE(0, png_image_begin_read_from_file(&image, path.c_str())) << image.message;
        EXPECT_EQ(uint32_t(s.w), image.width);
        EXPECT_EQ(uint32_t(s.h), image.height);
        EXPECT_EQ(uint32_t(PNG_FORMAT_RGB), image.format); // 8-bit colour, no alpha
        // For this format PNG_IMAGE_SIZE is width*height*3, so comparing with rgb also shows that
        // no padding is read back.
        std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
        // Row stride 0 asks libpng for tightly packed rows. No background or colour map is needed
        // for an RGB image.
        ASSERT_NE(0, png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
        EXPECT_EQ(rgb, back) << s.w << "x" << s.h;
        png_image_free(&image);
    }
}

TEST_F(FePng, ReplacesAtomicallyAndRefusesBadInput)
{
    std::string path = at("same.png");
    std::vector<uint8_t> big = pattern(64, 64, 9), small = pattern(2, 2, 4);
    ASSERT_TRUE(fe_png_write(path.c_str(), big.data(), 64, 64));
    // Writing a 2x2 image over a 64x64 file must leave nothing of the larger one: the width, and
    // the size that the IDAT length predicts, both match the small image.
    ASSERT_TRUE(fe_png_write(path.c_str(), small.data(), 2, 2));
    std::string f = read_text(path);
    EXPECT_EQ(2u, be32(f, 16));
    EXPECT_EQ(57u + be32(f, 33), f.size());
    // After a successful write, no temporary file with content remains beside the target.
    EXPECT_EQ("", read_text(path + ".tmp"));

    // Null pixels, a zero or negative size, an oversized width and an unwritable folder must each
    // fail.
    EXPECT_FALSE(fe_png_write(path.c_str(), nullptr, 2, 2));
    EXPECT_FALSE(fe_png_write(path.c_str(), small.data(), 0, 2));
    EXPECT_FALSE(fe_png_write(path.c_str(), small.data(), 2, -1));
    // Raw rows beyond what one zlib call and a chunk length can carry are
    // refused before anything is allocated or read.
    EXPECT_FALSE(fe_png_write(path.c_str(), small.data(), 1 << 30, 4));
    EXPECT_FALSE(fe_png_write(at("no/such/folder/x.png").c_str(), small.data(), 2, 2));
    // None of the refused writes touched the file that was already there.
    EXPECT_EQ(f, read_text(path));
}
