/*
 * Gives the ROM-set tests a throwaway folder under /tmp, deterministic byte images from a seeded
 * generator, and a sample spec whose per-file options are found or added by name. It also wraps
 * the builder so its status becomes an error string, and reads and writes whole files with stdio.
 */
#include "tests/romset/test_sets.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

std::string scratch_create()
{
    char tmpl[] = "/tmp/vtq-romset-XXXXXX";
    // mkdtemp rewrites the six X's in place, so the template must be a writable array; on failure
    // it returns null and an empty string comes back, which scratch_remove then ignores.
    const char *dir = mkdtemp(tmpl);
    return dir ? dir : "";
}

void scratch_remove(const std::string &dir)
{
    if (!dir.empty()) {
        std::error_code ec;
        // The error_code overload reports problems through ec instead of throwing, so cleanup
        // never aborts a test.
        std::filesystem::remove_all(dir, ec);
    }
}

std::vector<uint8_t> pattern_bytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    // The seed is scrambled once before the loop; seed 0 starts the generator at 1 rather than 0.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1103515245u + 12345u;
        // Each byte is bits 16..23 of the state, because the lowest bits of a power-of-two-modulus
        // linear congruential generator cycle quickly.
        v[i] = uint8_t(x >> 16);
    }
    return v;
}

mkromset_spec sample_spec(int game)
{
    mkromset_spec spec;
    spec.game = game;
    spec.program = pattern_bytes(0x10000, 1 + game);
    spec.nand = pattern_bytes(0x30000, 10 + game);
    spec.sound = pattern_bytes(0x300000, 20 + game); // leaves the end of u23 free for its CRC bytes
    return spec;
}

mkromset_file_opts &file_opts(mkromset_spec &spec, const char *name)
{
    // A linear search by name returns the existing entry, so repeated calls for one file edit the
    // same options and add no duplicate.
    for (mkromset_file_opts &o : spec.files)
        if (o.name == name)
            return o;
    spec.files.push_back({});
    spec.files.back().name = name;
    // The returned reference points into spec.files, so a later push_back that reallocates
    // invalidates it; finish with one entry before asking for another.
    return spec.files.back();
}

std::string build_set(const mkromset_spec &spec, const std::string &path)
{
    char msg[512] = "";
    if (mkromset_build(spec, path.c_str(), msg, sizeof msg))
        return "";
    // A failure that left the buffer empty still gives a non-empty string, so callers can test for
    // success with empty() alone.
    return msg[0] ? msg : "failed without a message";
}

bool write_file(const std::string &path, const std::vector<uint8_t> &data)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // Empty data skips fwrite but still leaves an empty file created.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose runs even after a short write, and a failing close also reports failure.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buf[0x10000];
    size_t n;
    // The file is read in 64 KiB chunks until fread returns 0; a missing file gives an empty
    // vector, the same as an empty file.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}
