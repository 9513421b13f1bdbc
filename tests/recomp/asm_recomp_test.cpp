// The assembly test programs, and random raw programs, through compiled code:
// sh3run prints the same registers and memory with and without --recompiler,
// and the programs that qemu-sh4eb also runs give qemu's results through
// compiled code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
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

// The first line where two outputs differ, or "".
std::string first_difference(const std::string &a, const std::string &b)
{
    size_t at = 0;
    for (int line = 1;; line++) {
        const size_t ea = a.find('\n', at), eb = b.find('\n', at);
        const std::string la = a.substr(at, ea == std::string::npos ? std::string::npos : ea - at);
        const std::string lb = b.substr(at, eb == std::string::npos ? std::string::npos : eb - at);
        if (la != lb || ea != eb)
            return "line " + std::to_string(line) + ": " + la + " | " + lb;
        if (ea == std::string::npos)
            return "";
        at = ea + 1;
    }
}

// Random raw programs: 512 seeded bytes as code from the reset address, with
// whatever they do (misaligned and odd accesses, MAC on odd addresses,
// exceptions, banks, sleep, fatal stops). sh3run prints the same registers,
// memory and status interpreted and compiled. Each batch of seeds is a case.
constexpr int RANDOM_BATCHES = 8, RANDOM_PER_BATCH = 25;

class RandomPrograms : public ::testing::TestWithParam<int> {};

TEST_P(RandomPrograms, RecompilerOutputEqualsInterpreterOutput)
{
    const std::string rom = ::testing::TempDir() + "/random_program_" + std::to_string(::getpid()) + ".bin";
    std::string differ;
    for (int n = 0; n < RANDOM_PER_BATCH; n++) {
        const uint32_t seed = uint32_t(GetParam() * RANDOM_PER_BATCH + n + 1);
        std::mt19937 g(seed);
        std::vector<uint8_t> code(512);
        for (uint8_t &b : code)
            b = uint8_t(g());
        {
            std::ofstream f(rom, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char *>(code.data()), std::streamsize(code.size()));
            ASSERT_TRUE(f.good());
        }
        const std::string args = "--rom " + rom + " --cycles 200000 --dump 0x0C000000:256 --dump 0x0C7FFF00:256";
        int s1 = -2, s2 = -2;
        const std::string interp = run_tool(args, &s1);
        const std::string comp = run_tool("--recompiler " + args, &s2);
        // The registers, or a fatal stop's message.
        EXPECT_TRUE(interp.find("R15=") != std::string::npos || interp.find("core: fatal error") != std::string::npos)
            << "seed " << seed << ": " << interp;
        if (s1 != s2 || interp != comp)
            differ += "seed " + std::to_string(seed) + " (status " + std::to_string(s1) + ", " + std::to_string(s2) +
                      ") " + first_difference(interp, comp) + "\n";
    }
    std::remove(rom.c_str());
    EXPECT_EQ(differ, "") << "interpreted | compiled";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPrograms, ::testing::Range(0, RANDOM_BATCHES));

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
    // Frame by frame, each frame's compile finished before the next frame, so
    // how much runs compiled does not depend on the machine's load.
    constexpr uint64_t FRAME = SH3_BARE_CLOCK / 60;
    for (uint64_t done = 0; done < 5000000; done += FRAME) {
        sh3_recomp_run(&m, &rc, FRAME);
        sh3_recomp_settle(&m, &rc);
    }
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
