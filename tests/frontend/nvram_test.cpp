// NVRAM files: when they are written, that the blob is stored whole and
// atomically, and what a restore accepts, refuses and reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/fe_nvram.h"
#include "tests/frontend/run_support.h"

namespace {

struct Nvram : ::testing::Test {
    scratch_dir dir;
    std::string file, log;
    void SetUp() override
    {
        fake_reset();
        fake_app_setup(dir.path);
        file = std::string(fe_app.nvram_dir) + "/fakegame-1234ABCD.nv";
        log = dir.at("frontend.log");
        fe_log_open(log.c_str());
    }
    void TearDown() override
    {
        fe_log_close();
        fake_app_teardown();
    }
    std::string logged() { return read_text(log); }
};

std::vector<uint8_t> blob(size_t size, uint8_t seed)
{
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; i++)
        b[i] = uint8_t(seed + i * 7);
    return b;
}

// The first 520 bytes of a file of `size` bytes (empty when it has another size).
std::vector<uint8_t> head(const std::string &path, off_t size)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || st.st_size != size)
        return {};
    std::vector<uint8_t> bytes(520);
    FILE *f = std::fopen(path.c_str(), "rb");
    const size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    if (f)
        std::fclose(f);
    bytes.resize(got);
    return bytes;
}

TEST_F(Nvram, WrittenFirstTimeThenOnlyWhenTheBoardReportsAChange)
{
    fake.nvram = blob(520, 1);
    char path[FE_MAX_PATH];
    ASSERT_TRUE(fe_nvram_path(path, sizeof path));
    EXPECT_EQ(file, path);

    fe_nvram_save(); // no file yet: written although nothing changed
    EXPECT_EQ(read_bytes(file), fake.nvram);

    fake.nvram = blob(520, 2);
    fe_nvram_save();
    EXPECT_EQ(read_bytes(file), blob(520, 1));
    fake.nvram_changed = true;
    fe_nvram_save();
    EXPECT_EQ(read_bytes(file), fake.nvram);

    // An adapter without the change report writes only a missing file.
    fe_app.adapter_copy.nvram_changed = nullptr;
    fake.nvram = blob(520, 3);
    fe_nvram_save();
    EXPECT_EQ(read_bytes(file), blob(520, 2));
    ::unlink(file.c_str());
    fe_nvram_save();
    EXPECT_EQ(read_bytes(file), fake.nvram);

    // Nothing without a ROM, without get_nvram, or when the adapter has nothing.
    ::unlink(file.c_str());
    fe_app.rom_loaded = 0;
    fe_nvram_save();
    fe_app.rom_loaded = 1;
    fake.nvram.clear();
    fe_nvram_save();
    EXPECT_FALSE(fe_is_file(file.c_str()));
}

TEST_F(Nvram, ALargeBlobIsStoredWhole)
{
    // Far beyond a megabyte: every NAND block changed would not fit otherwise.
    fake.nvram = blob(520 + 40 * (4 + 135168), 9);
    fe_nvram_save();
    EXPECT_EQ(read_bytes(file), fake.nvram);
    EXPECT_GT(fake.nvram.size(), size_t(1) << 20);
}

TEST_F(Nvram, AFailedWriteIsLoggedAndLeavesNothingHalfWritten)
{
    // The target is a folder: it cannot be replaced.
    ASSERT_EQ(0, ::mkdir(file.c_str(), 0755));
    fake.nvram = blob(600, 4);
    fe_nvram_save();
    EXPECT_NE(logged().find("NVRAM save failed: " + file), std::string::npos) << logged();
    EXPECT_FALSE(fe_is_file((file + ".tmp").c_str()));
    EXPECT_TRUE(fe_is_dir(file.c_str()));
}

TEST_F(Nvram, RestoreHandsTheFileBackAndReportsWhatItRefuses)
{
    // No file: nothing said, nothing handed over.
    fe_nvram_restore();
    EXPECT_EQ(fake.set_nvram_calls, 0);
    EXPECT_EQ(logged(), "");

    write_bytes(file, blob(700, 5));
    fe_nvram_restore();
    EXPECT_EQ(fake.nvram_given, blob(700, 5));
    EXPECT_NE(logged().find("NVRAM restored from " + file), std::string::npos);

    fake.set_nvram_ok = false;
    write_bytes(file, blob(300, 6));
    fe_nvram_restore();
    EXPECT_NE(logged().find("NVRAM file " + file + " ignored (unexpected size 300)"), std::string::npos);
    EXPECT_TRUE(fe_is_file(file.c_str())); // kept until the next save replaces it
}

