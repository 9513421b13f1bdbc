// Single instructions on their edge cases where neither the shared vectors
// nor the qemu reference decide: flags qemu gets wrong, effective addresses,
// SR writes with register banks, RTE, SLEEP, PREF and FPSCR writes.
#include <gtest/gtest.h>

#include "tests/cpu/cpu_fixture.h"

namespace {

// Each row runs one instruction with Rm = R1 and Rn = R2 and checks Rn and T. For example, ADDV
// 0x7FFFFFFF + 1 gives 0x80000000, two positives summing to a negative, so T = 1. SHAD by
// 0xFFFFFFE0 is a negative count whose low five bits are zero, so it shifts right by 32 and leaves
// only sign bits.
TEST(Instructions, ArithmeticFlags)
{
    struct row {
        const char *what;
        uint16_t op; // Rm = R1, Rn = R2
        uint32_t rn, rm, t_in;
        uint32_t result, t_out;
    };
    const row rows[] = {
        {"ADDC carry from T", 0x321E, 0xFFFFFFFF, 0, 1, 0, 1},
        {"ADDC carry from the sum", 0x321E, 0xFFFFFFFF, 1, 0, 0, 1},
        {"ADDV positive overflow", 0x321F, 0x7FFFFFFF, 1, 0, 0x80000000, 1},
        {"ADDV negative overflow", 0x321F, 0x80000000, 0xFFFFFFFF, 0, 0x7FFFFFFF, 1},
        {"ADDV no overflow", 0x321F, 0x7FFFFFFF, 0xFFFFFFFF, 1, 0x7FFFFFFE, 0},
        {"SUBC borrow from T", 0x321A, 0, 0, 1, 0xFFFFFFFF, 1},
        {"SUBV overflow", 0x321B, 0x80000000, 1, 0, 0x7FFFFFFF, 1},
        {"SUBV positive minus negative overflows", 0x321B, 1, 0x80000000, 0, 0x80000001, 1},
        {"SUBV signs differ, no overflow", 0x321B, 5, 0xFFFFFFFD, 1, 8, 0},
        {"SUBV no overflow", 0x321B, 5, 7, 1, 0xFFFFFFFE, 0},
        {"NEGC zero", 0x621A, 0xAAAA, 0, 0, 0, 0},
        {"NEGC borrow", 0x621A, 0xAAAA, 0, 1, 0xFFFFFFFF, 1},
        {"CMP/STR three bytes equal", 0x221C, 0x12345678, 0x00345678, 0, 0x12345678, 1},
        {"CMP/STR no byte equal", 0x221C, 0x12345678, 0x21436587, 1, 0x12345678, 0},
        {"ROTL carries bit 31 into T", 0x4204, 0x80000001, 0, 0, 0x00000003, 1},
        {"ROTL", 0x4204, 0x40000000, 0, 1, 0x80000000, 0},
        {"ROTR carries bit 0 into T", 0x4205, 0x00000003, 0, 0, 0x80000001, 1},
        {"ROTR", 0x4205, 0x00000002, 0, 1, 0x00000001, 0},
        {"SHAD by -32 fills with the sign", 0x421C, 0x80000000, 0xFFFFFFE0, 0, 0xFFFFFFFF, 0},
        {"SHLD by -1", 0x421D, 0x80000000, 0xFFFFFFFF, 0, 0x40000000, 0},
        {"SHAD by 31", 0x421C, 0x00000003, 31, 0, 0x80000000, 0},
        {"SHLD by 0x80000000 clears", 0x421D, 0x80000000, 0x80000000, 0, 0, 0},
    };
    for (const row &r : rows) {
        flat_cpu f;
        f.S().r[2] = r.rn;
        f.S().r[1] = r.rm;
        // MD, RB and BL are set and the mask is 15, so no interrupt can be accepted during the
        // step. The later check that every bit but T comes back unchanged proves these
        // instructions touch only T.
        f.S().sr = 0x700000F0 | r.t_in;
        EXPECT_EQ(f.exec(r.op), 0) << r.what;
        EXPECT_EQ(f.S().r[2], r.result) << r.what;
        EXPECT_EQ(f.S().sr & 1, r.t_out) << r.what;
        EXPECT_EQ(f.S().sr & ~1u, 0x700000F0u) << r.what;
    }
}

// Unsigned 32/32 division: DIV0U clears M, Q and T. Each ROTCL moves the previous quotient bit
// into R1 and the dividend's top bit into T. Each DIV1 then updates the partial remainder in R2
// against the divisor in R0.
TEST(Instructions, DivisionSteps)
{
    struct row {
        uint32_t dividend, divisor, quotient;
    };
    for (const row &r : {row{100, 7, 14}, row{0xFFFFFFFF, 3, 0x55555555}}) {
        flat_cpu f;
        f.S().r[1] = r.dividend;
        f.S().r[0] = r.divisor;
        // R2 is the upper half of the 64-bit dividend and must start at zero for the quotient to
        // fit in R1.
        f.S().r[2] = 0;
        f.exec(0x0019); // DIV0U
        for (int i = 0; i < 32; i++) {
            f.exec(0x4124); // ROTCL R1
            f.exec(0x3204); // DIV1 R0,R2
        }
        // The 33rd ROTCL shifts in the quotient bit left by the last DIV1. For example, 100 / 7
        // leaves 14 in R1.
        f.exec(0x4124);
        EXPECT_EQ(f.S().r[1], r.quotient);
    }
    flat_cpu f;
    f.S().r[2] = 0x80000000;
    f.S().r[1] = 5;
    // Q takes the sign of R2 (1) and M the sign of R1 (0), and T is Q xor M.
    f.exec(0x2217); // DIV0S R1,R2: Q and T set, M clear
    EXPECT_EQ(f.S().sr & (SR_Q | SR_M | SR_T), SR_Q | SR_T);
}

TEST(Instructions, PostIncrementAndPreDecrementOnTheSameRegister)
{
    flat_cpu f;
    f.put32(0x2000, 0xCAFEF00D);
    f.S().r[3] = 0x2000;
    // When source and destination are both R3, the loaded value wins over the increment, so R3
    // ends as 0xCAFEF00D, not 0x2004.
    f.exec(0x6336); // MOV.L @R3+,R3
    EXPECT_EQ(f.S().r[3], 0xCAFEF00Du);

    f.S().r[3] = 0x2000;
    f.exec(0x6434); // MOV.B @R3+,R4
    EXPECT_EQ(f.S().r[3], 0x2001u);
    // The byte at 0x2000 is the top byte of the stored word, 0xCA, sign-extended.
    EXPECT_EQ(f.S().r[4], 0xFFFFFFCAu);

    f.S().r[3] = 0x3000;
    f.S().ea = 0x55;
    f.exec(0x2336); // MOV.L R3,@-R3
    EXPECT_EQ(f.S().r[3], 0x2FFCu);
    EXPECT_EQ(f.get32(0x2FFC), 0x3000u); // the value before the decrement
    EXPECT_EQ(f.S().ea, 0x55u);          // pre-decrement stores leave ea alone
    f.exec(0x2332);                      // MOV.L R3,@R3
    EXPECT_EQ(f.S().ea, 0x2FFCu);
}

// The word form reads at PC + 4 + 2d: 0x1000 + 4 + 6 = 0x100A. The long form reads at (PC & ~3) +
// 4 + 4d, so PC 0x1002 and PC 0x1000 both reach 0x1008.
TEST(Instructions, PcRelativeAddresses)
{
    struct row {
        uint16_t op;
        uint32_t at;
        uint32_t read_at;
    };
    const row rows[] = {
        {0x9103, 0x1000, 0x100A}, // MOV.W @(3,PC),R1
        {0xD101, 0x1002, 0x1008}, // MOV.L @(1,PC),R1
        {0xD101, 0x1000, 0x1008},
    };
    for (const row &r : rows) {
        flat_cpu f;
        f.exec(r.op, r.at);
        ASSERT_EQ(f.reads.size(), 1u);
        EXPECT_EQ(f.reads[0], r.read_at) << std::hex << r.op << " at " << r.at;
        EXPECT_EQ(f.S().ea, r.read_at);
    }
    flat_cpu f;
    // MOVA uses the same rule as the long load: (0x1002 & ~3) + 4 + 0 = 0x1004. It also writes
    // that address into ea.
    f.exec(0xC700, 0x1002); // MOVA @(0,PC),R0
    EXPECT_EQ(f.S().r[0], 0x1004u);
    EXPECT_EQ(f.S().ea, 0x1004u);
}

TEST(Instructions, MultiplyAccumulateLeavesEaAlone)
{
    flat_cpu f;
    f.S().ea = 0x77;
    f.S().r[1] = 0x100;
    f.S().r[2] = 0x200;
    // Opcode 0x021F has n = 2 and m = 1. The recorded read order shows @R2 fetched before @R1.
    EXPECT_EQ(f.exec(0x021F), 2);                              // MAC.L @R1+,@R2+
    EXPECT_EQ(f.reads, (std::vector<uint32_t>{0x200, 0x100})); // @Rn first
    EXPECT_EQ(f.S().ea, 0x77u);
}

TEST(Instructions, LdcSrSwitchesBanksAndMasks)
{
    flat_cpu f;
    f.S().sr = 0x40000000; // bank 0
    for (uint32_t k = 0; k < 8; k++) {
        f.S().r[k] = 0x10 + k;
        f.S().m_rbnk[1][k] = 0x20 + k;
    }
    f.S().r[9] = 0xFFFFFFFF;
    // Writing all ones keeps only the SR bits the core stores. RB goes from 0 to 1, so the two
    // register banks swap.
    f.exec(0x490E); // LDC R9,SR
    EXPECT_EQ(f.S().sr, 0x700083F3u);
    for (uint32_t k = 0; k < 8; k++) {
        EXPECT_EQ(f.S().r[k], 0x20u + k);
        EXPECT_EQ(f.S().m_rbnk[0][k], 0x10u + k);
    }
}

TEST(Instructions, LdcSrLoweringTheMaskLetsAPendingInterruptIn)
{
    flat_cpu f;
    // The same layout interrupt_word builds, at priority 5.
    f.cpu->exception_priority[SH_EXC_TUNI0] = 0x000D0500 | (255 - SH_EXC_TUNI0);
    sh_exception_request(f.cpu.get(), SH_EXC_TUNI0);
    EXPECT_EQ(f.S().m_test_irq, 0u);
    f.S().r[1] = 0x40000000;
    f.S().sr = 0x400000F0;
    // LDC R1,SR drops the mask from 15 to 0. This alone must recompute m_test_irq, with no step
    // needed.
    f.exec(0x410E);
    EXPECT_EQ(f.S().m_test_irq, 1u);
}

TEST(Instructions, LdcLSrIncrementsTheRegisterOfTheNewBank)
{
    flat_cpu f;
    f.S().sr = 0x40000000;
    f.put32(0x2000, 0x60000000); // sets RB
    f.S().r[2] = 0x2000;
    f.S().m_rbnk[1][2] = 0x5000;
    // The loaded SR sets RB before the post-increment is applied. The increment therefore lands on
    // bank 1's R2, while the address came from bank 0's R2.
    EXPECT_EQ(f.exec(0x4207), 2); // LDC.L @R2+,SR
    EXPECT_EQ(f.S().sr, 0x60000000u);
    EXPECT_EQ(f.S().r[2], 0x5004u);         // bank 1's R2, incremented
    EXPECT_EQ(f.S().m_rbnk[0][2], 0x2000u); // bank 0's R2 keeps the pointer
    EXPECT_EQ(f.S().ea, 0x2000u);
}

TEST(Instructions, BankedTransfersUseTheOtherBank)
{
    flat_cpu f;
    // With RB = 0, the R_BANK forms reach m_rbnk[1], and plain R3 stays bank 0's.
    f.S().sr = 0x40000000; // bank 0: R_BANK is bank 1
    f.S().r[3] = 0x2000;
    f.put32(0x2000, 0x1234);
    f.exec(0x43B7); // LDC.L @R3+,R3_BANK
    EXPECT_EQ(f.S().m_rbnk[1][3], 0x1234u);
    EXPECT_EQ(f.S().r[3], 0x2004u);
    f.exec(0x05B2); // STC R3_BANK,R5
    EXPECT_EQ(f.S().r[5], 0x1234u);
    f.S().r[6] = 0x99;
    f.exec(0x46CE); // LDC R6,R4_BANK
    EXPECT_EQ(f.S().m_rbnk[1][4], 0x99u);
}

TEST(Instructions, RteRestoresEverySrBitAndBranchesToSpc)
{
    flat_cpu f;
    f.S().sr = 0x70000000;
    f.S().m_ssr = 0xFFFFFFFF;
    f.S().m_spc = 0x8C001234;
    // Unlike LDC, RTE copies SSR whole, including bits LDC drops. The SPC target goes through
    // m_delay, so the branch happens after the delay slot.
    EXPECT_EQ(f.exec(0x002B), 1);
    EXPECT_EQ(f.S().sr, 0xFFFFFFFFu);
    EXPECT_EQ(f.S().m_delay, 0x8C001234u);
    EXPECT_EQ(f.S().ea, 0x8C001234u);
}

TEST(Instructions, TrapaSavesStateAndEntersAtVbrPlus0x100)
{
    flat_cpu f;
    f.S().sr = 0x00000301; // user mode, bank 0, M, Q, T
    f.S().vbr = 0x8C000000;
    f.S().r[15] = 0x0C00F000;
    f.S().sleep_mode = 1;
    // TRAPA #0x20: TRA holds the immediate times 4 (0x80). SPC is the following instruction
    // (0x1002), and SGR takes R15. SR gains MD, RB and BL.
    EXPECT_EQ(f.exec(0xC320, 0x1000), 7);
    EXPECT_EQ(f.cpu->sh3_upper[SH3_UPPER_TRA], 0x80u);
    EXPECT_EQ(f.cpu->sh3_upper[SH3_UPPER_EXPEVT], 0x160u);
    EXPECT_EQ(f.S().m_spc, 0x1002u);
    EXPECT_EQ(f.S().m_ssr, 0x00000301u);
    EXPECT_EQ(f.S().m_sgr, 0x0C00F000u);
    EXPECT_EQ(f.S().sr, 0x70000301u);
    EXPECT_EQ(f.S().pc, 0x8C000100u);
    EXPECT_EQ(f.S().sleep_mode, 1); // untouched
}

TEST(Instructions, SleepRepeatsUntilWoken)
{
    flat_cpu f;
    // While sleep_mode is not 2, SLEEP leaves PC on itself so it runs again and sets sleep_mode to
    // 1. A value of 2 lets it pass to the next instruction and clears the mode.
    EXPECT_EQ(f.exec(0x001B, 0x1000), 2);
    EXPECT_EQ(f.S().pc, 0x1000u);
    EXPECT_EQ(f.S().sleep_mode, 1);
    EXPECT_EQ(f.exec(0x001B, 0x1000), 2);
    EXPECT_EQ(f.S().pc, 0x1000u);
    f.S().sleep_mode = 2; // exception entry woke it
    EXPECT_EQ(f.exec(0x001B, 0x1000), 2);
    EXPECT_EQ(f.S().pc, 0x1002u);
    EXPECT_EQ(f.S().sleep_mode, 0);
}

TEST(Instructions, PrefOutsideTheStoreQueuesDoesNothing)
{
    flat_cpu f;
    f.S().r[0] = 0x0C000000;
    f.S().ea = 0x42;
    EXPECT_EQ(f.exec(0x0083), 0);
    EXPECT_TRUE(f.reads.empty());
    EXPECT_TRUE(f.writes.empty());
    EXPECT_EQ(f.S().ea, 0x42u);
    // With the MMU flag set it copies the 32-byte block onto itself.
    f.cpu->mmu_enabled = 1;
    // The address is aligned down to 32 bytes: 0xE000003C becomes 0xE0000020. The block is then
    // read and written back in four 8-byte steps.
    f.S().r[0] = 0xE000003C;
    f.exec(0x0083);
    EXPECT_EQ(f.reads, (std::vector<uint32_t>{0xE0000020, 0xE0000028, 0xE0000030, 0xE0000038}));
    EXPECT_EQ(f.writes, f.reads);
}

TEST(InstructionsDeathTest, PrefToTheStoreQueuesStopsTheProcess)
{
    flat_cpu f;
    // The same store-queue address without mmu_enabled stops the process instead of copying.
    f.S().r[0] = 0xE0000020;
    EXPECT_DEATH(f.exec(0x0083), "core: fatal error: m_cpu_type != CPU_TYPE_SH4 but access internal regs");
}

TEST(Instructions, FpscrWritesMaskAndExchangeRegisters)
{
    flat_cpu f;
    f.S().m_fpscr = 0x00040001;
    for (uint32_t i = 0; i < 16; i++) {
        f.S().m_fr[i] = i;
        f.S().m_xf[i] = 0x100 + i;
    }
    // The write replaces FPSCR entirely; the earlier 0x00040001 does not survive. Only bit 21
    // remains after masking.
    f.S().r[1] = 0xFFE00000 | 0x00200000; // FR changes; bits above 21 are dropped
    f.exec(0x416A);                       // LDS R1,FPSCR
    EXPECT_EQ(f.S().m_fpscr, 0x00200000u);
    EXPECT_EQ(f.S().m_fr[0], 0x100u); // banks exchanged
    EXPECT_EQ(f.S().m_xf[0], 0u);
    f.S().r[1] = 0x00280000; // PR set, FR kept
    f.exec(0x416A);
    EXPECT_EQ(f.S().m_fpu_pr, 1);
    EXPECT_EQ(f.S().m_fr[0], 0x101u); // pair words exchanged in both banks
    EXPECT_EQ(f.S().m_xf[1], 0u);
    f.S().m_fpscr = 0xFFFFFFFF;
    // Even with every bit set in m_fpscr, STS returns only the low 22 bits.
    f.exec(0x026A); // STS FPSCR,R2
    EXPECT_EQ(f.S().r[2], 0x003FFFFFu);
}

} // namespace
