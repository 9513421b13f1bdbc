// Assembly programs on the bare machine: cycle costs, MAC saturation, delay
// slots, undefined opcodes, TRAPA and RTE, SLEEP, interrupts, and two
// programs whose results qemu-sh4eb computes as well. Also the sh3run tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/cpu/asm_machine.h"
#include "tests/support/run_command.h"

namespace {

constexpr uint32_t RAM = 0x0C000000;
constexpr uint32_t PORT = 0x10000000;

TEST(Asm, CycleCostsOfEachInstruction)
{
    auto p = load_program("cycles");
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->step_to(0xA0000100, 100));
    // In execution order; the costs include the run loop's one cycle.
    const std::vector<std::pair<std::string, int>> expected = {
        {"MOVI", 1},     {"ORI", 3},       {"ANDI", 1},      {"XORI", 1},     {"TSTI", 1},    {"ORM", 1},
        {"ANDM", 3},     {"XORM", 3},      {"TSTM", 3},      {"TAS", 4},      {"MULL", 2},    {"MULS", 1},
        {"MULU", 1},     {"DMULS", 2},     {"DMULU", 2},     {"MOV", 1},      {"MOV", 1},     {"MAC_L", 3},
        {"MAC_W", 3},    {"DIV0U", 1},     {"DIV1", 1},      {"SETT", 1},     {"BT", 3},      {"CLRT", 1},
        {"BT", 1},       {"BF", 3},        {"BFS", 2},       {"NOP", 1},      {"SETT", 1},    {"BFS", 1},
        {"BTS", 2},      {"NOP", 1},       {"BRA", 2},       {"NOP", 1},      {"BSR", 2},     {"NOP", 1},
        {"RTS", 2},      {"NOP", 1},       {"BRA", 2},       {"NOP", 1},      {"MOVA", 1},    {"JMP", 1},
        {"NOP", 1},      {"MOVA", 1},      {"JSR", 2},       {"NOP", 1},      {"RTS", 2},     {"NOP", 1},
        {"BRA", 2},      {"NOP", 1},       {"MOVI", 1},      {"BRAF", 2},     {"NOP", 1},     {"MOVI", 1},
        {"BSRF", 2},     {"NOP", 1},       {"RTS", 2},       {"NOP", 1},      {"BRA", 2},     {"NOP", 1},
        {"STCMSR", 2},   {"STCMGBR", 2},   {"STCMVBR", 2},   {"STCMSSR", 1},  {"STCMSPC", 1}, {"STSMPR", 1},
        {"STSMMACH", 1}, {"STCMRBANK", 2}, {"LDCMRBANK", 1}, {"LDSMMACH", 1}, {"LDSMPR", 1},  {"LDCMSPC", 1},
        {"LDCMSSR", 1},  {"LDCMVBR", 3},   {"LDCMGBR", 3},   {"LDCMSR", 3},   {"STCSR", 1},   {"LDCSR", 1},
        {"TRAPA", 8},    {"RTE", 2},       {"NOP", 1},       {"dbreak", 1},   {"ILLEGAL", 1}, {"LDTLB", 1},
        {"PREFM", 1},    {"NOP", 1},       {"SLEEP", 3},     {"SLEEP", 3},    {"SLEEP", 3},
    };
    uint32_t sleep_pc = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        const int cost = p->step();
        EXPECT_EQ(p->last_kind(), expected[i].first) << "step " << i;
        EXPECT_EQ(cost, expected[i].second) << "step " << i << " (" << expected[i].first << ")";
        if (expected[i].first == "SLEEP") {
            // SLEEP fetches itself again while nothing wakes the CPU.
            if (!sleep_pc)
                sleep_pc = 0xA0000000 | p->regs().m_ppc;
            EXPECT_EQ(p->regs().pc, sleep_pc);
            EXPECT_EQ(p->regs().sleep_mode, 1);
        }
    }
}

