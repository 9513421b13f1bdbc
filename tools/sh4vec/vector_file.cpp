// Reading vector files and the skip list.
#include "tools/sh4vec/vector_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <zlib.h>

namespace {

// Each size word counts its whole record including itself: a state is size, tag and 69 words (8 +
// 276 = 284); a case is its own word plus two states, the bus block and the opcode block (4 + 568
// + 156 + 28 = 756).
constexpr uint32_t CASE_SIZE = 756;
constexpr uint32_t STATE_SIZE = 284;
constexpr uint32_t BUS_SIZE = 156;
constexpr uint32_t OPCODES_SIZE = 28;

// Reads little-endian words from a byte buffer; once a read runs short, ok stays false and later
// reads return 0 without advancing.
struct cursor {
    const uint8_t *p;
    size_t left;
    bool ok = true;

    uint32_t u32()
    {
        if (left < 4) {
            ok = false;
            return 0;
        }
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return v;
    }
    uint64_t u64()
    {
        // The low word is read in its own statement so that it is consumed first; the two operands
        // of '|' have no fixed order of evaluation.
        const uint64_t lo = u32();
        return lo | uint64_t(u32()) << 32;
    }
    // Checking ok after the comparison keeps a short read, which returns 0, from matching an
    // expected 0.
    bool expect(uint32_t v) { return u32() == v && ok; }
};

// The tag tells the two states apart (1 for initial, 2 for final), so swapped or missing states
// fail here.
bool read_state(cursor *c, uint32_t tag, vec_state *s)
{
    if (!c->expect(STATE_SIZE) || !c->expect(tag))
        return false;
    uint32_t words[69];
    for (uint32_t &w : words)
        w = c->u32();
    // The words are copied in vec_state's layout order, which the header pins at 69 words.
    std::memcpy(s, words, sizeof words);
    return c->ok;
}

bool read_case(cursor *c, vec_case *out)
{
    if (!c->expect(CASE_SIZE))
        return false;
    if (!read_state(c, 1, &out->initial) || !read_state(c, 2, &out->final))
        return false;
    if (!c->expect(BUS_SIZE) || !c->expect(3) || !c->expect(4))
        return false;
    // Each entry is nine words, because both values are 64-bit; four entries plus three fixed
    // words make the 156 bytes.
    for (vec_bus_entry &e : out->bus) {
        e.actions = c->u32();
        e.fetch_addr = c->u32();
        e.fetch_value = c->u32();
        e.write_addr = c->u32();
        e.write_value = c->u64();
        e.read_addr = c->u32();
        e.read_value = c->u64();
    }
    if (!c->expect(OPCODES_SIZE) || !c->expect(4))
        return false;
    for (uint32_t &op : out->opcodes)
        op = c->u32();
    return c->ok;
}

// The order follows vec_state's fields, so index i in vec_state_diff names word i.
const char *const STATE_NAMES[69] = {
    "R0",  "R1",  "R2",   "R3",   "R4",   "R5",   "R6",   "R7",   "R8",   "R9",   "R10",  "R11",   "R12",  "R13",
    "R14", "R15", "R0_B", "R1_B", "R2_B", "R3_B", "R4_B", "R5_B", "R6_B", "R7_B", "FR0",  "FR1",   "FR2",  "FR3",
    "FR4", "FR5", "FR6",  "FR7",  "FR8",  "FR9",  "FR10", "FR11", "FR12", "FR13", "FR14", "FR15",  "XF0",  "XF1",
    "XF2", "XF3", "XF4",  "XF5",  "XF6",  "XF7",  "XF8",  "XF9",  "XF10", "XF11", "XF12", "XF13",  "XF14", "XF15",
    "PC",  "GBR", "SR",   "SSR",  "SPC",  "VBR",  "SGR",  "DBR",  "MACL", "MACH", "PR",   "FPSCR", "FPUL"};

// Returns an empty string when the line holds only blanks.
std::string trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// "0011*" matches any pattern that starts with "0011", and "*" alone matches every pattern; a
// pattern shorter than the prefix compares unequal.
bool pattern_matches(const std::string &rule, const std::string &pattern)
{
    if (!rule.empty() && rule.back() == '*')
        return pattern.compare(0, rule.size() - 1, rule, 0, rule.size() - 1) == 0;
    return rule == pattern;
}

} // namespace

