// The recompiler tests' machine.
#include "tests/recomp/rc_test_machine.h"

#include <cstddef>
#include <cstdio>

#include "cpu/sh_regs.h"

namespace {

rc_test_machine *mach(void *user) { return static_cast<rc_test_machine *>(user); }

// The byte lane of a width inside its 64-bit group, as the board computes it.
uint8_t *lane(rc_test_machine *m, uint32_t a, int size)
{
    // x mirrors the offset inside its 8-byte group, the same way byte() uses ^7. For example, a
    // RAM halfword at offset 2 lands on host bytes 4 and 5 (2^6), and a word at offset 4 lands on
    // host bytes 0 to 3 (4^4).
    const uint32_t x = size == 1 ? 7 : size == 2 ? 6 : 4;
    // A misaligned access is served from the aligned unit that contains it. A halfword read at
    // offset 3 therefore returns the halfword at offset 2.
    const uint32_t aligned = a & ~uint32_t(size - 1);
    if (aligned < m->rom_size)
        return reinterpret_cast<uint8_t *>(m->rom.data()) + (aligned ^ x);
    // For addresses below ram_base the subtraction wraps to a large value, so this one unsigned
    // compare rejects addresses on both sides of RAM.
    const uint32_t r = aligned - m->ram_base;
    if (r < m->ram_size)
        return reinterpret_cast<uint8_t *>(m->ram.data()) + (r ^ x);
    // Null means the address is in neither ROM nor RAM, and read/write then send it to the on-chip
    // files or the log.
    return nullptr;
}

// The on-chip register files as the board reaches them: the access placed in
// its 64-bit group with the lane mask, each 32-bit half one register word.
constexpr uint32_t LOWER_FILE = 0x04000000, LOWER_FILE_END = 0x08000000;

// base is written even when the result is false. The upper file runs from SH3_UPPER_BASE to the
// top of the address space.
bool onchip(uint32_t a, uint32_t *base)
{
    *base = a >= SH3_UPPER_BASE ? SH3_UPPER_BASE : LOWER_FILE;
    return a >= SH3_UPPER_BASE || (a >= LOWER_FILE && a < LOWER_FILE_END);
}

// The shift counts from the most significant byte of the group. A byte at group offset 0 gets
// shift 56 and mask 0xFF<<56. A halfword at offset 2 gets shift 32. A word at offset 4 gets shift
// 0.
uint64_t lane_mask(uint32_t a, int size, int *shift)
{
    *shift = size == 1 ? (7 - int(a & 7)) * 8 : size == 2 ? (6 - int(a & 6)) * 8 : (a & 4) ? 0 : 32;
    return ((1ull << (8 * size)) - 1) << *shift;
}

uint32_t onchip_read(sh_cpu *cpu, uint32_t base, uint32_t a, int size)
{
    int shift;
    const uint64_t mask = lane_mask(a, size, &shift);
    // Each group holds two register words, so the first one's index is the group offset divided by
    // 4. For example, base+0x12 gives group base+0x10, index 4: half 0 is word 4 (the upper 32
    // bits) and half 1 is word 5.
    const uint32_t index = ((a & ~7u) - base) / 4;
    uint64_t v = 0;
    for (int half = 0; half < 2; half++) {
        const uint32_t m32 = uint32_t(mask >> (32 - 32 * half));
        // Only a half with lanes in the mask is read, so a byte or word access never reaches the
        // neighbouring register word.
        if (m32)
            v |= uint64_t(base == SH3_UPPER_BASE ? sh3_upper_read(cpu, index + half, m32)
                                                 : sh3_lower_read(cpu, index + half, m32))
                 << (32 - 32 * half);
    }
    // This drops bits that the register read returned outside the access, then moves the lanes
    // down to bit 0.
    return uint32_t((v & mask) >> shift);
}

void onchip_write(sh_cpu *cpu, uint32_t base, uint32_t a, uint32_t value, int size)
{
    int shift;
    const uint64_t mask = lane_mask(a, size, &shift);
    // The value is placed in the same lanes the read path would take it from. The mask keeps it
    // out of the untouched half.
    const uint64_t data = (uint64_t(value) << shift) & mask;
    const uint32_t index = ((a & ~7u) - base) / 4;
    for (int half = 0; half < 2; half++) {
        const uint32_t m32 = uint32_t(mask >> (32 - 32 * half));
        if (!m32)
            continue;
        if (base == SH3_UPPER_BASE)
            sh3_upper_write(cpu, index + half, uint32_t(data >> (32 - 32 * half)), m32);
        else
            sh3_lower_write(cpu, index + half, uint32_t(data >> (32 - 32 * half)), m32);
    }
}

bool is_idle_group(rc_test_machine *m, uint32_t a)
{
    // This matches any RAM address whose 8-byte group offset equals idle_addr's offset from
    // ram_base.
    return a - m->ram_base < m->ram_size && ((a - m->ram_base) & ~7u) == m->idle_addr - m->ram_base;
}

// ROM and RAM are served directly, and only reads of the idle group are logged. Every other read
// is logged with its value: from the on-chip files once the scheduler runs, otherwise from
// rc_outside_value.
uint32_t read(void *user, uint32_t a, int size)
{
    rc_test_machine *m = mach(user);
    const uint8_t *p = lane(m, a, size);
    uint32_t v;
    if (p) {
        if (size == 1)
            v = *p;
        else if (size == 2) {
            uint16_t h;
            std::memcpy(&h, p, 2);
            v = h;
        } else
            std::memcpy(&v, p, 4);
        // The idle-group read is logged after the value is loaded, so the entry carries the value
        // actually returned.
        if (is_idle_group(m, a))
            m->log.push_back({'r', uint8_t(size), a, v});
        return v;
    }
    uint32_t base;
    if (m->scheduled && onchip(a, &base))
        v = onchip_read(m->cpu.get(), base, a, size);
    else
        v = rc_outside_value(a, size);
    m->log.push_back({'r', uint8_t(size), a, v});
    return v;
}

// A RAM write stores its bytes and checks the code map. Writes to ROM are dropped without a log
// entry. Anything else is logged, then goes to the on-chip files if scheduled, then to on_write.
void write(void *user, uint32_t a, uint32_t v, int size)
{
    rc_test_machine *m = mach(user);
    uint8_t *p = lane(m, a, size);
    const uint32_t aligned = a & ~uint32_t(size - 1);
    if (p && aligned >= m->rom_size) {
        std::memcpy(p, &v, size_t(size));
        // The code-write watch of the board.
        if (m->rc) {
            // h is the halfword index of the aligned access. A word covers two halfwords, so it
            // checks two map entries. A byte uses the entry of the halfword that holds it.
            const uint32_t h = (aligned - m->ram_base) / 2;
            const uint8_t *map = m->rc->codemap.data();
            const bool code = size == 4 ? (map[h] | map[h + 1]) != 0 : map[h] != 0;
            if (code)
                rc_invalidate(m->rc, size == 1 ? a : aligned, uint32_t(size));
        }
        return;
    }
    if (p)
        return; // ROM: ignored
    m->log.push_back({'w', uint8_t(size), a, v});
    uint32_t base;
    if (m->scheduled && onchip(a, &base))
        onchip_write(m->cpu.get(), base, a, v, size);
    // on_write also sees writes to on-chip addresses, whether or not the scheduler is running.
    if (m->on_write)
        m->on_write(m, a, v);
}

uint8_t r8(void *u, uint32_t a) { return uint8_t(read(u, a, 1)); }
uint16_t r16(void *u, uint32_t a) { return uint16_t(read(u, a, 2)); }
uint32_t r32(void *u, uint32_t a) { return read(u, a, 4); }
// Two 32-bit accesses are made, the high word at a first. Each one is logged separately.
uint64_t r64(void *u, uint32_t a) { return uint64_t(read(u, a, 4)) << 32 | read(u, a + 4, 4); }
void w8(void *u, uint32_t a, uint8_t v) { write(u, a, v, 1); }
void w16(void *u, uint32_t a, uint16_t v) { write(u, a, v, 2); }
void w32(void *u, uint32_t a, uint32_t v) { write(u, a, v, 4); }
void w64(void *u, uint32_t a, uint64_t v)
{
    // The high word goes to a and the low word to a+4, matching r64.
    write(u, a, uint32_t(v >> 32), 4);
    write(u, a + 4, uint32_t(v), 4);
}

void device_run(void *user) { sh_run(mach(user)->cpu.get()); }
void device_set_input(void *user, int line, int state) { sh_set_input_line(mach(user)->cpu.get(), line, state); }
void device_reset(void *user) { sh3_reset(mach(user)->cpu.get()); }
void stop_cb(void *user, int32_t) { mach(user)->stopped = true; }

} // namespace

