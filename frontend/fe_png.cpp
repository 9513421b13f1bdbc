#include "frontend/fe_png.h"

#include "frontend/fe_files.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace {

void put32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Writes length, type, data and the CRC of type and data; the data must
// already sit at p + 8. Returns the chunk's end.
uint8_t *finish_chunk(uint8_t *p, const char *type, uint32_t length)
{
    put32(p, length);
    std::memcpy(p + 4, type, 4);
    uLong crc = crc32(0, p + 4, uInt(length) + 4);
    put32(p + 8 + length, uint32_t(crc));
    return p + 12 + length;
}

} // namespace

bool fe_png_write(const char *path, const uint8_t *rgb, int width, int height)
{
    // A PNG dimension is at most 2^31 - 1; the raw rows and the compressed
    // stream must also fit the 32-bit lengths zlib and the chunks use.
    if (!rgb || width <= 0 || height <= 0)
        return false;
    const uint64_t row = 3 * uint64_t(width) + 1;
    const uint64_t raw_size = row * uint64_t(height);
    if (raw_size > 0x7FFFFFFFu)
        return false;

    uint8_t *raw = static_cast<uint8_t *>(std::malloc(size_t(raw_size)));
    if (!raw)
        return false;
    for (int y = 0; y < height; y++) {
        uint8_t *out = raw + row * uint64_t(y);
        out[0] = 0; // filter: none
        std::memcpy(out + 1, rgb + (row - 1) * uint64_t(y), size_t(row - 1));
    }

    const uLong bound = compressBound(uLong(raw_size));
    const size_t file_max = 57 + size_t(bound);
    uint8_t *file = static_cast<uint8_t *>(std::malloc(file_max));
    if (!file) {
        std::free(raw);
        return false;
    }
    uLongf packed = bound;
    int rc = compress2(file + 41, &packed, raw, uLong(raw_size), 6);
    std::free(raw);
    if (rc != Z_OK || packed > 0x7FFFFFFFu) {
        std::free(file);
        return false;
    }

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::memcpy(file, signature, 8);
    uint8_t *p = file + 8;
    put32(p + 8, uint32_t(width));
    put32(p + 12, uint32_t(height));
    p[16] = 8; // bit depth
    p[17] = 2; // colour type: RGB
    p[18] = 0; // compression
    p[19] = 0; // filter method
    p[20] = 0; // interlace
    p = finish_chunk(p, "IHDR", 13);
    p = finish_chunk(p, "IDAT", uint32_t(packed)); // the stream already sits at offset 41
    p = finish_chunk(p, "IEND", 0);

    bool ok = fe_write_file_atomic(path, file, size_t(p - file));
    std::free(file);
    return ok;
}
