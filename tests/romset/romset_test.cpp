// ROM sets on real zip archives and folders written by the set builder:
// verification messages, finding files, lazy CRCs and loading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <tuple>

#include "board/romset.h"
#include "tests/romset/test_sets.h"

namespace {

class RomsetSets : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir = scratch_create();
        ASSERT_FALSE(dir.empty());

        tovel = sample_spec(1);
        tovel.folder = true;
        tovel_folder = dir + "/tovel";
        ASSERT_EQ("", build_set(tovel, tovel_folder));

        // u23 cut short; the program stored under another name (found by size and CRC).
        mkromset_spec broken = sample_spec(1);
        broken.folder = true;
        file_opts(broken, "u23").truncate = 0x3FF000;
        file_opts(broken, "tovel_u4").store_as = "prog.bin";
        broken_folder = dir + "/tovel-broken";
        ASSERT_EQ("", build_set(broken, broken_folder));

        mkromset_spec partial = sample_spec(1);
        partial.folder = true;
        file_opts(partial, "u23").omit = true;
        file_opts(partial, "u24").corrupt = true;
        partial_folder = dir + "/tovel-partial";
        ASSERT_EQ("", build_set(partial, partial_folder));

        candorel = sample_spec(2);
        candorel_zip = dir + "/candorel.zip";
        ASSERT_EQ("", build_set(candorel, candorel_zip));

        // Members under other names: renamed, in sub-folders, with a backslash, upper case.
        vantor2 = sample_spec(0);
        file_opts(vantor2, "vantor2_u4").store_as = "renamed.bin";
        file_opts(vantor2, "u2").store_as = "roms/u2";
        file_opts(vantor2, "u23").store_as = "disk\\U23";
        file_opts(vantor2, "u24").store_as = "roms/sub/U24";
        odd_zip = dir + "/odd-names.zip";
        ASSERT_EQ("", build_set(vantor2, odd_zip));

        not_zip = dir + "/not-a-zip.zip";
        ASSERT_TRUE(write_file(not_zip, pattern_bytes(5000, 3)));
        empty_folder = dir + "/empty";
        ASSERT_EQ(0, mkdir(empty_folder.c_str(), 0755));
    }

    static void TearDownTestSuite() { scratch_remove(dir); }

    static std::string dir, tovel_folder, broken_folder, partial_folder, candorel_zip, odd_zip, not_zip, empty_folder;
    static mkromset_spec tovel, candorel, vantor2;
};

std::string RomsetSets::dir, RomsetSets::tovel_folder, RomsetSets::broken_folder, RomsetSets::partial_folder,
    RomsetSets::candorel_zip, RomsetSets::odd_zip, RomsetSets::not_zip, RomsetSets::empty_folder;
mkromset_spec RomsetSets::tovel, RomsetSets::candorel, RomsetSets::vantor2;

// Runs `work` on a thread and tells whether it got through without waiting on
// the FIFO at `fifo`. An open for reading that may wait does so until a
// writer comes; while `work` is unfinished the watchdog looks now and then,
// and when a reader holds the FIFO it plays that writer (opens the other end
// and closes it), so a wait ends in a failed test rather than a hung one.
bool got_through_without_a_writer(const std::string &fifo, const std::function<void()> &work)
{
    std::future<void> done = std::async(std::launch::async, work);
    bool waited = false;
    while (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            waited = true;
            close(fd);
        }
    }
    done.get();
    return !waited;
}

// Byte a of the program region, from the packed big-endian words.
uint8_t program_byte(const romset_loaded &l, uint32_t a) { return uint8_t(l.program[a / 8] >> (8 * (7 - a % 8))); }

