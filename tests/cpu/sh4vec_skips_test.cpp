// The vector skip list: every rule names the registers (and bits) where a
// case may differ and how, so a rule skips exactly the documented difference
// and a new fault elsewhere still fails the case; and the file and condition
// readers refuse what they cannot use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "tools/sh4vec/vector_file.h"
#include "tools/sh4vec/vector_run.h"

namespace {

namespace fs = std::filesystem;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

std::vector<fs::path> vector_files()
{
    std::vector<fs::path> files;
    for (const fs::directory_entry &e : fs::directory_iterator(VTQ_VECTOR_DIR))
        if (vec_file_name_valid(e.path().filename().string()))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Every rule names its difference (no rule skips a case for its initial state
// alone) and is the first to skip at least one failed case (no rule is dead
// or hidden behind another). A case that passes is never selected. A skipped
// case fails in the named way and nothing more: one more differing register
// (GBR, which no rule names) or a bus access off the log, and its rule no
// longer skips it.
TEST(VectorSkips, EveryRuleSkipsOnlyTheDifferenceItNames)
{
    std::vector<vec_skip_rule> rules;
    char err[256];
    ASSERT_TRUE(vec_read_skips(VTQ_SH4VEC_SKIPS, &rules, err, sizeof err)) << err;
    for (const vec_skip_rule &rule : rules)
        EXPECT_TRUE(vec_skip_condition_names_difference(rule.condition)) << rule.pattern << " " << rule.condition;
    std::unique_ptr<sh_cpu> cpu(new sh_cpu);
    vec_runner_init(cpu.get());
    std::vector<int> first_for(rules.size(), 0);
    const std::vector<fs::path> files = vector_files();
    ASSERT_EQ(files.size(), 233u);
    size_t skipped = 0;
    for (const fs::path &file : files) {
        const std::string name = file.filename().string();
        const std::string pattern = vec_file_pattern(name);
        std::vector<vec_case> cases;
        ASSERT_TRUE(vec_read_file(file.c_str(), &cases, err, sizeof err)) << name << ": " << err;
        ASSERT_EQ(cases.size(), 300u) << name;
        for (size_t i = 0; i < cases.size(); i++) {
            const vec_case &c = cases[i];
            vec_result result;
            const bool failed = !vec_run_case(cpu.get(), c, &result).empty();
            size_t r = 0;
            while (r < rules.size() && !vec_skip_match({rules[r]}, pattern, c, &result))
                r++;
            if (r == rules.size())
                continue;
            const std::string where = name + " case " + std::to_string(i) + " (" + rules[r].reason + ")";
            EXPECT_TRUE(failed) << where << " passes but is selected";
            first_for[r]++;
            skipped++;
            vec_result more = result;
            more.state.gbr ^= 0x100;
            EXPECT_FALSE(vec_skip_match({rules[r]}, pattern, c, &more)) << where << " with GBR differing too";
            more = result;
            more.bus_matched = false;
            EXPECT_FALSE(vec_skip_match({rules[r]}, pattern, c, &more)) << where << " with the bus off the log";
        }
    }
    for (size_t r = 0; r < rules.size(); r++)
        EXPECT_GT(first_for[r], 0) << "rule " << rules[r].pattern << " " << rules[r].condition << " skips nothing";
    std::printf("%zu of %zu cases skipped\n", skipped, files.size() * 300);
}

// A case of one floating-point instruction with its four steps (NOP, the
// instruction, ADD R1,R1, NOP), run on the core: `ran` is what the core gives,
// and the case's final state starts as that result.
struct fp_case {
    vec_case c{};
    vec_result ran{};

    explicit fp_case(uint32_t op, uint32_t fpscr = 0x00040001)
    {
        c.opcodes[0] = 0x0009;
        c.opcodes[1] = op;
        c.opcodes[2] = 0x311C;
        c.opcodes[3] = 0x0009;
        c.opcodes[4] = 0x322C;
        c.initial.pc = 0x00001000;
        c.initial.sr = 0x40000000;
        c.initial.fpscr = fpscr;
    }
    void run()
    {
        std::unique_ptr<sh_cpu> cpu(new sh_cpu);
        vec_runner_init(cpu.get());
        vec_run_case(cpu.get(), c, &ran);
        ASSERT_TRUE(ran.bus_matched);
        c.final = ran.state;
    }
    bool accepts(const char *kind) const { return vec_diff_matches(kind, c, ran); }
};

TEST(VectorSkips, FloatingPointKindsAcceptOnlyTheirOwnDifference)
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
        {"kept", false, 0x7FC00000, I3, I2, I3, true},
        {"kept", false, 0x7FC00000, I3, 0x3F800000, I3, false},
        {"kept", false, 0x3F800000, I3, I2, I3, false},
        {"ulps", false, 0x3F800000, I3, 0x3F800004, I3, true},
        {"ulps", false, 0x3F800005, I3, 0x3F800000, I3, false},
        {"ulps", false, 0x3F800000, I3, 0xBF800000, I3, false},
        {"saturated", false, 0x3F800000, I3, 0x3F800001, I3, false},
        {"only:fr2", false, 0x3F800000, I3, 0x12345678, I3, true},
        {"only:fr2", false, 0x3F800000, 0, 0x3F800000, 1, false},
        {"only:fr2&7FFFFFFF", false, 0x3F800000, I3, 0xBF800000, I3, false},
    };
    for (const row &r : rows) {
        vec_case c{};
        c.opcodes[1] = 0xF200; // FADD FR0,FR2
        c.initial.fpscr = r.pair ? 0x00080000 : 0;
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
        other.state.xf[5] = 0x12345678;
        EXPECT_FALSE(vec_diff_matches(r.kind, c, other)) << what;
        other = result;
        other.bus_matched = false;
        EXPECT_FALSE(vec_diff_matches(r.kind, c, other)) << what;
    }

    vec_case c{};
    const vec_result same{c.final, true};
    for (const char *kind : {"toward_zero", "nan", "kept", "ulps", "denormal", "saturated", "fipr", "ftrv", "only:r1"})
        EXPECT_FALSE(vec_diff_matches(kind, c, same)) << kind << ": nothing differs";
    EXPECT_TRUE(vec_diff_kind_valid("kept"));
    EXPECT_FALSE(vec_diff_kind_valid("close"));
    EXPECT_FALSE(vec_diff_kind_valid("fr_only"));
}

// FTRC FRm,FPUL: 0x80000000 here; the generator's 0 for a NaN operand and its
// largest convertible value for a positive operand beyond 2^31 are accepted,
// nothing else.
TEST(VectorSkips, SaturatedAcceptsOnlyTheGeneratorsFtrcResults)
{
    struct row {
        bool pair;
        uint64_t operand; // FR1 (single) or DR2 (pair)
        uint32_t expected, got;
        bool accepted;
    };
    const uint64_t big_single = bits(3e9f), big_double = std::bit_cast<uint64_t>(3e9);
    const row rows[] = {
        {false, big_single, 0x7FFFFF80, 0x80000000, true},
        {false, big_single, 0x7FFFFFFF, 0x80000000, false}, // a double's value from a single
        {false, big_single, 0x7FFFFF80, 0x7FFFFFFF, false},
        {false, 0x7F800000, 0x7FFFFF80, 0x80000000, true}, // +infinity
        {false, 0x7FC00001, 0x00000000, 0x80000000, true}, // NaN
        {false, 0xFFC00000, 0x00000000, 0x80000000, true},
        {false, 0x7FC00001, 0x7FFFFF80, 0x80000000, false},
        {false, bits(-3e9f), 0x7FFFFF80, 0x80000000, false},
        {false, bits(-3e9f), 0x00000000, 0x80000000, false},
        {false, bits(5.5f), 0x00000005, 0x80000000, false},
        {false, bits(2147483520.0f), 0x7FFFFF80, 0x80000000, false}, // in range
        {true, big_double, 0x7FFFFFFF, 0x80000000, true},
        {true, big_double, 0x7FFFFF80, 0x80000000, false},
        {true, 0x7FF8000000000000, 0x00000000, 0x80000000, true},
        {true, std::bit_cast<uint64_t>(2147483647.5), 0x7FFFFFFF, 0x80000000, false},
    };
    for (const row &r : rows) {
        vec_case c{};
        c.opcodes[1] = r.pair ? 0xF23D : 0xF13D; // FTRC DR2,FPUL / FTRC FR1,FPUL
        c.initial.fpscr = r.pair ? 0x00080000 : 0;
        if (r.pair) {
            c.initial.fr[2] = uint32_t(r.operand >> 32);
            c.initial.fr[3] = uint32_t(r.operand);
        } else {
            c.initial.fr[1] = uint32_t(r.operand);
        }
        c.final = c.initial;
        c.final.fpul = r.expected;
        vec_result result{c.final, true};
        result.state.fpul = r.got;
        const std::string what = "row " + std::to_string(&r - rows);
        EXPECT_EQ(vec_diff_matches("saturated", c, result), r.accepted) << what;
        result.state.sr ^= 1;
        EXPECT_FALSE(vec_diff_matches("saturated", c, result)) << what << " with T differing too";
    }
}

// FIPR and FTRV: only the destination, within the bound of rounding every
// operation in single precision against a more precise sum.
TEST(VectorSkips, VectorSumsAcceptCloseDestinationsOnly)
{
    // FIPR FV4,FV0: FR3 := FV0 . FV4, products of magnitude 2^24 and 1.
    fp_case f(0xF1ED);
    const float v0[4] = {0x1p24f, 1.0f, -0x1p24f, 2.0f}, v4[4] = {1.0f, 1.0f, 1.0f, 1.5f};
    for (int i = 0; i < 4; i++) {
        f.c.initial.fr[i] = bits(v0[i]);
        f.c.initial.fr[4 + i] = bits(v4[i]);
    }
    f.run();
    ASSERT_EQ(f.ran.state.fr[3], bits(3.0f)); // in order: 2^24 + 1 loses the 1
    f.c.final.fr[3] = bits(4.0f);             // the exact sum
    EXPECT_TRUE(f.accepts("fipr"));
    // The bound: 8 x 2^-24 x (2^24 + 1 + 2^24 + 3), 16 and a little.
    f.c.final.fr[3] = bits(19.0f);
    EXPECT_TRUE(f.accepts("fipr"));
    f.c.final.fr[3] = bits(20.0f);
    EXPECT_FALSE(f.accepts("fipr"));
    f.c.final.fr[3] = bits(4.0f);
    f.c.final.fr[2] ^= 1; // not a destination of FIPR
    EXPECT_FALSE(f.accepts("fipr"));
    f.c.final.fr[2] ^= 1;
    f.c.final.fr[7] ^= 1; // FR[4m+3] is no destination either
    EXPECT_FALSE(f.accepts("fipr"));
    f.c.final.fr[7] ^= 1;
    EXPECT_FALSE(f.accepts("ftrv")); // FTRV's destination is FV4 here, not FR3
    f.ran.state.mach ^= 1;
    EXPECT_FALSE(f.accepts("fipr"));

    // Partial sums that overflow here but not in the generator's sum.
    fp_case o(0xF0ED); // FIPR FV0,FV0: FR3 := sum of squares
    const float big[4] = {0x1p64f, 0x1p64f, 0x1p63f, 1.0f};
    for (int i = 0; i < 4; i++)
        o.c.initial.fr[i] = bits(big[i]);
    o.run();
    ASSERT_EQ(o.ran.state.fr[3], 0x7F800000u);
    o.c.final.fr[3] = 0x7F7FFFFF;
    EXPECT_TRUE(o.accepts("fipr"));
    o.c.final.fr[3] = 0xFF7FFFFF; // an infinity of the other sign
    EXPECT_FALSE(o.accepts("fipr"));
    o.c.final.fr[3] = 0x7FC00000; // a NaN, where this core gives an infinity
    EXPECT_FALSE(o.accepts("fipr"));

    // FTRV XMTRX,FV8: the four registers of FV8 are the destination.
    fp_case t(0xF9FD);
    for (int i = 0; i < 16; i++)
        t.c.initial.xf[i] = bits(float(i + 1));
    for (int i = 0; i < 4; i++)
        t.c.initial.fr[8 + i] = bits(float(i + 1));
    t.run();
    ASSERT_EQ(t.ran.state.fr[8], bits(90.0f));
    for (int i = 8; i < 12; i++)
        t.c.final.fr[i] += 1; // one step: well within the bound
    EXPECT_TRUE(t.accepts("ftrv"));
    EXPECT_FALSE(t.accepts("fipr"));
    t.c.final.fr[12] += 1;
    EXPECT_FALSE(t.accepts("ftrv"));
    t.c.final.fr[12] -= 1;
    t.c.final.fr[9] += 0x10000;
    EXPECT_FALSE(t.accepts("ftrv"));
}

// DN: the expected result must be the core's own with the denormal operands
// as zeros (or its denormal result as a zero), in the register that differs.
TEST(VectorSkips, DenormalAcceptsOnlyWhatFlushingExplains)
{
    const uint32_t tiny = 0x00000003, huge = bits(0x1p100f);

    fp_case m(0xF212); // FMUL FR1,FR2 with a denormal FR1
    m.c.initial.fr[1] = tiny | 0x80000000;
    m.c.initial.fr[2] = huge;
    m.run();
    ASSERT_NE(m.ran.state.fr[2], 0x80000000u);
    m.c.final.fr[2] = 0x80000000; // -0 x 2^100
    EXPECT_TRUE(m.accepts("denormal"));
    m.c.final.fr[2] = 0x00000000; // the wrong sign
    EXPECT_FALSE(m.accepts("denormal"));
    m.c.final.fr[2] = bits(1.0f);
    EXPECT_FALSE(m.accepts("denormal"));
    m.c.final.fr[2] = 0x80000000;
    m.c.final.fr[1] = 0x80000000; // the operand register keeps its value: only the destination may differ
    EXPECT_FALSE(m.accepts("denormal"));
    m.c.final.fr[1] = m.c.initial.fr[1];
    m.c.final.fpul ^= 1;
    EXPECT_FALSE(m.accepts("denormal"));

    fp_case r(0xF212); // FMUL FR1,FR2 of two small normals: a denormal result
    r.c.initial.fr[1] = bits(0x1p-70f);
    r.c.initial.fr[2] = bits(-0x1p-70f);
    r.run();
    ASSERT_EQ(r.ran.state.fr[2], bits(-0x1p-140f));
    r.c.final.fr[2] = 0x80000000;
    EXPECT_TRUE(r.accepts("denormal"));
    r.c.final.fr[2] = 0x00000000;
    EXPECT_FALSE(r.accepts("denormal"));

    fp_case n(0xF212); // no denormal anywhere: nothing for the rule to explain
    n.c.initial.fr[1] = bits(3.0f);
    n.c.initial.fr[2] = bits(5.0f);
    n.run();
    n.c.final.fr[2] = bits(0.0f);
    EXPECT_FALSE(n.accepts("denormal"));

    fp_case p(0xF422, 0x000C0001); // FMUL DR2,DR4 (pair) with a denormal DR2
    p.c.initial.fr[2] = 0;
    p.c.initial.fr[3] = 5;
    const uint64_t h = std::bit_cast<uint64_t>(0x1p1000);
    p.c.initial.fr[4] = uint32_t(h >> 32);
    p.c.initial.fr[5] = uint32_t(h);
    p.run();
    p.c.final.fr[4] = 0;
    p.c.final.fr[5] = 0;
    EXPECT_TRUE(p.accepts("denormal"));
    p.c.final.fr[5] = 1;
    EXPECT_FALSE(p.accepts("denormal"));
}

// only:LIST names registers and bits; R0-R7 are compared bank by bank.
TEST(VectorSkips, OnlyAcceptsTheNamedRegistersAndBits)
{
    vec_case c{};
    c.opcodes[1] = 0x4307; // LDC.L @R3+,SR: rn is R3
    for (uint32_t k = 0; k < 8; k++) {
        c.initial.r[k] = 0x100 + k;     // bank 0 (SR.RB = 0)
        c.initial.rbank[k] = 0x200 + k; // bank 1
    }
    c.final = c.initial;
    c.final.fpscr = 0x00C00001;
    vec_result result{c.final, true};
    result.state.fpscr = 0x00000001;
    EXPECT_TRUE(vec_diff_matches("only:fpscr&FFC00000", c, result));
    EXPECT_FALSE(vec_diff_matches("only:fpscr&FF800000", c, result)); // bit 0x00400000 is not named
    EXPECT_TRUE(vec_diff_matches("only:sr,fpscr", c, result));
    EXPECT_FALSE(vec_diff_matches("only:sr", c, result));

    // The result switched to bank 1: the same banks, seen the other way round.
    result = {c.final, true};
    result.state.sr |= 0x20000000;
    for (uint32_t k = 0; k < 8; k++)
        std::swap(result.state.r[k], result.state.rbank[k]);
    EXPECT_TRUE(vec_diff_matches("only:sr&20000000", c, result));
    EXPECT_FALSE(vec_diff_matches("only:sr&40000000", c, result));
    result.state.r[1] += 2; // R1 of bank 1
    EXPECT_FALSE(vec_diff_matches("only:sr&20000000", c, result));
    EXPECT_TRUE(vec_diff_matches("only:sr&20000000,r1", c, result));
    result.state.rbank[3] += 4; // R3 of bank 0
    EXPECT_FALSE(vec_diff_matches("only:sr&20000000,r1", c, result));
    EXPECT_TRUE(vec_diff_matches("only:sr&20000000,r1,rn", c, result));
    result.state.r[9] = 1;
    EXPECT_FALSE(vec_diff_matches("only:sr&20000000,r1,rn", c, result));

    for (const char *kind :
         {"only:r16", "only:", "only:sr&", "only:sr&0", "only:sr&123456789", "only:sr,,r1", "only:pc;r1"})
        EXPECT_FALSE(vec_diff_kind_valid(kind)) << kind;
    for (const char *kind : {"only:rn", "only:xf15&1,fpul,mach", "only:r7"})
        EXPECT_TRUE(vec_diff_kind_valid(kind)) << kind;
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
    // A diff test holds only for the result of a run that failed; a rule
    // names its difference when every alternative has one.
    EXPECT_TRUE(vec_skip_condition_valid("fpscr&3=1+diff=nan"));
    EXPECT_TRUE(vec_skip_condition_valid("sr&1=1+diff=only:sr&AFFF7C0C,r1|diff=nan"));
    EXPECT_TRUE(vec_skip_condition_names_difference("fpscr&3=1+diff=nan"));
    EXPECT_TRUE(vec_skip_condition_names_difference("sr&1=1+diff=only:sr,r1|diff=nan"));
    EXPECT_FALSE(vec_skip_condition_names_difference("sr&1=1+diff=only:sr,r1|sr&2=2"));
    EXPECT_FALSE(vec_skip_condition_names_difference("fpscr&3=1"));
    EXPECT_FALSE(vec_skip_condition_names_difference("all"));
    EXPECT_FALSE(match("diff=only:fr0"));
    c.final = c.initial;
    vec_result result{c.final, true};
    result.state.fr[0] = 1;
    EXPECT_TRUE(vec_skip_match({{"p", "diff=only:fr0", "why"}}, "p", c, &result));
    EXPECT_FALSE(vec_skip_match({{"p", "sr&1=1+diff=only:fr0", "why"}}, "p", c, &result));
    for (const char *bad :
         {"", "sr", "sr&1", "pc&1=1", "sr&xyz=1", "sr&1=123456789", "sr=1&1", "diff=close", "diff=only:bogus"})
        EXPECT_FALSE(vec_skip_condition_valid(bad)) << bad;
}

// Compressed and plain files read alike; short, malformed or damaged ones are refused.
TEST(VectorFiles, CompressedOrPlainAndRefusedWhenDamaged)
{
    const std::string source = std::string(VTQ_VECTOR_DIR) + "/0000000000001000_sz0_pr0.json.bin.gz";
    std::vector<vec_case> cases;
    char err[256];
    ASSERT_TRUE(vec_read_file(source.c_str(), &cases, err, sizeof err)) << err;
    ASSERT_EQ(cases.size(), 300u);
    EXPECT_EQ(cases[0].opcodes[1], 0x0008u); // CLRT

    // The same bytes uncompressed.
    std::vector<uint8_t> plain;
    {
        gzFile f = gzopen(source.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint8_t chunk[4096];
        int n;
        while ((n = gzread(f, chunk, sizeof chunk)) > 0)
            plain.insert(plain.end(), chunk, chunk + n);
        gzclose(f);
    }
    ASSERT_EQ(plain.size(), 300u * 756);
    const std::string path = testing::TempDir() + "/vectors_" + std::to_string(::getpid()) + ".json.bin";
    const auto write = [&](const uint8_t *data, size_t size) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    };
    write(plain.data(), plain.size());
    std::vector<vec_case> again;
    ASSERT_TRUE(vec_read_file(path.c_str(), &again, err, sizeof err)) << err;
    ASSERT_EQ(again.size(), 300u);
    EXPECT_EQ(std::memcmp(&again[299], &cases[299], sizeof(vec_case)), 0);

    write(plain.data(), 756 + 100); // a case and a bit
    EXPECT_FALSE(vec_read_file(path.c_str(), &again, err, sizeof err));
    EXPECT_NE(std::string(err).find("malformed case 1"), std::string::npos) << err;

    std::ifstream in(source, std::ios::binary);
    const std::vector<uint8_t> packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    write(packed.data(), packed.size() / 2); // a compressed file cut short
    EXPECT_FALSE(vec_read_file(path.c_str(), &again, err, sizeof err));
    EXPECT_FALSE(vec_read_file((path + ".missing").c_str(), &again, err, sizeof err));
    EXPECT_NE(std::string(err).find("cannot open"), std::string::npos) << err;
    std::remove(path.c_str());

    EXPECT_TRUE(vec_file_name_valid("0011nnnnmmmm1100_sz0_pr0.json.bin.gz"));
    EXPECT_TRUE(vec_file_name_valid("0011nnnnmmmm1100_sz0_pr0.json.bin"));
    EXPECT_FALSE(vec_file_name_valid("README.md"));
    EXPECT_FALSE(vec_file_name_valid(".json.bin.gz"));
    EXPECT_EQ(vec_file_pattern("0011nnnnmmmm1100_sz0_pr0.json.bin.gz"), "0011nnnnmmmm1100");
}

} // namespace