// The value depends only on address and size, so the interpreter machine and the compiled machine
// read identical values. It is narrowed to the access width.
uint32_t rc_outside_value(uint32_t addr, int size)
{
    uint32_t h = addr * 0x9E3779B1u ^ uint32_t(size) * 0x85EBCA6Bu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return size == 4 ? h : size == 2 ? (h & 0xFFFF) : (h & 0xFF);
}

// ROM and RAM are stored as 64-bit groups, so a size of 0x10000 bytes becomes 0x2000 elements, all
// zero.
rc_test_machine::rc_test_machine(uint32_t rom_bytes, uint32_t ram_bytes, uint32_t idle)
    : cpu(new sh_cpu), rom(rom_bytes / 8, 0), ram(ram_bytes / 8, 0), rom_size(rom_bytes), ram_size(ram_bytes),
      idle_addr(idle)
{
    sh_cpu_init(cpu.get());
    sh_cpu *c = cpu.get();
    c->mem_user = this;
    // The bus callbacks receive mem_user, which was set just above.
    sh_set_bus(c, {.read8 = r8,
                   .read16 = r16,
                   .read32 = r32,
                   .read64 = r64,
                   .write8 = w8,
                   .write16 = w16,
                   .write32 = w32,
                   .write64 = w64});
    sh_default_priorities(c);
}

