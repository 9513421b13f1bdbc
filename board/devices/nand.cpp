// NAND flash: command decoding, address cycles, page register, program and
// erase, and the state block.
#include "board/devices/nand.h"

#include <algorithm>
#include <cstring>

namespace {

// Replaces byte k (bits 8k..8k+7) of an address field.
void set_field_byte(uint32_t *field, uint32_t k, uint8_t b)
{
    // Only four bytes fit in a 32-bit field, so a fifth or later byte is ignored. Example: k = 1
    // and b = 0x08 over 0x34 gives 0x834, which is 2,100.
    if (k >= 4)
        return;
    *field = (*field & ~(0xFFu << (8 * k))) | (uint32_t(b) << (8 * k));
}

// Byte offset of a page in `data`, or -1 when the page is not held.
int64_t page_offset(const nand_flash *n, uint32_t page)
{
    // Pages past page_count are refused first, so the multiply below stays within the part.
    if (page >= n->page_count)
        return -1;
    // Example: with 2,112-byte pages, page 1 starts at byte 2,112.
    uint64_t off = uint64_t(page) * n->page_total_size;
    // The image may be shorter than the full part, so the whole page must lie inside data.
    if (off + n->page_total_size > n->data.size())
        return -1;
    return int64_t(off);
}

void idle(nand_flash *n) { n->mode = NAND_MODE_IDLE; }

void program_page(nand_flash *n, uint8_t cmd)
{
    // Bit 0x80 is kept. The low bits come from the previous cache program (0x15), or are zero
    // after a plain one.
    n->status = (n->status & 0x80) | n->accumulated_status;
    int64_t off = page_offset(n, n->page_addr);
    // Nothing is written unless the page register covers the whole page.
    if (off >= 0 && n->page_reg.size() >= n->page_total_size) {
        uint8_t *dst = n->data.data() + off;
        for (uint32_t i = 0; i < n->page_total_size; i++)
            dst[i] &= n->page_reg[i]; // programming only clears bits
    }
    // Bit 0x40 is the ready bit, and nand_is_busy reports busy while it is clear.
    n->status |= 0x40;
    // Only a cache program carries its low five status bits into the next program's status. A
    // plain 0x10 clears them.
    n->accumulated_status = cmd == 0x15 ? (n->status & 0x1F) : 0;
}

void erase_block(nand_flash *n)
{
    // Everything but bit 0x80 is cleared, including the ready bit, which is set again once the
    // block is filled.
    n->status &= 0x80;
    // Rounds the page down to the first page of its block. Example: with 64 pages per block, page
    // 130 gives 128.
    uint32_t first = (n->page_addr >> n->log2_pages_per_block) << n->log2_pages_per_block;
    int64_t off = page_offset(n, first);
    uint64_t bytes = nand_block_bytes(n);
    // A block lying wholly or partly outside the image is left untouched.
    if (off >= 0 && uint64_t(off) + bytes <= n->data.size())
        std::memset(n->data.data() + off, 0xFF, bytes);
    n->status |= 0x40;
}

uint8_t read_array(nand_flash *n)
{
    uint8_t v;
    // In unique-ID mode the page and column index unique_id instead of the array. An empty ID
    // reads 0xFF, and a read past its end reads 0.
    if (n->unique_id_mode) {
        if (n->unique_id.empty()) {
            v = 0xFF;
        } else {
            uint64_t idx = uint64_t(n->page_addr) * n->page_total_size + n->byte_addr;
            v = idx < n->unique_id.size() ? n->unique_id[idx] : 0;
        }
    } else {
        int64_t off = page_offset(n, n->page_addr);
        // Unheld pages and columns past the page read 0xFF.
        v = (off >= 0 && n->byte_addr < n->page_total_size) ? n->data[off + n->byte_addr] : 0xFF;
    }
    n->byte_addr++;
    // Only with sequential_read does a read run on past the page end. It goes to the next page,
    // and from the last page back to page 0. Under pointer C it restarts at the spare area.
    if (n->byte_addr == n->page_total_size && n->sequential_read) {
        n->byte_addr = n->pointer_mode == NAND_POINTER_C ? n->page_size : 0;
        n->page_addr = n->page_addr + 1 >= n->page_count ? 0 : n->page_addr + 1;
    }
    return v;
}

// The column byte of a part with a single column cycle.
void short_column(nand_flash *n, uint8_t b)
{
    // Pointer A takes the column as given. Pointer B adds 256, for the second half of the page.
    // Pointer C selects one of 16 spare bytes.
    switch (n->pointer_mode) {
    case NAND_POINTER_A:
        n->byte_addr = b;
        break;
    case NAND_POINTER_B:
        n->byte_addr = b + 256u;
        // Pointer B lasts for one address only.
        n->pointer_mode = NAND_POINTER_A;
        break;
    default:
        // Example: with 512-byte pages, b = 0x23 gives column 512 + 3 = 515. In unique-ID mode the
        // same byte gives 0x103.
        n->byte_addr = n->unique_id_mode ? ((b & 0x0Fu) | 0x100u) : (b & 0x0Fu) + n->page_size;
        break;
    }
}

} // namespace

