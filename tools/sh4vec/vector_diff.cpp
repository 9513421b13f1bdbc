// The kinds of difference a skip rule can accept between a case's expected
// state and the state the core ended in. Each names one way in which this
// core is specified to compute a floating-point result otherwise than the
// generator of the vectors; every other register must still match exactly.
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/sh4vec/vector_file.h"

namespace {

constexpr int WORDS = 69;
constexpr int FR_FIRST = 24; // FR0 in the state's word order
constexpr int XF_FIRST = 40;
constexpr int XF_END = 56;
constexpr int FPUL_WORD = 68;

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
    bool zero() const { return magnitude() == 0; }
    bool denormal() const { return exponent() == 0 && fraction() != 0; }
};

void words_of(const vec_state &s, uint32_t out[WORDS]) { std::memcpy(out, &s, sizeof(uint32_t) * WORDS); }

fp_value value_at(const uint32_t *words, int first, bool pair)
{
    if (pair)
        return {uint64_t(words[first]) << 32 | words[first + 1], true};
    return {words[first], false};
}

bool pair_mode(const vec_case &c) { return (c.initial.fpscr & 0x00080000) != 0; }

// An operand of the instruction under test (FR0, FRn or FRm) was denormal.
bool denormal_operand(const vec_case &c, bool pair)
{
    const uint32_t op = c.opcodes[1];
    const uint32_t regs[3] = {0, (op >> 8) & 15, (op >> 4) & 15};
    for (uint32_t r : regs) {
        const uint32_t first = pair ? (r & 14) : r;
        if (value_at(c.initial.fr, int(first), pair).denormal())
            return true;
    }
    return false;
}

// Whether one differing register (expected e, result g, initial i) differs
// in the way the kind names.
bool unit_matches(const std::string &kind, const vec_case &c, const fp_value &e, const fp_value &g, const fp_value &i,
                  bool fr)
{
    if (kind == "toward_zero")
        return e.sign() == g.sign() && e.magnitude() + 1 == g.magnitude();
    if (kind == "nan")
        return e.nan() && g.nan();
    if (kind == "denormal")
        return (e.zero() && g.denormal() && e.sign() == g.sign()) || denormal_operand(c, e.pair);
    if (kind == "kept")
        return g.bits == i.bits && e.nan();
    if (kind == "ulps") {
        const uint64_t a = e.magnitude(), b = g.magnitude();
        return e.sign() == g.sign() && (a > b ? a - b : b - a) <= 4;
    }
    if (kind == "fr_only")
        return fr;
    return false;
}

} // namespace

bool vec_diff_kind_valid(const std::string &kind)
{
    for (const char *k : {"toward_zero", "nan", "denormal", "kept", "ulps", "fr_only", "saturated"})
        if (kind == k)
            return true;
    return false;
}

bool vec_diff_matches(const std::string &kind, const vec_case &c, const vec_result &result)
{
    if (!result.bus_matched)
        return false;
    uint32_t e[WORDS], g[WORDS], in[WORDS];
    words_of(c.final, e);
    words_of(result.state, g);
    words_of(c.initial, in);
    if (kind == "saturated") {
        for (int k = 0; k < WORDS; k++)
            if (k != FPUL_WORD && e[k] != g[k])
                return false;
        return g[FPUL_WORD] == 0x80000000 && (e[FPUL_WORD] == 0x7FFFFFFF || e[FPUL_WORD] == 0x7FFFFF80);
    }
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
        if (!unit_matches(kind, c, ev, gv, iv, k < XF_FIRST))
            return false;
    }
    return differs;
}
