// The synthetic ROM-set builder: CRC forcing, file images and options, its
// refusals, and the command-line front end.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "board/romset.h"
#include "tests/romset/test_sets.h"

namespace {

// Standard CRC-32 of the whole buffer, computed with zlib from a zero seed, so it can be compared
// directly with the catalogue's crc32 values.
uint32_t crc_of(const std::vector<uint8_t> &v) { return uint32_t(crc32_z(0, v.data(), v.size())); }

// For each case mkromset_force_crc rewrites the four bytes at `at` so that the CRC of the whole
// buffer becomes the wanted value; every other byte must stay as it was.
TEST(MkromsetCrc, ForcedBytesGiveTheWantedCrcWherePlaced)
{
    struct Case {
        size_t size, at;
        uint32_t crc;
    };
    // The cases cover a 4-byte buffer that is all patch, a patch in the last four bytes (996 of
    // 1000), patches at the start and in the middle, an odd size and offset, and a 100000-byte
    // buffer.
    const Case cases[] = {
        {4, 0, 0x00000000},      {4, 0, 0xFFFFFFFF},   {1000, 996, 0x2CB37C03},     {1000, 0, 0xA2FA5363},
        {1000, 500, 0x12345678}, {17, 13, 0xDEADBEEF}, {100000, 31337, 0xC76B1EC4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, patch at " << c.at);
        std::vector<uint8_t> data = pattern_bytes(c.size, uint32_t(c.at));
        std::vector<uint8_t> before = data;
        ASSERT_TRUE(mkromset_force_crc(data.data(), data.size(), c.at, c.crc));
        EXPECT_EQ(c.crc, crc_of(data));
        // Only bytes at or after c.at and before c.at + 4 may differ from the copy taken before
        // the call.
        for (size_t i = 0; i < data.size(); i++)
            if (i < c.at || i >= c.at + 4) {
                ASSERT_EQ(before[i], data[i]) << "byte " << i << " outside the patch changed";
            }
    }

    // With 10 bytes, a patch at 7 would need bytes 7 to 10, one past the end, and a patch at 11
    // starts past the end; both calls must fail and leave the buffer unchanged.
    std::vector<uint8_t> data = pattern_bytes(10, 1), before = data;
    EXPECT_FALSE(mkromset_force_crc(data.data(), data.size(), 7, 0));
    EXPECT_FALSE(mkromset_force_crc(data.data(), data.size(), 11, 0));
    EXPECT_EQ(before, data);
}

// Linear search by exact name, including any prefix; the pointer returned points into `files`, and
// nullptr means no output has that name.
const mkromset_output *find_output(const std::vector<mkromset_output> &files, const std::string &name)
{
    for (const mkromset_output &f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

TEST(MkromsetFiles, PaddedSwappedAndForcedToTheCatalogue)
{
    mkromset_spec spec = sample_spec(2);
    // Sound reaching into u24 fills u23: its CRC bytes then go where the caller says.
    spec.sound = pattern_bytes(0x500000, 7);
    file_opts(spec, "u23").patch_at = 0x100;
    std::vector<mkromset_output> files;
    char msg[256] = "";
    ASSERT_TRUE(mkromset_make_files(spec, &files, msg, sizeof msg)) << msg;
    const romset_game *g = romset_game_by_index(2);
    // Outputs come in catalogue order, so output i is checked against row i for its name, exact
    // size and CRC.
    ASSERT_EQ(4u, files.size());
    for (int i = 0; i < 4; i++) {
        const romset_file &row = g->files[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.name, files[i].name);
        ASSERT_EQ(row.size, files[i].data.size());
        EXPECT_EQ(row.crc32, crc_of(files[i].data));
    }
    // Padding is zero up to the CRC bytes at the end.
    EXPECT_EQ(0, files[0].data[0x200000 - 5]);
    EXPECT_EQ(0, files[1].data[ROMSET_NAND_SIZE - 5]);
    const std::vector<uint8_t> &prog = files[0].data, &nand = files[1].data, &u24 = files[3].data;
    // An index of j ^ 1 swaps each pair of bytes: output byte 0 holds input byte 1 and output byte
    // 1 holds input byte 0. u24 carries the sound from offset 0x400000 on, so only its first
    // 0x100000 bytes are compared.
    bool swapped = true;
    for (size_t j = 0; j < spec.program.size(); j++)
        swapped = swapped && prog[j] == spec.program[j ^ 1];
    for (size_t j = 0; j < spec.sound.size() - 0x400000; j++)
        swapped = swapped && u24[j] == spec.sound[0x400000 + (j ^ 1)];
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(std::equal(spec.nand.begin(), spec.nand.end(), nand.begin())); // the NAND is not swapped
}

TEST(MkromsetFiles, BrokenSetOptions)
{
    // The prefix is put in front of every output name. store_as renames the program file, omit
    // drops u2 (leaving three files), truncate cuts u23 to 100 bytes, and u24 takes raw bytes and
    // is then corrupted.
    mkromset_spec spec = sample_spec(1);
    spec.prefix = "roms/";
    file_opts(spec, "tovel_u4").store_as = "PROGRAM";
    file_opts(spec, "u2").omit = true;
    file_opts(spec, "u23").truncate = 100;
    mkromset_file_opts &u24 = file_opts(spec, "u24");
    u24.corrupt = true;
    u24.has_raw = true;
    u24.raw = {1, 2, 3, 4, 5};
    std::vector<mkromset_output> files;
    char msg[256] = "";
    ASSERT_TRUE(mkromset_make_files(spec, &files, msg, sizeof msg)) << msg;
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ(nullptr, find_output(files, "roms/u2"));

    const mkromset_output *prog = find_output(files, "roms/PROGRAM");
    ASSERT_NE(nullptr, prog);
    // The renamed program still gets the catalogue CRC that is also expected for the full program
    // at the end of Refusals.
    EXPECT_EQ(0xD5FB6657u, crc_of(prog->data));

    const mkromset_output *u23 = find_output(files, "roms/u23");
    ASSERT_NE(nullptr, u23);
    EXPECT_EQ(100u, u23->data.size());

    // Taken as stored (not swapped), one byte changed after the CRC was set.
    const mkromset_output *f24 = find_output(files, "roms/u24");
    ASSERT_NE(nullptr, f24);
    ASSERT_EQ(0x400000u, f24->data.size());
    EXPECT_NE(0xF0AA3CB6u, crc_of(f24->data));
    // Undoing the XOR of 0x55 on byte 0 restores the wanted CRC. This shows that corruption
    // changes one byte after forcing, and that the raw bytes start the file in their given order.
    std::vector<uint8_t> undone = f24->data;
    undone[0] ^= 0x55;
    EXPECT_EQ(0xF0AA3CB6u, crc_of(undone));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5}), std::vector<uint8_t>(undone.begin(), undone.begin() + 5));
}

TEST(MkromsetFiles, Refusals)
{
    struct Case {
        const char *what;
        void (*edit)(mkromset_spec &);
    };
    const Case cases[] = {
        {"program larger than its file", [](mkromset_spec &s) { s.program.assign(0x200001, 1); }},
        {"sound larger than the region", [](mkromset_spec &s) { s.sound.assign(0x800001, 1); }},
        {"program filling the CRC bytes", [](mkromset_spec &s) { s.program.assign(0x200000, 1); }},
        {"CRC bytes past the end", [](mkromset_spec &s) { file_opts(s, "tovel_u4").patch_at = 0x200000 - 3; }},
        {"file not in the set", [](mkromset_spec &s) { file_opts(s, "vantor2_u4").omit = true; }},
        {"cut to its full size", [](mkromset_spec &s) { file_opts(s, "tovel_u4").truncate = 0x200000; }},
        {"raw file too large",
         [](mkromset_spec &s) {
             file_opts(s, "tovel_u4").has_raw = true;
             file_opts(s, "tovel_u4").raw.assign(0x200001, 0);
         }},
        {"unknown game", [](mkromset_spec &s) { s.game = 3; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh game-1 spec, applies one edit, and expects a refusal with
        // a non-empty message.
        mkromset_spec spec = sample_spec(1);
        spec.nand.clear();
        c.edit(spec);
        std::vector<mkromset_output> files;
        char msg[256] = "";
        EXPECT_FALSE(mkromset_make_files(spec, &files, msg, sizeof msg));
        EXPECT_NE('\0', msg[0]);
    }

    // A full program can still be built with its CRC bytes placed in unused space.
    mkromset_spec spec = sample_spec(1);
    spec.program.assign(0x200000, 0x11);
    file_opts(spec, "tovel_u4").patch_at = 0x1000;
    std::vector<mkromset_output> files;
    char msg[256] = "";
    ASSERT_TRUE(mkromset_make_files(spec, &files, msg, sizeof msg)) << msg;
    // The program is forced to the same CRC as in BrokenSetOptions, even though its contents
    // differ.
    EXPECT_EQ(0xD5FB6657u, crc_of(files[0].data));
}

TEST(MkromsetCli, WritesSetsThatVerify)
{
    std::string dir = scratch_create();
    ASSERT_FALSE(dir.empty());
    std::string tool = std::string(VTQ_BIN_DIR) + "/mkromset";
    std::string program = dir + "/program.bin";
    ASSERT_TRUE(write_file(program, pattern_bytes(0x4000, 9)));

    std::string folder = dir + "/tovel";
    // Game names and game numbers are both accepted; --folder writes separate files instead of an
    // archive.
    std::string cmd = tool + " --game tovel --program " + program + " --folder " + folder;
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::string msg;
    EXPECT_TRUE(romset_verify(1, folder.c_str(), &msg, nullptr)) << msg;

    std::string zip = dir + "/broken.zip";
    cmd = tool + " --game 1 --program " + program + " --prefix roms/ --store-as u23=U23 --corrupt u24 " + zip;
    ASSERT_EQ(0, std::system(cmd.c_str()));
    EXPECT_FALSE(romset_verify(1, zip.c_str(), &msg, nullptr));
    // Only u24 is reported, so the roms/ prefix and the upper-case U23 member still pass
    // verification.
    EXPECT_EQ("Tovel (ROM set 'tovel'): wrong size or CRC: u24", msg);

    for (const char *bad : {" --game nosuch --program ", " --game tovel --truncate u23 --program "}) {
        // Each malformed command line must exit with a non-zero status; its error output is
        // discarded.
        cmd = tool + bad + program + " " + dir + "/x.zip 2>/dev/null";
        EXPECT_NE(0, std::system(cmd.c_str())) << bad;
    }
    scratch_remove(dir);
}

} // namespace
