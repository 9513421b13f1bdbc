/*
 * Gives the frontend tests a folder under /tmp, made unique by mkdtemp, that is deleted with its
 * contents when the scratch_dir object is destroyed, along with a whole-file reader and a PNG
 * writer. picture_png_write turns 0x00RRGGBB pixels into one zlib-compressed IDAT chunk; chunk and
 * put32 supply the big-endian length, type and CRC framing around it.
 */
#include "tests/frontend/support.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
    put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace

// If mkdtemp fails, path stays empty and the destructor then deletes nothing.
scratch_dir::scratch_dir()
{
    char name[] = "/tmp/vtq-fe-XXXXXX";
    if (mkdtemp(name))
        path = name;
}

scratch_dir::~scratch_dir()
{
    // The error_code overload keeps a failed removal from throwing inside the destructor.
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

std::string read_file_text(const std::string &path)
{
    // A file that cannot be opened gives no characters, so the result is "".
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool picture_png_write(const std::string &path, const uint32_t *pixels, int w, int h)
{
    std::vector<uint8_t> raw;
    // Each row needs one filter byte plus three bytes per pixel.
    raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        for (int x = 0; x < w; x++) {
            // The top byte is ignored: 0x00112233 becomes the bytes 11 22 33.
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            raw.push_back(uint8_t(p >> 16));
            raw.push_back(uint8_t(p >> 8));
            raw.push_back(uint8_t(p));
        }
    }
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packed_size);
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, uint32_t(w));
    put32(header, uint32_t(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", {});
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // The file is closed even after a short write, and the function succeeds only if both the
    // write and the close worked.
    return std::fclose(f) == 0 && ok;
}
