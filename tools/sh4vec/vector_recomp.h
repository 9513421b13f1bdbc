// Running the vector cases through compiled code. Each case's four
// instructions are placed in a RAM window around its PC, together with the
// data its PC-relative and other in-window loads read; many cases share a
// window and one module. A case passes when its final state equals the
// vector's and the interpreter's (all 97 words), and its accesses outside the
// window, and its writes inside it, equal the interpreter's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sh4vec/vector_file.h"

struct vec_recomp_totals {
    uint64_t passed = 0, failed = 0, skipped = 0;
    uint64_t compiled = 0; // cases whose first instruction ran as compiled code
    bool error = false;
};

struct vec_recomp_batch;

// Cases are gathered from every file first, so that the cases of all files
// near one PC share a window and a module; then they all run.
vec_recomp_batch *vec_recomp_begin();
// Adds the cases of one file (runs them on the interpreter at once, recording
// what it does). A case whose interpreter result differs from the vector in a
// way a skip rule names is counted as skipped, but compiled code must still
// give the interpreter's result.
void vec_recomp_add_file(vec_recomp_batch *batch, const std::string &name, const std::vector<vec_case> &cases,
                         const std::vector<vec_skip_rule> &skips, vec_recomp_totals *totals);
// Runs every gathered case through compiled code, prints the first difference
// of each file with failures, and frees the batch.
void vec_recomp_finish(vec_recomp_batch *batch, vec_recomp_totals *totals);
