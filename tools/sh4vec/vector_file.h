// The binary single-instruction vector files and the skip list that goes with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A register state as the files store it (69 words, in this order).
struct vec_state {
    uint32_t r[16];    // R0-R15 as SR selects them
    uint32_t rbank[8]; // R0-R7 of the other bank
    uint32_t fr[16];   // FR0-FR15 of the bank FPSCR.FR selects
    uint32_t xf[16];   // the other bank
    uint32_t pc, gbr, sr, ssr, spc, vbr, sgr, dbr, macl, mach, pr, fpscr, fpul;
};
static_assert(sizeof(vec_state) == 69 * 4);

enum : uint32_t {
    VEC_BUS_READ = 1,
    VEC_BUS_WRITE = 2,
    VEC_BUS_FETCH = 4,
};

// One instruction step's bus activity.
struct vec_bus_entry {
    uint32_t actions;
    uint32_t fetch_addr, fetch_value;
    uint32_t write_addr;
    uint64_t write_value;
    uint32_t read_addr;
    uint64_t read_value;
};

struct vec_case {
    vec_state initial;
    vec_state final;
    vec_bus_entry bus[4];
    uint32_t opcodes[5]; // fetches at PC, PC+2, PC+4, PC+6, then anywhere else
};

// Reads every case of a file, gzip-compressed or not; false with a message
// when the file is short, malformed or damaged.
bool vec_read_file(const char *path, std::vector<vec_case> *out, char *err, size_t err_size);
// Whether a file name is one of a vector file: *.json.bin or *.json.bin.gz.
bool vec_file_name_valid(const std::string &file_name);
// "0011nnnnmmmm1100" from "0011nnnnmmmm1100_sz0_pr0.json.bin" (or .json.bin.gz).
std::string vec_file_pattern(const std::string &file_name);
// The registers that differ, as "R1 expected 00000002 got 00000001, ...".
std::string vec_state_diff(const vec_state &expected, const vec_state &got);

// What the core did with a case: the state it ended in, and whether its bus
// accesses matched the log.
struct vec_result {
    vec_state state;
    bool bus_matched;
};

// A skip rule: a file pattern (a trailing '*' matches any rest), a condition
// on the case, and the reason. A condition is "all", or alternatives joined by
// '|', each a list of tests joined by '+'. A test is X&MASK=VALUE or
// X&MASK!=VALUE (hexadecimal), where X is one operand or two joined by '^',
// taken from the case before it runs: sr, ssr, fpscr, fpul (the initial
// registers), op (the opcode under test), rn (the general register named by
// its bits 11-8), frn, frm (the floating-point registers named by its bits
// 11-8 and 7-4), read (its logged data read). Or a test is diff=KIND: the
// case failed with its bus accesses matching the log, and every register that
// differs differs in the way KIND names (vec_diff_matches).
struct vec_skip_rule {
    std::string pattern;
    std::string condition;
    std::string reason;
};

bool vec_read_skips(const char *path, std::vector<vec_skip_rule> *out, char *err, size_t err_size);
bool vec_skip_condition_valid(const std::string &condition);
// Whether a rule skips the case. A rule with a diff test matches only when the
// result of the failed run is given.
bool vec_skip_match(const std::vector<vec_skip_rule> &rules, const std::string &pattern, const vec_case &c,
                    const vec_result *result = nullptr);
// Whether every alternative of the condition has a diff test, so that the
// rule skips a case only for the difference it names, never for its initial
// state alone.
bool vec_skip_condition_names_difference(const std::string &condition);

// The kinds of difference a diff test can name. A case matches only when its
// bus accesses matched the log, something differs, and every register that
// differs is one the kind names, in the way it names. R0-R7 are compared bank
// by bank, whatever SR.RB selects in each state. The floating-point kinds
// compare FR and XF as words, or as pairs (FRn the high word) while the
// case's FPSCR.PR is set.
//   toward_zero  only FR/XF differ, each expected one step nearer zero than the result
//   nan          only FR/XF differ, both values NaNs
//   kept         only FR/XF differ, each still the initial value where a NaN is expected
//   ulps         only FR/XF differ, same sign and at most 4 steps apart
//   denormal     only the destination FRn (DRn) differs, holding what the core
//                gives with its denormal operands (FR0, FRn, FRm) as zeros of
//                their sign, or that run's denormal result where a zero of its
//                sign is expected
//   saturated    FTRC: only FPUL differs, 0x80000000 here; 0 expected for a
//                NaN operand, 0x7FFFFFFF (pair) or 0x7FFFFF80 (single) for a
//                positive operand of 2^31 or more
//   fipr, ftrv   only the destination differs (FR[4n+3]; FVn), each value
//                within 8 units of 2^-24 of the sum of the magnitudes of its
//                four products (or both NaNs, or an infinity of the expected
//                sign or a NaN where that sum nears the largest single)
//   only:LIST    only the registers of LIST differ, in the bits it gives: a
//                list of NAME or NAME&MASK joined by ',', NAME one of r0-r15
//                (r0-r7 in either bank), rn (the register of the opcode's
//                bits 11-8), pc, gbr, sr, ssr, spc, vbr, sgr, dbr, macl,
//                mach, pr, fpscr, fpul, fr0-fr15, xf0-xf15
bool vec_diff_kind_valid(const std::string &kind);
bool vec_diff_matches(const std::string &kind, const vec_case &c, const vec_result &result);
