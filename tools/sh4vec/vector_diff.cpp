// The kinds of difference a skip rule can accept between a case's expected
// state and the state the core ended in. Each names one way in which this
// core computes a result otherwise than the generator of the vectors, and the
// registers (or bits) where that shows; every other register must still match
// exactly, and the bus accesses must match the log.
//
// R0-R7 are compared bank by bank: each state's own SR.RB says which of its
// two copies of R0-R7 is bank 0 and which bank 1, so a difference in SR.RB
// alone does not make all sixteen words differ.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "tools/sh4vec/vector_file.h"
#include "tools/sh4vec/vector_run.h"

namespace {

constexpr int WORDS = 69;
constexpr int BANK1_FIRST = 16; // in the compared order: bank 0 R0-R7 at 0-7, bank 1 at 16-23
constexpr int FR_FIRST = 24;    // FR0 in the state's word order
constexpr int XF_END = 56;
constexpr int FPUL_WORD = 68;

constexpr uint32_t RB_BIT = 0x20000000;
constexpr uint32_t PR_BIT = 0x00080000;

// A state's words with R0-R7 placed by bank (see above).
void banked_words(const vec_state &s, uint32_t out[WORDS])
{
    std::memcpy(out, &s, sizeof(uint32_t) * WORDS);
    if (s.sr & RB_BIT)
        for (int k = 0; k < 8; k++)
            std::swap(out[k], out[BANK1_FIRST + k]);
}

// One floating-point register as the instruction sees it: a single word, or
// a pair (FRn the high word) while FPSCR.PR is set.
struct fp_value {
    uint64_t bits;
    bool pair;

