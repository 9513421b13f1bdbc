// Path helpers, whole-file I/O, atomic writes, folder listings and the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/fe_files.h"

namespace {

struct TempDir : ::testing::Test {
    char root[64];
    void SetUp() override
    {
        std::strcpy(root, "/tmp/vtq-files-XXXXXX");
        ASSERT_NE(nullptr, mkdtemp(root));
    }
    void TearDown() override
    {
        std::string cmd = std::string("rm -rf ") + root;
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
    std::string at(const char *name) { return std::string(root) + "/" + name; }
};

std::string dirname_of(const char *path)
{
    char out[FE_MAX_PATH];
    fe_path_dirname(path, out, sizeof out);
    return out;
}

} // namespace

TEST(FePaths, JoinBasenameDirname)
{
    char out[FE_MAX_PATH];
    EXPECT_TRUE(fe_path_join(out, sizeof out, "/a/b/", "c"));
    EXPECT_STREQ("/a/b/c", out);
    EXPECT_TRUE(fe_path_join(out, sizeof out, "/a/b", "c"));
    EXPECT_STREQ("/a/b/c", out);
    EXPECT_TRUE(fe_path_join(out, sizeof out, "C:\\roms\\", "x.zip"));
    EXPECT_STREQ("C:\\roms\\x.zip", out);
    char small[8];
    EXPECT_FALSE(fe_path_join(small, sizeof small, "/long/dir", "name"));
    EXPECT_STREQ("/long/d", small);

    EXPECT_STREQ("x.zip", fe_path_basename("/a/b/x.zip"));
    EXPECT_STREQ("x.zip", fe_path_basename("a\\x.zip"));
    EXPECT_STREQ("x.zip", fe_path_basename("x.zip"));

    const struct {
        const char *path, *parent;
    } cases[] = {
        {"/a/b/c", "/a/b"}, {"/file", "/"},    {"X:/file", "X:/"}, {"X:\\file", "X:\\"},
        {"file", ""},       {"/a/b/", "/a/b"}, {"a\\b", "a"},      {"/", "/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.parent, dirname_of(c.path)) << c.path;
}

using FeFiles = TempDir;

TEST_F(FeFiles, MakeDirsReadAndAtomicWrite)
{
    std::string deep = at("one/two/three/");
    EXPECT_TRUE(fe_make_dirs(deep.c_str()));
    EXPECT_TRUE(fe_is_dir(at("one/two/three").c_str()));
    EXPECT_TRUE(fe_make_dirs(deep.c_str())); // already there

    std::string file = at("one/data.bin");
    const char payload[] = "abc\0def";
    EXPECT_TRUE(fe_write_file_atomic(file.c_str(), payload, sizeof payload));
    EXPECT_TRUE(fe_is_file(file.c_str()));
    EXPECT_FALSE(fe_is_dir(file.c_str()));
    EXPECT_FALSE(fe_is_file((file + ".tmp").c_str()));
    size_t len = 0;
    char *data = fe_read_file(file.c_str(), &len);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(sizeof payload, len);
    EXPECT_EQ(0, std::memcmp(payload, data, len));
    EXPECT_EQ(0, data[len]);
    std::free(data);
    EXPECT_EQ(nullptr, fe_read_file(at("missing").c_str(), &len));

    // A failing rename (the target is a folder) leaves no .tmp file and the folder as it was.
    std::string target = at("one/two");
    EXPECT_FALSE(fe_write_file_atomic(target.c_str(), payload, 3));
    EXPECT_FALSE(fe_is_file((target + ".tmp").c_str()));
    EXPECT_TRUE(fe_is_dir(at("one/two/three").c_str()));
}

TEST_F(FeFiles, ListingGrowsSortsAndHidesDotEntries)
{
    for (int i = 0; i < 190; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d", i % 2 ? "File" : "file", i);
        FILE *f = std::fopen(at(name).c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fclose(f);
    }
    for (const char *d : {"zdir", "Adir", "mdir", ".hidden"})
        ASSERT_EQ(0, mkdir(at(d).c_str(), 0755));
    FILE *f = std::fopen(at(".dotfile").c_str(), "w");
    std::fclose(f);

    fe_dir_entry *entries = nullptr;
    int n = fe_list_dir(root, &entries);
    ASSERT_EQ(193, n);
    EXPECT_STREQ("Adir", entries[0].name);
    EXPECT_STREQ("mdir", entries[1].name);
    EXPECT_STREQ("zdir", entries[2].name);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(1, entries[i].is_dir);
    for (int i = 3; i < n; i++) {
        EXPECT_EQ(0, entries[i].is_dir);
        EXPECT_NE('.', entries[i].name[0]);
        if (i > 3) {
            EXPECT_LT(strcasecmp(entries[i - 1].name, entries[i].name), 0);
        }
    }
    std::free(entries);
    EXPECT_EQ(-1, fe_list_dir(at("nope").c_str(), &entries));
}

TEST_F(FeFiles, LogWritesStampedLinesToTheFile)
{
    std::string path = at("frontend.log");
    fe_log_open(path.c_str());
    fe_log("hello %d", 42);
    fe_log("%s", std::string(3000, 'x').c_str()); // cut at the buffer
    fe_log_close();
    size_t len = 0;
    char *text = fe_read_file(path.c_str(), &len);
    ASSERT_NE(nullptr, text);
    // "[HH:MM:SS] hello 42\n"
    ASSERT_GT(len, 21u);
    EXPECT_EQ('[', text[0]);
    EXPECT_EQ(':', text[3]);
    EXPECT_EQ(':', text[6]);
    EXPECT_EQ(0, std::strncmp(text + 9, "] hello 42\n", 11));
    EXPECT_EQ(20u + 11 + 2047 + 1, len);
    std::free(text);
}
