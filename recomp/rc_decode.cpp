// The kind descriptors, the decode table and the classifier. The kinds, their
// operand layouts and branch classes come from the core's one kind list.
#include "recomp/rc_decode.h"

#include <mutex>

#include "recomp/recomp.h"

// Each kind with a template defines rc_tpl_<kind> in one of the rc_tpl_*.cpp
// files; a kind marked as templated without a text fails to link.
#define RC_DECL_1(name) extern const char rc_tpl_##name[];
// A kind whose template flag is 0 declares nothing. SH_KIND pastes that flag onto RC_DECL_ to pick
// between the two macros.
#define RC_DECL_0(name)
#define SH_KIND(name, tpl, ops, branch) RC_DECL_##tpl(name)
#include "cpu/sh_kind_list.h"

namespace {

// Each layout expands to an operand count and then three names, in the order of rc_opdesc's
// operand_count and operand_names; unused names are null. The kind list's ops column picks a
// layout by pasting it onto RC_OPS_.
#define RC_OPS_NONE                                                                                                    \
    0, { nullptr, nullptr, nullptr }
#define RC_OPS_N                                                                                                       \
    1, { "n", nullptr, nullptr }
#define RC_OPS_M                                                                                                       \
    1, { "m", nullptr, nullptr }
#define RC_OPS_MN                                                                                                      \
    2, { "m", "n", nullptr }
#define RC_OPS_MD                                                                                                      \
    2, { "m", "d", nullptr }
#define RC_OPS_MDN                                                                                                     \
    3, { "m", "d", "n" }
#define RC_OPS_DN                                                                                                      \
    2, { "d", "n", nullptr }
#define RC_OPS_IN                                                                                                      \
    2, { "i", "n", nullptr }
#define RC_OPS_D                                                                                                       \
    1, { "d", nullptr, nullptr }
#define RC_OPS_I                                                                                                       \
    1, { "i", nullptr, nullptr }
#define RC_OPS_OPCODE                                                                                                  \
    1, { "opcode", nullptr, nullptr }
// With flag 1 this names the kind's extern text; with flag 0 it gives null, which matches
// no_template being 1.
#define RC_TPL_1(name) rc_tpl_##name
#define RC_TPL_0(name) nullptr

// Makes the table fill run once per process.
std::once_flag decode_once;

} // namespace

// The classifier hands out the core's branch classes as they are.
static_assert(RC_KIND_PLAIN == uint32_t(SH_BRANCH_PLAIN) && RC_KIND_COND == uint32_t(SH_BRANCH_COND) &&
              RC_KIND_DELAYED == uint32_t(SH_BRANCH_DELAYED) && RC_KIND_INDIRECT == uint32_t(SH_BRANCH_INDIRECT) &&
              RC_KIND_STOP == uint32_t(SH_BRANCH_STOP));

// Rows follow the kind list's order, so a kind number indexes both this array and rc_opnames.
// no_template is 1 - tpl: a flag of 1 gives 0 and a flag of 0 gives 1.
const rc_opdesc rc_opdescs[SH_KIND_COUNT] = {
#define SH_KIND(name, tpl, ops, branch) {#name, 1 - (tpl), RC_OPS_##ops, RC_TPL_##tpl(name)},
#include "cpu/sh_kind_list.h"
};

const char *const rc_opnames[SH_KIND_COUNT] = {
#define SH_KIND(name, tpl, ops, branch) #name,
#include "cpu/sh_kind_list.h"
};

// Indexed by the raw 16-bit opcode. rc_classify and the generator read it, so rc_fill_decode_table
// must have run first.
rc_decode_entry rc_decode_table[65536];
bool rc_decode_table_ready = false;

void rc_decode(rc_decoded *out, uint16_t opcode)
{
    out->kind = -1;
    const sh_decoded d = sh_kind_decode(opcode);
    out->kind = d.kind;
    out->operand_count = d.operand_count;
    for (int i = 0; i < 3; i++)
        out->operands[i] = d.operands[i];
}

void rc_fill_decode_table()
{
    std::call_once(decode_once, [] {
        // The counter is 32-bit because a uint16_t counter would wrap to 0 and never reach 65536.
        for (uint32_t op = 0; op < 65536; op++) {
            rc_decoded d;
            rc_decode(&d, uint16_t(op));
            rc_decode_entry &e = rc_decode_table[op];
            e.kind = int16_t(d.kind);
            e.operand_count = uint8_t(d.operand_count);
            for (int i = 0; i < 3; i++)
                e.operands[i] = i < int(d.operand_count) ? d.operands[i] : 0;
        }
        // This is set inside the once-lambda after every entry is written. Callers on other
        // threads block in call_once until then.
        rc_decode_table_ready = true;
    });
}

rc_class rc_classify(uint16_t opcode)
{
    const rc_decode_entry &e = rc_decode_table[opcode];
    // The entry's kind indexes the core's kind info directly, so it must not be -1.
    const sh_kind_info &k = sh_kind_infos[e.kind];
    rc_class out = {uint32_t(k.branch), k.delayed_cond, k.is_call, 0};
    // disp stays 0 unless the kind has an 8- or 12-bit displacement. For 8 bits, an operand of
    // 0xFE becomes -2.
    if (k.disp_bits == 8)
        out.disp = int8_t(e.operands[0]);
    else if (k.disp_bits == 12)
        out.disp = int32_t(e.operands[0] << 20) >> 20;
    return out;
}