void nand_configure(nand_flash *n)
{
    // Gives 65,536 pages in blocks of 2^6 = 64 pages, which makes 1,024 blocks.
    n->page_size = 2048;
    n->page_total_size = NAND_PAGE_TOTAL_BYTES;
    n->page_count = 65536;
    n->log2_pages_per_block = 6;
    const uint8_t id[5] = {0xEC, 0xF1, 0x00, 0x15, 0x00};
    std::memcpy(n->id, id, sizeof id);
    // Only the first four ID bytes are returned, and ID reads past them give 0.
    n->id_len = 4;
    n->col_cycles = 2;
    n->row_cycles = 2;
    n->sequential_read = 0;
}

// Example: 65,536 >> 6 = 1,024 blocks.
uint32_t nand_block_count(const nand_flash *n) { return n->page_count >> n->log2_pages_per_block; }

// Example: 2,112-byte pages times 64 gives 135,168 bytes per block.
uint32_t nand_block_bytes(const nand_flash *n) { return n->page_total_size << n->log2_pages_per_block; }

namespace {

void clear_for_image(nand_flash *n)
{
    n->unique_id.clear();
    n->unique_id.shrink_to_fit();
    // The modified flags get one entry per block, all cleared. Only flagged blocks go into a saved
    // state.
    n->page_reg.assign(n->page_total_size, 0);
    n->modified.assign(nand_block_count(n), 0);
}

} // namespace

void nand_load_image(nand_flash *n, const uint8_t *bytes, size_t length)
{
    clear_for_image(n);
    const size_t total = size_t(n->page_count) * n->page_total_size;
    // A null image copies nothing. Any bytes past the full part size are ignored.
    const size_t copy = bytes ? std::min(length, total) : 0;
    page_image_load(&n->data, bytes, copy, total);
}

void nand_share_image(nand_flash *n, const page_buffer<uint8_t> &image)
{
    clear_for_image(n);
    const size_t total = size_t(n->page_count) * n->page_total_size;
    // Only an image of exactly the full size is taken through view_of. Any other size goes through
    // page_image_load.
    if (image.size() == total) {
        n->data.view_of(image);
        return;
    }
    page_image_load(&n->data, image.data(), std::min(image.size(), total), total);
}

void nand_reset(nand_flash *n)
{
    n->mode = NAND_MODE_IDLE;
    n->pointer_mode = NAND_POINTER_A;
    n->page_addr = 0;
    n->byte_addr = 0;
    n->unique_id_mode = 0;
    // 0xC0 sets the ready bit (0x40) and bit 0x80, whose clearing would make nand_write_protected
    // report protection. The array and the modified flags are left alone.
    n->status = 0xC0;
    n->accumulated_status = 0;
    n->page_reg.assign(n->page_total_size, 0);
}