TEST_F(RomsetSets, VerificationMessages)
{
    struct Case {
        int game;
        std::string path;
        bool with_guess;
        bool ok;
        std::string message;
        int guess; // -1: none
    };
    // Paths that are no archive: an empty file, a file past the reading limit
    // (sparse: refused from its size, never read), a device.
    const std::string empty_file = dir + "/empty.zip", huge_file = dir + "/huge.zip";
    ASSERT_TRUE(write_file(empty_file, {}));
    ASSERT_TRUE(write_file(huge_file, {}));
    ASSERT_EQ(0, truncate(huge_file.c_str(), off_t(ROMSET_READ_LIMIT + 1)));
    const Case cases[] = {
        {1, tovel_folder, true, true, "", -1},
        {2, candorel_zip, true, true, "", -1},
        {0, odd_zip, true, true, "", -1},
        {1, broken_folder, true, false, "Tovel (ROM set 'tovel'): wrong size or CRC: u23", -1},
        {1, partial_folder, true, false, "Tovel (ROM set 'tovel'): missing u23; wrong size or CRC: u24", -1},
        {0, candorel_zip, true, false,
         "Vantoria II (ROM set 'vantor2'): missing vantor2_u4, u2; wrong size or CRC: u23, u24 - this looks like the "
         "set for Candorell",
         2},
        {0, candorel_zip, false, false,
         "Vantoria II (ROM set 'vantor2'): missing vantor2_u4, u2; wrong size or CRC: u23, u24", -1},
        {0, tovel_folder, true, false,
         "Vantoria II (ROM set 'vantor2'): missing vantor2_u4; wrong size or CRC: u2, u23, u24 - this looks like the "
         "set for Tovel",
         1},
        {2, empty_folder, true, false, "Candorell (ROM set 'candorel'): missing candorel_u4, candorel_u2, u23, u24",
         -1},
        {2, not_zip, true, false, "cannot open " + not_zip, -1},
        {2, dir + "/no-such.zip", true, false, "cannot open " + dir + "/no-such.zip", -1},
        {2, "", true, false, "cannot open ", -1},
        {2, empty_file, true, false, "cannot open " + empty_file, -1},
        {2, huge_file, true, false, "cannot open " + huge_file, -1},
        {2, "/dev/null", true, false, "cannot open /dev/null", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " as game " + std::to_string(c.game));
        std::string msg = "untouched";
        const romset_game *guess = romset_game_by_index(0); // must be cleared
        bool ok = romset_verify(c.game, c.path.c_str(), &msg, c.with_guess ? &guess : nullptr);
        EXPECT_EQ(c.ok, ok);
        if (!c.ok) {
            EXPECT_EQ(c.message, msg);
        }
        if (c.with_guess) {
            EXPECT_EQ(romset_game_by_index(c.guess), guess);
        }
    }

    std::string msg;
    EXPECT_FALSE(romset_verify(1, nullptr, &msg, nullptr));
    EXPECT_EQ("cannot open (none)", msg);
}

TEST_F(RomsetSets, ZipEntriesUseTheLastPathComponentAndTheDirectoryCrc)
{
    std::vector<romset_source> src = romset_open(odd_zip.c_str());
    ASSERT_EQ(1u, src.size());
    ASSERT_TRUE(src[0].ok);
    EXPECT_EQ(ROMSET_SOURCE_ZIP, src[0].kind);
    std::vector<std::string> names;
    for (const romset_entry &e : src[0].entries) {
        names.push_back(e.name);
        EXPECT_TRUE(e.crc_known);
        EXPECT_GE(e.zip_index, 0);
    }
    EXPECT_EQ((std::vector<std::string>{"renamed.bin", "u2", "U23", "U24"}), names);

    const romset_game *g = romset_game_by_index(0);
    romset_source *where = nullptr;
    romset_entry *u23 = romset_find(src, &g->files[2], &where);
    ASSERT_NE(nullptr, u23);
    EXPECT_EQ(&src[0], where);
    EXPECT_EQ("U23", u23->name);
    EXPECT_EQ(g->files[2].crc32, u23->crc32);
}

