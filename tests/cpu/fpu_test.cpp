// Floating-point instructions where the shared vectors do not decide: the pair
// layout under PR = 1, bank and pair exchanges, the results this core is
// meant to give (division by zero, negative roots, conversions out of range,
// the order of rounding), the double-precision forms and the fatal stops.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "tests/cpu/cpu_fixture.h"

namespace {

constexpr uint32_t PR = 0x00080000;
constexpr uint32_t SZ = 0x00100000;

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
float as_float(uint32_t w) { return std::bit_cast<float>(w); }

// A CPU with FPSCR written through LDS, as a program would.
struct fpu_cpu : flat_cpu {
    explicit fpu_cpu(uint32_t fpscr = 0)
    {
        S().m_fpscr = 0;
        set_fpscr(fpscr);
    }
    void set_fpscr(uint32_t v)
    {
        S().r[14] = v;
        exec(0x4E6A); // LDS R14,FPSCR
    }
    // Architectural double DRn (n even), whatever the representation.
    double dr(uint32_t n)
    {
        const uint32_t hi = S().m_fpu_pr ? S().m_fr[n + 1] : S().m_fr[n];
        const uint32_t lo = S().m_fpu_pr ? S().m_fr[n] : S().m_fr[n + 1];
        return std::bit_cast<double>(uint64_t(hi) << 32 | lo);
    }
    void set_dr(uint32_t n, double v)
    {
        const uint64_t b = std::bit_cast<uint64_t>(v);
        S().m_fr[n + (S().m_fpu_pr ? 1 : 0)] = uint32_t(b >> 32);
        S().m_fr[n + (S().m_fpu_pr ? 0 : 1)] = uint32_t(b);
    }
    float fr(uint32_t n) { return as_float(S().m_fr[n]); }
    void set_fr(uint32_t n, float v) { S().m_fr[n] = bits(v); }
};

TEST(Fpu, PairsAreHeldExchangedWhilePrIsSet)
{
    fpu_cpu f(PR);
    f.exec(0xF09D); // FLDI1 FR0
    EXPECT_EQ(f.S().m_fr[1], 0x3F800000u);
    EXPECT_EQ(f.S().m_fr[0], 0u);
    f.exec(0xF19D); // FLDI1 FR1
    EXPECT_EQ(f.S().m_fr[0], 0x3F800000u);
    f.S().m_fpul = 0x40000000;
    f.exec(0xF30D); // FSTS FPUL,FR3
    EXPECT_EQ(f.S().m_fr[2], 0x40000000u);
    f.S().m_fr[3] = 0x12345678;
    f.exec(0xF21D); // FLDS FR2,FPUL
    EXPECT_EQ(f.S().m_fpul, 0x12345678u);

    // FMOV.S FR0,@R1 with SZ = 0 stores the word of FR0, held at index 1.
    f.S().m_fr[1] = 0x11223344;
    f.S().r[1] = 0x100;
    f.exec(0xF10A);
    EXPECT_EQ(f.get32(0x100), 0x11223344u);

    // Clearing PR exchanges the words back.
    f.set_fpscr(0);
    EXPECT_EQ(f.S().m_fr[0], 0x11223344u);
    EXPECT_EQ(f.S().m_fr[1], 0x3F800000u);
    EXPECT_EQ(f.S().m_fpu_pr, 0);
}

TEST(Fpu, FrchgAndFschgToggleOnlyTheirBit)
{
    fpu_cpu f(0x00040001);
    for (uint32_t i = 0; i < 16; i++) {
        f.S().m_fr[i] = i;
        f.S().m_xf[i] = 0x100 + i;
    }
    f.exec(0xFBFD); // FRCHG
    EXPECT_EQ(f.S().m_fpscr, 0x00240001u);
    EXPECT_EQ(f.S().m_fr[5], 0x105u);
    EXPECT_EQ(f.S().m_xf[5], 5u);
    f.exec(0xFBFD);
    EXPECT_EQ(f.S().m_fpscr, 0x00040001u);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(f.S().m_fr[i], i);
        EXPECT_EQ(f.S().m_xf[i], 0x100 + i);
    }
    f.exec(0xF3FD); // FSCHG
    EXPECT_EQ(f.S().m_fpscr, 0x00140001u);
    EXPECT_EQ(f.S().m_fpu_sz, 1);
    EXPECT_EQ(f.S().m_fpu_pr, 0);
    f.exec(0xF3FD);
    EXPECT_EQ(f.S().m_fpu_sz, 0);
}

