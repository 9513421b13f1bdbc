// The assembly test programs through compiled code: sh3run prints the same
// registers and memory with and without --recompiler, and the programs that
// qemu-sh4eb also runs give qemu's results through compiled code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/run_command.h"
#include "tools/sh3run/sh3_recomp.h"

namespace {

std::string run_tool(const std::string &args, int *status)
{
    std::string out;
    *status = run_command(std::string(VTQ_BIN_DIR) + "/sh3run " + args + " 2>&1", &out);
    return out;
}

class AsmPrograms : public ::testing::TestWithParam<const char *> {};

TEST_P(AsmPrograms, RecompilerOutputEqualsInterpreterOutput)
{
    const std::string args = std::string("--rom ") + VTQ_ASM_DIR + "/" + GetParam() +
                             ".bin --cycles 3000000 --dump 0x0C000000:512 --dump 0x0C7FFE00:256";
    int s1 = -1, s2 = -1;
    const std::string interp = run_tool(args, &s1);
    const std::string comp = run_tool("--recompiler " + args, &s2);
    EXPECT_EQ(s1, 0);
    EXPECT_EQ(s2, 0);
    EXPECT_GT(interp.size(), 500u);
    EXPECT_EQ(interp, comp);
}

INSTANTIATE_TEST_SUITE_P(Programs, AsmPrograms,
                         ::testing::Values("cycles", "mac", "slots", "undefined", "trapa_rte", "sleep_irq",
                                           "irq_priority", "irq_slot", "alu_ref", "algo_ref", "tmu", "vblank", "dma"));

std::vector<uint8_t> run_qemu(const std::string &elf)
{
    std::string out;
    if (run_command(std::string(VTQ_QEMU_SH4EB) + " " + elf, &out) != 0)
        return {};
    return std::vector<uint8_t>(out.begin(), out.end());
}

class QemuThroughCompiledCode : public ::testing::TestWithParam<const char *> {};

TEST_P(QemuThroughCompiledCode, ResultsMatchQemu)
{
    const std::string name = GetParam();
    const std::vector<uint8_t> want = run_qemu(std::string(VTQ_ASM_DIR) + "/" + name + ".elf");
    ASSERT_FALSE(want.empty()) << "qemu-sh4eb gave no output for " << name;
    std::vector<uint8_t> rom;
    char err[256];
    ASSERT_TRUE(sh3_bare_load_file((std::string(VTQ_ASM_DIR) + "/" + name + ".bin").c_str(), &rom, err, sizeof err))
        << err;
    sh3_bare m{};
    ASSERT_TRUE(sh3_bare_init(&m, rom, err, sizeof err)) << err;
    sh3_recomp rc;
    ASSERT_TRUE(sh3_recomp_start(&m, &rc)) << rc.error;
    sh3_recomp_run(&m, &rc, 5000000);
    EXPECT_TRUE(rc.error.empty()) << rc.error;
    EXPECT_GT(m.cpu->cycles_native, m.cpu->cycles_interp); // most of it ran compiled
    EXPECT_EQ(m.cpu->regs.r[14], SH3_BARE_RAM_BASE + want.size());
    size_t differ = 0;
    for (size_t i = 0; i < want.size(); i++)
        differ += sh_read8(m.cpu, SH3_BARE_RAM_BASE + uint32_t(i)) != want[i];
    EXPECT_EQ(differ, 0u);
    sh3_recomp_stop(&m, &rc);
    sh3_bare_destroy(&m);
}

INSTANTIATE_TEST_SUITE_P(Programs, QemuThroughCompiledCode, ::testing::Values("alu_ref", "algo_ref"));

} // namespace