TEST(Asm, MacSaturation)
{
    auto p = load_program("mac");
    ASSERT_TRUE(p);
    p->run(100000);
    const uint32_t expected[] = {
        // MAC.L: MACH, MACL
        0x00000002, 0x00000005, // carry from MACL into MACH
        0xFFFFFFFF, 0xFFFFFFFE, // negative product, 64-bit
        0x00007FFF, 0xFFFFFFFF, // S = 1: above the 48-bit positive limit
        0x00008000, 0x00000000, // S = 1: below the negative limit
        0xFFFFFFFF, 0xFFFFFFFF, // S = 1: negative within range keeps all of MACH
        0x00007FFF, 0xFFFFFFFF, // S = 1: only the low 16 bits of MACH take part, zero-extended
        // MAC.W: MACH, MACL
        0x12345678, 0x7FFFFFFF,                         // S = 1: MACL saturates, MACH untouched
        0x12345678, 0x80000000, 0x12345678, 0xFFFFFFFF, // S = 1: signs differ, no saturation
        0x00000001, 0x00000000,                         // S = 0: 64-bit accumulation
        0xFFFFFFFF, 0xFFFFFFFF,
        // one register for both operands: MACL and how far the register moved
        6, 8,  // MAC.L
        12, 4, // MAC.W
    };
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; i++)
        EXPECT_EQ(p->ram32(RAM + 4 * uint32_t(i)), expected[i]) << "word " << i;
}

TEST(Asm, DelaySlotsTakeOperandsAndBranchesFromTheTarget)
{
    auto p = load_program("slots");
    ASSERT_TRUE(p);
    p->run(20000);
    const S_ &S = p->regs();
    EXPECT_EQ(S.r[1], 0xAAAA0001u); // MOV.L @(d,PC) in a slot, relative to the target
    EXPECT_EQ(S.r[2], 0xFFFF8001u); // MOV.W @(d,PC)
    EXPECT_EQ(S.r[3], 0xA0000384u); // MOVA
    EXPECT_EQ(S.r[5], 15u);         // the right instructions ran, and only those
    EXPECT_EQ(S.r[6], 7u);          // BSR's slot at the first target ran
    EXPECT_EQ(S.r[7], 0xA0000502u); // BSR in a slot: PR = first target + 2
    EXPECT_EQ(S.r[9], 0xA0000780u); // TRAPA in a slot: SPC = branch target
    EXPECT_EQ(S.pc & ~2u, 0xA0000780u);
}

TEST(Asm, UndefinedOpcodesDoNothingAndAliasesAct)
{
    auto p = load_program("undefined");
    ASSERT_TRUE(p);
    p->run(20000);
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(p->ram32(RAM + 0x40 + 4 * i), p->ram32(RAM + 4 * i)) << "word " << i;
    EXPECT_EQ(p->ram32(RAM + 0x38), 0x400000F0u); // SR untouched as well
    const uint32_t alias[] = {
        0x80000002, 0,          // 0x4140: SHLL R1
        0x400000F2, 0x400000F0, // 0x00D8 sets S, 0x0048 clears it
        0x400000F2, 0x400000F0, // 0x0058 sets S, 0x00C8 clears it
        1,          0,          // 0x0098 sets T, 0x0088 clears it
        14,                     // 0x038A: STS MACH,R3
        55,                     // 0x418B: JSR @R1 (its slot set R2)
        55,                     // 0x0123: BRAF R1 skipped two instructions
    };
    for (size_t i = 0; i < sizeof alias / sizeof alias[0]; i++)
        EXPECT_EQ(p->ram32(RAM + 0x80 + 4 * uint32_t(i)), alias[i]) << "alias word " << i;
}

