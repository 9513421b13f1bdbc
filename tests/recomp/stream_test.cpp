// Random instruction streams in RAM, run by the interpreter and through
// compiled code slice by slice with random cycle budgets: after every slice
// the whole CPU record (registers, on-chip registers, timer unit, interrupt
// requests), the accesses outside RAM and ROM, and the RAM and ROM bytes must
// be equal. Interrupts arrive between slices, from a device write inside
// compiled code, and from the on-chip timer unit running under the scheduler,
// whose underflows fall wherever the cycle count puts them; the streams
// rewrite their own code with byte, word and long writes; new code is
// compiled between slices.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/recomp/rc_test_machine.h"
#include "tests/recomp/stream_gen.h"

namespace {

constexpr uint32_t ROM_SIZE = 0x10000, RAM_SIZE = 0x40000, RAM = 0x0C000000;
constexpr uint32_t IDLE = RAM + 0x30000, PORT = 0x10000000, ACK = 0x10000100;
constexpr uint32_t CODE = RAM + 0x1000, DATA = RAM + 0x20000;

// Raises line 2 on a write to PORT; the handler's write to ACK lowers both lines.
void device_write(rc_test_machine *m, uint32_t addr, uint32_t)
{
    if (addr == PORT)
        sh_set_input_line(m->cpu.get(), 2, 1);
    else if (addr == ACK) {
        sh_set_input_line(m->cpu.get(), 1, 0);
        sh_set_input_line(m->cpu.get(), 2, 0);
    }
}

// At VBR + 0x600 (VBR 0x80000000), in bank 1: acknowledge the device lines
// through ACK and a timer underflow through TCR0 (UNF cleared, UNIE kept),
// count in R4, return.
void install_handler(rc_test_machine &m)
{
    const uint16_t handler[] = {0xD103, 0x2102, 0xD203, 0xE020, 0x2201, 0x7401, 0x002B, 0x0009};
    for (uint32_t i = 0; i < 8; i++)
        m.put16(0x600 + 2 * i, handler[i]);
    m.put32(0x610, ACK);
    m.put32(0x614, 0xFFFFFE9C);
    m.on_write = device_write;
}

// Timer unit channel 0: TUNI0 at priority 5, prescaler 4 (16 CPU cycles a
// count), underflow every `period` + 1 counts.
void start_timer(rc_test_machine &m, uint32_t period)
{
    m.start_scheduler();
    sh_cpu *c = m.cpu.get();
    c->write16(&m, 0xFFFFFEE2, 0x5000); // IPRA
    c->write32(&m, 0xFFFFFE94, period); // TCOR0
    c->write32(&m, 0xFFFFFE98, period); // TCNT0
    c->write16(&m, 0xFFFFFE9C, 0x20);   // TCR0: UNIE, prescaler 4
    c->write8(&m, 0xFFFFFE92, 1);       // TSTR: start channel 0
    m.log.clear();
}

void settle(rc_test_machine &m)
{
    std::string error;
    for (;;) {
        ASSERT_TRUE(rc_translate(m.rc, &error)) << error;
        if (!m.rc->job)
            return;
        while (m.rc->job_done.load() != 1)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

struct stream_result {
    uint64_t native_blocks = 0;
    uint32_t killed = 0;
    uint32_t interrupts = 0;       // handler runs, all streams
    uint32_t timer_interrupts = 0; // handler runs in the streams with the timer unit
};

void run_stream(uint32_t seed, bool timer_unit, stream_result *out)
{
    std::mt19937 g(seed);
    const uint32_t areas[] = {0x00000000, 0x80000000, 0xA0000000};
    const uint32_t area = areas[g() % 3];
    const stream_layout lay = {area | CODE, area | DATA, PORT, area | IDLE, DATA - CODE};
    std::vector<uint16_t> code;
    for (int tries = 0; code.empty() && tries < 20; tries++)
        code = stream_generate(g, lay, 40);
    ASSERT_FALSE(code.empty());
    ASSERT_LT(code.size() * 2, lay.max_size);

    rc_test_machine interp(ROM_SIZE, RAM_SIZE, IDLE), comp(ROM_SIZE, RAM_SIZE, IDLE);
    for (rc_test_machine *m : {&interp, &comp}) {
        install_handler(*m);
        for (uint32_t i = 0; i < RAM_SIZE / 8; i++)
            m->ram[i] = uint64_t(i) * 0x9E3779B97F4A7C15ull;
        for (size_t i = 0; i < code.size(); i++)
            m->put16(CODE + uint32_t(2 * i), code[i]);
        S_ &S = m->cpu->regs;
        S.pc = lay.code;
        S.sr = 0x40000000;
        S.vbr = 0x80000000;
        S.m_fpscr = 0x40001;
        for (uint32_t i = 0; i < 8; i++)
            S.r[i] = i * 0x11111111u;
    }
    const uint32_t period = 20 + g() % 180;
    if (timer_unit)
        for (rc_test_machine *m : {&interp, &comp})
            start_timer(*m, period);
    comp.attach_recompiler();
    std::string error;
    ASSERT_TRUE(comp.compile({lay.code}, &error)) << error;

    for (int slice = 0; slice < 300; slice++) {
        const int budget = g() % 4 == 0 ? int(1 + g() % 4) : int(1 + g() % 400);
        const bool timer_irq = g() % 12 == 0;
        for (rc_test_machine *m : {&interp, &comp}) {
            if (timer_irq)
                sh_set_input_line(m->cpu.get(), 1, 1);
            m->log.clear();
            if (timer_unit) {
                m->run_cycles(uint64_t(budget));
            } else {
                m->cpu->regs.icount = budget;
                sh_run(m->cpu.get());
            }
        }
        std::string diff = rc_cpu_diff(*interp.cpu, *comp.cpu);
        if (!(interp.log == comp.log))
            diff += " accesses differ";
        if (interp.ram != comp.ram)
            diff += " RAM differs";
        if (interp.rom != comp.rom)
            diff += " ROM differs";
        ASSERT_EQ(diff, "") << "seed " << seed << " slice " << slice << " budget " << budget;
        settle(comp);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    out->native_blocks += comp.cpu->blocks_native;
    for (const rc_module &m : comp.rc->modules)
        out->killed += m.live ? 0 : 1;
    // The handler counts in R4 of bank 1, which the streams never select.
    const uint32_t handled = interp.cpu->regs.m_rbnk[1][4];
    out->interrupts += handled;
    if (timer_unit)
        out->timer_interrupts += handled;
}

TEST(RandomStreams, CompiledCodeMatchesTheInterpreter)
{
    stream_result total;
    for (uint32_t seed = 1; seed <= 24; seed++) {
        run_stream(seed, seed % 2 == 0, &total);
        if (HasFatalFailure())
            return;
    }
    // The streams ran compiled code, rewrote translated code and took interrupts.
    std::printf("native entries %llu, killed modules %u, interrupts %u (%u with the timer unit)\n",
                (unsigned long long)total.native_blocks, total.killed, total.interrupts, total.timer_interrupts);
    EXPECT_GT(total.native_blocks, 1000u);
    EXPECT_GT(total.interrupts - total.timer_interrupts, 20u);
    EXPECT_GT(total.timer_interrupts, 2 * (total.interrupts - total.timer_interrupts));
    EXPECT_GT(total.killed, 10u);
}

} // namespace