// A file the boot could not use is kept as "<name>.bad" before the first save
// replaces it, once; what the flag says belongs to that file alone.
TEST_F(Nvram, ARefusedFileIsKeptBeforeTheFirstSaveReplacesIt)
{
    const std::string bad = file + ".bad";
    const std::vector<uint8_t> refused = blob(520, 7);
    fake.nvram_changed = true;
    fake.nvram = blob(520, 8);
    struct Case {
        const char *name;
        bool adapter_refuses;
        bool older_bad; // a .bad of an earlier refusal is there
    } cases[] = {
        {"refused by the adapter", true, false},
        {"refused again: the older copy is replaced", true, true},
        {"oversized", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(bad.c_str());
        write_bytes(file, refused);
        if (!c.adapter_refuses) { // sparse: no disk space is used
            ASSERT_EQ(0, ::truncate(file.c_str(), off_t(FE_NVRAM_BLOB_MAX) + 1));
        }
        const off_t size = c.adapter_refuses ? off_t(refused.size()) : off_t(FE_NVRAM_BLOB_MAX) + 1;
        if (c.older_bad)
            write_bytes(bad, blob(100, 9));
        fake.set_nvram_ok = !c.adapter_refuses;
        fe_nvram_restore();

        fe_nvram_save();
        EXPECT_EQ(read_bytes(file), fake.nvram);
        EXPECT_EQ(head(bad, size), refused);
        EXPECT_NE(logged().find("NVRAM file " + file + " was not usable; kept as " + bad), std::string::npos);
        // Later saves replace the game's own file only.
        fake.nvram = blob(520, 10);
        fe_nvram_save();
        EXPECT_EQ(read_bytes(file), fake.nvram);
        EXPECT_EQ(head(bad, size), refused);
        fake.nvram = blob(520, 8);
    }

    // A boot that uses its file, or finds none, clears the flag.
    for (bool file_there : {true, false}) {
        SCOPED_TRACE(file_there ? "used" : "no file");
        ::unlink(bad.c_str());
        write_bytes(file, refused);
        fake.set_nvram_ok = false;
        fe_nvram_restore();
        fake.set_nvram_ok = true;
        if (!file_there)
            ::unlink(file.c_str());
        fe_nvram_restore();
        if (!file_there)
            write_bytes(file, refused);
        fe_nvram_save();
        EXPECT_EQ(read_bytes(file), fake.nvram);
        EXPECT_FALSE(fe_is_file(bad.c_str()));
    }

    // Another version's file (after a switch to it) is not the refused one.
    write_bytes(file, refused);
    fake.set_nvram_ok = false;
    fe_nvram_restore();
    fe_app.adapter_copy.id = "othergame";
    char other[FE_MAX_PATH];
    ASSERT_TRUE(fe_nvram_path(other, sizeof other));
    write_bytes(other, blob(520, 11));
    fe_nvram_save();
    EXPECT_EQ(read_bytes(other), fake.nvram);
    EXPECT_FALSE(fe_is_file((std::string(other) + ".bad").c_str()));
    EXPECT_FALSE(fe_is_file(bad.c_str()));
}

// Where no copy can be made the refused file is not replaced: the save is
// put off and said why. Whatever stands in the copy's way stays as it was.
TEST_F(Nvram, ARefusedFileThatCannotBeKeptIsNotReplaced)
{
    const std::string bad = file + ".bad";
    const struct {
        const char *what;
        std::string at;
        mode_t type;
    } blocked[] = {
        // Neither a second name nor a written copy can be made.
        {"a folder at the copy's temporary name", bad + ".tmp", S_IFDIR},
        // Neither may be put in place of these.
        {"a FIFO at the copy's name", bad, S_IFIFO},
        {"a socket at the copy's name", bad, S_IFSOCK},
    };
    uint8_t seed = 12;
    for (const auto &b : blocked) {
        SCOPED_TRACE(b.what);
        const std::vector<uint8_t> refused = blob(520, seed++);
        write_bytes(file, refused);
        ::unlink(bad.c_str());
        fake.set_nvram_ok = false;
        fe_nvram_restore();
        int sock = -1;
        if (b.type == S_IFDIR) {
            ASSERT_EQ(0, ::mkdir(b.at.c_str(), 0755));
        } else if (b.type == S_IFIFO) {
            ASSERT_EQ(0, ::mkfifo(b.at.c_str(), 0644));
        } else {
            sock = bound_socket(b.at);
            ASSERT_GE(sock, 0);
        }
        fake.nvram_changed = true;
        fake.nvram = blob(520, seed++);
        fe_nvram_save();
        EXPECT_EQ(read_bytes(file), refused);
        EXPECT_NE(logged().find("NVRAM file " + file + " was not usable and could not be kept as " + bad),
                  std::string::npos)
            << logged();
        struct stat st;
        ASSERT_EQ(0, ::lstat(b.at.c_str(), &st));
        EXPECT_EQ(b.type, st.st_mode & S_IFMT);
        // Once the way is clear the next save keeps it and goes on.
        if (sock >= 0)
            ::close(sock);
        ASSERT_EQ(0, b.type == S_IFDIR ? ::rmdir(b.at.c_str()) : ::unlink(b.at.c_str()));
        fe_nvram_save();
        EXPECT_EQ(read_bytes(bad), refused);
        EXPECT_EQ(read_bytes(file), fake.nvram);
    }
}

TEST_F(Nvram, FilesThatCannotBeABlobAreNeverRead)
{
    // Larger than any blob: refused on its size alone (a sparse file, not read).
    {
        FILE *f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ASSERT_EQ(0, ::truncate(file.c_str(), off_t(FE_NVRAM_BLOB_MAX) + 1));
    }
    fe_nvram_restore();
    EXPECT_EQ(fake.set_nvram_calls, 0);
    EXPECT_NE(logged().find("ignored (unexpected size " + std::to_string(FE_NVRAM_BLOB_MAX + 1) + ")"),
              std::string::npos)
        << logged();

    ::unlink(file.c_str());
    ASSERT_EQ(0, ::mkdir(file.c_str(), 0755));
    fe_nvram_restore();
    EXPECT_EQ(fake.set_nvram_calls, 0);
    EXPECT_NE(logged().find("NVRAM file " + file + " ignored (not a regular file)"), std::string::npos);

    // Without set_nvram nothing is looked at.
    fe_app.adapter_copy.set_nvram = nullptr;
    fe_nvram_restore();
    EXPECT_EQ(fake.set_nvram_calls, 0);
}

} // namespace