bool vec_read_file(const char *path, std::vector<vec_case> *out, char *err, size_t err_size)
{
    // zlib reads gzip-compressed files and plain ones alike.
    gzFile f = gzopen(path, "rb");
    if (!f) {
        std::snprintf(err, err_size, "cannot open the file");
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    int n;
    // gzread returns 0 at the end of the data and a negative count on error, so n tells the loop's
    // two exits apart.
    while ((n = gzread(f, chunk, sizeof chunk)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    if (n < 0) {
        int code = Z_OK;
        const char *why = gzerror(f, &code);
        std::snprintf(err, err_size, "cannot read the file: %s", why && *why ? why : "damaged data");
        gzclose(f);
        return false;
    }
    gzclose(f);
    cursor c{data.data(), data.size()};
    out->clear();
    // The buffer must split into whole cases; a trailing partial case fails as malformed. An empty
    // file yields no cases and succeeds.
    while (c.left > 0) {
        vec_case vc;
        if (!read_case(&c, &vc)) {
            // The number is the count of cases read before the bad one, and out keeps those cases.
            std::snprintf(err, err_size, "malformed case %zu", out->size());
            return false;
        }
        out->push_back(vc);
    }
    return true;
}

bool vec_file_name_valid(const std::string &file_name)
{
    for (const std::string suffix : {".json.bin", ".json.bin.gz"})
        if (file_name.size() > suffix.size() &&
            file_name.compare(file_name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    return false;
}

std::string vec_file_pattern(const std::string &file_name)
{
    // A name without '_' is returned whole, extension included.
    const size_t us = file_name.find('_');
    return us == std::string::npos ? file_name : file_name.substr(0, us);
}

std::string vec_state_diff(const vec_state &expected, const vec_state &got)
{
    uint32_t e[69], g[69];
    std::memcpy(e, &expected, sizeof e);
    std::memcpy(g, &got, sizeof g);
    std::string out;
    // The result is empty when all 69 words match; entries are joined by ", ".
    for (int i = 0; i < 69; i++) {
        if (e[i] == g[i])
            continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s%s expected %08X got %08X", out.empty() ? "" : ", ", STATE_NAMES[i], e[i],
                      g[i]);
        out += buf;
    }
    return out;
}

bool vec_read_skips(const char *path, std::vector<vec_skip_rule> *out, char *err, size_t err_size)
{
    std::ifstream f(path);
    if (!f) {
        std::snprintf(err, err_size, "cannot open the skip list %s", path);
        return false;
    }
    // On an error, out keeps the rules read before the bad line.
    out->clear();
    std::string line;
    int number = 0;
    while (std::getline(f, line)) {
        // Skipped blank and '#' lines are still counted, so messages give the file's own line
        // number.
        number++;
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        vec_skip_rule rule;
        in >> rule.pattern >> rule.condition;
        std::getline(in, rule.reason);
        rule.reason = trim(rule.reason);
        if (rule.pattern.empty() || rule.condition.empty() || rule.reason.empty()) {
            std::snprintf(err, err_size, "%s:%d: expected PATTERN CONDITION REASON", path, number);
            return false;
        }
        // Conditions are checked at load time, so vec_skip_match never meets a malformed one from
        // this reader.
        if (!vec_skip_condition_valid(rule.condition)) {
            std::snprintf(err, err_size, "%s:%d: bad condition %s", path, number, rule.condition.c_str());
            return false;
        }
        out->push_back(rule);
    }
    return true;
}

namespace {

// The values a condition can test, taken from the case before it runs.
bool operand_value(const std::string &name, const vec_case &c, uint32_t *out)
{
    // The opcode tested is the second logged fetch, opcodes[1]; rn, frn and frm take their
    // register numbers from its fields.
    const uint32_t op = c.opcodes[1];
    if (name == "sr")
        *out = c.initial.sr;
    else if (name == "ssr")
        *out = c.initial.ssr;
    else if (name == "op")
        *out = op;
    else if (name == "fpscr")
        *out = c.initial.fpscr;
    else if (name == "fpul")
        *out = c.initial.fpul;
    else if (name == "rn")
        *out = c.initial.r[(op >> 8) & 15];
    else if (name == "frn")
        *out = c.initial.fr[(op >> 8) & 15];
    else if (name == "frm")
        *out = c.initial.fr[(op >> 4) & 15];
    else if (name == "read") {
        *out = 0;
        // Only the first entry with a read is used, truncated to its low 32 bits; with no read the
        // value is 0.
        for (const vec_bus_entry &e : c.bus)
            if (e.actions & VEC_BUS_READ) {
                *out = uint32_t(e.read_value);
                break;
            }
    } else
        return false;
    return true;
}

bool parse_hex(const std::string &text, uint32_t *out)
{
    // At most 8 digits keeps the value within 32 bits, and the character check means stoul cannot
    // throw.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    *out = uint32_t(std::stoul(text, nullptr, 16));
    return true;
}

constexpr const char DIFF_TEST[] = "diff=";

// One test: A&MASK=VALUE, A&MASK!=VALUE, or the same with A^B in place of A;
// or diff=KIND, which holds only for a failed run's result.
bool eval_test(const std::string &test, const vec_case &c, const vec_result *run, bool *result)
{
    if (test.compare(0, sizeof DIFF_TEST - 1, DIFF_TEST) == 0) {
        const std::string kind = test.substr(sizeof DIFF_TEST - 1);
        if (!vec_diff_kind_valid(kind))
            return false;
        *result = run && vec_diff_matches(kind, c, *run);
        return true;
    }
    const size_t amp = test.find('&');
    const size_t ne = test.find("!=");
    // "!=" is looked for first, because its '=' would otherwise be taken for a plain equality;
    // either sign must follow the '&'.
    const size_t eq = ne != std::string::npos ? ne : test.find('=');
    if (amp == std::string::npos || eq == std::string::npos || eq < amp)
        return false;
    const std::string lhs = test.substr(0, amp);
    uint32_t a = 0, b = 0, mask = 0, value = 0;
    const size_t caret = lhs.find('^');
    // With no '^', substr takes the whole lhs and b stays 0, so a ^ b is just a. For example,
    // "sr^ssr&F0=10" compares (sr ^ ssr) & 0xF0 with 0x10.
    if (!operand_value(lhs.substr(0, caret), c, &a))
        return false;
    if (caret != std::string::npos && !operand_value(lhs.substr(caret + 1), c, &b))
        return false;
    if (!parse_hex(test.substr(amp + 1, eq - amp - 1), &mask))
        return false;
    if (!parse_hex(test.substr(eq + (ne != std::string::npos ? 2 : 1)), &value))
        return false;
    const bool equal = ((a ^ b) & mask) == value;
    *result = ne != std::string::npos ? !equal : equal;
    return true;
}

// Empty pieces are kept, so "a||b" gives "a", "", "b"; an empty test has no '&' and fails.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// "all", or alternatives joined by '|', each a list of tests joined by '+'.
bool eval_condition(const std::string &condition, const vec_case &c, const vec_result *run, bool *result)
{
    if (condition == "all") {
        *result = true;
        return true;
    }
    *result = false;
    // The alternatives are ORed and the tests within each are ANDed; every test is evaluated
    // without short-circuiting, so one invalid test fails the whole condition even when an earlier
    // alternative holds.
    for (const std::string &alt : split(condition, '|')) {
        bool all = true;
        for (const std::string &test : split(alt, '+')) {
            bool r = false;
            if (!eval_test(test, c, run, &r))
                return false;
            all = all && r;
        }
        *result = *result || all;
    }
    return true;
}

} // namespace

bool vec_skip_condition_valid(const std::string &condition)
{
    // A zeroed case and no run check only the syntax, operand names and diff kinds; the truth
    // value is discarded.
    vec_case c{};
    bool r = false;
    return eval_condition(condition, c, nullptr, &r);
}

// The check is purely textual, so each alternative needs at least one test beginning "diff=".
bool vec_skip_condition_names_difference(const std::string &condition)
{
    if (condition == "all")
        return false;
    for (const std::string &alt : split(condition, '|')) {
        bool named = false;
        for (const std::string &test : split(alt, '+'))
            named = named || test.compare(0, sizeof DIFF_TEST - 1, DIFF_TEST) == 0;
        if (!named)
            return false;
    }
    return true;
}

bool vec_skip_match(const std::vector<vec_skip_rule> &rules, const std::string &pattern, const vec_case &c,
                    const vec_result *result)
{
    // The first matching rule decides; a rule whose condition fails to evaluate never matches.
    for (const vec_skip_rule &r : rules) {
        bool hit = false;
        if (pattern_matches(r.pattern, pattern) && eval_condition(r.condition, c, result, &hit) && hit)
            return true;
    }
    return false;
}