void nand_command(nand_flash *n, uint8_t cmd)
{
    // With no pages configured the part is absent, and every command is ignored.
    if (!n->page_count)
        return;
    switch (cmd) {
    case 0x00:
        n->mode = NAND_MODE_READ;
        n->pointer_mode = NAND_POINTER_A;
        n->addr_cycle = 0;
        break;
    case 0x01:
        // 0x01, the second-half pointer, exists only on 512-byte-page parts. Elsewhere it drops to
        // idle.
        if (n->page_size == 512) {
            n->mode = NAND_MODE_READ;
            n->pointer_mode = NAND_POINTER_B;
            n->addr_cycle = 0;
        } else {
            idle(n);
        }
        break;
    case 0x05:
        // Changing the read column needs a read already in progress. The page address is kept.
        if (n->mode == NAND_MODE_READ || n->mode == NAND_MODE_DATA_OUT) {
            n->mode = NAND_MODE_DATA_OUT;
            n->addr_cycle = 0;
        } else {
            idle(n);
        }
        break;
    case 0x10:
    case 0x15:
        // A program confirm without a preceding 0x80 or 0x85 writes nothing and just returns to
        // idle.
        if (n->mode == NAND_MODE_PROGRAM || n->mode == NAND_MODE_DATA_IN)
            program_page(n, cmd);
        idle(n);
        break;
    case 0x30:
        // A part with a single column cycle confirms the read at once. Otherwise the read stays
        // open only when every column and row cycle has been given, and drops to idle otherwise.
        if (n->col_cycles == 1)
            n->mode = NAND_MODE_READ_CONFIRMED;
        else if (!(n->mode == NAND_MODE_READ && n->addr_cycle >= n->col_cycles + n->row_cycles))
            idle(n);
        break;
    case 0x50:
        if (n->page_size <= 512) {
            n->mode = NAND_MODE_READ;
            n->pointer_mode = NAND_POINTER_C;
            n->addr_cycle = 0;
        } else {
            idle(n);
        }
        break;
    case 0x60:
        n->mode = NAND_MODE_ERASE;
        // The page is cleared so that the row cycles alone build the block address.
        n->page_addr = 0;
        n->addr_cycle = 0;
        break;
    case 0x65:
        // The unique ID needs a confirmed read first, and it stays selected until reset (0xFF).
        if (n->mode == NAND_MODE_READ_CONFIRMED)
            n->unique_id_mode = 1;
        else
            idle(n);
        break;
    case 0x70:
        n->mode = NAND_MODE_READ_STATUS;
        break;
    case 0x80:
        n->mode = NAND_MODE_PROGRAM;
        n->addr_cycle = 0;
        n->program_count = 0;
        // The register starts at all ones, so under the AND in program_page bytes never written
        // leave the flash unchanged.
        n->page_reg.assign(n->page_total_size, 0xFF);
        break;
    case 0x85:
        // Random data input: the page register and the page address are kept, and only the column
        // and byte count restart.
        if (n->mode == NAND_MODE_PROGRAM || n->mode == NAND_MODE_DATA_IN) {
            n->mode = NAND_MODE_DATA_IN;
            n->addr_cycle = 0;
            n->program_count = 0;
        } else {
            idle(n);
        }
        break;
    case 0x90:
        n->mode = NAND_MODE_READ_ID;
        n->addr_cycle = 0;
        break;
    case 0xD0:
        if (n->mode == NAND_MODE_ERASE) {
            erase_block(n);
            // A pending second-half pointer does not outlive an erase.
            if (n->pointer_mode == NAND_POINTER_B)
                n->pointer_mode = NAND_POINTER_A;
        }
        idle(n);
        break;
    case 0xE0:
        if (n->mode != NAND_MODE_DATA_OUT)
            idle(n);
        break;
    case 0xFF:
        idle(n);
        n->pointer_mode = NAND_POINTER_A;
        // The reset leaves bit 0x80 as it was and sets the ready bit.
        n->status = (n->status & 0x80) | 0x40;
        n->accumulated_status = 0;
        n->unique_id_mode = 0;
        break;
    default:
        idle(n);
        break;
    }
}

