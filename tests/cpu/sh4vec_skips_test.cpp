// The vector skip list: every case a rule skips is one this core runs
// differently (so the list skips exactly the documented differences), and
// the file and condition readers refuse what they cannot use.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/sh4vec/vector_file.h"
#include "tools/sh4vec/vector_run.h"

namespace {

namespace fs = std::filesystem;

TEST(VectorSkips, EveryCaseARuleSkipsWouldFail)
{
    std::vector<vec_skip_rule> rules;
    char err[256];
    ASSERT_TRUE(vec_read_skips(VTQ_SH4VEC_SKIPS, &rules, err, sizeof err)) << err;
    std::unique_ptr<sh_cpu> cpu(new sh_cpu);
    vec_runner_init(cpu.get());
    for (const vec_skip_rule &rule : rules) {
        // A trailing '*' marks a whole category that is not built yet.
        if (rule.pattern.back() == '*')
            continue;
        int matched = 0;
        for (const fs::directory_entry &e : fs::directory_iterator(std::string(VTQ_SHARED_DIR) + "/sh4-vectors")) {
            const std::string name = e.path().filename().string();
            if (vec_file_pattern(name) != rule.pattern)
                continue;
            std::vector<vec_case> cases;
            ASSERT_TRUE(vec_read_file(e.path().c_str(), &cases, err, sizeof err)) << name << ": " << err;
            for (size_t i = 0; i < cases.size(); i++) {
                if (!vec_skip_match({rule}, rule.pattern, cases[i]))
                    continue;
                matched++;
                EXPECT_FALSE(vec_run_case(cpu.get(), cases[i]).empty())
                    << name << " case " << i << " passes but is skipped (" << rule.reason << ")";
            }
        }
        EXPECT_GT(matched, 0) << "rule " << rule.pattern << " skips nothing";
    }
}

TEST(VectorSkips, ConditionsSelectOnTheInitialState)
{
    vec_case c{};
    c.opcodes[1] = 0x430E; // LDC R3,SR
    c.initial.r[3] = 0x20000000;
    c.initial.sr = 0x40000000;
    const auto match = [&](const char *condition) { return vec_skip_match({{"p", condition, "why"}}, "p", c); };
    EXPECT_TRUE(match("all"));
    EXPECT_TRUE(match("rn&60000000=20000000"));
    EXPECT_FALSE(match("rn&60000000!=20000000"));
    EXPECT_TRUE(match("rn^sr&60000000=60000000"));
    EXPECT_TRUE(match("sr&1=1|op&800=0"));
    EXPECT_FALSE(match("sr&1=1|op&800=0+rn&1=1"));
    EXPECT_FALSE(vec_skip_match({{"q", "all", "why"}}, "p", c));
    EXPECT_TRUE(vec_skip_match({{"0100*", "all", "why"}}, "0100mmmm00001110", c));
    for (const char *bad : {"", "sr", "sr&1", "pc&1=1", "sr&xyz=1", "sr&1=123456789", "sr=1&1"})
        EXPECT_FALSE(vec_skip_condition_valid(bad)) << bad;
}

TEST(VectorFiles, ShortOrMalformedFilesAreRefused)
{
    const std::string path = testing::TempDir() + "/vectors.json.bin";
    std::vector<vec_case> cases;
    char err[256];
    {
        std::ofstream f(path, std::ios::binary);
        const uint32_t size = 756;
        f.write(reinterpret_cast<const char *>(&size), 4);
        f.write(std::string(100, '\0').data(), 100);
    }
    EXPECT_FALSE(vec_read_file(path.c_str(), &cases, err, sizeof err));
    EXPECT_NE(std::string(err).find("malformed case 0"), std::string::npos);
    EXPECT_FALSE(vec_read_file((path + ".missing").c_str(), &cases, err, sizeof err));
    std::remove(path.c_str());
}

} // namespace
