// The bare SH-3 machine.
#include "tools/sh3run/sh3_bare.h"
#include "tools/common/tool_files.h"

#include <cstdio>
#include <cstring>

namespace {

// Every callback's user pointer is the sh3_bare, set as mem_user and device.user in sh3_bare_init.
sh3_bare *machine(void *user) { return static_cast<sh3_bare *>(user); }

// Host byte of an emulated byte inside an image (64-bit big-endian groups).
uint8_t *image_byte(std::vector<uint8_t> &img, uint32_t offset) { return &img[offset ^ 7]; }

// The image and offset that hold physical address a, or null.
std::vector<uint8_t> *region(sh3_bare *m, uint32_t a, uint32_t size, uint32_t *offset)
{
    // The whole access must lie inside the image; one that starts inside but runs past its end
    // falls through.
    if (a < m->rom_size && m->rom_size - a >= size) {
        *offset = a;
        return &m->rom;
    }
    // Below the RAM base the unsigned subtraction wraps to a large value and fails the range test.
    const uint32_t r = a - SH3_BARE_RAM_BASE;
    if (r < SH3_BARE_RAM_SIZE && SH3_BARE_RAM_SIZE - r >= size) {
        *offset = r;
        return &m->ram;
    }
    return nullptr;
}

// The CPU's on-chip register files, reached as the board reaches them: the
// access is placed in its 64-bit group with the lane mask, and each 32-bit
// half the mask touches is one register word.
constexpr uint32_t LOWER_FILE = 0x04000000, LOWER_FILE_END = 0x08000000;

// Tells which on-chip register window holds a and gives its base: the lower file from 0x04000000
// up to 0x08000000, or everything from SH3_UPPER_BASE up.
bool onchip_base(uint32_t a, uint32_t *base)
{
    if (a >= LOWER_FILE && a < LOWER_FILE_END) {
        *base = LOWER_FILE;
        return true;
    }
    if (a >= SH3_UPPER_BASE) {
        *base = SH3_UPPER_BASE;
        return true;
    }
    return false;
}

// Bit position of an access's value inside its big-endian 64-bit group.
int lane_shift(uint32_t a, int size)
{
    // Examples: a byte with a & 7 = 0 sits at bits 63-56 (shift 56); a halfword with a & 6 = 2 at
    // shift 32; a long word with a & 4 set at shift 0.
    switch (size) {
    case 1:
        return (7 - int(a & 7)) * 8;
    case 2:
        return (6 - int(a & 6)) * 8;
    case 4:
        return (a & 4) ? 0 : 32;
    default:
        return 0;
    }
}

// Size 8 is handled apart because shifting 1ull by 64 is undefined.
inline uint64_t size_mask(int size) { return size == 8 ? ~0ull : (1ull << (8 * size)) - 1; }

uint64_t onchip_read(sh3_bare *m, uint32_t base, uint32_t a, int size)
{
    const int shift = lane_shift(a, size);
    const uint64_t mask = size_mask(size) << shift;
    // Each 64-bit group holds two register words, so the group's offset from base over 4 is the
    // index of its upper word.
    const uint32_t index = ((a & ~7u) - base) / 4;
    const bool upper = base == SH3_UPPER_BASE;
    uint64_t v = 0;
    // Half 0 is the group's upper 32 bits and register index, half 1 its lower 32 bits and index +
    // 1; a half the mask misses is not touched. Example: a 2-byte read at base + 6 calls only
    // index 1, with mask 0xFFFF.
    for (int half = 0; half < 2; half++) {
        const uint32_t m32 = uint32_t(mask >> (32 - 32 * half));
        if (!m32)
            continue;
        const uint32_t r =
            upper ? sh3_upper_read(m->cpu, index + half, m32) : sh3_lower_read(m->cpu, index + half, m32);
        v |= uint64_t(r) << (32 - 32 * half);
    }
    // The two words are put back together as the group and the access's lane shifted down.
    return (v >> shift) & size_mask(size);
}

void onchip_write(sh3_bare *m, uint32_t base, uint32_t a, uint64_t value, int size)
{
    const int shift = lane_shift(a, size);
    const uint64_t mask = size_mask(size) << shift;
    // The value is cut to its size and moved into its lane; each register write is passed its
    // half's lane mask.
    const uint64_t data = (value & size_mask(size)) << shift;
    const uint32_t index = ((a & ~7u) - base) / 4;
    for (int half = 0; half < 2; half++) {
        const uint32_t m32 = uint32_t(mask >> (32 - 32 * half));
        if (!m32)
            continue;
        const uint32_t d32 = uint32_t(data >> (32 - 32 * half));
        if (base == SH3_UPPER_BASE)
            sh3_upper_write(m->cpu, index + half, d32, m32);
        else
            sh3_lower_write(m->cpu, index + half, d32, m32);
    }
}

// As on the board, an access of 2, 4 or 8 bytes works on the aligned halfword,
// long word or group that holds its address: a misaligned address is rounded
// down, never read or written byte by byte across the boundary.
inline uint32_t aligned(uint32_t a, int size) { return a & ~uint32_t(size - 1); }

uint64_t read_be(sh3_bare *m, uint32_t a, int size)
{
    // Example: a 4-byte read at an address ending in 6 reads the long word at the address ending
    // in 4.
    a = aligned(a, size);
    uint32_t off;
    // ROM and RAM are tried before the on-chip windows; only what none holds goes to the port
    // callback, and reads 0 when none is set.
    std::vector<uint8_t> *img = region(m, a, uint32_t(size), &off);
    uint32_t base;
    if (!img && onchip_base(a, &base))
        return onchip_read(m, base, a, size);
    if (!img)
        return m->port_read ? m->port_read(m->port_user, a, size) : 0;
    // One host word of the group.
    switch (size) {
    case 1:
        return *image_byte(*img, off);
    case 2: {
        uint16_t v;
        // Within an aligned group the XOR with 6 or 4 finds where the halfword or long word lies
        // among the reversed bytes, so one host load gives its big-endian value on a little-endian
        // host; offset 2 maps to host byte 4.
        std::memcpy(&v, &(*img)[off ^ 6], 2);
        return v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, &(*img)[off ^ 4], 4);
        return v;
    }
    default: {
        uint64_t v;
        // The whole 8-byte group at off is one host 64-bit word.
        std::memcpy(&v, &(*img)[off], 8);
        return v;
    }
    }
}