void nand_address(nand_flash *n, uint8_t b)
{
    if (!n->page_count)
        return;
    // Cycles count from the last command. Example with two column and two row cycles: cycles 0 and
    // 1 fill the column low byte then high byte, cycles 2 and 3 fill the page, and any further
    // cycles are counted but change nothing.
    uint32_t c = n->addr_cycle;
    switch (n->mode) {
    case NAND_MODE_READ:
    case NAND_MODE_PROGRAM:
        if (c == 0)
            n->page_addr = 0;
        if (c < n->col_cycles) {
            if (n->col_cycles == 1)
                short_column(n, b);
            else
                set_field_byte(&n->byte_addr, c, b);
        } else if (c < n->col_cycles + n->row_cycles) {
            set_field_byte(&n->page_addr, c - n->col_cycles, b);
        }
        break;
    case NAND_MODE_ERASE:
        if (c < n->row_cycles)
            set_field_byte(&n->page_addr, c, b);
        break;
    case NAND_MODE_READ_ID:
        // Only the first ID address byte counts, and it selects where ID reads start.
        if (c == 0)
            n->byte_addr = b;
        break;
    case NAND_MODE_DATA_IN:
    case NAND_MODE_DATA_OUT:
        // Data in and data out change the column only, never the page.
        if (c < n->col_cycles)
            set_field_byte(&n->byte_addr, c, b);
        break;
    default:
        // Modes that take no address leave addr_cycle unchanged.
        return; // not counted
    }
    n->addr_cycle = c + 1;
}

void nand_write_data(nand_flash *n, uint8_t b)
{
    if (!n->page_count || (n->mode != NAND_MODE_PROGRAM && n->mode != NAND_MODE_DATA_IN))
        return;
    // The count rises even for dropped bytes, so at most page_total_size bytes per program command
    // reach the register.
    uint32_t previous = n->program_count++;
    if (previous >= n->page_total_size)
        return;
    // A column at or past the page end (a column address of 2,112 or more) has
    // no place in the page register: the byte is dropped.
    if (n->byte_addr >= n->page_total_size || n->byte_addr >= n->page_reg.size())
        return;
    n->page_reg[n->byte_addr++] = b;
    // At the page end the column wraps to 0, or to the spare area under pointer C.
    if (n->byte_addr == n->page_total_size)
        n->byte_addr = n->pointer_mode == NAND_POINTER_C ? n->page_size : 0;
}

uint8_t nand_read_data(nand_flash *n)
{
    if (!n->page_count)
        return 0;
    switch (n->mode) {
    case NAND_MODE_READ:
    case NAND_MODE_DATA_OUT:
        return read_array(n);
    case NAND_MODE_READ_STATUS:
        // Only bits 7, 6 and 0 of the status are reported.
        return n->status & 0xC1;
    case NAND_MODE_READ_ID: {
        // ID reads run up to id_len and return 0 past it.
        uint8_t v = (n->byte_addr < n->id_len && n->byte_addr < sizeof n->id) ? n->id[n->byte_addr] : 0;
        n->byte_addr++;
        return v;
    }
    default:
        return 0;
    }
}

bool nand_is_busy(const nand_flash *n) { return n->page_count && !(n->status & 0x40); }

bool nand_present(const nand_flash *n) { return n->page_count != 0; }

bool nand_write_protected(const nand_flash *n) { return n->page_count && !(n->status & 0x80); }

// State block (little-endian):
//   mode u8, pointer_mode u8, page_addr u32, byte_addr u32, addr_cycle u32,
//   program_count u32, status u8, accumulated_status u8, unique_id_mode u8,
//   page register (page_total_size bytes),
//   modified-block count u32, then per block in ascending order:
//   block index u32 and the block's bytes (64 pages of page_total_size).
// The fixed fields are one list for both directions; the page register and
// the blocks, whose sizes depend on the flash, are written out by each.
template <class IO, class N> constexpr void nand_fixed_fields(IO &io, N *n)
{
    // The order here is the order of the state block. Its size is checked against
    // NAND_STATE_FIXED_BYTES: 3 + 16 + 3 = 21 bytes.
    io.u8(n->mode);
    io.u8(n->pointer_mode);
    io.u32(n->page_addr);
    io.u32(n->byte_addr);
    io.u32(n->addr_cycle);
    io.u32(n->program_count);
    io.u8(n->status);
    io.u8(n->accumulated_status);
    io.u8(n->unique_id_mode);
}

