// Compiled code against the interpreter on four programs (an ALU loop, a
// memory copy, a call loop and a CRC-32), in guest instructions per second;
// generation and compilation cost per guest instruction and host bytes per
// guest instruction for a 2,000-instruction module; and the lookup.
#include <benchmark/benchmark.h>
#include <libtcc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "recomp/rc_runtime.h"
#include "tools/sh3run/sh3_recomp.h"

namespace {

constexpr uint32_t ALU_LOOP = 0x100, COPY_LOOP = 0x200, CALL_LOOP = 0x300, CRC_LOOP = 0x400;
constexpr uint32_t SRC = 0x0C000000, DST = 0x0C010000, RESULT = 0x0C020000;

struct placed {
    uint32_t addr;
    std::vector<uint16_t> code;
};

const placed PROGRAMS[] = {
    // ALU loop: nine register operations and a BRA back (10 instructions, 11 cycles).
    {ALU_LOOP, {0x321C, 0x232A, 0x4300, 0x3548, 0x2659, 0x276B, 0x7101, 0x3710, 0xAFF6, 0x321C}},
    // Memory copy: 64 long words from r8 to r9 per pass, 5 instructions per word.
    {COPY_LOOP, {0x6183, 0x6293, 0xE340, 0x6016, 0x2202, 0x4310, 0x8FFB, 0x7204, 0xAFF6, 0x0009}},
    // Call loop: BSR to a function that returns at once (6 instructions per call).
    {CALL_LOOP, {0xB003, 0x0009, 0xAFFC, 0x0009, 0x0009, 0x000B, 0x7001}},
    // CRC-32 of 256 bytes at SRC, bit by bit; ~CRC stored at RESULT each pass.
    {CRC_LOOP,
     {
         0xD408,         // mov.l  buf,r4
         0xD509,         // mov.l  len,r5
         0xE0FF,         // mov    #-1,r0
         0xD709,         // mov.l  poly,r7
         0x6144,         // byte: mov.b @r4+,r1
         0x611C,         // extu.b r1,r1
         0x201A,         // xor    r1,r0
         0xE208,         // mov    #8,r2
         0x4001,         // bit:  shlr r0
         0x8B00,         // bf     skip
         0x207A,         // xor    r7,r0
         0x4210,         // skip: dt r2
         0x8BFA,         // bf     bit
         0x4510,         // dt     r5
         0x8BF4,         // bf     byte
         0x2A02,         // mov.l  r0,@r10
         0xAFEE,         // bra    start
         0x0009,         // nop
         0x0C00, 0x0000, // buf
         0x0000, 0x0100, // len
         0xEDB8, 0x8320, // poly
     }},
};

struct machine {
    sh3_bare m{};
    sh3_recomp rc;
    machine()
    {
        std::vector<uint8_t> rom(0x800, 0);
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
    ~machine()
    {
        if (rc.rc)
            sh3_recomp_stop(&m, &rc);
        sh3_bare_destroy(&m);
    }
};

uint32_t crc32_reference(const std::vector<uint8_t> &data)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; i++)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320 : 0);
    }
    return crc;
}

// Guest instructions per cycle of each program, from an interpreted run.
double instructions_per_cycle(uint32_t start)
{
    machine h;
    sh_cpu *cpu = h.m.cpu;
    cpu->regs.pc = 0xA0000000 | start;
    cpu->regs.sr = 0x700000F0;
    cpu->regs.r[8] = SRC;
    cpu->regs.r[9] = DST;
    cpu->regs.r[10] = RESULT;
    cpu->regs.icount = 1 << 20;
    const int32_t budget = cpu->regs.icount;
    sh_run(cpu);
    return double(cpu->insns_interp) / double(budget - cpu->regs.icount);
}

void run_program(benchmark::State &state, uint32_t start, bool compiled)
{
    const double ipc = instructions_per_cycle(start);
    machine h;
    sh_cpu *cpu = h.m.cpu;
    S_ *S = &cpu->regs;
    if (compiled) {
        // As the board does: compiled from the program's entry, then the hook.
        if (!sh3_recomp_start(&h.m, &h.rc) || !rc_compile_now(h.rc.rc, {0xA0000000 | start}, &h.rc.error)) {
            state.SkipWithError(h.rc.error.c_str());
            return;
        }
    }
    S->pc = 0xA0000000 | start;
    S->sr = 0x700000F0;
    S->r[8] = SRC;
    S->r[9] = DST;
    S->r[10] = RESULT;
    std::vector<uint8_t> bytes(256);
    for (uint32_t i = 0; i < 256; i++) {
        bytes[i] = uint8_t(i * 37 + 11);
        sh_write8(cpu, SRC + i, bytes[i]);
    }
    int64_t cycles = 0;
    for (auto _ : state) {
        S->icount = 1 << 22;
        const int32_t budget = S->icount;
        sh_run(cpu);
        cycles += budget - S->icount;
    }
    state.SetItemsProcessed(int64_t(double(cycles) * ipc));
    state.counters["guest_MIPS"] = benchmark::Counter(double(cycles) * ipc / 1e6, benchmark::Counter::kIsRate);
    if (compiled)
        state.counters["native_share"] = double(cpu->cycles_native) / double(cpu->cycles_native + cpu->cycles_interp);
    if (start == CRC_LOOP && sh_read32(cpu, RESULT) != crc32_reference(bytes))
        state.SkipWithError("the CRC-32 program computed a wrong value");
    if (start == COPY_LOOP && sh_read32(cpu, DST + 4 * 63) != sh_read32(cpu, SRC + 4 * 63))
        state.SkipWithError("the copy loop copied the wrong data");
}

