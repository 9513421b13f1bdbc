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

// Every rule is the first to skip at least one failed case (no rule is dead
// or hidden behind another), and a rule that tests only the initial state
// selects no case that passes, so it names exactly the cases that differ.
TEST(VectorSkips, EveryRuleSkipsFailedCasesOnly)
{
    std::vector<vec_skip_rule> rules;
    char err[256];
    ASSERT_TRUE(vec_read_skips(VTQ_SH4VEC_SKIPS, &rules, err, sizeof err)) << err;
    std::unique_ptr<sh_cpu> cpu(new sh_cpu);
    vec_runner_init(cpu.get());
    std::vector<int> first_for(rules.size(), 0);
    for (const fs::directory_entry &e : fs::directory_iterator(VTQ_VECTOR_DIR)) {
        const std::string name = e.path().filename().string();
        if (!vec_file_name_valid(name))
            continue;
        const std::string pattern = vec_file_pattern(name);
        std::vector<vec_case> cases;
        ASSERT_TRUE(vec_read_file(e.path().c_str(), &cases, err, sizeof err)) << name << ": " << err;
        for (size_t i = 0; i < cases.size(); i++) {
            vec_result result;
            const bool failed = !vec_run_case(cpu.get(), cases[i], &result).empty();
            for (const vec_skip_rule &rule : rules) {
                if (!vec_skip_condition_needs_result(rule.condition) && vec_skip_match({rule}, pattern, cases[i])) {
                    EXPECT_TRUE(failed) << name << " case " << i << " passes but is selected (" << rule.reason << ")";
                }
            }
            if (!failed)
                continue;
            for (size_t r = 0; r < rules.size(); r++) {
                if (vec_skip_match({rules[r]}, pattern, cases[i], &result)) {
                    first_for[r]++;
                    break;
                }
            }
        }
    }
    for (size_t r = 0; r < rules.size(); r++)
        EXPECT_GT(first_for[r], 0) << "rule " << rules[r].pattern << " " << rules[r].condition << " skips nothing";
}

TEST(VectorSkips, DifferenceKindsAcceptOnlyTheirOwnDifference)
{
    struct row {
        const char *kind;
        bool pair;                 // FPSCR.PR set: FR2:FR3 is one value
        uint32_t want_hi, want_lo; // expected FR2, FR3
        uint32_t got_hi, got_lo;   // the core's FR2, FR3
        bool accepted;
    };
    constexpr uint32_t I2 = 0xC1200000, I3 = 0x00000007; // initial FR2, FR3
    const row rows[] = {
        {"toward_zero", false, 0x3F800000, I3, 0x3F800001, I3, true},
        {"toward_zero", false, 0xBF800000, I3, 0xBF800001, I3, true},
        {"toward_zero", false, 0x3F800001, I3, 0x3F800000, I3, false}, // away from zero
        {"toward_zero", false, 0x3F800000, I3, 0x3F800002, I3, false},
        {"toward_zero", false, 0x7F7FFFFF, I3, 0x7F800000, I3, true}, // overflow: largest finite, not infinity
        {"toward_zero", true, 0x3FF00000, 0xFFFFFFFF, 0x3FF00001, 0x00000000, true},
        {"toward_zero", false, 0x3FF00000, 0xFFFFFFFF, 0x3FF00001, 0x00000000, false}, // as two singles
        {"nan", false, 0x7FC00000, I3, 0xFFC00000, I3, true},
        {"nan", false, 0x7FC00000, I3, 0x7F800000, I3, false},
        {"nan", true, 0x7FF80000, 0, 0x7FF00000, 1, true},
        {"denormal", false, 0x80000000, I3, 0x80000001, I3, true},
        {"denormal", false, 0x00000000, I3, 0x3F800000, I3, false},
        {"kept", false, 0x7FC00000, I3, I2, I3, true},
        {"kept", false, 0x7FC00000, I3, 0x3F800000, I3, false},
        {"kept", false, 0x3F800000, I3, I2, I3, false},
        {"ulps", false, 0x3F800000, I3, 0x3F800004, I3, true},
        {"ulps", false, 0x3F800005, I3, 0x3F800000, I3, false},
        {"ulps", false, 0x3F800000, I3, 0xBF800000, I3, false},
        {"fr_only", false, 0x3F800000, I3, 0x12345678, I3, true},
        {"saturated", false, 0x3F800000, I3, 0x3F800001, I3, false},
    };
    for (const row &r : rows) {
        vec_case c{};
        c.opcodes[1] = 0xF200; // FADD FR0,FR2
        c.initial.fpscr = c.final.fpscr = r.pair ? 0x00080000 : 0;
        c.initial.fr[2] = I2;
        c.initial.fr[3] = I3;
        c.final = c.initial;
        c.final.fr[2] = r.want_hi;
        c.final.fr[3] = r.want_lo;
        vec_result result{c.final, true};
        result.state.fr[2] = r.got_hi;
        result.state.fr[3] = r.got_lo;
        const std::string what = std::string(r.kind) + (r.pair ? " pair " : " ") + std::to_string(&r - rows);
        EXPECT_EQ(vec_diff_matches(r.kind, c, result), r.accepted) << what;
        // Any other register that differs, or a bus that did not match, fails every kind.
        vec_result other = result;
        other.state.r[0] ^= 1;
        EXPECT_FALSE(vec_diff_matches(r.kind, c, other)) << what;
        other = result;
        other.bus_matched = false;
        EXPECT_FALSE(vec_diff_matches(r.kind, c, other)) << what;
    }

    vec_case c{};
    vec_result result{c.final, true};
    EXPECT_FALSE(vec_diff_matches("fr_only", c, result)) << "nothing differs";
    result.state.xf[0] = 1;
    EXPECT_FALSE(vec_diff_matches("fr_only", c, result)) << "XF differs";
    for (const uint32_t expected : {0x7FFFFFFFu, 0x7FFFFF80u, 0x7FFFFFFEu}) {
        c.final.fpul = expected;
        result = {c.final, true};
        result.state.fpul = 0x80000000;
        EXPECT_EQ(vec_diff_matches("saturated", c, result), expected != 0x7FFFFFFE) << std::hex << expected;
    }
    EXPECT_TRUE(vec_diff_kind_valid("kept"));
    EXPECT_FALSE(vec_diff_kind_valid("close"));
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
    c.initial.fpscr = 0x00040001;
    c.initial.fr[3] = 0x80000000;
    EXPECT_TRUE(match("fpscr&3=1+frn&80000000=80000000"));
    EXPECT_FALSE(match("frm&80000000=80000000"));
    // A diff test holds only for the result of a run that failed.
    EXPECT_TRUE(vec_skip_condition_valid("fpscr&3=1+diff=nan"));
    EXPECT_TRUE(vec_skip_condition_needs_result("fpscr&3=1+diff=nan"));
    EXPECT_FALSE(vec_skip_condition_needs_result("fpscr&3=1"));
    EXPECT_FALSE(match("diff=fr_only"));
    c.final = c.initial;
    vec_result result{c.final, true};
    result.state.fr[0] = 1;
    EXPECT_TRUE(vec_skip_match({{"p", "diff=fr_only", "why"}}, "p", c, &result));
    for (const char *bad : {"", "sr", "sr&1", "pc&1=1", "sr&xyz=1", "sr&1=123456789", "sr=1&1", "diff=close"})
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
