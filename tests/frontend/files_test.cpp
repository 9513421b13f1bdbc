// Path helpers, whole-file I/O, atomic writes, folder listings and the log.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frontend/fe_files.h"
#include "tests/frontend/scratch.h"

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

    // A target that is a folder is refused: no .tmp file, the folder as it was.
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

namespace {

std::string slurp(const std::string &path)
{
    size_t len = 0;
    char *data = fe_read_file(path.c_str(), &len);
    std::string out = data ? std::string(data, len) : std::string("<unreadable>");
    std::free(data);
    return out;
}

std::string listing(const std::string &dir)
{
    fe_dir_entry *entries = nullptr;
    int n = fe_list_dir(dir.c_str(), &entries);
    std::string out;
    for (int i = 0; i < n; i++)
        out += std::string(entries[i].name) + (entries[i].is_dir ? "/ " : " ");
    std::free(entries);
    return out;
}

} // namespace

TEST_F(FeFiles, ReadFileRefusesWhatIsNotARegularFile)
{
    ASSERT_EQ(0, mkfifo(at("fifo").c_str(), 0644));
    const struct {
        std::string path;
        int err;
    } refused[] = {{root, EISDIR}, {at("fifo"), EINVAL}, {"/dev/zero", EINVAL}, {"/dev/null", EINVAL}};
    for (const auto &r : refused) {
        size_t len = 99;
        errno = 0;
        EXPECT_EQ(nullptr, fe_read_file(r.path.c_str(), &len)) << r.path;
        EXPECT_EQ(r.err, errno) << r.path;
        EXPECT_EQ(99u, len);
    }
    FILE *f = std::fopen(at("empty").c_str(), "w");
    std::fclose(f);
    size_t len = 99;
    char *data = fe_read_file(at("empty").c_str(), &len);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0u, len);
    EXPECT_EQ(0, data[0]);
    std::free(data);
}