// After a RAM store of `size` bytes at a: report it when a watched halfword was written.
void watch_code(sh3_bare *m, uint32_t a, int size)
{
    // Without a code map nothing is watched.
    if (!m->code_map)
        return;
    const uint32_t r = a - SH3_BARE_RAM_BASE;
    if (r >= SH3_BARE_RAM_SIZE)
        return;
    // code_map has one entry per RAM halfword; every halfword the store covers is checked, and
    // code_write is told once with the aligned address and size. Example: a 4-byte store at RAM
    // offset 4 checks halfwords 2 and 3.
    for (uint32_t h = r / 2; h <= (r + uint32_t(size) - 1) / 2; h++)
        if (m->code_map[h]) {
            m->code_write(m->code_user, a, uint32_t(size));
            return;
        }
}

void write_be(sh3_bare *m, uint32_t a, uint64_t value, int size)
{
    a = aligned(a, size);
    uint32_t off;
    std::vector<uint8_t> *img = region(m, a, uint32_t(size), &off);
    uint32_t base;
    if (!img && onchip_base(a, &base)) {
        onchip_write(m, base, a, value, size);
        return;
    }
    // Stores to ROM are dropped; unmapped stores go to the port callback when one is set and are
    // dropped otherwise.
    if (!img || img == &m->rom) {
        if (!img && m->port_write)
            m->port_write(m->port_user, a, value, size);
        return;
    }
    // Bytes go from the last address to the first, each taking value's low byte, so the most
    // significant byte lands at the lowest address.
    for (int i = size - 1; i >= 0; i--) {
        *image_byte(*img, off + uint32_t(i)) = uint8_t(value);
        value >>= 8;
    }
    // Runs after the store, so code_write sees memory already changed.
    watch_code(m, a, size);
}

