// The blitter record: creation, set-up and reset, the register file and the
// FPGA configuration port.
#include <cstdlib>
#include <new>

#include "blitter/blit_device.h"

blit_bitmap *blit_bitmap_alloc(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        throw std::bad_alloc();
    void *pixels = std::calloc(size_t(width) * size_t(height), sizeof(uint32_t));
    if (!pixels)
        throw std::bad_alloc();
    return new blit_bitmap{static_cast<uint32_t *>(pixels), width, height, width};
}

void blit_bitmap_free(blit_bitmap *bitmap)
{
    if (!bitmap)
        return;
    std::free(bitmap->pixels);
    delete bitmap;
}

void blit_init(blit_device *b) { *b = blit_device{}; }

void blit_release(blit_device *b)
{
    if (b->worker) {
        blit_worker_free(b->worker);
        b->worker = nullptr;
    }
    b->pending = 0;
    blit_bitmap_free(b->vram);
    b->vram = nullptr;
    std::free(b->snapshot);
    b->snapshot = nullptr;
    b->exec_ram = nullptr;
    std::vector<uint8_t>().swap(b->dirty_tiles);
    std::vector<uint8_t>().swap(b->fpga_bits);
}

void blit_setup(blit_device *b, scheduler *s)
{
    // Nothing may run a list while its buffers are replaced.
    if (b->worker) {
        blit_worker_free(b->worker);
        b->worker = nullptr;
    }
    b->pending = 0;

    b->vram_pixels = BLIT_VRAM_PIXELS;
    blit_bitmap_free(b->vram);
    b->vram = nullptr;
    b->vram = blit_bitmap_alloc(BLIT_VRAM_WIDTH, BLIT_VRAM_HEIGHT);
    b->clip = {0, BLIT_VRAM_WIDTH - 1, 0, BLIT_VRAM_HEIGHT - 1};

    std::free(b->snapshot);
    b->snapshot = nullptr;
    b->exec_ram = nullptr;
    const size_t snapshot_size = size_t(b->ram_size & ~uint64_t(1));
    b->snapshot = static_cast<uint8_t *>(std::calloc(snapshot_size ? snapshot_size : 1, 1));
    if (!b->snapshot)
        throw std::bad_alloc();
    b->dirty_tiles.assign(BLIT_TILE_COUNT, 0);

    b->busy_timer = timer_alloc(s, blit_busy_timer_cb, b, TIMER_BLIT_BUSY);
    timer_adjust(b->busy_timer, SCHED_TIME_NEVER, 0, SCHED_TIME_NEVER);

    b->fpga_bit_count = 0;
    b->fpga_bits.assign(BLIT_FPGA_CONFIG_BYTES, 0);
    b->fpga_last = 0;
    b->fpga_id = BLIT_FPGA_ID_NONE;

    b->worker = blit_worker_create(b, blit_thread_wanted());
}

void blit_reset(blit_device *b)
{
    // The colour tables are constant data (blitter/kernels/blit_kernels.h):
    // nothing to build here, and nothing a running worker could see change.
    b->exec_ram = b->snapshot;
    b->busy = 0;
}

uint32_t blit_reg_read(blit_device *b, uint32_t reg, uint32_t mask)
{
    switch (reg & 0x3FFFFFFF) {
    case BLIT_REG_STATUS:
        return b->busy ? 0 : BLIT_STATUS_IDLE;
    case 9:
    case 10:
        return 0xFFFFFFFF;
    case BLIT_REG_EXT:
        return b->ext_read ? b->ext_read(b->ext_user, BLIT_REG_EXT, mask, b) : 0;
    default:
        return 0;
    }
}

void blit_reg_write(blit_device *b, uint32_t reg, uint32_t value, uint32_t mask)
{
    uint32_t *field = nullptr;
    switch (reg & 0x3FFFFFFF) {
    case BLIT_REG_EXEC:
        blit_exec(b, value, mask);
        return;
    case BLIT_REG_LIST_ADDR:
        field = &b->list_addr;
        break;
    case BLIT_REG_SCROLL0_X:
        field = &b->scroll0_x;
        break;
    case BLIT_REG_SCROLL0_Y:
        field = &b->scroll0_y;
        break;
    case BLIT_REG_SCROLL1_X:
        field = &b->scroll1_x;
        break;
    case BLIT_REG_SCROLL1_Y:
        field = &b->scroll1_y;
        break;
    default:
        return;
    }
    *field = (value & mask) | (*field & ~mask);
}

uint32_t blit_port_read() { return 0xFF; }

namespace {

uint32_t fpga_id_of(const std::vector<uint8_t> &bits)
{
    uint8_t sum = 0;
    for (uint8_t byte : bits)
        sum = uint8_t(sum + byte);
    switch (sum) {
    case 3:
        return 0;
    case 62:
        return 1;
    case 249:
        return 2;
    case 225:
        return 3;
    default:
        return BLIT_FPGA_ID_UNKNOWN;
    }
}

} // namespace

void blit_fpga_config_write(blit_device *b, uint32_t value, uint32_t mask)
{
    if (!(mask & 0xFF))
        return;
    const uint8_t v = uint8_t(value);
    // A bit is clocked in on a rising edge of bit 4 while bit 3 is high; bit 5 is its value.
    if ((v & 0x08) && (v & 0x10) && !(b->fpga_last & 0x10)) {
        const int32_t n = b->fpga_bit_count;
        // The count may come from a saved state: store only inside the stream.
        if (n >= 0 && uint32_t(n) < BLIT_FPGA_CONFIG_BITS && uint32_t(n) / 8 < b->fpga_bits.size() && (v & 0x20))
            b->fpga_bits[size_t(n) / 8] |= uint8_t(1u << (n % 8));
        if (n < INT32_MAX)
            b->fpga_bit_count = n + 1;
        // Identified once, when the last bit of the stream arrives.
        if (b->fpga_bit_count == int32_t(BLIT_FPGA_CONFIG_BITS))
            b->fpga_id = fpga_id_of(b->fpga_bits);
    }
    b->fpga_last = v;
}
