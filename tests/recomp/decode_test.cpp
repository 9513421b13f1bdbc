// The kind descriptors, the decode table, the classifier and the fixed texts
// (prelude and the templates whose text is given).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recomp/rc_decode.h"
#include "recomp/rc_generate.h"
#include "recomp/recomp.h"

namespace {

// Fills the decode table before each test; kind() gives the name of the kind that an opcode
// decodes to.
struct Decode : ::testing::Test {
    void SetUp() override { rc_fill_decode_table(); }
    static std::string kind(uint16_t op) { return rc_opnames[rc_decode_table[op].kind]; }
};

TEST_F(Decode, KindsOfNotableOpcodes)
{
    const struct {
        uint16_t op;
        const char *kind;
        bool templated;
    } cases[] = {
        {0x0009, "NOP", true},      {0x000B, "RTS", true},     {0x002B, "RTE", false},    {0xC312, "TRAPA", false},
        {0x0000, "ILLEGAL", false}, {0x430E, "LDCSR", false},  {0xFBFD, "FRCHG", false},  {0xF3FD, "FSCHG", false},
        {0xF7FD, "dbreak", false},  {0xFFFD, "dbreak", false}, {0x008A, "STSMACH", true}, {0x00C3, "MOVCAL", true},
    };
    // A kind counts as templated exactly when no_template is 0 and its template text is present.
    for (const auto &c : cases) {
        const rc_decode_entry &e = rc_decode_table[c.op];
        EXPECT_EQ(kind(c.op), c.kind) << std::hex << c.op;
        EXPECT_EQ(rc_opdescs[e.kind].no_template == 0, c.templated) << c.kind;
        EXPECT_EQ(rc_opdescs[e.kind].template_text != nullptr, c.templated) << c.kind;
    }
    // LDC Rm,SR keeps the whole opcode as its operand.
    EXPECT_EQ(rc_decode_table[0x430E].operand_count, 1);
    EXPECT_EQ(rc_decode_table[0x430E].operands[0], 0x430Eu);
    EXPECT_STREQ(rc_opdescs[rc_decode_table[0x430E].kind].operand_names[0], "opcode");
    // Unused operand slots are 0.
    EXPECT_EQ(rc_decode_table[0x7F80].operands[2], 0u);
}

TEST_F(Decode, TableIsCompleteAndTemplatesMatchTheirFlag)
{
    // All 65536 opcodes must decode to a valid kind, including unused ones such as 0x0000, which
    // decodes to ILLEGAL.
    for (uint32_t op = 0; op < 65536; op++)
        ASSERT_GE(rc_decode_table[op].kind, 0) << op;
    int templated = 0;
    for (int k = 0; k < SH_KIND_COUNT; k++) {
        // no_template is 1 exactly for kinds without template text, and each descriptor's name
        // matches rc_opnames.
        EXPECT_EQ(rc_opdescs[k].no_template, rc_opdescs[k].template_text ? 0u : 1u) << rc_opnames[k];
        EXPECT_STREQ(rc_opdescs[k].name, rc_opnames[k]);
        templated += rc_opdescs[k].template_text != nullptr;
        // Every operand a template names is one the kind has.
        if (const char *t = rc_opdescs[k].template_text) {
            // Erasing each "@name@" of the kind's own operands, for example "@n@" and "@m@" in
            // ADD, must leave no '@' behind.
            std::string rest = t;
            for (uint32_t i = 0; i < rc_opdescs[k].operand_count; i++) {
                const std::string p = std::string("@") + rc_opdescs[k].operand_names[i] + "@";
                for (size_t at; (at = rest.find(p)) != std::string::npos;)
                    rest.erase(at, p.size());
            }
            EXPECT_EQ(rest.find('@'), std::string::npos) << rc_opnames[k] << ": unknown placeholder";
        }
    }
    // The number of kinds that carry a template is pinned at 142.
    EXPECT_EQ(templated, 142);
}

TEST_F(Decode, Classifier)
{
    const struct {
        uint16_t op;
        uint32_t kind;
        uint8_t delayed_cond, is_call;
        int32_t disp;
    } cases[] = {
        {0x89FE, RC_KIND_COND, 0, 0, -2},       {0x8B05, RC_KIND_COND, 0, 0, 5},
        {0x8D80, RC_KIND_DELAYED, 1, 0, -128},  {0x8F7F, RC_KIND_DELAYED, 1, 0, 127},
        {0xA800, RC_KIND_DELAYED, 0, 0, -2048}, {0xB7FF, RC_KIND_DELAYED, 0, 1, 2047},
        {0x0123, RC_KIND_INDIRECT, 0, 0, 0},    {0x0103, RC_KIND_INDIRECT, 0, 1, 0},
        {0x412B, RC_KIND_INDIRECT, 0, 0, 0},    {0x410B, RC_KIND_INDIRECT, 0, 1, 0},
        {0x000B, RC_KIND_INDIRECT, 0, 0, 0},    {0x002B, RC_KIND_STOP, 0, 0, 0},
        {0xC3FF, RC_KIND_STOP, 0, 0, 0},        {0x001B, RC_KIND_STOP, 0, 0, 0},
        {0x0000, RC_KIND_PLAIN, 0, 0, 0},       {0x310C, RC_KIND_PLAIN, 0, 0, 0},
    };
    // The cases show displacements sign-extended from 8 bits for BT/BF forms (0x89FE gives -2,
    // 0x8D80 gives -128) and from 12 bits for BRA/BSR (0xA800 gives -2048); delayed_cond is set
    // only for BT/S and BF/S, is_call for BSR, BSRF and JSR, and RTE, TRAPA and SLEEP stop.
    for (const auto &c : cases) {
        const rc_class k = rc_classify(c.op);
        EXPECT_EQ(k.kind, c.kind) << std::hex << c.op;
        EXPECT_EQ(k.delayed_cond, c.delayed_cond) << std::hex << c.op;
        EXPECT_EQ(k.is_call, c.is_call) << std::hex << c.op;
        EXPECT_EQ(k.disp, c.disp) << std::hex << c.op;
    }
}

// The templates whose text is fixed, and the prelude.
TEST_F(Decode, FixedTexts)
{
    const struct {
        const char *kind, *text;
    } fixed[] = {
        {"ADD", "\n S->r[@n@] += S->r[@m@];\n"},
        {"BT", "\n if ((S->sr & SH_T) != 0)\n {\n static int32_t disp; disp = SEXT(@d@, 8);\n S->pc = S->ea = S->pc + "
               "disp * 2 + 2;\n S->icount -= 2;\n }\n"},
        {"BRA", "\n static int32_t disp; disp = SEXT(@d@, 12);\n\n\n S->m_delay = S->ea = S->pc + disp * 2 + 2;\n "
                "S->icount--;\n"},
        {"JMP", "\n S->m_delay = S->ea = S->r[@m@];\n \n"},
        {"RTS", "\n S->m_delay = S->ea = S->pr;\n S->icount--;\n"},
        {"MOVLI", "\n static uint32_t disp; disp = @d@ & 0xff;\n S->ea = ((S->pc + 2) & ~3) + disp * 4;\n S->r[@n@] = "
                  "RL(S->ea);\n"},
        {"ANDM", "\n S->ea = S->gbr + S->r[0];\n static uint32_t temp; temp = @i@ & RB(S->ea);\n WB(S->ea, temp);\n "
                 "S->icount -= 2;\n"},
        {"SHAD", "\n static uint32_t m; m = REG_M;\n static uint32_t n; n = REG_N;\n\n if ((S->r[m] & 0x80000000) == "
                 "0)\n S->r[n] = S->r[n] << (S->r[m] & 0x1F);\n else if ((S->r[m] & 0x1F) == 0)\n {\n if ((S->r[n] & "
                 "0x80000000) == 0)\n S->r[n] = 0;\n else\n S->r[n] = 0xFFFFFFFF;\n }\n else\n S->r[n] = "
                 "(int32_t)S->r[n] >> ((~S->r[m] & 0x1F) + 1);\n"},
        {"NOP", "\n"},
    };
    for (const auto &f : fixed) {
        // Looks up the kind's index by comparing names in rc_opnames.
        int k = 0;
        while (std::strcmp(rc_opnames[k], f.kind) != 0)
            k++;
        EXPECT_STREQ(rc_opdescs[k].template_text, f.text) << f.kind;
    }
    // The prelude's length is pinned at 1913 characters; it begins with a newline and declares the
    // register fields that the templates use through S.
    EXPECT_EQ(std::strlen(rc_prelude), 1913u);
    EXPECT_EQ(rc_prelude[0], '\n');
    EXPECT_NE(std::strstr(rc_prelude, "\tu32 pc, pr, sr, mach, macl, r[16], ea;\n"), nullptr);
}

} // namespace