// Each failure leaves the old file byte for byte and no temporary behind.
TEST_F(FeFiles, AtomicWriteUnderInjectedFailures)
{
    const std::string old_data("old\0contents\n", 13), new_data(4096, 'n');
    const std::string target = at("target.bin"), tmp = target + ".tmp";
    auto fresh = [&] {
        ASSERT_EQ(0, std::system(("rm -rf " + target + " " + tmp + " " + at("other")).c_str()));
        ASSERT_TRUE(fe_write_file_atomic(target.c_str(), old_data.data(), old_data.size()));
    };

    // The temporary's name is taken by a folder, empty or not: nothing of
    // ours is created, the folder stays as it was.
    for (bool filled : {false, true}) {
        fresh();
        ASSERT_EQ(0, mkdir(tmp.c_str(), 0755));
        if (filled) {
            FILE *f = std::fopen((tmp + "/keep").c_str(), "w");
            std::fclose(f);
        }
        EXPECT_FALSE(fe_write_file_atomic(target.c_str(), new_data.data(), new_data.size()));
        EXPECT_EQ(old_data, slurp(target));
        EXPECT_TRUE(fe_is_dir(tmp.c_str()));
        EXPECT_EQ(filled ? "keep " : "", listing(tmp));
        ASSERT_EQ(0, std::system(("rm -rf " + tmp).c_str()));
    }

    // The target is a folder with something in it: it is not replaced.
    fresh();
    ASSERT_TRUE(fe_make_dirs(at("other/sub").c_str()));
    EXPECT_FALSE(fe_write_file_atomic(at("other").c_str(), new_data.data(), new_data.size()));
    EXPECT_FALSE(fe_is_file(at("other.tmp").c_str()));
    EXPECT_EQ("sub/ ", listing(at("other")));

    // The disk is full: a file size limit makes the write fail part way, in a
    // child process so that the limit does not outlive the case.
    fresh();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(fe_write_file_atomic(target.c_str(), new_data.data(), new_data.size()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(old_data, slurp(target));
    EXPECT_FALSE(fe_is_file(tmp.c_str()));

    // No folder around the target: the temporary cannot be made.
    EXPECT_FALSE(fe_write_file_atomic(at("missing/x.bin").c_str(), "x", 1));
    EXPECT_FALSE(fe_write_file_atomic("", "x", 1));

    EXPECT_EQ("target.bin ", listing(root));
}

// A temporary left where ours goes is removed, never written through: a link
// there could point anywhere (a file of the user's, or /dev/full).
TEST_F(FeFiles, AtomicWriteNeverFollowsAPlantedTemporary)
{
    const std::string target = at("target.bin"), tmp = target + ".tmp", victim = at("victim");
    FILE *f = std::fopen(victim.c_str(), "w");
    std::fputs("victim", f);
    std::fclose(f);
    for (const std::string &link_to : {victim, std::string("/dev/full")}) {
        ASSERT_EQ(0, symlink(link_to.c_str(), tmp.c_str()));
        EXPECT_TRUE(fe_write_file_atomic(target.c_str(), "fresh", 5)) << link_to;
        EXPECT_EQ("fresh", slurp(target));
        EXPECT_EQ("victim", slurp(victim));
        struct stat st;
        EXPECT_NE(0, lstat(tmp.c_str(), &st));
        std::remove(target.c_str());
    }
    // A stale file of our own name from a write that was cut short.
    f = std::fopen(tmp.c_str(), "w");
    std::fputs("half a write", f);
    std::fclose(f);
    EXPECT_TRUE(fe_write_file_atomic(target.c_str(), "whole", 5));
    EXPECT_EQ("whole", slurp(target));
    EXPECT_FALSE(fe_is_file(tmp.c_str()));
}

// Paths that do not fit their buffers make the operation fail; nothing is
// done under a shortened name.
TEST_F(FeFiles, PathsThatWouldBeCutFail)
{
    std::string dir = root;
    while (dir.size() < 1800)
        dir += "/" + std::string(200, 'd');
    ASSERT_EQ(0, std::system(("mkdir -p " + dir).c_str()));
    std::string target = dir + "/" + std::string(FE_MAX_PATH - 4 - dir.size(), 'f'); // "%s.tmp" needs 2049 bytes
    ASSERT_EQ(size_t(FE_MAX_PATH - 3), target.size());
    EXPECT_FALSE(fe_write_file_atomic(target.c_str(), "x", 1));
    EXPECT_EQ("", listing(dir));

    std::string too_long = dir + "/" + std::string(FE_MAX_PATH, 'm');
    EXPECT_FALSE(fe_make_dirs(too_long.c_str()));
    EXPECT_EQ("", listing(dir));

    char out[16];
    EXPECT_FALSE(fe_path_dirname("/a/longer/parent/name", out, sizeof out));
    EXPECT_STREQ("", out);
    char same[32] = "/a/b/c";
    EXPECT_TRUE(fe_path_dirname(same, same, sizeof same)); // in place
    EXPECT_STREQ("/a/b", same);

    // The real path does not fit: the given path is kept whole, or nothing.
    std::string link = at("l");
    ASSERT_EQ(0, symlink(dir.c_str(), link.c_str()));
    char real[64];
    EXPECT_TRUE(fe_real_path(link.c_str(), real, sizeof real));
    EXPECT_EQ(link, real);
    char tiny[4];
    EXPECT_FALSE(fe_real_path(link.c_str(), tiny, sizeof tiny));
    EXPECT_STREQ("", tiny);
    char in_place[FE_MAX_PATH];
    std::snprintf(in_place, sizeof in_place, "%s/../%s", root, fe_path_basename(root));
    EXPECT_TRUE(fe_real_path(in_place, in_place, sizeof in_place));
    EXPECT_STREQ(root, in_place);

    const char *old_home = std::getenv("HOME");
    std::string saved = old_home ? old_home : "";
    setenv("HOME", std::string(600, 'h').c_str(), 1);
    char home[512];
    EXPECT_FALSE(fe_home_dir(home, sizeof home));
    fe_dir_entry *places = nullptr;
    int n = fe_list_places(&places);
    for (int i = 0; i < n; i++)
        EXPECT_NE('h', places[i].name[0]);
    std::free(places);
    if (old_home)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

namespace {

size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

mode_t type_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

} // namespace

// The log is never written through a link planted under its name, nor into a
// FIFO or a folder: it then goes to standard error alone, which says so once.
TEST_F(FeFiles, LogGoesOnlyToAFileOfItsOwn)
{
    const std::string victim = at("victim"), linked = at("linked.log"), dangling = at("dangling.log"),
                      fifo = at("fifo.log"), folder = at("folder.log");
    FILE *f = std::fopen(victim.c_str(), "w");
    std::fputs("precious", f);
    std::fclose(f);
    ASSERT_EQ(0, symlink(victim.c_str(), linked.c_str()));
    ASSERT_EQ(0, symlink(at("made-through-a-link").c_str(), dangling.c_str()));
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    // A reader on the FIFO, so that opening it for writing does not wait.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (const std::string &path : {linked, dangling, fifo, folder}) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStderr();
        fe_log_open(path.c_str());
        fe_log("line %d", 1);
        fe_log("line %d", 2);
        fe_log_close();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(1u, count_of(err, path + " is a link or not a regular file")) << err;
        EXPECT_EQ(1u, count_of(err, "] line 2\n")) << err;
    }
    EXPECT_EQ("precious", slurp(victim));
    EXPECT_EQ(mode_t(S_IFLNK), type_of(linked));
    EXPECT_EQ(0u, type_of(at("made-through-a-link")));
    char buf[64];
    EXPECT_LE(read(reader, buf, sizeof buf), 0);
    close(reader);

    // A file of its own is written, and nothing is said.
    ::testing::internal::CaptureStderr();
    fe_log_open(at("frontend.log").c_str());
    fe_log("line %d", 3);
    fe_log_close();
    EXPECT_EQ(0u, count_of(::testing::internal::GetCapturedStderr(), "not a regular file"));
    EXPECT_EQ(1u, count_of(slurp(at("frontend.log")), "] line 3\n"));
}

// Only a file or a link is replaced: a folder, a FIFO or a socket under the
// target's name is refused before anything is written and stays as it was;
// a link is replaced itself, never followed.
TEST_F(FeFiles, AtomicWriteReplacesOnlyAFileOrALink)
{
    const std::string fifo = at("fifo"), socket_path = at("socket"), folder = at("folder");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    const int sock = bound_socket(socket_path);
    ASSERT_GE(sock, 0);
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    const struct {
        std::string path;
        mode_t type;
    } refused[] = {{fifo, S_IFIFO}, {socket_path, S_IFSOCK}, {folder, S_IFDIR}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.path);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(fe_write_file_atomic(r.path.c_str(), "data", 4));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find(r.path + " is not a regular file")) << err;
        EXPECT_EQ(r.type, type_of(r.path));
        EXPECT_EQ(0u, type_of(r.path + ".tmp"));
    }
    close(sock);

    const std::string victim = at("victim"), linked = at("linked");
    ASSERT_TRUE(fe_write_file_atomic(victim.c_str(), "victim", 6));
    ASSERT_EQ(0, symlink(victim.c_str(), linked.c_str()));
    EXPECT_TRUE(fe_write_file_atomic(linked.c_str(), "fresh", 5));
    EXPECT_EQ(mode_t(S_IFREG), type_of(linked));
    EXPECT_EQ("fresh", slurp(linked));
    EXPECT_EQ("victim", slurp(victim));
}