rc_test_machine::~rc_test_machine()
{
    // The scheduler is torn down only if start_scheduler ran.
    if (rc)
        rc_delete(rc);
    if (scheduled)
        sched_destroy(&sched);
}

void rc_test_machine::start_scheduler()
{
    sched_init(&sched);
    sched_device_init(&device, &sched, "maincpu", 102400000);
    sh_cpu *c = cpu.get();
    c->device = &device;
    c->clock = 102400000;
    device.icount = &c->regs.icount;
    device.run = device_run;
    device.set_input = device_set_input;
    device.reset = device_reset;
    device.user = this;
    stop_timer = timer_alloc(&sched, stop_cb, this, TIMER_SPARE);
    // The register block is saved across sh_cpu_start, so registers a test set beforehand survive
    // the start.
    const S_ keep = c->regs;
    sh_cpu_start(c);
    c->regs = keep;
    // This adds a quantum of a sixtieth of a second.
    sched_add_quantum(&sched, SCHED_AS_PER_SECOND / 60, SCHED_TIME_NEVER);
    sched_rebuild_execute_list(&sched);
    // This is set last; from here on, reads and writes of on-chip addresses reach the register
    // files.
    scheduled = true;
}

// This needs start_scheduler first, since stop_timer is only allocated there. The cycle count is
// converted to time at the same 102.4 MHz clock.
void rc_test_machine::run_cycles(uint64_t cycles)
{
    stopped = false;
    // The stop timer fires stop_cb once the converted time has passed, and that ends the loop
    // below.
    timer_adjust(stop_timer, sched_time_from_ticks(cycles, 102400000), 0, SCHED_TIME_NEVER);
    while (!stopped)
        sched_timeslice(&sched);
}

// A recompiler already present is reused, and it is attached again to the current memory
// description.
void rc_test_machine::attach_recompiler()
{
    if (!rc)
        rc = rc_create();
    const rc_memory_desc mem = {rom.data(), rom_size, ram.data(), ram_base, ram_size, idle_addr};
    rc_attach(rc, &mem);
    cpu->block_lookup = rc_block_lookup;
    cpu->block_lookup_ctx = rc;
}

bool rc_test_machine::compile(const std::vector<uint32_t> &entries, std::string *error)
{
    return rc_compile_now(rc, entries, error);
}

// Anything at or above rom_size is taken as RAM without a range check, so the caller must pass a
// mapped address.
uint8_t *rc_test_machine::byte(uint32_t addr)
{
    if (addr < rom_size)
        return reinterpret_cast<uint8_t *>(rom.data()) + (addr ^ 7);
    return reinterpret_cast<uint8_t *>(ram.data()) + ((addr - ram_base) ^ 7);
}

// The value is stored big-endian. For example, put16(0x100, 0x0009) puts 0x00 at emulated 0x100
// (host offset 0x107) and 0x09 at 0x101 (host offset 0x106).
void rc_test_machine::put16(uint32_t addr, uint16_t v)
{
    *byte(addr) = uint8_t(v >> 8);
    *byte(addr + 1) = uint8_t(v);
}

uint16_t rc_test_machine::get16(uint32_t addr) const
{
    // byte() is non-const, but this call only reads through the pointer it returns.
    rc_test_machine *self = const_cast<rc_test_machine *>(this);
    return uint16_t(*self->byte(addr) << 8 | *self->byte(addr + 1));
}

