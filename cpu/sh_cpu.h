// The SH-3 CPU record and the core's public operations.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "cpu/sh_regs.h"
#include "sched/mstate_io.h"
#include "sched/sched.h"

enum : int32_t {
    CPU_TYPE_SH3 = 2,
    CPU_TYPE_SH4 = 3,
};

// Exception sources (the interrupt controller's table order).
enum : int32_t {
    SH_EXC_COUNT = 74,
    SH_EXC_TRAPA = 21,
    SH_EXC_NMI = 23,
    SH_EXC_IRL0 = 39, // IRQ0; IRQ1..IRQ3 follow
    SH_EXC_DMTE0 = 45,
    SH_EXC_TUNI0 = 56,
    SH_EXC_TICPI2 = 59,
    SH_EXC_RTC_ATI = 60, // RTC PRI and CUI follow
};

// External interrupt lines whose last state the core keeps.
constexpr int SH_IRQ_LINES = 17;

// Words of the on-chip register files that the core itself writes.
enum : uint32_t {
    SH3_UPPER_BASE = 0xFFFFD000,
    SH3_UPPER_WORDS = 3072,
    SH3_LOWER_BASE = 0x04000000,
    SH3_LOWER_WORDS = 4096,
    SH3_UPPER_TRA = 3060,    // 0xFFFFFFD0
    SH3_UPPER_EXPEVT = 3061, // 0xFFFFFFD4
    SH3_UPPER_INTEVT = 3062, // 0xFFFFFFD8
    SH3_LOWER_INTEVT2 = 0,   // 0x04000000
};

struct sh_cpu;

// Entry of a compiled module: D is the CPU record, S its register block, k the
// entry's index in the module's label table.
typedef void (*rc_entry_fn)(void *D, S_ *S, int k);

typedef uint8_t (*sh_read8_fn)(void *user, uint32_t addr);
typedef uint16_t (*sh_read16_fn)(void *user, uint32_t addr);
typedef uint32_t (*sh_read32_fn)(void *user, uint32_t addr);
typedef uint64_t (*sh_read64_fn)(void *user, uint32_t addr);
typedef void (*sh_write8_fn)(void *user, uint32_t addr, uint8_t value);
typedef void (*sh_write16_fn)(void *user, uint32_t addr, uint16_t value);
typedef void (*sh_write32_fn)(void *user, uint32_t addr, uint32_t value);
typedef void (*sh_write64_fn)(void *user, uint32_t addr, uint64_t value);

// The bus a machine wires its CPU to: program-space accesses, and the I/O
// ports in the same shapes (the port number in place of the address). The
// list below gives both the record a machine fills and the fields of sh_cpu
// the core calls (cpu->read8, cpu->io_write64), so the two cannot differ.
// clang-format off
#define SH_BUS_MEMORY(X)                                                       \
    X(sh_read8_fn, read8) X(sh_read16_fn, read16) X(sh_read32_fn, read32)     \
    X(sh_read64_fn, read64) X(sh_write8_fn, write8) X(sh_write16_fn, write16) \
    X(sh_write32_fn, write32) X(sh_write64_fn, write64)
#define SH_BUS_PORTS(X)                                                                 \
    X(sh_read8_fn, io_read8) X(sh_read16_fn, io_read16) X(sh_read32_fn, io_read32)     \
    X(sh_read64_fn, io_read64) X(sh_write8_fn, io_write8) X(sh_write16_fn, io_write16) \
    X(sh_write32_fn, io_write32) X(sh_write64_fn, io_write64)
#define SH_BUS_FIELD(type, name) type name;
#define SH_BUS_NULL_FIELD(type, name) type name = nullptr;
// clang-format on

// The sixteen callbacks; a machine without I/O ports leaves those out.
struct sh_bus {
    SH_BUS_MEMORY(SH_BUS_NULL_FIELD)
    SH_BUS_PORTS(SH_BUS_NULL_FIELD)
};

typedef rc_entry_fn (*sh_block_lookup_fn)(void *ctx, uint32_t pc, uint32_t *entry);
typedef void (*sh_hook_fn)(sh_cpu *cpu, uint32_t pc);

// A plain record (constructed by sh_cpu_init, never copied).
struct sh_cpu {
    // Program space and I/O ports: the bus record, wired by sh_set_bus.
    void *mem_user;
    SH_BUS_MEMORY(SH_BUS_FIELD)
    void *io_user;
    SH_BUS_PORTS(SH_BUS_FIELD)