// The flash's image buffer cannot be made at compile time, so the list is
// measured on a record with just the fields it names.
namespace nand_measure {
struct fixed_fields {
    uint8_t mode, pointer_mode;
    uint32_t page_addr, byte_addr, addr_cycle, program_count;
    uint8_t status, accumulated_status, unique_id_mode;
};
static_assert(mstate_fields_size<fixed_fields>([](auto &io, auto *n) { nand_fixed_fields(io, n); }) ==
              NAND_STATE_FIXED_BYTES);
} // namespace nand_measure

void nand_save_state(const nand_flash *n, std::vector<uint8_t> &out)
{
    mstate_saver io{out};
    nand_fixed_fields(io, n);
    // The register is padded with zeros to a full page, so the loader can always read exactly
    // page_total_size bytes.
    size_t have = n->page_reg.size() < n->page_total_size ? n->page_reg.size() : n->page_total_size;
    mstate_write_bytes(out, n->page_reg.data(), have);
    out.insert(out.end(), n->page_total_size - have, 0);

    uint32_t count = 0;
    for (uint8_t m : n->modified)
        count += m ? 1 : 0;
    mstate_write_u32(out, count);
    uint32_t bytes = nand_block_bytes(n);
    // Blocks go out in ascending index order, each one after its index.
    for (uint32_t b = 0; b < n->modified.size(); b++) {
        if (!n->modified[b])
            continue;
        mstate_write_u32(out, b);
        mstate_write_bytes(out, n->data.data() + size_t(b) * bytes, bytes);
    }
}

void nand_load_state(nand_flash *n, mstate_reader *r)
{
    mstate_loader io{r};
    nand_fixed_fields(io, n);
    // Mode and pointer values beyond the last enumerator set the error flag and fall back to
    // defaults.
    if (n->mode > NAND_MODE_DATA_OUT) {
        r->error = 1;
        n->mode = NAND_MODE_IDLE;
    }
    if (n->pointer_mode > NAND_POINTER_C) {
        r->error = 1;
        n->pointer_mode = NAND_POINTER_A;
    }
    // Page 0 passes even when page_count is 0.
    if (n->page_addr != 0 && n->page_addr >= n->page_count) {
        r->error = 1;
        n->page_addr = 0;
    }
    // Every use of the column address is bounds-checked, so any value is safe.
    n->unique_id_mode = n->unique_id_mode ? 1 : 0;
    // The register is sized before the read, so a short state cannot write past it.
    n->page_reg.resize(n->page_total_size);
    mstate_read_bytes(r, n->page_reg.data(), n->page_total_size);

    uint8_t raw[4];
    if (!mstate_read_bytes(r, raw, 4))
        return;
    uint32_t count = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
    uint32_t blocks = nand_block_count(n);
    uint64_t bytes = nand_block_bytes(n);
    // A count above the block total, or buffers smaller than the part, rejects the block list as a
    // whole.
    if (count > blocks || n->modified.size() < blocks || n->data.size() < blocks * bytes) {
        r->error = 1;
        return;
    }
    for (uint32_t i = 0; i < count && !r->error; i++) {
        uint32_t index = mstate_read_u32(r);
        if (r->error)
            break;
        if (index >= blocks) {
            r->error = 1;
            break;
        }
        // The index has already been checked against blocks, so the offset stays inside data.
        mstate_read_bytes(r, n->data.data() + index * bytes, bytes); // zeroed when short
        // Loaded blocks are flagged again, so the next save writes them out too.
        n->modified[index] = 1;
    }
}
