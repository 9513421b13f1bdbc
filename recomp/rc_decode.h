// The recompiler's view of the instruction kinds: one descriptor per kind
// (name, operands, C template), the 65,536-entry decode table and the
// classifier that tells the generator how a kind affects control flow.
#pragma once

#include <cstdint>

#include "cpu/sh_kinds.h"

struct rc_opdesc {
    const char *name;
    uint32_t no_template;
    uint32_t operand_count;
    const char *operand_names[3]; // "m", "n", "i", "d" or "opcode"
    const char *template_text;    // null when no_template is 1
};

struct rc_decoded {
    int32_t kind; // -1 before decoding
    uint32_t operands[3];
    uint32_t operand_count;
};

struct rc_decode_entry {
    int16_t kind;
    uint8_t operand_count;
    uint32_t operands[3];
};

struct rc_class {
    uint32_t kind; // RC_KIND_*
    uint8_t delayed_cond;
    uint8_t is_call;
    int32_t disp;
};

extern const rc_opdesc rc_opdescs[SH_KIND_COUNT];
extern const char *const rc_opnames[SH_KIND_COUNT];
extern rc_decode_entry rc_decode_table[65536];
extern bool rc_decode_table_ready;

void rc_decode(rc_decoded *out, uint16_t opcode);
// Fills rc_decode_table once per process; safe to call from any thread.
void rc_fill_decode_table();
rc_class rc_classify(uint16_t opcode);