void BM_Interpreter_AluLoop(benchmark::State &s) { run_program(s, ALU_LOOP, false); }
void BM_Compiled_AluLoop(benchmark::State &s) { run_program(s, ALU_LOOP, true); }
void BM_Interpreter_Crc32(benchmark::State &s) { run_program(s, CRC_LOOP, false); }
void BM_Compiled_Crc32(benchmark::State &s) { run_program(s, CRC_LOOP, true); }
void BM_Interpreter_MemoryCopy(benchmark::State &s) { run_program(s, COPY_LOOP, false); }
void BM_Compiled_MemoryCopy(benchmark::State &s) { run_program(s, COPY_LOOP, true); }
void BM_Interpreter_CallLoop(benchmark::State &s) { run_program(s, CALL_LOOP, false); }
void BM_Compiled_CallLoop(benchmark::State &s) { run_program(s, CALL_LOOP, true); }

BENCHMARK(BM_Interpreter_AluLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compiled_AluLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compiled_Crc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_MemoryCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compiled_MemoryCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_CallLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compiled_CallLoop)->Unit(benchmark::kMillisecond);

// A 2,000-instruction module: straight runs of integer and memory
// instructions with conditional branches and calls between them.
struct module_source {
    sh3_bare m{};
    sh3_recomp rc;
    std::vector<uint32_t> entry = {0xA0001000};
    module_source()
    {
        std::mt19937 g(7);
        const uint16_t ops[] = {0x321C, 0x232A, 0x4300, 0x3548, 0x2659, 0x7101, 0x3710, 0x6016, 0x2202,
                                0x5123, 0x1234, 0x6183, 0x4310, 0xE340, 0x6007, 0x200D, 0x2008, 0x4024};
        std::vector<uint8_t> rom(0x3000, 0);
        uint32_t a = 0x1000;
        for (int i = 0; i < 2000; i++, a += 2) {
            uint16_t op = ops[g() % (sizeof ops / sizeof ops[0])];
            if (i % 16 == 15)
                op = 0x8900 | uint16_t(g() % 8); // BT forward
            if (i == 1998)
                op = 0x000B; // RTS
            rom[a] = uint8_t(op >> 8);
            rom[a + 1] = uint8_t(op);
        }
        char err[256];
        if (!sh3_bare_init(&m, rom, err, sizeof err))
            std::abort();
        rc.rc = rc_create();
        const rc_memory_desc mem = {reinterpret_cast<const uint64_t *>(m.rom.data()),
                                    m.rom_size,
                                    reinterpret_cast<uint64_t *>(m.ram.data()),
                                    SH3_BARE_RAM_BASE,
                                    SH3_BARE_RAM_SIZE,
                                    0};
        rc_attach(rc.rc, &mem);
    }
    ~module_source()
    {
        rc_delete(rc.rc);
        sh3_bare_destroy(&m);
    }
};

void BM_GenerateAndCompile2000(benchmark::State &state)
{
    module_source src;
    rc_recompiler *rc = src.rc.rc;
    size_t insns = 0, host_bytes = 0;
    for (auto _ : state) {
        rc_job job;
        rc_generate(rc, src.entry, &job);
        insns = job.insns.size();
        // The module's size in host memory, from a compile of the same text.
        if (host_bytes == 0) {
            TCCState *s = tcc_new();
            tcc_set_options(s, "-nostdlib -nostdinc");
            tcc_set_output_type(s, TCC_OUTPUT_MEMORY);
            const void *fns[] = {(void *)rc_rb, (void *)rc_rw,   (void *)rc_rl,  (void *)rc_wb,   (void *)rc_ww,
                                 (void *)rc_wl, (void *)rc_exec, (void *)rc_irq, (void *)rc_codew};
            const char *names[] = {"rc_rb", "rc_rw",   "rc_rl",  "rc_wb",   "rc_ww",
                                   "rc_wl", "rc_exec", "rc_irq", "rc_codew"};
            for (int i = 0; i < 9; i++)
                tcc_add_symbol(s, names[i], fns[i]);
            if (tcc_compile_string(s, job.source.c_str()) >= 0)
                host_bytes = size_t(tcc_relocate(s, nullptr));
            tcc_delete(s);
        }
        rc_job_compile(&job);
        if (!job.error.empty()) {
            state.SkipWithError(job.error.c_str());
            break;
        }
        rc_tcc_delete(job.tcc);
    }
    state.counters["insns"] = double(insns);
    // Generation and compilation time per guest instruction, in seconds (printed with an SI prefix: u is µs).
    state.counters["time_per_insn"] =
        benchmark::Counter(double(insns), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["host_bytes_per_insn"] = double(host_bytes) / double(insns ? insns : 1);
}
BENCHMARK(BM_GenerateAndCompile2000)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State &state)
{
    machine h;
    if (!sh3_recomp_start(&h.m, &h.rc) || !rc_compile_now(h.rc.rc, {0xA0000000 | ALU_LOOP}, &h.rc.error)) {
        state.SkipWithError(h.rc.error.c_str());
        return;
    }
    rc_recompiler *rc = h.rc.rc;
    const uint32_t pcs[4] = {0xA0000100, 0xA0000102, 0xA0000104, 0xA0000106};
    uint32_t n = 0;
    for (auto _ : state) {
        int32_t k;
        benchmark::DoNotOptimize(rc_lookup(rc, pcs[n++ & 3], &k));
    }
}
BENCHMARK(BM_Lookup);

} // namespace

BENCHMARK_MAIN();
