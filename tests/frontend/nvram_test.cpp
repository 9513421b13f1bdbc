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
    // The target is a folder: the rename over it fails.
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