// Aligned halfword and long-word accesses to ROM or RAM take one host load or
// store; everything else (misaligned ones too) goes through the general path
// above.
inline uint8_t *fast_word(sh3_bare *m, uint32_t a, uint32_t align_mask, uint32_t lane)
{
    // A misaligned access returns null and takes read_be or write_be, which round it down.
    if ((a & align_mask) != 0)
        return nullptr;
    // Only the start is tested: rom_size is a multiple of 8, so an aligned halfword or long word
    // starting in ROM ends in it. lane is 6 for halfwords and 4 for long words, the XORs read_be
    // uses.
    if (a < m->rom_size)
        return m->rom.data() + (a ^ lane);
    const uint32_t r = a - SH3_BARE_RAM_BASE;
    if (r < SH3_BARE_RAM_SIZE)
        return m->ram.data() + (r ^ lane);
    return nullptr;
}

// Byte and 64-bit accesses always take the general path.
uint8_t rd8(void *u, uint32_t a) { return uint8_t(read_be(machine(u), a, 1)); }

uint16_t rd16(void *u, uint32_t a)
{
    if (const uint8_t *p = fast_word(machine(u), a, 1, 6)) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return uint16_t(read_be(machine(u), a, 2));
}

uint32_t rd32(void *u, uint32_t a)
{
    if (const uint8_t *p = fast_word(machine(u), a, 3, 4)) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return uint32_t(read_be(machine(u), a, 4));
}

uint64_t rd64(void *u, uint32_t a) { return read_be(machine(u), a, 8); }
void wr8(void *u, uint32_t a, uint8_t v) { write_be(machine(u), a, v, 1); }
// Halfword stores have no fast path.
void wr16(void *u, uint32_t a, uint16_t v) { write_be(machine(u), a, v, 2); }

void wr32(void *u, uint32_t a, uint32_t v)
{
    sh3_bare *m = machine(u);
    const uint32_t r = a - SH3_BARE_RAM_BASE;
    // The fast store covers aligned RAM only, since ROM stores must be dropped; the code watch
    // still runs.
    if ((a & 3) == 0 && r < SH3_BARE_RAM_SIZE) {
        std::memcpy(m->ram.data() + (r ^ 4), &v, 4);
        watch_code(m, a, 4);
        return;
    }
    write_be(m, a, v, 4);
}

void wr64(void *u, uint32_t a, uint64_t v) { write_be(machine(u), a, v, 8); }

// Hooks through which the scheduler runs, signals and resets the CPU.
void device_run(void *user) { sh_run(machine(user)->cpu); }
void device_set_input(void *user, int line, int asserted) { sh_set_input_line(machine(user)->cpu, line, asserted); }
void device_reset(void *user) { sh3_reset(machine(user)->cpu); }
// The stop timer's callback; it ends the loop in sh3_bare_run.
void stop_cb(void *user, int32_t) { machine(user)->stopped = true; }

// The vblank interrupt: line 2, held until the CPU acknowledges it.
void vblank_cb(void *user, int32_t) { sched_device_set_input_line(&machine(user)->device, 2, SCHED_LINE_HOLD); }

} // namespace

