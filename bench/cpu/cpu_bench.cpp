// Interpreted instructions per second on three loops, fetching and accessing
// memory through the bare machine's program-space callbacks (the same shape
// as the board's: region test, then big-endian 64-bit host words).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/sh3run/sh3_bare.h"

namespace {

constexpr uint32_t ALU_LOOP = 0x100, COPY_LOOP = 0x200, CALL_LOOP = 0x300;
constexpr uint32_t SRC = 0x0C000000, DST = 0x0C010000;

struct placed {
    uint32_t addr;
    std::vector<uint16_t> code;
};

const placed PROGRAMS[] = {
    // ALU loop: nine register operations and a BRA back (10 instructions, 11 cycles).
    {ALU_LOOP,
     {
         0x321C, // add   r1,r2
         0x232A, // xor   r2,r3
         0x4300, // shll  r3
         0x3548, // sub   r4,r5
         0x2659, // and   r5,r6
         0x276B, // or    r6,r7
         0x7101, // add   #1,r1
         0x3710, // cmp/eq r1,r7
         0xAFF6, // bra   ALU_LOOP
         0x321C, // add   r1,r2 (slot)
     }},
    // Memory copy: 64 long words from r8 to r9 per pass, 5 instructions per word.
    {COPY_LOOP,
     {
         0x6183, // mov   r8,r1
         0x6293, // mov   r9,r2
         0xE340, // mov   #64,r3
         0x6016, // mov.l @r1+,r0
         0x2202, // mov.l r0,@r2
         0x4310, // dt    r3
         0x8FFB, // bf/s  COPY_LOOP + 6
         0x7204, // add   #4,r2 (slot)
         0xAFF6, // bra   COPY_LOOP
         0x0009, // nop
     }},
    // Call loop: BSR to a function that returns at once (6 instructions per call).
    {CALL_LOOP,
     {
         0xB003, // bsr   CALL_LOOP + 10
         0x0009, // nop
         0xAFFC, // bra   CALL_LOOP
         0x0009, // nop
         0x0009, // (padding)
         0x000B, // rts
         0x7001, // add   #1,r0 (slot)
     }},
};

struct machine_holder {
    sh3_bare m;
    machine_holder()
    {
        std::vector<uint8_t> rom(0x400, 0);
        for (const placed &p : PROGRAMS)
            for (size_t i = 0; i < p.code.size(); i++) {
                rom[p.addr + 2 * i] = uint8_t(p.code[i] >> 8);
                rom[p.addr + 2 * i + 1] = uint8_t(p.code[i]);
            }
        char err[256];
        if (!sh3_bare_init(&m, rom, err, sizeof err)) {
            std::fprintf(stderr, "%s\n", err);
            std::abort();
        }
    }
    ~machine_holder() { sh3_bare_destroy(&m); }
};

void run_loop(benchmark::State &state, uint32_t start)
{
    machine_holder h;
    sh_cpu *cpu = h.m.cpu;
    S_ *S = &cpu->regs;
    S->pc = 0xA0000000 | start;
    S->sr = 0x700000F0;
    S->r[8] = SRC;
    S->r[9] = DST;
    for (uint32_t i = 0; i < 256; i++)
        sh_write32(cpu, SRC + 4 * i, 0x01020304u * i);
    const uint64_t first = cpu->insns_interp;
    for (auto _ : state) {
        S->icount = 1 << 20;
        sh_run(cpu);
    }
    state.SetItemsProcessed(int64_t(cpu->insns_interp - first));
    if (start == COPY_LOOP)
        for (uint32_t i = 0; i < 64; i++)
            if (sh_read32(cpu, DST + 4 * i) != 0x01020304u * i) {
                state.SkipWithError("the copy loop copied the wrong data");
                break;
            }
}

void BM_AluLoop(benchmark::State &state) { run_loop(state, ALU_LOOP); }
void BM_MemoryCopyLoop(benchmark::State &state) { run_loop(state, COPY_LOOP); }
void BM_CallLoop(benchmark::State &state) { run_loop(state, CALL_LOOP); }

BENCHMARK(BM_AluLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryCopyLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
