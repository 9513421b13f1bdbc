// The kind decoder against an independent transcription of the interpreter's
// decoding tables (groups by their bits, the group-0 and group-4 grids), for
// all 65,536 opcodes; the dispatch table; and the kind table's metadata.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/sh_internal.h"
#include "cpu/sh_kinds.h"

namespace {

// Rows are bits 7-4, columns bits 3-0. "-" is an opcode that does nothing
// (ILLEGAL unless listed in the do-nothing kinds below).
const char *const GROUP0[16] = {
    "- - STCSR BSRF MOVBS0 MOVWS0 MOVLS0 MULL CLRT NOP STSMACH RTS MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCGBR - MOVBS0 MOVWS0 MOVLS0 MULL SETT DIV0U STSMACL SLEEP MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCVBR BRAF MOVBS0 MOVWS0 MOVLS0 MULL CLRMAC MOVT STSPR RTE MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCSSR - MOVBS0 MOVWS0 MOVLS0 MULL - - STCSGR - MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCSPC - MOVBS0 MOVWS0 MOVLS0 MULL CLRS NOP - RTS MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - - - MOVBS0 MOVWS0 MOVLS0 MULL SETS DIV0U STSFPUL SLEEP MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - - - MOVBS0 MOVWS0 MOVLS0 MULL - MOVT STSFPSCR RTE MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - - - MOVBS0 MOVWS0 MOVLS0 MULL - - STCDBR - MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCRBANK PREFM MOVBS0 MOVWS0 MOVLS0 MULL CLRT NOP STSMACH RTS MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCRBANK - MOVBS0 MOVWS0 MOVLS0 MULL SETT DIV0U STSMACL SLEEP MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCRBANK - MOVBS0 MOVWS0 MOVLS0 MULL CLRMAC MOVT STSPR RTE MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCRBANK - MOVBS0 MOVWS0 MOVLS0 MULL - - STCSGR - MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCRBANK MOVCAL MOVBS0 MOVWS0 MOVLS0 MULL CLRS NOP - RTS MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCRBANK - MOVBS0 MOVWS0 MOVLS0 MULL SETS DIV0U STSFPUL SLEEP MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCRBANK - MOVBS0 MOVWS0 MOVLS0 MULL - MOVT STSFPSCR RTE MOVBL0 MOVWL0 MOVLL0 MAC_L",
    "- - STCRBANK - MOVBS0 MOVWS0 MOVLS0 MULL - - STCDBR - MOVBL0 MOVWL0 MOVLL0 MAC_L",
};

// The same layout as GROUP0, for opcodes 0x4nXY, with X selecting the row and Y the column.
const char *const GROUP4[16] = {
    "SHLL SHLR STSMMACH STCMSR ROTL ROTR LDSMMACH LDCMSR SHLL2 SHLR2 LDSMACH JSR SHAD SHLD LDCSR MAC_W",
    "DT CMPPZ STSMMACL STCMGBR - CMPPL LDSMMACL LDCMGBR SHLL8 SHLR8 LDSMACL TAS SHAD SHLD LDCGBR MAC_W",
    "SHAL SHAR STSMPR STCMVBR ROTCL ROTCR LDSMPR LDCMVBR SHLL16 SHLR16 LDSPR JMP SHAD SHLD LDCVBR MAC_W",
    "- - STCMSGR STCMSSR - - - LDCMSSR - - - - SHAD SHLD LDCSSR MAC_W",
    "SHLL SHLR - STCMSPC ROTL ROTR - LDCMSPC SHLL2 SHLR2 - JSR SHAD SHLD LDCSPC MAC_W",
    "DT CMPPZ STSMFPUL - - CMPPL LDSMFPUL - SHLL8 SHLR8 LDSFPUL TAS SHAD SHLD - MAC_W",
    "SHAL SHAR STSMFPSCR - ROTCL ROTCR LDSMFPSCR - SHLL16 SHLR16 LDSFPSCR JMP SHAD SHLD - MAC_W",
    "- - - - - - - - - - - - SHAD SHLD - MAC_W",
    "SHLL SHLR - STCMRBANK ROTL ROTR - LDCMRBANK SHLL2 SHLR2 - JSR SHAD SHLD LDCRBANK MAC_W",
    "DT CMPPZ - STCMRBANK - CMPPL - LDCMRBANK SHLL8 SHLR8 - TAS SHAD SHLD LDCRBANK MAC_W",
    "SHAL SHAR - STCMRBANK ROTCL ROTCR - LDCMRBANK SHLL16 SHLR16 - JMP SHAD SHLD LDCRBANK MAC_W",
    "- - - STCMRBANK - - - LDCMRBANK - - - - SHAD SHLD LDCRBANK MAC_W",
    "SHLL SHLR - STCMRBANK ROTL ROTR - LDCMRBANK SHLL2 SHLR2 - JSR SHAD SHLD LDCRBANK MAC_W",
    "DT CMPPZ - STCMRBANK - CMPPL - LDCMRBANK SHLL8 SHLR8 - TAS SHAD SHLD LDCRBANK MAC_W",
    "SHAL SHAR - STCMRBANK ROTCL ROTCR - LDCMRBANK SHLL16 SHLR16 - JMP SHAD SHLD LDCRBANK MAC_W",
    "- - STCMDBR STCMRBANK - - LDCMDBR LDCMRBANK - - LDCDBR - SHAD SHLD LDCRBANK MAC_W",
};

// Groups selected by bits 3-0.
const char *const GROUP2 = "MOVBS MOVWS MOVLS - MOVBM MOVWM MOVLM DIV0S TST AND XOR OR CMPSTR XTRCT MULU MULS";
const char *const GROUP3 = "CMPEQ - CMPHS CMPGE DIV1 DMULU CMPHI CMPGT SUB - SUBC SUBV ADD DMULS ADDC ADDV";
const char *const GROUP6 = "MOVBL MOVWL MOVLL MOV MOVBP MOVWP MOVLP NOT SWAPB SWAPW NEGC NEG EXTUB EXTUW EXTSB EXTSW";
// Column 0xD holds "*" but is never read, because expected_kind sends every low nibble of 0xD to
// GROUPF_D first.
const char *const GROUPF =
    "FADD FSUB FMUL FDIV FCMP_EQ FCMP_GT FMOVS0FR FMOVFRS0 FMOVMRFR FMOVMRIFR FMOVFRMR FMOVFRMDR "
    "FMOVFR * FMAC dbreak";
// Groups selected by bits 11-8.
const char *const GROUP8 = "MOVBS4 MOVWS4 - - MOVBL4 MOVWL4 - - CMPIM BT - BF - BTS - BFS";
// Has no "-" entries, so its lookup skips `dash`.
const char *const GROUPC = "MOVBSG MOVWSG MOVLSG TRAPA MOVBLG MOVWLG MOVLLG MOVA TSTI ANDI XORI ORI TSTM ANDM XORM ORM";
// Group F with bits 3-0 = 0xD, by bits 7-4 (0xF: by bits 11-8).
const char *const GROUPF_D =
    "FSTS FLDS FLOAT FTRC FNEG FABS FSQRT FSRRA FLDI0 FLDI1 FCNVSD FCNVDS dbreak dbreak FIPR *";

// Splits a row on whitespace. Each row must yield 16 words, or the lookups below index past the
// end.
std::vector<std::string> words(const char *row)
{
    std::istringstream in(row);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

std::string dash(const std::string &w) { return w == "-" ? "ILLEGAL" : w; }

// The expected kind name of an opcode, from the tables above.
std::string expected_kind(uint16_t op)
{
    // `b` is the low byte whatever bits 11-8 hold, so group 0 and group 4 ignore n. For example,
    // 0x0F38 is also LDTLB.
    const unsigned hi = op >> 12, n = (op >> 8) & 15, b = op & 0xFF, lo = op & 15;
    switch (hi) {
    case 0x0: {
        // The do-nothing positions with kinds of their own.
        if (b == 0x38 || b == 0xB8)
            return "LDTLB";
        if (b == 0x93 || b == 0xA3 || b == 0xB3)
            return "TODO";
        // For example, 0x0123 has b = 0x23: row 2, column 3, BRAF.
        return dash(words(GROUP0[b >> 4])[lo]);
    }
    case 0x1:
        return "MOVLS4";
    case 0x2:
        return dash(words(GROUP2)[lo]);
    case 0x3:
        return dash(words(GROUP3)[lo]);
    case 0x4:
        return dash(words(GROUP4[b >> 4])[lo]);
    case 0x5:
        return "MOVLL4";
    case 0x6:
        return dash(words(GROUP6)[lo]);
    case 0x7:
        return "ADDI";
    case 0x8:
        // Selected by bits 11-8: 0x89FE has n = 9, which is BT.
        return dash(words(GROUP8)[n]);
    case 0x9:
        return "MOVWI";
    case 0xA:
        return "BRA";
    case 0xB:
        return "BSR";
    case 0xC:
        return words(GROUPC)[n];
    case 0xD:
        return "MOVLI";
    case 0xE:
        return "MOVI";
    default:
        break;
    }
    if (lo != 0xD)
        return words(GROUPF)[lo];
    // For example, 0xF0ED has bits 7-4 = 0xE, which is FIPR. Only 0xFnFD reaches the "*" and is
    // split by n below.
    const std::string k = words(GROUPF_D)[(op >> 4) & 15];
    if (k != "*")
        return k;
    // An even n gives FSSCA, and an odd n with bit 1 clear (1, 5, 9, D) gives FTRV. Of the
    // remaining 3, 7, B and F, 0xB is FRCHG, 0x3 is FSCHG and the rest are dbreak.
    if ((n & 1) == 0)
        return "FSSCA";
    if ((n & 2) == 0)
        return "FTRV";
    if (op == 0xFBFD)
        return "FRCHG";
    if (op == 0xF3FD)
        return "FSCHG";
    return "dbreak"; // 0xF7FD, 0xFFFD
}

// Walks all 65,536 opcodes, checking that the decoded kind is in range, that its name matches the
// tables, and that the precomputed sh_opcode_kinds entry agrees.
TEST(Decode, EveryOpcodeSelectsTheKindOfTheInterpreterTables)
{
    int mismatches = 0;
    for (uint32_t op = 0; op < 65536; op++) {
        const sh_decoded d = sh_kind_decode(uint16_t(op));
        const std::string want = expected_kind(uint16_t(op));
        ASSERT_GE(d.kind, 0);
        ASSERT_LT(d.kind, SH_KIND_COUNT);
        // The post-increment counts every mismatch while reporting only the first ten.
        if (want != sh_kind_name(d.kind) && mismatches++ < 10)
            ADD_FAILURE() << std::hex << "opcode 0x" << op << ": decoded " << sh_kind_name(d.kind) << ", tables say "
                          << want;
        EXPECT_EQ(sh_opcode_kinds[op], d.kind);
    }
    EXPECT_EQ(mismatches, 0);
}

// Every entry of the per-opcode handler table must be the handler of that opcode's kind, so the
// interpreter's dispatch cannot disagree with the kind decoder.
TEST(Decode, TheInterpreterDispatchesEveryOpcodeToTheHandlerOfItsKind)
{
    for (uint32_t op = 0; op < 65536; op++)
        ASSERT_EQ(sh_opcode_handlers[op], sh_kind_handlers[sh_opcode_kinds[op]]) << std::hex << op;
    // Every kind has a handler.
    for (int k = 0; k < SH_KIND_COUNT; k++)
        ASSERT_NE(sh_kind_handlers[k], nullptr) << sh_kind_name(k);
}

// Each row fixes a kind's operand count and order. For 0x1234 (0001 nnnn mmmm dddd) MOVLS4 gives m
// = 3, d = 4, n = 2. Some kinds keep the whole opcode as their single operand.
TEST(Decode, OperandsFollowTheKindsOrder)
{
    struct row {
        uint16_t op;
        const char *kind;
        uint32_t count;
        uint32_t operands[3];
    };
    const row rows[] = {
        {0x0009, "NOP", 0, {}},           {0x000B, "RTS", 0, {}},           {0x002B, "RTE", 0, {}},
        {0xC3A5, "TRAPA", 1, {0xA5}},     {0x0000, "ILLEGAL", 0, {}},       {0x470E, "LDCSR", 1, {0x470E}},
        {0xFBFD, "FRCHG", 0, {}},         {0xF3FD, "FSCHG", 0, {}},         {0xF7FD, "dbreak", 0, {}},
        {0xF12F, "dbreak", 1, {0xF12F}},  {0x1234, "MOVLS4", 3, {3, 4, 2}}, // m, d, n
        {0x8056, "MOVBS4", 2, {6, 5}},                                      // d, n (n in bits 7-4)
        {0x8456, "MOVBL4", 2, {5, 6}},                                      // m, d
        {0x3A5C, "ADD", 2, {5, 0xA}},                                       // m, n
        {0x7AFF, "ADDI", 2, {0xFF, 0xA}},                                   // i, n
        {0x9312, "MOVWI", 2, {0x12, 3}},                                    // d, n
        {0xA800, "BRA", 1, {0x800}},                                        // d
        {0x0323, "BRAF", 1, {3}},                                           // m = bits 11-8
        {0x4B0B, "JSR", 1, {0xB}},                                          // m = bits 11-8
        {0x4510, "DT", 1, {5}},                                             // n
        {0xC512, "MOVWLG", 1, {0x12}},                                      // d
        {0xCB12, "ORI", 1, {0x12}},                                         // i
        {0x4D4C, "SHAD", 1, {0x4D4C}},                                      // opcode
        {0x0148, "CLRS", 1, {0x0148}},                                      // opcode
        {0x2343, "ILLEGAL", 2, {4, 3}},                                     // group 2 keeps its m, n
    };
    for (const row &r : rows) {
        const sh_decoded d = sh_kind_decode(r.op);
        EXPECT_STREQ(sh_kind_name(d.kind), r.kind) << std::hex << r.op;
        ASSERT_EQ(d.operand_count, r.count) << std::hex << r.op;
        for (uint32_t i = 0; i < r.count; i++)
            EXPECT_EQ(d.operands[i], r.operands[i]) << std::hex << r.op << " operand " << i;
    }
}

// disp is the raw field, sign-extended and neither scaled nor added to pc: 0xFE gives -2 for BT,
// and 0x800 gives -2048 for BRA. Both BT/S and BF/S set delayed_cond.
TEST(Decode, BranchClassesAndDisplacements)
{
    struct row {
        uint16_t op;
        sh_branch_class branch;
        uint8_t delayed_cond, is_call;
        int32_t disp;
    };
    const row rows[] = {
        {0x89FE, SH_BRANCH_COND, 0, 0, -2},      // BT
        {0x8B10, SH_BRANCH_COND, 0, 0, 16},      // BF
        {0x8D80, SH_BRANCH_DELAYED, 1, 0, -128}, // BT/S
        {0x8F7F, SH_BRANCH_DELAYED, 1, 0, 127},  // BF/S
        {0xA800, SH_BRANCH_DELAYED, 0, 0, -2048}, {0xA7FF, SH_BRANCH_DELAYED, 0, 0, 2047},
        {0xB001, SH_BRANCH_DELAYED, 0, 1, 1},  // BSR
        {0x0123, SH_BRANCH_INDIRECT, 0, 0, 0}, // BRAF
        {0x0103, SH_BRANCH_INDIRECT, 0, 1, 0}, // BSRF
        {0x412B, SH_BRANCH_INDIRECT, 0, 0, 0}, // JMP
        {0x410B, SH_BRANCH_INDIRECT, 0, 1, 0}, // JSR
        {0x000B, SH_BRANCH_INDIRECT, 0, 0, 0}, // RTS
        {0x002B, SH_BRANCH_STOP, 0, 0, 0},     // RTE
        {0xC310, SH_BRANCH_STOP, 0, 0, 0},     // TRAPA
        {0x001B, SH_BRANCH_STOP, 0, 0, 0},     // SLEEP
        {0x0000, SH_BRANCH_PLAIN, 0, 0, 0},    // ILLEGAL
        {0x0143, SH_BRANCH_PLAIN, 0, 0, 0},    // not BSRF: does nothing
        {0x7001, SH_BRANCH_PLAIN, 0, 0, 0},
    };
    for (const row &r : rows) {
        const sh_branch_info b = sh_classify(r.op);
        EXPECT_EQ(b.branch, r.branch) << std::hex << r.op;
        EXPECT_EQ(b.delayed_cond, r.delayed_cond) << std::hex << r.op;
        EXPECT_EQ(b.is_call, r.is_call) << std::hex << r.op;
        EXPECT_EQ(b.disp, r.disp) << std::hex << r.op;
    }
}

// Names must be in strcmp order, so uppercase precedes lowercase: "ADD" is first and "dbreak"
// last. The 36 listed names plus the 31 floating-point kinds between SH_K_FABS and SH_K_FTRV make
// the 67 kinds without a template.
TEST(Decode, KindTableIsInNameOrderWithTheSixtySevenInterpreterOnlyKinds)
{
    const char *const without_template[] = {
        "ILLEGAL", "LDCDBR", "LDCMDBR",  "LDCMRBANK", "LDCMSPC",   "LDCMSR",   "LDCMSSR", "LDCRBANK", "LDCSPC",
        "LDCSR",   "LDCSSR", "LDSFPSCR", "LDSFPUL",   "LDSMFPSCR", "LDSMFPUL", "LDTLB",   "PREFM",    "RTE",
        "SLEEP",   "STCDBR", "STCMDBR",  "STCMRBANK", "STCMSGR",   "STCMSPC",  "STCMSSR", "STCRBANK", "STCSGR",
        "STCSPC",  "STCSSR", "STSFPSCR", "STSFPUL",   "STSMFPSCR", "STSMFPUL", "TODO",    "TRAPA",    "dbreak"};
    int no_template = 0;
    for (int k = 0; k < SH_KIND_COUNT; k++) {
        const sh_kind_info &info = sh_kind_infos[k];
        if (k > 0) {
            EXPECT_LT(std::strcmp(sh_kind_infos[k - 1].name, info.name), 0) << info.name;
        }
        // Relies on the floating-point kinds forming one contiguous range in the sorted table.
        bool listed = k >= SH_K_FABS && k <= SH_K_FTRV; // the 31 floating-point kinds
        for (const char *name : without_template)
            listed = listed || std::strcmp(name, info.name) == 0;
        // Listed kinds must have has_template 0 and all the others exactly 1.
        EXPECT_EQ(info.has_template, listed ? 0 : 1) << info.name;
        no_template += info.has_template ? 0 : 1;
    }
    EXPECT_EQ(SH_K_FTRV - SH_K_FABS + 1, 31);
    EXPECT_EQ(no_template, 67);
    EXPECT_STREQ(sh_kind_name(0), "ADD");
    EXPECT_STREQ(sh_kind_name(SH_KIND_COUNT - 1), "dbreak");
}

} // namespace
