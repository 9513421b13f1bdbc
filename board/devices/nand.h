// NAND flash: 65,536 pages of 2,048 data + 64 spare bytes, 64 pages to an erase
// block, driven byte by byte through command, address and data lanes. Every
// operation completes at once. One modified flag per erase block records what
// changed since the image was loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "sched/host_memory.h"
#include "sched/mstate_io.h"

enum : uint8_t {
    NAND_MODE_IDLE = 0,
    NAND_MODE_READ = 1,
    NAND_MODE_PROGRAM = 2,
    NAND_MODE_ERASE = 3,
    NAND_MODE_READ_STATUS = 4,
    NAND_MODE_READ_ID = 5,
    NAND_MODE_READ_CONFIRMED = 6, // read confirmed on a part with one column cycle
    NAND_MODE_DATA_IN = 7,        // random data input
    NAND_MODE_DATA_OUT = 8,       // random data output
};

enum : uint8_t {
    NAND_POINTER_A = 0,
    NAND_POINTER_B = 1,
    NAND_POINTER_C = 2,
};

constexpr uint32_t NAND_UNIQUE_ID_SIZE = 272;
// The board's part: pages of 2,048 data and 64 spare bytes, 64 pages to an erase block.
constexpr uint32_t NAND_PAGE_TOTAL_BYTES = 2112;
constexpr uint32_t NAND_BLOCK_TOTAL_BYTES = 64 * NAND_PAGE_TOTAL_BYTES;
// The fixed registers at the start of the state block (nand.cpp has the layout);
// the page register and the changed blocks follow.
constexpr size_t NAND_STATE_FIXED_BYTES = 1 + 1 + 4 + 4 + 4 + 4 + 1 + 1 + 1;
static_assert(NAND_STATE_FIXED_BYTES == 21);

struct nand_flash {
    std::vector<uint8_t> modified; // one per erase block: changed since the image was loaded
    uint32_t page_size;
    uint32_t page_total_size;
    uint32_t page_count; // 0: no device fitted, every operation is a no-op
    uint8_t log2_pages_per_block;
    page_buffer<uint8_t> data;      // page p at p * page_total_size
    std::vector<uint8_t> unique_id; // optional unique-ID area; empty on this board
    uint8_t mode;
    uint8_t pointer_mode;
    uint32_t page_addr;
    uint32_t byte_addr;
    uint32_t addr_cycle;
    uint8_t status; // bit 7 not write-protected, bit 6 ready, bit 0 fail
    uint8_t accumulated_status;
    std::vector<uint8_t> page_reg; // page_total_size bytes being programmed
    uint8_t id[5];
    uint8_t unique_id_mode;
    uint32_t program_count;
    uint32_t id_len;
    uint32_t col_cycles;
    uint32_t row_cycles;
    uint32_t sequential_read;
};

// Sets the geometry and identity of the board's part.
void nand_configure(nand_flash *n);
// Loads the flash contents; the rest of the array past `length` reads 0xFF.
// Clears every modified flag and releases the unique-ID area.
void nand_load_image(nand_flash *n, const uint8_t *bytes, size_t length);
// The same from a loaded image of the whole flash: the flash's pages are the
// image's until written (an image of another length is copied).
void nand_share_image(nand_flash *n, const page_buffer<uint8_t> &image);
void nand_reset(nand_flash *n);

void nand_command(nand_flash *n, uint8_t cmd);
void nand_address(nand_flash *n, uint8_t b);
void nand_write_data(nand_flash *n, uint8_t b);
uint8_t nand_read_data(nand_flash *n);

bool nand_is_busy(const nand_flash *n);
bool nand_present(const nand_flash *n);
bool nand_write_protected(const nand_flash *n);

// Erase-block geometry derived from the configuration.
uint32_t nand_block_count(const nand_flash *n);
uint32_t nand_block_bytes(const nand_flash *n);

void nand_save_state(const nand_flash *n, std::vector<uint8_t> &out);
void nand_load_state(nand_flash *n, mstate_reader *r);
