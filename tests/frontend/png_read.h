// Reads the PNG files the frontend writes (8-bit RGB, filter 0 on every row),
// so a test can compare their pixels.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// width and height come from IHDR; rgb holds 3 bytes per pixel, row by row; error explains a false
// return.
struct png_image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::string error;
};

// Loads the whole file, checks the signature and walks the chunks, verifying each CRC and joining
// the IDAT data. It then inflates that data to the exact expected size and drops each row's filter
// byte.
inline bool png_read(const std::string &path, png_image *img)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    const std::string d = s.str();
    // Reads a big-endian 32-bit value at offset at.
    auto be32 = [&d](size_t at) {
        return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
               uint32_t(uint8_t(d[at + 3]));
    };
    if (d.size() < 8 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        img->error = "not a PNG file: " + path;
        return false;
    }
    std::string idat;
    // Each chunk needs 12 bytes for its length, type and CRC; fewer trailing bytes end the walk.
    for (size_t at = 8; at + 12 <= d.size();) {
        const uint32_t len = be32(at);
        const std::string type = d.substr(at + 4, 4);
        // The sum is done in 64 bits, so a length near 2^32 cannot wrap past the check.
        if (at + 12 + uint64_t(len) > d.size()) {
            img->error = "chunk runs past the end";
            return false;
        }
        // The CRC covers the type and the data but not the length field.
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(d.data() + at + 4), len + 4));
        if (crc != be32(at + 8 + len)) {
            img->error = "bad CRC in " + type;
            return false;
        }
        if (type == "IHDR") {
            img->width = int(be32(at + 8));
            img->height = int(be32(at + 12));
            // Bit depth must be 8 and colour type 2, which is RGB without alpha.
            if (d[at + 16] != 8 || d[at + 17] != 2) {
                img->error = "not 8-bit RGB";
                return false;
            }
        } else if (type == "IDAT") {
            idat += d.substr(at + 8, len);
        }
        at += 12 + len;
    }
    // Each row holds one filter byte plus 3 bytes per pixel, so a width of 320 gives 961 bytes.
    const size_t row = size_t(img->width) * 3 + 1;
    std::vector<uint8_t> raw(row * size_t(img->height));
    uLongf raw_len = uLongf(raw.size());
    // Inflated data must fill the buffer exactly; shorter data, or data that does not fit, is
    // rejected.
    if (uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef *>(idat.data()), uLong(idat.size())) != Z_OK ||
        raw_len != raw.size()) {
        img->error = "bad image data";
        return false;
    }
    img->rgb.clear();
    for (int y = 0; y < img->height; y++) {
        // Only filter 0 is supported, which copies each row's bytes unchanged.
        if (raw[size_t(y) * row] != 0) {
            img->error = "row filter other than 0";
            return false;
        }
        img->rgb.insert(img->rgb.end(), raw.begin() + long(size_t(y) * row + 1),
                        raw.begin() + long(size_t(y + 1) * row));
    }
    return true;
}