bool sh3_bare_init(sh3_bare *m, const std::vector<uint8_t> &rom_image, char *err, size_t err_size)
{
    // An empty image or one over SH3_BARE_ROM_MAX is refused, with its size in the message.
    if (rom_image.empty() || rom_image.size() > SH3_BARE_ROM_MAX) {
        std::snprintf(err, err_size, "the ROM image must hold 1 to %zu bytes (it has %zu)", SH3_BARE_ROM_MAX,
                      rom_image.size());
        return false;
    }
    // The ROM is padded with zeros to whole 8-byte groups, e.g. 13 bytes become 16, and rom_size
    // is the padded size, so the padding reads as 0.
    m->rom.assign((rom_image.size() + 7) & ~size_t(7), 0);
    m->rom_size = uint32_t(m->rom.size());
    for (size_t i = 0; i < rom_image.size(); i++)
        *image_byte(m->rom, uint32_t(i)) = rom_image[i];
    m->ram.assign(SH3_BARE_RAM_SIZE, 0);
    // Port and code-watch hooks start unset: unmapped reads give 0, unmapped stores are dropped
    // and no store is watched until they are set.
    m->port_read = nullptr;
    m->port_write = nullptr;
    m->port_user = nullptr;
    m->code_map = nullptr;
    m->code_write = nullptr;
    m->code_user = nullptr;
    m->stopped = false;

    sched_init(&m->sched);
    // The device is cleared before sched_device_init sets it up.
    m->device = sched_device{};
    sched_device_init(&m->device, &m->sched, "maincpu", SH3_BARE_CLOCK);
    m->cpu = new sh_cpu;
    sh_cpu_init(m->cpu);
    sh_cpu *c = m->cpu;
    c->mem_user = m;
    // Every CPU access goes through the handlers above, with mem_user pointing back at this
    // machine.
    sh_set_bus(c, {.read8 = rd8,
                   .read16 = rd16,
                   .read32 = rd32,
                   .read64 = rd64,
                   .write8 = wr8,
                   .write16 = wr16,
                   .write32 = wr32,
                   .write64 = wr64});
    c->device = &m->device;
    c->clock = int32_t(SH3_BARE_CLOCK);
    // The device shares the CPU's icount.
    m->device.icount = &c->regs.icount;
    m->device.run = device_run;
    m->device.set_input = device_set_input;
    m->device.reset = device_reset;
    m->device.user = m;
    // Two timers: one ends sh3_bare_run, the other raises vblank once sh3_bare_start_vblank arms
    // it.
    m->stop_timer = timer_alloc(&m->sched, stop_cb, m, TIMER_SPARE);
    m->vblank_timer = timer_alloc(&m->sched, vblank_cb, m, TIMER_VBLANK);
    sh_cpu_start(c);
    sched_add_quantum(&m->sched, SCHED_AS_PER_SECOND / 60, SCHED_TIME_NEVER);
    // Rebuilt once the device and CPU are set up, then the machine is reset.
    sched_rebuild_execute_list(&m->sched);
    sh3_bare_reset(m);
    return true;
}

void sh3_bare_destroy(sh3_bare *m)
{
    // The scheduler goes first, then the CPU it drove; m->cpu is cleared after the delete.
    sched_destroy(&m->sched);
    delete m->cpu;
    m->cpu = nullptr;
}

void sh3_bare_reset(sh3_bare *m)
{
    sched_device_pre_reset(&m->device);
    sh3_reset(m->cpu);
}

void sh3_bare_start_vblank(sh3_bare *m, sched_time period) { timer_adjust(m->vblank_timer, period, 0, period); }

void sh3_bare_run(sh3_bare *m, uint64_t cycles)
{
    // stopped is cleared first, so a stop left from an earlier run does not end this one at once.
    m->stopped = false;
    // cycles at SH3_BARE_CLOCK become scheduler time for the stop timer, which fires once;
    // timeslices run until it has fired.
    timer_adjust(m->stop_timer, sched_time_from_ticks(cycles, SH3_BARE_CLOCK), 0, SCHED_TIME_NEVER);
    while (!m->stopped)
        sched_timeslice(&m->sched);
}

bool sh3_bare_load_file(const char *path, std::vector<uint8_t> *out, char *err, size_t err_size)
{
    // Any read failure is reported as "cannot open", replacing tool_read_file's own message.
    if (!tool_read_file(path, out, err, err_size)) {
        std::snprintf(err, err_size, "cannot open %s", path);
        return false;
    }
    // The same upper limit sh3_bare_init enforces; an empty file passes here and is refused by
    // init.
    if (out->size() > SH3_BARE_ROM_MAX) {
        std::snprintf(err, err_size, "%s is larger than %zu bytes", path, SH3_BARE_ROM_MAX);
        return false;
    }
    return true;
}