void rc_test_machine::put32(uint32_t addr, uint32_t v)
{
    // The high halfword goes at addr, so put32 is big-endian like put16.
    put16(addr, uint16_t(v >> 16));
    put16(addr + 2, uint16_t(v));
}

uint32_t rc_test_machine::get32(uint32_t addr) const { return uint32_t(get16(addr)) << 16 | get16(addr + 2); }

std::string rc_regs_diff(const S_ &want, const S_ &got)
{
    // There are names for the first 39 words, pc through m_ssr; later words are reported by their
    // index.
    static const char *const NAMES[97] = {"pc",
                                          "pr",
                                          "sr",
                                          "mach",
                                          "macl",
                                          "r0",
                                          "r1",
                                          "r2",
                                          "r3",
                                          "r4",
                                          "r5",
                                          "r6",
                                          "r7",
                                          "r8",
                                          "r9",
                                          "r10",
                                          "r11",
                                          "r12",
                                          "r13",
                                          "r14",
                                          "r15",
                                          "ea",
                                          "pending_irq",
                                          "pending_nmi",
                                          "irqline",
                                          "evec",
                                          "irqsr",
                                          "target",
                                          "internal_irq_level",
                                          "icount",
                                          "sleep_mode",
                                          "arg0",
                                          "arg1",
                                          "gbr",
                                          "vbr",
                                          "m_delay",
                                          "m_ppc",
                                          "m_spc",
                                          "m_ssr"};
    uint32_t a[97], b[97];
    // The register block is compared as 97 consecutive 32-bit words copied from the front of S_.
    // For example, a mismatch in r[3] shows up at index 8 and prints as "r3".
    std::memcpy(a, &want, sizeof a);
    std::memcpy(b, &got, sizeof b);
    std::string out;
    for (int i = 0; i < 97; i++) {
        if (a[i] == b[i])
            continue;
        char buf[96];
        const char *name = i < 39 ? NAMES[i] : nullptr;
        if (name)
            std::snprintf(buf, sizeof buf, "%s%s want %08X got %08X", out.empty() ? "" : ", ", name, a[i], b[i]);
        else
            std::snprintf(buf, sizeof buf, "%sword %d want %08X got %08X", out.empty() ? "" : ", ", i, a[i], b[i]);
        out += buf;
    }
    return out;
}

std::string rc_cpu_diff(const sh_cpu &want, const sh_cpu &got)
{
    // The quick look first: the record from the register block on, with the
    // pointers that necessarily differ between two machines taken from `want`.
    // Equal bytes there mean equal state; anything else (padding included)
    // is settled by the state blocks below.
    static sh_cpu *probe = new sh_cpu;
    // probe is allocated once and reused by every call. got is copied into it so its host-specific
    // pointers can be replaced with want's before the byte compare.
    std::memcpy(static_cast<void *>(probe), &got, sizeof got);
    probe->regs_ptr = want.regs_ptr;
    probe->memif = want.memif;
    probe->io = want.io;
    std::memcpy(probe->dma_timer, want.dma_timer, sizeof want.dma_timer);
    probe->refresh_timer = want.refresh_timer;
    probe->rtc_timer = want.rtc_timer;
    std::memcpy(probe->tmu_timer, want.tmu_timer, sizeof want.tmu_timer);
    const size_t from = offsetof(sh_cpu, regs);
    // The records are compared from regs to the end. Equal bytes there return "" without saving
    // any state.
    if (std::memcmp(reinterpret_cast<const uint8_t *>(&want) + from, reinterpret_cast<const uint8_t *>(probe) + from,
                    sizeof(sh_cpu) - from) == 0)
        return "";

    std::string out = rc_regs_diff(want.regs, got.regs);
    std::vector<uint8_t> a, b;
    sh_save_state(&want, a);
    sh_save_state(&got, b);
    // The saved block starts with the register words already reported above, so the byte scan
    // starts after them.
    constexpr size_t REGS_BYTES = sizeof(S_); // the block begins with the register words
    for (size_t i = REGS_BYTES; i < a.size() && i < b.size(); i++) {
        if (a[i] == b[i])
            continue;
        char buf[96];
        std::snprintf(buf, sizeof buf, "%sCPU state byte %zu want %02X got %02X", out.empty() ? "" : ", ", i, a[i],
                      b[i]);
        out += buf;
        // Only the first differing byte past the registers is reported.
        break;
    }
    // A size mismatch is noted separately, because the scan above stops at the shorter block.
    if (a.size() != b.size())
        out += (out.empty() ? "" : ", ") + std::string("CPU state sizes differ");
    return out;
}