TEST(Asm, TrapaAndRteRoundTrip)
{
    auto p = load_program("trapa_rte");
    ASSERT_TRUE(p);
    p->run(20000);
    // In the handler: bank 1, SR with MD, RB and BL, the saved state.
    EXPECT_EQ(p->ram32(RAM + 0), 0x40000000u); // R0 of bank 1 (left there before the switch to bank 0)
    for (uint32_t i = 1; i < 8; i++)
        EXPECT_EQ(p->ram32(RAM + 4 * i), 0u);
    EXPECT_EQ(p->ram32(RAM + 32), 0x70000000u); // SR
    EXPECT_EQ(p->ram32(RAM + 36), 0x40000000u); // SSR
    EXPECT_EQ(p->ram32(RAM + 40), 0xA0000082u); // SPC: after TRAPA
    EXPECT_EQ(p->ram32(RAM + 44), 0x0C7FFE00u); // SGR: R15
    EXPECT_EQ(p->ram32(RAM + 48), 0x11u);       // R0_BANK: bank 0's R0
    EXPECT_EQ(p->ram32(RAM + 52), 0x0C7FFE00u); // R15 is not banked
    // After RTE: bank 0 again, SR restored, the slot ran with bank 0.
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(p->ram32(RAM + 0x40 + 4 * i), 0x11u + i);
    EXPECT_EQ(p->ram32(RAM + 0x60), 0x40000000u);
    EXPECT_EQ(p->ram32(RAM + 0x64), 0x11u);
    EXPECT_EQ(p->cpu()->sh3_upper[SH3_UPPER_TRA], 0x2Au * 4);
    EXPECT_EQ(p->cpu()->sh3_upper[SH3_UPPER_EXPEVT], 0x160u);
}

TEST(Asm, SleepIsWokenByAnInterrupt)
{
    auto p = load_program("sleep_irq");
    ASSERT_TRUE(p);
    p->run(10000);
    EXPECT_EQ(p->regs().pc, 0xA0000100u); // still on SLEEP
    EXPECT_EQ(p->regs().sleep_mode, 1);
    EXPECT_EQ(p->regs().r[8], 0u);
    EXPECT_EQ(p->regs().r[9], 0u);

    // The board's vblank style: line 2 held until the CPU acknowledges it.
    sched_device_set_input_line(&p->m.device, 2, SCHED_LINE_HOLD);
    p->run(10000);
    EXPECT_EQ(p->regs().r[8], 1u);           // one interrupt taken
    EXPECT_EQ(p->regs().r[10], 0xA0000100u); // SPC: the SLEEP itself
    EXPECT_EQ(p->regs().r[11], 0x40000000u); // SSR
    EXPECT_EQ(p->regs().r[9], 1u);           // the program went on after SLEEP
    EXPECT_EQ(p->regs().sleep_mode, 0);
    EXPECT_EQ(p->cpu()->irq_line_state[2], 0); // the acknowledgement released the line
    EXPECT_EQ(p->cpu()->exception_requesting[SH_EXC_IRL0 + 2], 0);
    EXPECT_EQ(p->regs().m_pending_irq, 0u);
}

struct port_log {
    sh_cpu *cpu = nullptr;
    std::vector<std::vector<uint32_t>> events;
};

TEST(Asm, InterruptsAreMaskedByPriority)
{
    auto p = load_program("irq_priority");
    ASSERT_TRUE(p);
    port_log log;
    log.cpu = p->cpu();
    p->m.port_user = &log;
    p->m.port_write = [](void *user, uint32_t addr, uint64_t value, int) {
        port_log *l = static_cast<port_log *>(user);
        sh_cpu *cpu = l->cpu;
        if (value == 1) { // mask is 8: raise IRQ0 (priority 13) and IRQ2 (priority 7)
            sh_set_input_line(cpu, 0, 1);
            sh_set_input_line(cpu, 2, 1);
        }
        if (value == 4) { // in the handler: note the codes, release the line
            const uint32_t intevt2 = cpu->sh3_lower[SH3_LOWER_INTEVT2];
            l->events.push_back(
                {4, intevt2, cpu->sh3_upper[SH3_UPPER_INTEVT], cpu->sh3_upper[SH3_UPPER_EXPEVT], cpu->regs.m_spc});
            sh_set_input_line(cpu, int(intevt2 - 0x600) / 0x20, 0);
            return;
        }
        l->events.push_back({uint32_t(value)});
    };
    p->run(20000);
    const std::vector<std::vector<uint32_t>> expected = {
        {1}, {4, 0x600, 0x3E0 - 32 * 13, 0x240, 0xA0000016}, // IRQ0 right after the store at 0x14 that raised it
        {2}, {4, 0x640, 0x300, 0x300, 0xA0000024},           // IRQ2 right after the LDC at 0x22 that lowered the mask
        {3},
    };
    EXPECT_EQ(log.events, expected);
}