    sched_device *device; // the execute device that runs this CPU
    sh_block_lookup_fn block_lookup;
    void *block_lookup_ctx;

    uint64_t insns_interp;
    uint64_t blocks_native;
    uint64_t cycles_native;
    uint64_t cycles_interp;
    uint32_t debug_flags; // bit 0: keep both bank copies in m_rbnk in step
    sh_hook_fn debugger_hook;
    sh_hook_fn insn_hook;

    sh_cpu *self;
    S_ regs;
    S_ *regs_ptr;
    sh_cpu *memif; // the program-space interface: the record itself
    int32_t m_cpu_type;
    uint32_t addr_mask;
    int32_t md[9];
    int32_t clock;
    int32_t exception_priority[128];
    int32_t exception_requesting[128];
    int8_t irq_line_state[SH_IRQ_LINES];
    sh_cpu *io; // the I/O-port interface: the record itself
    uint32_t m_m[16384];

    // Timer unit and interrupt priority registers.
    uint32_t TSTR;
    uint32_t TCNT[3];
    uint32_t TCR[3];
    uint32_t TCOR[3];
    uint32_t TOCR;
    uint32_t TCPR2;
    uint32_t IPRA;
    uint32_t IPRC;
    // DMA controller registers.
    uint32_t SAR[4];
    uint32_t DAR[4];
    uint32_t CHCR[4];
    uint32_t DMATCR[4];
    uint32_t DMAOR;

    uint8_t nmi_level;
    int32_t irl_level;
    int32_t internal_level;
    int32_t spare_word;
    sched_timer *dma_timer[4];
    sched_timer *refresh_timer;
    sched_timer *rtc_timer;
    sched_timer *tmu_timer[3];
    uint32_t refresh_base;
    uint32_t dma_active[4];
    uint32_t dma_src[4];
    uint32_t dma_dst[4];
    uint32_t dma_count[4];
    uint32_t dma_unit[4];
    uint32_t dma_src_mode[4];
    uint32_t dma_dst_mode[4];
    uint32_t dma_request[4];
    uint32_t is_slave;
    uint32_t cpu_clock;
    uint32_t bus_clock;
    uint32_t pm_clock;
    uint32_t reserved[4]; // always zero; carried in the save state
    uint32_t exception_taken;
    uint8_t mmu_enabled;
    uint32_t sh3_upper[SH3_UPPER_WORDS]; // 0xFFFFD000-0xFFFFFFFF
    uint32_t sh3_lower[SH3_LOWER_WORDS]; // 0x04000000-0x04003FFF
};

static_assert(std::is_trivially_copyable_v<sh_cpu>);

// ---- construction, clocks, reset, run loop ----
void sh_cpu_init(sh_cpu *cpu);
// Wires all sixteen bus callbacks at once (the user pointers stay apart).
void sh_set_bus(sh_cpu *cpu, const sh_bus &bus);
// After the board has filled the callbacks, device, md and clock.
void sh_cpu_start(sh_cpu *cpu);
void sh_configure_clocks(sh_cpu *cpu);
void sh_reset_core(sh_cpu *cpu);
void sh3_reset(sh_cpu *cpu);
// The execute device's run operation: spends the budget in regs.icount.
void sh_run(sh_cpu *cpu);
// One instruction on the interpreter; pc already points past it (or at the
// branch target when it is a delay slot).
void sh_execute_opcode(sh_cpu *cpu, uint16_t opcode);

// ---- program-space accesses with the core's address rule ----
uint8_t sh_read8(sh_cpu *cpu, uint32_t addr);
uint16_t sh_read16(sh_cpu *cpu, uint32_t addr);
uint32_t sh_read32(sh_cpu *cpu, uint32_t addr);
void sh_write8(sh_cpu *cpu, uint32_t addr, uint8_t value);
void sh_write16(sh_cpu *cpu, uint32_t addr, uint16_t value);
void sh_write32(sh_cpu *cpu, uint32_t addr, uint32_t value);

