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

// Reads every case of a file; false with a message when the file is short or malformed.
bool vec_read_file(const char *path, std::vector<vec_case> *out, char *err, size_t err_size);
// "0011nnnnmmmm1100" from "0011nnnnmmmm1100_sz0_pr0.json.bin".
std::string vec_file_pattern(const std::string &file_name);
// The registers that differ, as "R1 expected 00000002 got 00000001, ...".
std::string vec_state_diff(const vec_state &expected, const vec_state &got);

// A skip rule: a file pattern (a trailing '*' matches any rest), a condition
// on the case before it runs, and the reason. A condition is "all", or
// alternatives joined by '|', each a list of tests joined by '+'. A test is
// X&MASK=VALUE or X&MASK!=VALUE (hexadecimal), where X is one operand or two
// joined by '^': sr, ssr (initial SR, SSR), op (the opcode under test), rn
// (the initial register named by its bits 11-8), read (its logged data read).
struct vec_skip_rule {
    std::string pattern;
    std::string condition;
    std::string reason;
};

bool vec_read_skips(const char *path, std::vector<vec_skip_rule> *out, char *err, size_t err_size);
bool vec_skip_condition_valid(const std::string &condition);
bool vec_skip_match(const std::vector<vec_skip_rule> &rules, const std::string &pattern, const vec_case &c);