    uint64_t sign() const { return pair ? bits >> 63 : bits >> 31; }
    uint64_t magnitude() const { return pair ? bits & ~(1ull << 63) : bits & 0x7FFFFFFF; }
    uint64_t exponent() const { return pair ? (bits >> 52) & 0x7FF : (bits >> 23) & 0xFF; }
    uint64_t fraction() const { return pair ? bits & ((1ull << 52) - 1) : bits & 0x7FFFFF; }
    uint64_t max_exponent() const { return pair ? 0x7FF : 0xFF; }
    bool nan() const { return exponent() == max_exponent() && fraction() != 0; }
    bool infinite() const { return exponent() == max_exponent() && fraction() == 0; }
    bool zero() const { return magnitude() == 0; }
    bool denormal() const { return exponent() == 0 && fraction() != 0; }
    double value() const { return pair ? std::bit_cast<double>(bits) : double(std::bit_cast<float>(uint32_t(bits))); }
};

fp_value value_at(const uint32_t *words, int first, bool pair)
{
    if (pair)
        return {uint64_t(words[first]) << 32 | words[first + 1], true};
    return {words[first], false};
}

bool pair_mode(const vec_case &c) { return (c.initial.fpscr & PR_BIT) != 0; }

float single(uint32_t w) { return std::bit_cast<float>(w); }

// ---- floating-point kinds that compare register values one by one ----

// Whether one differing register (expected e, result g, initial i) differs
// in the way the kind names.
bool unit_matches(const std::string &kind, const fp_value &e, const fp_value &g, const fp_value &i)
{
    if (kind == "toward_zero")
        return e.sign() == g.sign() && e.magnitude() + 1 == g.magnitude();
    if (kind == "nan")
        return e.nan() && g.nan();
    if (kind == "kept")
        return g.bits == i.bits && e.nan();
    if (kind == "ulps") {
        const uint64_t a = e.magnitude(), b = g.magnitude();
        return e.sign() == g.sign() && (a > b ? a - b : b - a) <= 4;
    }
    return false;
}

// Only FR and XF registers differ, each in the way the kind names.
bool fp_units_match(const std::string &kind, const vec_case &c, const uint32_t *e, const uint32_t *g,
                    const uint32_t *in)
{
    const bool pair = pair_mode(c);
    bool differs = false;
    for (int k = 0; k < WORDS; k++) {
        const bool fp = k >= FR_FIRST && k < XF_END;
        if (!fp) {
            if (e[k] != g[k])
                return false;
            continue;
        }
        if (pair && (k - FR_FIRST) % 2 == 1)
            continue; // the second word of a pair, compared with the first
        const fp_value ev = value_at(e, k, pair), gv = value_at(g, k, pair), iv = value_at(in, k, pair);
        if (ev.bits == gv.bits)
            continue;
        differs = true;
        if (!unit_matches(kind, ev, gv, iv))
            return false;
    }
    return differs;
}

// ---- FTRC ----

// Only FPUL differs: 0x80000000 here, where the generator gives 0 for a NaN
// operand and the largest value it can convert for a positive one beyond the
// signed 32-bit range (0x7FFFFFFF from a double, 0x7FFFFF80 from a single).
bool saturated(const vec_case &c, const uint32_t *e, const uint32_t *g)
{
    for (int k = 0; k < WORDS; k++)
        if (k != FPUL_WORD && e[k] != g[k])
            return false;
    if (g[FPUL_WORD] != 0x80000000)
        return false;
    const bool pair = pair_mode(c);
    const uint32_t m = (c.opcodes[1] >> 8) & 15;
    const fp_value v = value_at(c.initial.fr, int(pair ? m & 14 : m), pair);
    if (v.nan())
        return e[FPUL_WORD] == 0;
    return v.sign() == 0 && v.value() >= 2147483648.0 && e[FPUL_WORD] == (pair ? 0x7FFFFFFFu : 0x7FFFFF80u);
}

// ---- FIPR and FTRV ----

// A sum of four single-precision products, rounded after every operation
// here and with more precision by the generator. The results may differ by a
// few units of the single format's precision times the sum of the products'
// magnitudes (and a few steps of the smallest denormal). When that sum comes
// near the largest single, a partial sum here may overflow where the
// generator's does not: the result is then an infinity of the expected sign
// or, after infinities of both signs met, a NaN.
bool sum_close(uint32_t expected, uint32_t got, const float a[4], const float b[4])
{
    const fp_value e{expected, false}, g{got, false};
    if (e.nan() && g.nan())
        return true;
    double magnitude = 0;
    for (int j = 0; j < 4; j++)
        magnitude += std::fabs(double(a[j]) * double(b[j]));
    if (std::isnan(magnitude))
        return false; // a NaN operand gives a NaN on both sides
    const bool may_overflow = magnitude * (1 + 0x1p-20) >= double(0x1.fffffep127f);
    if (may_overflow && !e.nan() && (g.nan() || (g.infinite() && g.sign() == e.sign())))
        return true;
    if (e.nan() || g.nan() || e.infinite() || g.infinite())
        return false;
    return std::fabs(e.value() - g.value()) <= 8 * 0x1p-24 * magnitude + 0x1p-146;
}

// FIPR FVm,FVn writes FR[4n+3] only, FTRV XMTRX,FVn the four registers of FVn.
bool vector_sum(bool ftrv, const vec_case &c, const uint32_t *e, const uint32_t *g)
{
    const uint32_t op = c.opcodes[1];
    const int a = int((op >> 10) & 3) * 4, b = int((op >> 8) & 3) * 4;
    const uint32_t *fr = c.initial.fr;
    bool differs = false;
    for (int k = 0; k < WORDS; k++) {
        if (e[k] == g[k])
            continue;
        differs = true;
        const int r = k - FR_FIRST;
        float x[4], y[4];
        if (ftrv) {
            // Row i of XMTRX (XF[4j + i]) times the old FVn.
            if (r < a || r > a + 3)
                return false;
            for (int j = 0; j < 4; j++) {
                x[j] = single(c.initial.xf[4 * j + (r - a)]);
                y[j] = single(fr[a + j]);
            }
        } else {
            if (r != a + 3)
                return false;
            for (int j = 0; j < 4; j++) {
                x[j] = single(fr[a + j]);
                y[j] = single(fr[b + j]);
            }
        }
        if (!sum_close(e[k], g[k], x, y))
            return false;
    }
    return differs;
}

// ---- denormals ----

// The generator flushes denormal operands and results to zero (FPSCR.DN);
// here they take part as they are. Only the destination FRn (the pair DRn
// while PR is set) may differ, and it must hold what this core gives when the
// operands the instruction reads (FR0, FRn, FRm, as single or pair) are
// zeros of their sign, or be a denormal result of that run where the
// generator has a zero of the same sign.
bool denormal(const vec_case &c, const uint32_t *e, const uint32_t *g)
{
    const bool pair = pair_mode(c);
    const uint32_t op = c.opcodes[1];
    const uint32_t n = (op >> 8) & 15;
    const int dest = FR_FIRST + int(pair ? n & 14 : n), dest_end = dest + (pair ? 2 : 1);
    bool differs = false;
    for (int k = 0; k < WORDS; k++) {
        if (e[k] == g[k])
            continue;
        if (k < dest || k >= dest_end)
            return false;
        differs = true;
    }
    if (!differs)
        return false;
    vec_case flushed = c;
    for (uint32_t r : {0u, n, (op >> 4) & 15}) {
        const int first = int(pair ? r & 14 : r);
        if (!value_at(c.initial.fr, first, pair).denormal())
            continue;
        flushed.initial.fr[first] &= 0x80000000;
        if (pair)
            flushed.initial.fr[first + 1] = 0;
    }
    std::unique_ptr<sh_cpu> cpu(new sh_cpu);
    vec_runner_init(cpu.get());
    vec_result rerun;
    vec_run_case(cpu.get(), flushed, &rerun);
    if (!rerun.bus_matched)
        return false;
    uint32_t r[WORDS];
    banked_words(rerun.state, r);
    const fp_value ev = value_at(e, dest, pair), rv = value_at(r, dest, pair);
    // Without a denormal operand the run above is the core's own, and only a
    // flushed result can explain the difference.
    return ev.bits == rv.bits || (ev.zero() && rv.denormal() && ev.sign() == rv.sign());
}

// ---- named registers and bits ----

constexpr const char ONLY[] = "only:";

const char *const REG_NAMES[WORDS] = {
    "r0",  "r1",  "r2",  "r3",  "r4",  "r5",  "r6",   "r7",   "r8",   "r9",   "r10",  "r11",   "r12",  "r13",
    "r14", "r15", "",    "",    "",    "",    "",     "",     "",     "",     "fr0",  "fr1",   "fr2",  "fr3",
    "fr4", "fr5", "fr6", "fr7", "fr8", "fr9", "fr10", "fr11", "fr12", "fr13", "fr14", "fr15",  "xf0",  "xf1",
    "xf2", "xf3", "xf4", "xf5", "xf6", "xf7", "xf8",  "xf9",  "xf10", "xf11", "xf12", "xf13",  "xf14", "xf15",
    "pc",  "gbr", "sr",  "ssr", "spc", "vbr", "sgr",  "dbr",  "macl", "mach", "pr",   "fpscr", "fpul"};

bool parse_mask(const std::string &text, uint32_t *out)
{
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    *out = uint32_t(std::strtoul(text.c_str(), nullptr, 16));
    return *out != 0;
}

// "only:NAME[&MASK],...": the bits each named register may differ in (all of
// them without a mask). A name is r0-r15 (r0-r7 in either bank), rn (the
// register of the opcode's bits 11-8), or one of the other registers of the
// state. False when the list does not parse.
bool allowed_bits(const std::string &list, const vec_case &c, uint32_t allowed[WORDS])
{
    std::memset(allowed, 0, sizeof(uint32_t) * WORDS);
    if (list.empty())
        return false;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma - start);
        const size_t amp = item.find('&');
        std::string name = item.substr(0, amp);
        uint32_t mask = 0xFFFFFFFF;
        if (amp != std::string::npos && !parse_mask(item.substr(amp + 1), &mask))
            return false;
        if (name == "rn")
            name = "r" + std::to_string((c.opcodes[1] >> 8) & 15);
        int word = -1;
        for (int k = 0; k < WORDS && word < 0; k++)
            if (name == REG_NAMES[k] && *REG_NAMES[k])
                word = k;
        if (word < 0)
            return false;
        allowed[word] |= mask;
        if (word < 8)
            allowed[BANK1_FIRST + word] |= mask;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

bool only_named(const std::string &list, const vec_case &c, const uint32_t *e, const uint32_t *g)
{
    uint32_t allowed[WORDS];
    if (!allowed_bits(list, c, allowed))
        return false;
    bool differs = false;
    for (int k = 0; k < WORDS; k++) {
        const uint32_t d = e[k] ^ g[k];
        differs = differs || d != 0;
        if (d & ~allowed[k])
            return false;
    }
    return differs;
}

} // namespace

bool vec_diff_kind_valid(const std::string &kind)
{
    if (kind.compare(0, sizeof ONLY - 1, ONLY) == 0) {
        uint32_t allowed[WORDS];
        return allowed_bits(kind.substr(sizeof ONLY - 1), vec_case{}, allowed);
    }
    for (const char *k : {"toward_zero", "nan", "denormal", "kept", "ulps", "saturated", "fipr", "ftrv"})
        if (kind == k)
            return true;
    return false;
}

bool vec_diff_matches(const std::string &kind, const vec_case &c, const vec_result &result)
{
    if (!result.bus_matched)
        return false;
    uint32_t e[WORDS], g[WORDS], in[WORDS];
    banked_words(c.final, e);
    banked_words(result.state, g);
    banked_words(c.initial, in);
    if (kind.compare(0, sizeof ONLY - 1, ONLY) == 0)
        return only_named(kind.substr(sizeof ONLY - 1), c, e, g);
    if (kind == "saturated")
        return saturated(c, e, g);
    if (kind == "fipr" || kind == "ftrv")
        return vector_sum(kind == "ftrv", c, e, g);
    if (kind == "denormal")
        return denormal(c, e, g);
    return fp_units_match(kind, c, e, g, in);
}