// ---- exceptions and interrupts ----
// EXPEVT/INTEVT code and SH-3 INTEVT2 code (-1: none) of every source.
extern const std::array<int32_t, SH_EXC_COUNT + 2> sh_exception_codes;
extern const std::array<int32_t, SH_EXC_COUNT + 2> sh3_intevt2_exception_codes;
void sh_default_priorities(sh_cpu *cpu);
void sh_exception_request(sh_cpu *cpu, int source);
void sh_exception_unrequest(sh_cpu *cpu, int source);
void sh_exception_recompute(sh_cpu *cpu);
void sh_exception_clear_on_accept(sh_cpu *cpu, int source);
// Saves PC, SR and R15 into SPC, SSR and SGR and enters privileged mode with
// bank 1 and interrupts blocked: the common start of every exception entry.
void sh_exception_save_and_block(sh_cpu *cpu);
void sh_exception_enter(sh_cpu *cpu, int source, uint32_t vector_offset);
void sh_exception_accept(sh_cpu *cpu, int source);
// Picks the requesting source with the largest priority word and accepts it
// (the run loop after an instruction, and compiled code, when m_test_irq is set).
void sh_exception_take_pending(sh_cpu *cpu);
// The execute device's set_input operation (state 1 asserted, 0 cleared).
void sh_set_input_line(sh_cpu *cpu, int line, int state);

// ---- register banks ----
void sh_bank_switch(sh_cpu *cpu, int to_bank);
void sh_bank_save(sh_cpu *cpu, int bank);

// ---- on-chip register files ----
// Word accesses: index = (address - file base) / 4, data and lane mask in
// big-endian lane order (bits 31-24 are the byte at the word's lowest
// address); a write combines as r = (r & ~mask) | (data & mask).
void sh3_upper_write(sh_cpu *cpu, uint32_t index, uint32_t data, uint32_t mask);
uint32_t sh3_upper_read(sh_cpu *cpu, uint32_t index, uint32_t mask);
// A write with an index above 4095 is ignored; a read above 87 gives 0.
void sh3_lower_write(sh_cpu *cpu, uint32_t index, uint32_t data, uint32_t mask);
uint32_t sh3_lower_read(sh_cpu *cpu, uint32_t index, uint32_t mask);

// ---- timer unit (channels 0-2) ----
extern const uint32_t sh_tmu_prescale[8];
// The counter of a running channel now, at the rate TCR value tcr selects.
uint32_t sh_tmu_live_count(sh_cpu *cpu, int channel, uint32_t tcr);
// Arms the channel's timer for TCNT + 1 counts.
void sh_tmu_recompute(sh_cpu *cpu, int channel);
void sh_tmu_underflow(sh_cpu *cpu, int channel);
void sh_tmu_tstr_write(sh_cpu *cpu, uint32_t data, uint32_t mask);             // 8-bit
void sh_tmu_tcr_write(sh_cpu *cpu, int channel, uint32_t data, uint32_t mask); // 16-bit
void sh_tmu_timer_cb(void *user, int32_t channel);

// ---- DMA controller (channels 0-3) ----
extern const uint32_t sh_dma_unit_sh3[4];
// Starts or stops a channel from its registers.
void sh_dma_check(sh_cpu *cpu, int channel);
// Copies the block at once; mode 1 arms the end timer for 2 x count + 1
// cycles, mode 2 for now. 0 (and nothing done) when a mode was 3.
int sh_dma_transfer(sh_cpu *cpu, int channel, int mode, uint32_t chcr, uint32_t *sar, uint32_t *dar, uint32_t *dmatcr);
void sh_dma_end(sh_cpu *cpu, int channel);
void sh_dma_dmaor_write(sh_cpu *cpu, uint32_t data, uint32_t mask); // 16-bit
void sh_dma_timer_cb(void *user, int32_t channel);

// ---- CPU state block of the machine state ----
constexpr uint32_t SH_STATE_SIZE = 95949;
// Appends the block (little-endian, no padding) to out.
void sh_save_state(const sh_cpu *cpu, std::vector<uint8_t> &out);
// Reads the block back. A row that does not fit is zero-filled and sets the
// reader's error flag, and every later row is zero-filled too. Values the
// core uses as indexes or counts that are out of range (FPU SZ or PR copies
// other than 0 and 1, a pending count that differs from the requests) set the
// flag as well. Never fails by itself: the caller decides from the flag.
void sh_load_state(sh_cpu *cpu, mstate_reader *r);

// ---- fatal stops: "core: fatal error: " and the message on stderr, then abort ----
// The message is a printf format with its arguments, checked by the compiler.
[[noreturn]] void sh_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