TEST_F(RomsetSets, FolderCrcsAreComputedOnlyWhenNeeded)
{
    std::vector<romset_source> src = romset_open(broken_folder.c_str());
    ASSERT_TRUE(src[0].ok);
    EXPECT_EQ(ROMSET_SOURCE_FOLDER, src[0].kind);
    for (const romset_entry &e : src[0].entries) {
        EXPECT_FALSE(e.crc_known) << e.name;
        EXPECT_EQ(-1, e.zip_index);
    }
    const romset_file *rows = romset_game_by_index(1)->files;

    // Found by name: no CRC is taken.
    romset_entry *u2 = romset_find(src, &rows[1], nullptr);
    ASSERT_NE(nullptr, u2);
    EXPECT_FALSE(u2->crc_known);

    // The program is stored as prog.bin: found by size and CRC, and only
    // entries of the program's size get a CRC.
    romset_entry *prog = romset_find(src, &rows[0], nullptr);
    ASSERT_NE(nullptr, prog);
    EXPECT_EQ("prog.bin", prog->name);
    for (const romset_entry &e : src[0].entries)
        EXPECT_EQ(e.size == rows[0].size, bool(e.crc_known)) << e.name;
    EXPECT_EQ(rows[0].crc32, prog->crc32);

    // The truncated u23 is found by name with its real size.
    romset_entry *u23 = romset_find(src, &rows[2], nullptr);
    ASSERT_NE(nullptr, u23);
    EXPECT_EQ(0x3FF000u, u23->size);
}

TEST_F(RomsetSets, FolderLeavesOutOversizedFilesAndOtherEntries)
{
    std::string folder = dir + "/limits";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    ASSERT_EQ(0, mkdir((folder + "/sub").c_str(), 0755));
    ASSERT_TRUE(write_file(folder + "/small", {1, 2, 3}));
    // Sparse files: no disk space is used.
    for (auto [name, size] :
         {std::pair{"at-limit", ROMSET_FOLDER_FILE_LIMIT}, std::pair{"over-limit", ROMSET_FOLDER_FILE_LIMIT + 1}}) {
        std::string p = folder + "/" + name;
        ASSERT_TRUE(write_file(p, {}));
        ASSERT_EQ(0, truncate(p.c_str(), off_t(size)));
    }
    std::vector<romset_source> src = romset_open(folder.c_str());
    ASSERT_TRUE(src[0].ok);
    std::vector<std::string> names;
    for (const romset_entry &e : src[0].entries)
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"at-limit", "small"}), names);
}

