// The board's memory map as the SH-3 sees it: program ROM, main RAM and cache
// RAM served inline from big-endian 64-bit host words, everything else through
// the register side as an 8-byte group with a lane mask (on-chip registers,
// NAND flash, YMZ770, serial RTC/EEPROM, blitter). RAM writes test the
// recompiler's code map; reads of the game's idle-loop word from its idle loop
// let the CPU sleep until the next event. Then the I/O ports: active-low
// inputs, the NAND busy line, the test switch and the FPGA configuration port,
// each port's value in the last byte of its 8-byte port group.
#include <cstring>

#include "board/board.h"
#include "recomp/recomp.h"

namespace {

constexpr uint32_t NAND_CMD_PROGRAM = 0x10;
constexpr uint32_t NAND_CMD_CACHE_PROGRAM = 0x15;
constexpr uint32_t NAND_CMD_ERASE = 0xD0;

template <typename T> inline T load(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> inline void store(uint8_t *p, T v) { std::memcpy(p, &v, sizeof v); }

inline uint8_t *bytes_of(page_buffer<uint64_t> &v) { return reinterpret_cast<uint8_t *>(v.data()); }
inline const uint8_t *bytes_of(const page_buffer<uint64_t> &v) { return reinterpret_cast<const uint8_t *>(v.data()); }

// Host offset of an access of sizeof(T) bytes at offset `off` of an image:
// the aligned group lane, XOR 7, 6, 4 or 0.
template <typename T> constexpr uint32_t host_offset(uint32_t off)
{
    return (off & ~uint32_t(sizeof(T) - 1)) ^ uint32_t(8 - sizeof(T));
}

// The byte of lane i (the byte at group address + i) of a 64-bit group value.
inline unsigned lane_pos(int lane) { return unsigned(56 - 8 * lane); }
inline bool lane_in(uint64_t mask, int lane) { return ((mask >> lane_pos(lane)) & 0xFF) != 0; }

// The count may come from a loaded state at any value: it wraps rather than overflows.
inline void count_nvram_change(board *b) { b->nvram_changes = int32_t(uint32_t(b->nvram_changes) + 1u); }

// The idle loop reads its word; sleep until something happens.
inline void idle_check(board *b, uint32_t off)
{
    if ((off & ~7u) != (uint32_t(b->idle_offset) & ~7u))
        return;
    const uint32_t pc = b->cpu.regs.pc & 0x1FFFFFFF;
    if (pc == uint32_t(b->idle_pc) || pc == uint32_t(b->idle_pc) + 2)
        sched_device_spin_until_time(&b->maincpu, BOARD_IDLE_SPIN);
}

// The compiled modules holding the written bytes die; no modules, no call.
template <typename T> inline void code_write_watch(board *b, uint32_t a, uint32_t off)
{
    const uint8_t *map = b->code_map;
    if (!map)
        return;
    const uint32_t h = off >> 1;
    bool hit;
    if constexpr (sizeof(T) <= 2)
        hit = map[h] != 0;
    else if constexpr (sizeof(T) == 4)
        hit = (map[h & ~1u] | map[(h & ~1u) + 1]) != 0;
    else
        hit = load<uint32_t>(map + (h & ~3u)) != 0;
    if (hit)
        rc_invalidate(b->recomp, a & ~uint32_t(sizeof(T) - 1), uint32_t(sizeof(T)));
}

// One 32-bit register file under 64-bit values: the register at the group
// address is the high half, the one after it the low half.
template <typename Read> inline uint64_t file_read64(uint32_t index, uint64_t mask, Read read)
{
    uint64_t v = 0;
    if (mask >> 32)
        v |= uint64_t(read(index, uint32_t(mask >> 32))) << 32;
    if (uint32_t(mask))
        v |= read(index + 1, uint32_t(mask));
    return v;
}

template <typename Write> inline void file_write64(uint32_t index, uint64_t value, uint64_t mask, Write write)
{
    if (mask >> 32)
        write(index, uint32_t(value >> 32), uint32_t(mask >> 32));
    if (uint32_t(mask))
        write(index + 1, uint32_t(value), uint32_t(mask));
}

template <typename T> T read_slow(board *b, uint32_t a)
{
    const uint32_t off = a - BOARD_CACHE_RAM_BASE;
    if (off < BOARD_CACHE_RAM_SIZE)
        return load<T>(bytes_of(b->cache_ram) + host_offset<T>(off));
    const unsigned shift = board_lane_shift(a, sizeof(T));
    const uint64_t mask = board_width_mask(sizeof(T)) << shift;
    return T(board_io_read64(b, a & ~7u, mask) >> shift);
}

template <typename T> inline T read_any(board *b, uint32_t a)
{
    if (a < BOARD_ROM_WINDOW)
        return load<T>(reinterpret_cast<const uint8_t *>(b->rom.program.data()) + host_offset<T>(a));
    const uint32_t off = a - BOARD_RAM_BASE;
    if (off < BOARD_RAM_SIZE) {
        idle_check(b, off);
        return load<T>(bytes_of(b->ram) + host_offset<T>(off));
    }
    return read_slow<T>(b, a);
}

template <typename T> void write_slow(board *b, uint32_t a, T value)
{
    if (a < BOARD_ROM_WINDOW)
        return;
    const uint32_t off = a - BOARD_CACHE_RAM_BASE;
    if (off < BOARD_CACHE_RAM_SIZE) {
        store<T>(bytes_of(b->cache_ram) + host_offset<T>(off), value);
        b->cache_page_written[off >> 16] = 1;
        return;
    }
    const unsigned shift = board_lane_shift(a, sizeof(T));
    board_io_write64(b, a & ~7u, uint64_t(value) << shift, board_width_mask(sizeof(T)) << shift);
}

template <typename T> inline void write_any(board *b, uint32_t a, T value)
{
    const uint32_t off = a - BOARD_RAM_BASE;
    if (off < BOARD_RAM_SIZE) {
        store<T>(bytes_of(b->ram) + host_offset<T>(off), value);
        code_write_watch<T>(b, a, off);
        return;
    }
    write_slow<T>(b, a, value);
}

uint64_t nand_read64(board *b, uint64_t mask)
{
    uint64_t v = 0;
    for (int lane = 0; lane < 8; lane++)
        if (lane_in(mask, lane))
            v |= uint64_t(lane == 0 ? nand_read_data(&b->nand) : 0xFF) << lane_pos(lane);
    return v;
}

} // namespace

uint8_t board_read8(board *b, uint32_t addr) { return read_any<uint8_t>(b, addr); }
uint16_t board_read16(board *b, uint32_t addr) { return read_any<uint16_t>(b, addr); }
uint32_t board_read32(board *b, uint32_t addr) { return read_any<uint32_t>(b, addr); }
uint64_t board_read64(board *b, uint32_t addr) { return read_any<uint64_t>(b, addr); }
void board_write8(board *b, uint32_t addr, uint8_t value) { write_any<uint8_t>(b, addr, value); }
void board_write16(board *b, uint32_t addr, uint16_t value) { write_any<uint16_t>(b, addr, value); }
void board_write32(board *b, uint32_t addr, uint32_t value) { write_any<uint32_t>(b, addr, value); }
void board_write64(board *b, uint32_t addr, uint64_t value) { write_any<uint64_t>(b, addr, value); }

uint8_t board_cb_read8(void *, uint32_t addr) { return read_any<uint8_t>(board_current, addr); }
uint16_t board_cb_read16(void *, uint32_t addr) { return read_any<uint16_t>(board_current, addr); }
uint32_t board_cb_read32(void *, uint32_t addr) { return read_any<uint32_t>(board_current, addr); }
uint64_t board_cb_read64(void *, uint32_t addr) { return read_any<uint64_t>(board_current, addr); }
void board_cb_write8(void *, uint32_t addr, uint8_t value) { write_any<uint8_t>(board_current, addr, value); }
void board_cb_write16(void *, uint32_t addr, uint16_t value) { write_any<uint16_t>(board_current, addr, value); }
void board_cb_write32(void *, uint32_t addr, uint32_t value) { write_any<uint32_t>(board_current, addr, value); }
void board_cb_write64(void *, uint32_t addr, uint64_t value) { write_any<uint64_t>(board_current, addr, value); }

uint64_t board_io_read64(board *b, uint32_t addr, uint64_t mask)
{
    sh_cpu *cpu = &b->cpu;
    if (addr >= BOARD_ONCHIP_LOWER_BASE && addr < BOARD_ONCHIP_LOWER_END)
        return file_read64((addr - BOARD_ONCHIP_LOWER_BASE) / 4, mask,
                           [cpu](uint32_t i, uint32_t m) { return sh3_lower_read(cpu, i, m); });
    if (addr >= BOARD_ONCHIP_UPPER_BASE)
        return file_read64((addr - BOARD_ONCHIP_UPPER_BASE) / 4, mask,
                           [cpu](uint32_t i, uint32_t m) { return sh3_upper_read(cpu, i, m); });
    if (addr >= BOARD_BLIT_BASE && addr < BOARD_BLIT_END) {
        blit_device *blit = &b->blitter;
        return file_read64((addr - BOARD_BLIT_BASE) / 4, mask,
                           [blit](uint32_t i, uint32_t m) { return blit_reg_read(blit, i, m); });
    }
    switch (addr) {
    case BOARD_NAND_PORT:
        return nand_read64(b, mask);
    case BOARD_SERIAL_PORT:
        return lane_in(mask, 1) ? uint64_t(rtc9701_read_do(&b->rtc) | 0xFE) << lane_pos(1) : 0;
    default: // the YMZ770 reads 0, and so does every unmapped address
        return 0;
    }
}

void board_io_write64(board *b, uint32_t addr, uint64_t value, uint64_t mask)
{
    sh_cpu *cpu = &b->cpu;
    if (addr >= BOARD_ONCHIP_LOWER_BASE && addr < BOARD_ONCHIP_LOWER_END) {
        file_write64((addr - BOARD_ONCHIP_LOWER_BASE) / 4, value, mask,
                     [cpu](uint32_t i, uint32_t d, uint32_t m) { sh3_lower_write(cpu, i, d, m); });
        return;
    }
    if (addr >= BOARD_ONCHIP_UPPER_BASE) {
        file_write64((addr - BOARD_ONCHIP_UPPER_BASE) / 4, value, mask,
                     [cpu](uint32_t i, uint32_t d, uint32_t m) { sh3_upper_write(cpu, i, d, m); });
        return;
    }
    if (addr >= BOARD_BLIT_BASE && addr < BOARD_BLIT_END) {
        blit_device *blit = &b->blitter;
        file_write64((addr - BOARD_BLIT_BASE) / 4, value, mask,
                     [blit](uint32_t i, uint32_t d, uint32_t m) { blit_reg_write(blit, i, d, m); });
        return;
    }
    if (addr != BOARD_NAND_PORT && addr != BOARD_YMZ_PORT && addr != BOARD_SERIAL_PORT)
        return;
    for (int lane = 0; lane < 8; lane++) {
        if (!lane_in(mask, lane))
            continue;
        const uint8_t byte = uint8_t(value >> lane_pos(lane));
        if (addr == BOARD_NAND_PORT)
            board_nand_write(b, lane, byte);
        else if (addr == BOARD_YMZ_PORT)
            ymz770_write(&b->ymz, lane, byte);
        else
            board_serial_write(b, lane, byte);
    }
}

void board_nand_write(board *b, int lane, uint8_t byte)
{
    nand_flash *n = &b->nand;
    switch (lane) {
    case 0:
        nand_write_data(n, byte);
        return;
    case 1: {
        // A confirmed program or erase changes the block NVRAM keeps.
        const uint8_t mode = n->mode;
        const uint32_t page = n->page_addr;
        nand_command(n, byte);
        const bool program = (byte == NAND_CMD_PROGRAM || byte == NAND_CMD_CACHE_PROGRAM) &&
                             (mode == NAND_MODE_PROGRAM || mode == NAND_MODE_DATA_IN);
        const bool erase = byte == NAND_CMD_ERASE && mode == NAND_MODE_ERASE;
        if ((program || erase) && page < n->page_count) {
            const uint32_t block = page >> n->log2_pages_per_block;
            if (block < n->modified.size())
                n->modified[block] = 1;
            count_nvram_change(b);
        }
        return;
    }
    case 2:
        nand_address(n, byte);
        return;
    default:
        return;
    }
}

void board_serial_write(board *b, int lane, uint8_t byte)
{
    if (lane != 1)
        return;
    b->serial_latch = (b->serial_latch & ~0xFFu) | byte;
    const uint8_t di = byte & 1;
    if (di != b->serial_di) {
        b->serial_di = di;
        rtc9701_write_di(&b->rtc, di);
    }
    const uint8_t clk = (byte >> 1) & 1;
    if (clk != b->serial_clk) {
        b->serial_clk = clk;
        rtc9701_write_clk(&b->rtc, clk);
    }
    // Bit 2 is an active-high chip select.
    const uint8_t deselect = ((byte >> 2) & 1) ^ 1;
    if (deselect != b->serial_deselect) {
        b->serial_deselect = deselect;
        rtc9701_write_cs(&b->rtc, deselect);
    }
    count_nvram_change(b);
}

// ---- I/O ports ----

namespace {

// Port 0x90: which input word bit clears which port bit.
constexpr struct {
    uint32_t input;
    uint8_t bit;
} SYSTEM_BITS[] = {
    {INPUT_SERVICE1, 0x01}, {INPUT_SERVICE2, 0x02}, {INPUT_COIN1, 0x04},
    {INPUT_COIN2, 0x08},    {INPUT_P1_START, 0x10}, {INPUT_P2_START, 0x20},
};

constexpr uint32_t FPGA_PORT = 0xC0;

uint64_t port_read(uint32_t port, unsigned size)
{
    return (board_port_read(board_current, port & ~7u) >> board_lane_shift(port, size)) & board_width_mask(size);
}

void port_write(uint32_t port, uint64_t value, unsigned size)
{
    if ((port & ~7u) != FPGA_PORT)
        return;
    value = (value & board_width_mask(size)) << board_lane_shift(port, size);
    blit_fpga_config_write(&board_current->blitter, uint32_t(value), 0xFFFFFFFF);
}

} // namespace

uint64_t board_port_read(board *b, uint32_t port)
{
    const uint32_t in = b->input_word;
    switch (port) {
    case 0x90: {
        uint8_t v = 0xFF;
        for (const auto &s : SYSTEM_BITS)
            if (in & s.input)
                v &= uint8_t(~s.bit);
        return v;
    }
    case 0x98:
        return uint8_t(~in);
    case 0xA0:
        return nand_is_busy(&b->nand) ? 0xDF : 0xFF;
    case 0xA8: {
        const romset_game *g = romset_game_by_index(b->rom.game);
        return (in & INPUT_TEST) && g && !g->has_dips ? 0xFD : 0xFF;
    }
    case FPGA_PORT:
        return blit_port_read();
    case 0xD0:
        return uint8_t(~(in >> 8));
    default: // 0xB0, 0xB8, 0xC8 and every other port
        return 0;
    }
}

uint8_t board_cb_port_read8(void *, uint32_t port) { return uint8_t(port_read(port, 1)); }
uint16_t board_cb_port_read16(void *, uint32_t port) { return uint16_t(port_read(port, 2)); }
uint32_t board_cb_port_read32(void *, uint32_t port) { return uint32_t(port_read(port, 4)); }
uint64_t board_cb_port_read64(void *, uint32_t port) { return port_read(port, 8); }
void board_cb_port_write8(void *, uint32_t port, uint8_t value) { port_write(port, value, 1); }
void board_cb_port_write16(void *, uint32_t port, uint16_t value) { port_write(port, value, 2); }
void board_cb_port_write32(void *, uint32_t port, uint32_t value) { port_write(port, value, 4); }
void board_cb_port_write64(void *, uint32_t port, uint64_t value) { port_write(port, value, 8); }