TEST(Fpu, PairMovesWithSzSet)
{
    fpu_cpu f(SZ);
    f.S().r[2] = 0x200;
    f.put32(0x200, 0xAAAA0000);
    f.put32(0x204, 0x0000BBBB);
    f.exec(0xF029); // FMOV.S @R2+,DR0
    EXPECT_EQ(f.S().r[2], 0x208u);
    EXPECT_EQ(f.S().m_fr[0], 0xAAAA0000u);
    EXPECT_EQ(f.S().m_fr[1], 0x0000BBBBu);

    // An odd register number names the XF bank: FMOV DR0,XD2 then FMOV.S XD2,@-R3.
    f.exec(0xF30C);
    EXPECT_EQ(f.S().m_xf[2], 0xAAAA0000u);
    EXPECT_EQ(f.S().m_xf[3], 0x0000BBBBu);
    f.S().r[3] = 0x310;
    f.exec(0xF33B);
    EXPECT_EQ(f.S().r[3], 0x308u);
    EXPECT_EQ(f.get32(0x308), 0xAAAA0000u);
    EXPECT_EQ(f.get32(0x30C), 0x0000BBBBu);

    // With PR set too, the word at the lower address is still the high word.
    f.set_fpscr(SZ | PR);
    f.S().r[2] = 0x200;
    f.exec(0xF428); // FMOV.S @R2,DR4
    EXPECT_EQ(f.dr(4), std::bit_cast<double>(0xAAAA00000000BBBBull));
}

