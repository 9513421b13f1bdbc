// The NAND part of the board's NVRAM: the erase blocks the game changed,
// written out after a count and read back into the freshly loaded image.
//
// Overlay layout (little-endian):
//   u32 n                      changed blocks
//   n x { u32 index, 135,168 bytes }   ascending block order
#include <cstring>

#include "board/board.h"

namespace {

uint32_t read_u32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_u32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

void board_save_nand_overlay(const board *b, std::vector<uint8_t> &out)
{
    const nand_flash *n = &b->nand;
    const size_t block_bytes = nand_block_bytes(n);
    uint32_t count = 0;
    for (uint8_t m : n->modified)
        count += m ? 1 : 0;
    out.clear();
    out.reserve(4 + size_t(count) * (4 + block_bytes));
    put_u32(out, count);
    for (uint32_t i = 0; i < n->modified.size(); i++) {
        if (!n->modified[i])
            continue;
        put_u32(out, i);
        const uint8_t *src = n->data.data() + size_t(i) * block_bytes;
        out.insert(out.end(), src, src + block_bytes);
    }
}

void board_restore_nand_overlay(board *b, const uint8_t *overlay, size_t len)
{
    nand_flash *n = &b->nand;
    if (!overlay || len < 4)
        return;
    const uint32_t count = read_u32(overlay);
    const size_t block_bytes = nand_block_bytes(n);
    const uint32_t blocks = nand_block_count(n);
    size_t pos = 4;
    for (uint32_t e = 0; e < count; e++) {
        if (len - pos < 4)
            return;
        const uint32_t index = read_u32(overlay + pos);
        pos += 4;
        if (index >= blocks || size_t(index + 1) * block_bytes > n->data.size())
            return;
        // A cut-off block stays as the set's image has it: zeros would
        // destroy the game's data, and the next blob would store them.
        if (len - pos < block_bytes)
            return;
        std::memcpy(n->data.data() + size_t(index) * block_bytes, overlay + pos, block_bytes);
        n->modified[index] = 1;
        pos += block_bytes;
    }
}
