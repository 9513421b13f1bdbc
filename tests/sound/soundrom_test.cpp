// The sound-ROM builder: table layout, the u23/u24 split and its errors.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sound/sound_test_util.h"
#include "tests/sound/ymz_test_util.h"

namespace {

// Reads the 24-bit big-endian address in bytes 1..3 of a 4-byte table entry; byte 0 is checked on
// its own.
uint32_t entry_address(const std::vector<uint8_t> &rom, uint32_t entry)
{
    return uint32_t(rom[entry + 1]) << 16 | uint32_t(rom[entry + 2]) << 8 | rom[entry + 3];
}

TEST(SoundRom, LaysOutTablesAndSplitsIntoChips)
{
    const std::vector<uint8_t> a = {1, 2, 3}, b = {4, 5, 6, 7, 8}, s = {0x40, 1, 0x0F, 0};
    std::vector<uint8_t> region;
    std::vector<uint32_t> addresses;
    char msg[256] = "";
    // Phrase entries sit at 4 * number from 0 and sequence entries at 0x400 + 4 * number. Data
    // starts at 0x800 in the order given: 3 bytes at 0x800, 5 at 0x803, then the sequence at
    // 0x808.
    ASSERT_TRUE(soundrom_build({{7, 3, a}, {255, 0, b}}, {{2, s}}, region, &addresses, msg, sizeof msg)) << msg;
    ASSERT_EQ(SOUNDROM_SIZE, region.size());
    EXPECT_EQ((std::vector<uint32_t>{0x800, 0x803, 0x808}), addresses);
    // The first byte of phrase 7's entry is expected to be 0x30, the attribute 3 in its upper four
    // bits.
    EXPECT_EQ(0x30, region[4 * 7]);
    EXPECT_EQ(0x800u, entry_address(region, 4 * 7));
    EXPECT_EQ(0x803u, entry_address(region, 4 * 255));
    EXPECT_EQ(0x808u, entry_address(region, 0x400 + 4 * 2));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), region.begin() + 0x803));
    // Unused entries point past the 8 MiB.
    EXPECT_EQ(0xFFFFFFu, entry_address(region, 4 * 8));
    EXPECT_EQ(0xFFFFFFu, entry_address(region, 0x400));

    std::vector<uint8_t> u23, u24;
    soundrom_split(region, u23, u24);
    ASSERT_EQ(SOUNDROM_CHIP_SIZE, u23.size());
    ASSERT_EQ(SOUNDROM_CHIP_SIZE, u24.size());
    EXPECT_EQ(region[0x801], u23[0x800]); // bytes of each 16-bit word swapped
    EXPECT_EQ(region[0x800], u23[0x801]);
    // The test expects the second chip to start at 0x400000, so byte 0x500001 sits at offset
    // 0x100001 and moves to 0x100000 when its word's bytes are swapped.
    region[0x500001] = 0x42;
    soundrom_split(region, u23, u24);
    EXPECT_EQ(0x42, u24[0x100000]);
    // load_sound_region reverses the split, so the round trip gives back the region byte for byte.
    EXPECT_EQ(region, load_sound_region(u23, u24));
}

TEST(SoundRom, RefusesBadLayouts)
{
    const std::vector<uint8_t> small = {1, 2};
    // One byte more than the room from SOUNDROM_DATA to the end of the ROM.
    const std::vector<uint8_t> huge(SOUNDROM_SIZE - SOUNDROM_DATA + 1, 0);
    struct bad_case {
        const char *name;
        std::vector<soundrom_phrase> phrases;
        std::vector<soundrom_sequence> sequences;
        const char *message;
    };
    const bad_case cases[] = {
        {"phrase 256", {{256, 0, small}}, {}, "phrase number 256 is outside 0..255"},
        {"phrase twice", {{3, 0, small}, {3, 0, small}}, {}, "phrase 3 is given twice"},
        {"attribute 8", {{1, 8, small}}, {}, "attribute 8"},
        {"too large", {{0, 0, huge}}, {}, "does not fit"},
        {"odd steps", {}, {{0, {0x40}}}, "odd number of bytes"},
        {"sequence -1", {}, {{-1, small}}, "sequence number -1"},
    };
    for (const auto &c : cases) {
        // The region is preset to {9} so the check below can show that a refused build leaves the
        // output untouched.
        std::vector<uint8_t> region = {9};
        char msg[256] = "";
        EXPECT_FALSE(soundrom_build(c.phrases, c.sequences, region, nullptr, msg, sizeof msg)) << c.name;
        // Only a fragment of each message is matched, with strstr.
        EXPECT_NE(nullptr, std::strstr(msg, c.message)) << c.name << ": " << msg;
        EXPECT_EQ(std::vector<uint8_t>{9}, region) << c.name;
    }
}

TEST(SoundRom, CommandLine)
{
    scratch_dir dir;
    const std::string bin = VTQ_BIN_DIR;
    const test_phrase &p = phrase0();
    ASSERT_TRUE(write_bytes(dir.file("p.cmp"), p.stream.data(), p.stream.size()));
    const char steps[] = "40 00 41 80\n42 10 43 02 0f 00\n";
    // sizeof steps - 1 leaves out the string's terminating zero.
    ASSERT_TRUE(write_bytes(dir.file("seq.txt"), steps, sizeof steps - 1));
    std::string out;
    ASSERT_EQ(0, run_command(bin + "/soundrom --phrase 0 " + dir.file("p.cmp") + " --attr 0 5 --sequence 1 " +
                                 dir.file("seq.txt") + " " + dir.path,
                             &out));
    EXPECT_NE(std::string::npos, out.find("phrase 0 at 0x000800")) << out;

    // The same ROM as the library builds, played by the chip through the sequence.
    const std::vector<uint8_t> rom = load_sound_region(read_bytes(dir.file("u23")), read_bytes(dir.file("u24")));
    EXPECT_EQ(make_sound_rom({{1, {0x40, 0, 0x41, 0x80, 0x42, 0x10, 0x43, 2, 0x0F, 0}}}), rom);
    test_chip chip(rom);
    chip.reg(0x80, 1);
    chip.reg(0x81, 2);
    // The sequence's steps run one per sample and pan 0x10 sends the channel to the second output,
    // so the phrase starts there at sample 4.
    std::vector<int32_t> second = chip.run(4 + 100);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(p.pcm[size_t(i)], second[size_t(4 + i)]) << i;

    out.clear();
    // Passing a compressed phrase file as a sequence text must fail with exit code 1; 2>&1 brings
    // the error message into out.
    EXPECT_EQ(1, run_command(bin + "/soundrom --sequence 0 " + dir.file("p.cmp") + " " + dir.path + " 2>&1", &out));
    EXPECT_NE(std::string::npos, out.find("hexadecimal")) << out;
}

} // namespace