TEST(Fpu, SingleResults)
{
    struct row {
        const char *what;
        uint16_t op; // n = 2, m = 3
        float fr2, fr3;
        uint32_t want2;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const row rows[] = {
        {"FADD", 0xF230, 1.5f, 2.25f, bits(3.75f)},
        {"FSUB", 0xF231, 1.5f, 2.25f, bits(-0.75f)},
        {"FMUL", 0xF232, 1.5f, -2.0f, bits(-3.0f)},
        {"FDIV", 0xF233, 3.0f, 2.0f, bits(1.5f)},
        {"FDIV by +0 leaves FRn", 0xF233, 3.0f, 0.0f, bits(3.0f)},
        {"FDIV by -0 leaves FRn", 0xF233, 3.0f, -0.0f, bits(3.0f)},
        {"FDIV by NaN", 0xF233, 3.0f, nan, bits(nan)},
        {"FSQRT", 0xF26D, 2.25f, 0, bits(1.5f)},
        {"FSQRT of -1 leaves FRn", 0xF26D, -1.0f, 0, bits(-1.0f)},
        {"FSQRT of -0", 0xF26D, -0.0f, 0, bits(-0.0f)},
        {"FSRRA", 0xF27D, 4.0f, 0, bits(0.5f)},
        {"FSRRA of a negative leaves FRn", 0xF27D, -4.0f, 0, bits(-4.0f)},
        {"FNEG", 0xF24D, 2.0f, 0, bits(-2.0f)},
        {"FABS", 0xF25D, -2.0f, 0, bits(2.0f)},
        // Rounded after the product and again after the sum: (1 + 2^-12)^2 + -1
        // is 2^-11 here; one rounding would keep the 2^-24 as well.
        {"FMAC", 0xF23E, -1.0f, 1.0f + 0x1p-12f, bits(0x1p-11f)},
    };
    for (const row &r : rows) {
        fpu_cpu f;
        f.set_fr(2, r.fr2);
        f.set_fr(3, r.fr3);
        f.set_fr(0, 1.0f + 0x1p-12f);
        EXPECT_EQ(f.exec(r.op), 0) << r.what;
        EXPECT_EQ(f.S().m_fr[2], r.want2) << r.what << ": " << f.fr(2);
    }
}

TEST(Fpu, ComparisonsAreOrdered)
{
    struct row {
        uint16_t op;
        float fr2, fr3;
        uint32_t t;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const row &r :
         {row{0xF234, 1.0f, 1.0f, 1}, row{0xF234, 0.0f, -0.0f, 1}, row{0xF234, nan, nan, 0}, row{0xF235, 2.0f, 1.0f, 1},
          row{0xF235, 1.0f, 2.0f, 0}, row{0xF235, 1.0f, nan, 0}, row{0xF235, nan, 1.0f, 0}}) {
        fpu_cpu f;
        f.S().sr |= 1 - r.t;
        f.set_fr(2, r.fr2);
        f.set_fr(3, r.fr3);
        f.exec(r.op);
        EXPECT_EQ(f.S().sr & 1, r.t) << std::hex << r.op << " " << r.fr2 << " " << r.fr3;
    }
}

TEST(Fpu, ConversionsWithFpul)
{
    struct row {
        float value;
        uint32_t fpul;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const row &r : {row{3.7f, 3}, row{-3.7f, uint32_t(-3)}, row{3.0e9f, 0x80000000}, row{-3.0e9f, 0x80000000},
                         row{2147483520.0f, 0x7FFFFF80}, row{-2147483648.0f, 0x80000000}, row{nan, 0x80000000},
                         row{inf, 0x80000000}}) {
        fpu_cpu f;
        f.set_fr(4, r.value);
        f.exec(0xF43D); // FTRC FR4,FPUL
        EXPECT_EQ(f.S().m_fpul, r.fpul) << r.value;
    }
    fpu_cpu f;
    f.S().m_fpul = uint32_t(-7);
    f.exec(0xF52D); // FLOAT FPUL,FR5
    EXPECT_EQ(f.fr(5), -7.0f);
    f.S().m_fpul = 0x7FFFFFFF; // rounded to nearest
    f.exec(0xF52D);
    EXPECT_EQ(f.fr(5), 2147483648.0f);
}

TEST(Fpu, DoublePrecisionForms)
{
    fpu_cpu f(PR);
    f.set_dr(2, 2.0);
    f.set_dr(4, 0.5);
    f.exec(0xF240); // FADD DR4,DR2
    EXPECT_EQ(f.dr(2), 2.5);
    f.exec(0xF340); // odd n: DR2 again
    EXPECT_EQ(f.dr(2), 3.0);
    f.set_dr(6, 0.0);
    f.exec(0xF263); // FDIV DR6,DR2: by zero, unchanged
    EXPECT_EQ(f.dr(2), 3.0);
    f.exec(0xF2F5); // FCMP/GT DR14,DR2 (m = 15 rounds down): 3 > 0
    EXPECT_EQ(f.S().sr & 1, 1u);

    // FSQRT in double precision: the result keeps the bits a single would lose.
    f.set_dr(8, 2.0);
    f.exec(0xF86D);
    EXPECT_EQ(f.dr(8), std::sqrt(2.0));
    f.set_dr(8, -4.0);
    f.exec(0xF86D);
    EXPECT_EQ(f.dr(8), -4.0);

    f.S().m_fpul = uint32_t(-5);
    f.exec(0xFA2D); // FLOAT FPUL,DR10
    EXPECT_EQ(f.dr(10), -5.0);
    f.set_dr(10, -1.0e10);
    f.exec(0xFA3D); // FTRC DR10,FPUL
    EXPECT_EQ(f.S().m_fpul, 0x80000000u);
    f.set_dr(10, -2147483648.75);
    f.exec(0xFA3D);
    EXPECT_EQ(f.S().m_fpul, 0x80000000u);
    f.set_dr(10, 1234.99);
    f.exec(0xFA3D);
    EXPECT_EQ(f.S().m_fpul, 1234u);

    f.S().m_fpul = bits(1.25f);
    f.exec(0xFCAD); // FCNVSD FPUL,DR12
    EXPECT_EQ(f.dr(12), 1.25);

    // Sign operations work on the high word, FR[n | 1] in this representation.
    f.set_dr(12, 1.5);
    f.exec(0xFC4D); // FNEG DR12
    EXPECT_EQ(f.dr(12), -1.5);
    f.exec(0xFD5D); // FABS with n = 13: the pair of DR12
    EXPECT_EQ(f.dr(12), 1.5);
}

TEST(Fpu, FnegOfAnOddRegisterInDoubleModeStaysInsideTheFile)
{
    fpu_cpu f(PR);
    f.exec(0xFF4D); // FNEG FR15 with PR = 1: the high word of DR14, held at 15
    EXPECT_EQ(f.S().m_fr[15], 0x80000000u);
    EXPECT_EQ(f.S().m_xf[0], 0u); // the word after FR15
    f.exec(0xF14D);               // FNEG FR1: its own pair, not FR2
    EXPECT_EQ(f.S().m_fr[1], 0x80000000u);
    EXPECT_EQ(f.S().m_fr[2], 0u);
}

TEST(Fpu, FcnvdsRoundsAsRmSaysAndLeavesItsSource)
{
    // 1 + 2^-24 + 2^-52: halfway-and-a-bit between two singles.
    const double x = 1.0 + 0x1p-24 + 0x1p-52;
    for (const uint32_t rm : {0u, 1u}) {
        fpu_cpu f(PR | rm);
        f.set_dr(2, x);
        f.exec(0xF2BD); // FCNVDS DR2,FPUL
        EXPECT_EQ(f.S().m_fpul, bits(rm ? 1.0f : 1.0f + 0x1p-23f)) << "RM " << rm;
        EXPECT_EQ(f.dr(2), x) << "RM " << rm;
    }
    fpu_cpu f; // PR = 0: nothing
    f.S().m_fpul = 7;
    f.exec(0xF2BD);
    f.exec(0xF2AD);
    EXPECT_EQ(f.S().m_fpul, 7u);
    EXPECT_EQ(f.S().m_fr[2], 0u);
}

TEST(Fpu, VectorForms)
{
    fpu_cpu f;
    // FIPR FV4,FV0: each product and each sum rounded in order. 2^24 + 1 - 2^24
    // loses the 1 when rounded in order; the last product adds 3 (exactly: 4).
    // FR3 starts at 2, neither result; FV4 and FR7 stay as they are.
    const float v0[4] = {0x1p24f, 1.0f, -0x1p24f, 2.0f};
    const float v1[4] = {1.0f, 1.0f, 1.0f, 1.5f};
    for (int i = 0; i < 4; i++) {
        f.set_fr(i, v0[i]);
        f.set_fr(4 + i, v1[i]);
    }
    f.exec(0xF1ED); // FIPR FV4,FV0 (n = 0, m = 1)
    EXPECT_EQ(f.fr(3), 3.0f);
    EXPECT_EQ(f.fr(0), 0x1p24f);
    EXPECT_EQ(f.fr(2), -0x1p24f);
    EXPECT_EQ(f.fr(7), 1.5f);

    // FTRV XMTRX,FV4 with an asymmetric matrix, XF[4j + i] = 4j + i + 1 (row i,
    // column j): FR[4 + i] = sum over j of (4j + i + 1)(j + 1) = 80 + 10(i + 1).
    // The transposed matrix would give 30, 70, 110, 150, and updating FV4 in
    // place while summing would change every row after the first.
    for (int i = 0; i < 16; i++)
        f.S().m_xf[i] = bits(float(i + 1));
    const float v[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; i++)
        f.set_fr(4 + i, v[i]);
    f.exec(0xF5FD); // FTRV XMTRX,FV4
    EXPECT_EQ(f.fr(4), 90.0f);
    EXPECT_EQ(f.fr(5), 100.0f);
    EXPECT_EQ(f.fr(6), 110.0f);
    EXPECT_EQ(f.fr(7), 120.0f);
    EXPECT_EQ(f.fr(3), 3.0f); // FV0 untouched
    EXPECT_EQ(f.S().m_xf[15], bits(16.0f));

    // FSCA: 0x4000 is a quarter turn.
    f.S().m_fpul = 0x14000; // only the low 16 bits count
    f.exec(0xF8FD);         // FSCA FPUL,DR8
    EXPECT_EQ(f.fr(8), 1.0f);
    EXPECT_NEAR(f.fr(9), 0.0f, 1e-6f);
    f.S().m_fpul = 0;
    f.exec(0xF8FD);
    EXPECT_EQ(f.fr(8), 0.0f);
    EXPECT_EQ(f.fr(9), 1.0f);
}

TEST(FpuDeathTest, OddRegistersOfDoubleConversionsStopTheProcess)
{
    fpu_cpu f(PR);
    EXPECT_DEATH(f.exec(0xF32D), "core: fatal error: SH-4: FLOAT opcode used with n 3");
    EXPECT_DEATH(f.exec(0xF53D), "core: fatal error: SH-4: FTRC opcode used with n 5");
}

} // namespace