TEST(Asm, NoInterruptBetweenABranchAndItsSlot)
{
    auto p = load_program("irq_slot");
    ASSERT_TRUE(p);
    p->m.port_user = p->cpu();
    p->m.port_write = [](void *user, uint32_t, uint64_t, int) { sh_set_input_line(static_cast<sh_cpu *>(user), 0, 0); };
    p->cpu()->insn_hook = [](sh_cpu *cpu, uint32_t pc) {
        if (pc == 0xA0000200 || pc == 0xA0000282)
            sh_set_input_line(cpu, 0, 1);
    };
    p->run(20000);
    EXPECT_EQ(p->ram32(RAM + 0), 0xA0000240u); // BRA: taken after the slot, at the target
    EXPECT_EQ(p->ram32(RAM + 4), 1u);          // ... and the slot had run
    EXPECT_EQ(p->ram32(RAM + 8), 0xA0000284u); // BF/S not taken: right after the branch
    EXPECT_EQ(p->ram32(RAM + 12), 1u);         // ... before the next instruction
    EXPECT_EQ(p->regs().r[9], 3u);
}

std::vector<uint8_t> run_qemu(const std::string &elf)
{
    std::string out;
    if (run_command(std::string(VTQ_QEMU_SH4EB) + " " + elf, &out) != 0)
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

class QemuReference : public ::testing::TestWithParam<const char *> {};

TEST_P(QemuReference, ResultsMatchQemu)
{
    const std::string name = GetParam();
    const std::vector<uint8_t> want = run_qemu(std::string(VTQ_ASM_DIR) + "/" + name + ".elf");
    ASSERT_FALSE(want.empty()) << "qemu-sh4eb gave no output for " << name;
    auto p = load_program(name);
    ASSERT_TRUE(p);
    p->run(5000000);
    EXPECT_EQ(p->regs().r[14], RAM + want.size()); // the same number of results
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); i++) {
        const uint8_t got = sh_read8(p->cpu(), RAM + uint32_t(i));
        if (got != want[i] && differ++ < 8)
            ADD_FAILURE() << name << ": byte " << i << " is " << int(got) << ", qemu gives " << int(want[i]);
    }
    EXPECT_EQ(differ, 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, QemuReference, ::testing::Values("alu_ref", "algo_ref"));

std::string run_tool(const std::string &args, int *status)
{
    std::string out;
    *status = run_command(std::string(VTQ_BIN_DIR) + "/sh3run " + args + " 2>&1", &out);
    return out;
}

TEST(Sh3run, PrintsRegistersThenDumps)
{
    int status = -1;
    const std::string out =
        run_tool("--rom " + std::string(VTQ_ASM_DIR) + "/mac.bin --cycles 100000 --dump 0x0C000000:20", &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    ASSERT_EQ(lines.size(), 23u + 2u) << out;
    const char *names[] = {"PC", "PR", "SR", "GBR", "VBR", "MACH", "MACL"};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(lines[i].substr(0, lines[i].find('=')), names[i]);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(lines[7 + i].substr(0, lines[7 + i].find('=')), "R" + std::to_string(i));
    EXPECT_EQ(lines[7 + 14], "R14=0C000058");
    EXPECT_EQ(lines[23], "0C000000: 00 00 00 02 00 00 00 05 FF FF FF FF FF FF FF FE");
    EXPECT_EQ(lines[24], "0C000010: 00 00 7F FF");
}

TEST(Sh3run, RejectsBadArguments)
{
    int status = -1;
    EXPECT_NE(run_tool("--cycles 5", &status).find("--rom is required"), std::string::npos);
    EXPECT_NE(status, 0);
    EXPECT_NE(run_tool("--rom /nonexistent/rom.bin", &status).find("cannot open"), std::string::npos);
    EXPECT_NE(status, 0);
    EXPECT_NE(run_tool("--rom x --dump 0x100", &status).find("ADDR:LEN"), std::string::npos);
    EXPECT_NE(status, 0);
}

} // namespace