TEST_F(RomsetSets, LoadSwapsMirrorsAndFingerprints)
{
    struct Case {
        int game;
        std::string path;
        const mkromset_spec *spec;
    };
    const Case cases[] = {{1, tovel_folder, &tovel}, {2, candorel_zip, &candorel}, {0, odd_zip, &vantor2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        romset_loaded l;
        std::string msg;
        ASSERT_TRUE(romset_load(c.game, c.path.c_str(), &l, &msg)) << msg;
        const romset_file *rows = romset_game_by_index(c.game)->files;
        EXPECT_EQ(c.game, l.game);
        EXPECT_EQ(rows[0].crc32, l.program_crc);
        ASSERT_EQ(ROMSET_PROGRAM_REGION_SIZE / 8, l.program.size());
        ASSERT_EQ(ROMSET_NAND_SIZE, l.nand.size());
        ASSERT_EQ(ROMSET_SOUND_SIZE, l.sound.size());

        // The builder stores the images byte-swapped; loading restores the CPU's order.
        const std::vector<uint8_t> &prog = c.spec->program;
        bool program_same = true, mirror_same = true;
        for (uint32_t a = 0; a < prog.size(); a++)
            program_same = program_same && program_byte(l, a) == prog[a];
        for (uint32_t a = 0; a < 0x200000; a++)
            mirror_same = mirror_same && program_byte(l, a) == program_byte(l, a + 0x200000);
        EXPECT_TRUE(program_same);
        EXPECT_TRUE(mirror_same);
        uint64_t first = 0;
        for (int b = 0; b < 8; b++)
            first = first << 8 | prog[b];
        EXPECT_EQ(first, l.program[0]);

        EXPECT_TRUE(std::equal(c.spec->sound.begin(), c.spec->sound.end(), l.sound.begin()));
        EXPECT_TRUE(std::equal(c.spec->nand.begin(), c.spec->nand.end(), l.nand.begin()));
    }
}

TEST_F(RomsetSets, ALoadedNandImageStaysAsLoadedWhenItsFileOrAViewChanges)
{
    const std::string folder = dir + "/changing";
    ASSERT_EQ("", build_set(tovel, folder));
    romset_loaded l;
    std::string msg;
    ASSERT_TRUE(romset_load(1, folder.c_str(), &l, &msg)) << msg;
    const std::vector<uint8_t> file = read_file(folder + "/u2");
    ASSERT_EQ(ROMSET_NAND_SIZE, file.size());

    // The file rewritten in place, where the image holds data and where it is erased.
    FILE *f = std::fopen((folder + "/u2").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const std::vector<uint8_t> other(0x20000, 0x5A);
    for (long at : {0L, long(ROMSET_NAND_SIZE / 2)}) {
        ASSERT_EQ(0, std::fseek(f, at, SEEK_SET));
        ASSERT_EQ(other.size(), std::fwrite(other.data(), 1, other.size(), f));
    }
    ASSERT_EQ(0, std::fclose(f));
    EXPECT_TRUE(l.nand == file);

    // A view shares the image until it writes; its writes stay its own.
    page_buffer<uint8_t> view;
    view.view_of(l.nand);
    const size_t mid = ROMSET_NAND_SIZE / 2;
    view[5] ^= 0xFF;
    view[mid] ^= 0x33;
    EXPECT_TRUE(l.nand == file);
    EXPECT_EQ(view[5], uint8_t(file[5] ^ 0xFF));
    EXPECT_EQ(view[6], file[6]);
    EXPECT_EQ(view[mid], uint8_t(file[mid] ^ 0x33));
    EXPECT_EQ(view[mid + 1], file[mid + 1]);
}

// Holes in a folder file (never-written stretches of a sparse file) are
// skipped rather than read: they still count as zeros for the CRC, both when
// the file is found by name and when a renamed one is found by its CRC, and
// the loaded image holds them as zeros.
TEST_F(RomsetSets, HolesInFolderFilesReadAsZeros)
{
    mkromset_spec spec = sample_spec(1);
    // The NAND image: data, zeros from 0x28000 to 0xA8000, data again.
    spec.nand.resize(0xB0000, 0);
    std::fill(spec.nand.begin() + 0x28000, spec.nand.begin() + 0xA8000, 0);
    // The program (its last four bytes force its CRC): data, then zeros.
    spec.program.resize(0x200000 - 4, 0);
    file_opts(spec, "tovel_u4").store_as = "prog.bin";
    spec.folder = true;
    const std::string folder = dir + "/holes";
    ASSERT_EQ("", build_set(spec, folder));

    // The holes start and end inside 64 KiB pieces as well as covering whole
    // ones. (Where the file system cannot punch holes the plain reads are checked.)
    for (auto [name, at, len] : {std::tuple{"u2", 0x28000L, 0x80000L}, std::tuple{"prog.bin", 0x12000L, 0x1E0000L}}) {
        const int fd = open((folder + "/" + name).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        (void)fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, len);
        close(fd);
    }
    const std::vector<uint8_t> u2 = read_file(folder + "/u2");
    ASSERT_EQ(ROMSET_NAND_SIZE, u2.size());
    ASSERT_TRUE(std::equal(spec.nand.begin(), spec.nand.end(), u2.begin()));

    std::string msg;
    EXPECT_TRUE(romset_verify(1, folder.c_str(), &msg, nullptr)) << msg;
    romset_loaded l;
    ASSERT_TRUE(romset_load(1, folder.c_str(), &l, &msg)) << msg;
    EXPECT_EQ(romset_game_by_index(1)->files[0].crc32, l.program_crc);
    EXPECT_TRUE(l.nand == u2);
    bool program_same = true;
    for (uint32_t a = 0; a < spec.program.size(); a++)
        program_same = program_same && program_byte(l, a) == spec.program[a];
    EXPECT_TRUE(program_same);
}

TEST_F(RomsetSets, LoadRefusesWhatDoesNotVerify)
{
    romset_loaded l;
    l.program.assign(4, 1);
    l.program_crc = 5;
    std::string msg;
    EXPECT_FALSE(romset_load(1, broken_folder.c_str(), &l, &msg));
    EXPECT_EQ("Tovel (ROM set 'tovel'): wrong size or CRC: u23", msg);
    EXPECT_TRUE(l.program.empty());
    EXPECT_TRUE(l.nand.empty());
    EXPECT_EQ(0u, l.program_crc);
}

// A FIFO is never waited on: named as the set it is refused like any file
// that is no archive; in a folder it is no file of the set, and a member that
// became one after the folder was listed cannot be read.
TEST_F(RomsetSets, AFifoIsRefusedWithoutWaitingForAWriter)
{
    const std::string fifo = dir + "/fifo.zip";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    std::string msg;
    bool ok = true;
    EXPECT_TRUE(got_through_without_a_writer(fifo, [&] { ok = romset_verify(2, fifo.c_str(), &msg, nullptr); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ("cannot open " + fifo, msg);
    romset_loaded l;
    EXPECT_TRUE(got_through_without_a_writer(fifo, [&] { ok = romset_load(2, fifo.c_str(), &l, &msg); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ("cannot open " + fifo, msg);
    EXPECT_TRUE(l.program.empty());

    const std::string folder = dir + "/fifo-member";
    ASSERT_EQ("", build_set(tovel, folder));
    const std::string u23 = folder + "/u23";
    ASSERT_EQ(0, unlink(u23.c_str()));
    ASSERT_EQ(0, mkfifo(u23.c_str(), 0644));
    EXPECT_TRUE(got_through_without_a_writer(u23, [&] { ok = romset_verify(1, folder.c_str(), &msg, nullptr); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ("Tovel (ROM set 'tovel'): missing u23", msg);

    // Listed as a file, then swapped for a FIFO: its CRC and its bytes are
    // refused (a CRC that cannot be taken stays 0).
    const std::string u24 = folder + "/u24";
    std::vector<romset_source> src = romset_open(folder.c_str());
    romset_entry *entry = romset_find(src, &romset_game_by_index(1)->files[3], nullptr);
    ASSERT_NE(nullptr, entry);
    ASSERT_EQ("u24", entry->name);
    ASSERT_FALSE(entry->crc_known);
    ASSERT_EQ(0, unlink(u24.c_str()));
    ASSERT_EQ(0, mkfifo(u24.c_str(), 0644));
    uint32_t crc = 1;
    EXPECT_TRUE(got_through_without_a_writer(u24, [&] { crc = romset_entry_crc(&src[0], entry); }));
    EXPECT_EQ(0u, crc);
    std::vector<uint8_t> bytes(3, 1);
    EXPECT_TRUE(got_through_without_a_writer(u24, [&] { ok = romset_read_entry(&src[0], entry, &bytes); }));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(bytes.empty());
}

// An archive whose directory is intact but whose member data is damaged
// verifies, and then fails to load.
TEST_F(RomsetSets, DamagedMemberFailsTheLoad)
{
    std::vector<uint8_t> zip = read_file(candorel_zip);
    ASSERT_FALSE(zip.empty());
    const char *member = "candorel_u4";
    size_t name_len = std::strlen(member);
    size_t data_at = 0;
    for (size_t i = 0; i + 30 + name_len < zip.size(); i++) {
        if (std::memcmp(&zip[i], "PK\x03\x04", 4) != 0)
            continue;
        size_t n = zip[i + 26] | zip[i + 27] << 8, extra = zip[i + 28] | zip[i + 29] << 8;
        if (n == name_len && std::memcmp(&zip[i + 30], member, n) == 0) {
            data_at = i + 30 + n + extra;
            break;
        }
    }
    ASSERT_NE(0u, data_at);
    for (size_t k = 0; k < 64; k++)
        zip[data_at + 200 + k] ^= 0xA5;
    std::string damaged = dir + "/damaged.zip";
    ASSERT_TRUE(write_file(damaged, zip));

    std::string msg;
    EXPECT_TRUE(romset_verify(2, damaged.c_str(), &msg, nullptr)) << msg;
    romset_loaded l;
    EXPECT_FALSE(romset_load(2, damaged.c_str(), &l, &msg));
    EXPECT_EQ("cannot read candorel_u4", msg);
    EXPECT_TRUE(l.program.empty());
    EXPECT_TRUE(l.sound.empty());
}

} // namespace
