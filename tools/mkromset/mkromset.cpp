// Synthetic ROM-set builder: file images, CRC forcing, zip and folder output.
#include "tools/mkromset/mkromset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/romset.h"
#include "tools/common/tool_files.h"

namespace {

// Builds the files of one catalogued game's set in memory and writes them as a zip archive or a
// folder. mkromset_make_files first checks each region image against the room its files cover and
// each per-file option against the catalogue. It then fills each file from its region image,
// undoing the swap, or from raw content, and forces its CRC-32 by rewriting four bytes. Only after
// that does it corrupt, truncate and rename. mkromset_build runs this and hands the result to
// write_zip or write_folder. The CRC tables are built once, on first use, and shared.
void set_msg(char *msg, size_t size, const char *fmt, ...)
{
    if (!msg || !size)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, size, fmt, ap);
    va_end(ap);
}

// The reflected CRC-32 table and, for stepping backwards, the table index
// belonging to each top byte (the top bytes of the 256 entries are distinct).
struct crc_tables {
    uint32_t fwd[256];
    // A forward step's top byte comes from its table entry alone, so this inverse map recovers the
    // index during backward steps.
    uint8_t index_of_top[256];
};

const crc_tables &tables()
{
    static const crc_tables t = [] {
        crc_tables c{};
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t r = i;
            for (int k = 0; k < 8; k++)
                r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0);
            c.fwd[i] = r;
            c.index_of_top[r >> 24] = uint8_t(i);
        }
        return c;
    }();
    return t;
}

// The register before byte b, given the register after it.
uint32_t crc_step_back(const crc_tables &t, uint32_t after, uint8_t b)
{
    // A forward step is after = (before >> 8) ^ fwd[(before ^ b) & 0xFF]. The shift leaves a zero
    // top byte, so after's top byte names the index, and index XOR b restores before's low byte.
    uint8_t idx = t.index_of_top[after >> 24];
    return ((after ^ t.fwd[idx]) << 8) | uint8_t(idx ^ b);
}

const std::vector<uint8_t> &region_image(const mkromset_spec &spec, uint32_t region)
{
    switch (region) {
    case ROMSET_REGION_PROGRAM:
        return spec.program;
    case ROMSET_REGION_NAND:
        return spec.nand;
    default:
        return spec.sound;
    }
}

const mkromset_file_opts *opts_for(const mkromset_spec &spec, const char *name)
{
    for (const mkromset_file_opts &o : spec.files)
        if (o.name == name)
            return &o;
    return nullptr;
}

// The largest image each region takes: what its files cover.
uint64_t region_capacity(const romset_game *g, uint32_t region)
{
    // This is the end of the furthest file in the region, not the sum of sizes: files at offsets 0
    // and 0x100000, each 0x100000 bytes, give 0x200000.
    uint64_t end = 0;
    for (const romset_file *row = g->files; row->name; row++)
        if (row->region == region && uint64_t(row->offset) + row->size > end)
            end = uint64_t(row->offset) + row->size;
    return end;
}

// Fills one file from its region image; returns how many leading bytes of the
// file hold supplied content.
size_t fill_from_region(const romset_file *row, const std::vector<uint8_t> &src, std::vector<uint8_t> *file)
{
    // An image that ends at or before the file's offset supplies nothing, and the file stays all
    // zeros.
    if (src.size() <= row->offset)
        return 0;
    size_t avail = src.size() - row->offset;
    const uint8_t *from = src.data() + row->offset;
    if (row->swap == 0) {
        size_t n = avail < row->size ? avail : row->size;
        std::memcpy(file->data(), from, n);
        return n;
    }
    // Each file byte j comes from source byte j ^ swap. With swap 1 and three bytes available,
    // file bytes 0, 1 and 3 take source bytes 1, 0 and 2, and byte 2 stays zero. That gives used
    // 4.
    size_t used = 0;
    for (size_t j = 0; j < row->size; j++) {
        size_t k = j ^ row->swap;
        if (k < avail) {
            (*file)[j] = from[k];
            used = j + 1;
        }
    }
    return used;
}

bool make_dirs(const std::string &path)
{
    // Creates each prefix that ends before a '/', then the whole path: "a/b/c" makes a, a/b and
    // a/b/c. Starting at 1 skips the empty prefix of an absolute path, and a folder that already
    // exists is accepted.
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool write_zip(const std::vector<mkromset_output> &files, const char *out_path, char *msg, size_t msg_size)
{
    int err = 0;
    zip_t *za = zip_open(out_path, ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) {
        set_msg(msg, msg_size, "cannot create %s", out_path);
        return false;
    }
    for (const mkromset_output &f : files) {
        // libzip reads the buffer when the archive is closed, so `files` must outlive zip_close;
        // freep 0 leaves the memory with the caller.
        zip_source_t *src = zip_source_buffer(za, f.data.data(), f.data.size(), 0);
        zip_int64_t idx = src ? zip_file_add(za, f.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // A source that zip_file_add refused is still owned here and must be freed;
            // zip_discard then drops the half-built archive.
            if (src)
                zip_source_free(src);
            set_msg(msg, msg_size, "cannot add %s to %s: %s", f.name.c_str(), out_path, zip_strerror(za));
            zip_discard(za);
            return false;
        }
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(za) != 0) {
        set_msg(msg, msg_size, "cannot write %s: %s", out_path, zip_strerror(za));
        zip_discard(za);
        return false;
    }
    return true;
}

// Writes a file, leaving runs of zero blocks as holes: the padded NAND image
// then costs next to no disk space or time.
bool write_sparse(const std::string &path, const std::vector<uint8_t> &data)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A 64 KiB block of all zeros is skipped and left as a hole; a block with any nonzero byte is
    // written whole at its offset.
    constexpr size_t BLOCK = 0x10000;
    static const uint8_t zeros[BLOCK] = {};
    bool ok = true;
    for (size_t at = 0; ok && at < data.size(); at += BLOCK) {
        size_t n = data.size() - at < BLOCK ? data.size() - at : BLOCK;
        if (std::memcmp(data.data() + at, zeros, n) == 0)
            continue;
        ok = pwrite(fd, data.data() + at, n, off_t(at)) == ssize_t(n);
    }
    // This sets the length even when the last blocks were skipped, so trailing zeros still count
    // toward the size.
    if (ok)
        ok = ftruncate(fd, off_t(data.size())) == 0;
    if (close(fd) != 0)
        ok = false;
    return ok;
}

bool write_folder(const std::vector<mkromset_output> &files, const char *out_path, char *msg, size_t msg_size)
{
    for (const mkromset_output &f : files) {
        std::string full = std::string(out_path) + "/" + f.name;
        // The "/" joined above guarantees a '/', so dir is at least out_path; folders inside the
        // prefix or stored name are created as well.
        std::string dir = full.substr(0, full.rfind('/'));
        if (!make_dirs(dir)) {
            set_msg(msg, msg_size, "cannot create the folder %s", dir.c_str());
            return false;
        }
        if (!write_sparse(full, f.data)) {
            set_msg(msg, msg_size, "cannot write %s", full.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

bool mkromset_force_crc(uint8_t *data, size_t size, size_t at, uint32_t crc)
{
    // Checking at > size first means size - at cannot wrap.
    if (at > size || size - at < 4)
        return false;
    const crc_tables &t = tables();
    // zlib returns the complemented register, so complementing recovers the register itself.
    uint32_t before = ~uint32_t(crc32_z(0, data, at)); // register after the prefix
    uint32_t after = ~crc;                             // register wanted after the four bytes
    // Unwinds the bytes after the patch from the end, giving the register needed right after the
    // fourth patched byte.
    for (size_t i = size; i > at + 4; i--)
        after = crc_step_back(t, after, data[i - 1]);
    // Four table indices take any register to `after`; work them out from the top byte down.
    uint8_t idx[4];
    uint32_t x = after;
    // Each pass takes an index from the top byte and removes that entry's contribution; the shift
    // brings up the top byte of the step before.
    for (int k = 3; k >= 0; k--) {
        idx[k] = t.index_of_top[x >> 24];
        x = (x ^ t.fwd[idx[k]]) << 8;
    }
    // Going forward from the real register, each byte is chosen so that (reg ^ byte) & 0xFF equals
    // the needed index, and the four steps land on `after`.
    uint32_t reg = before;
    for (int k = 0; k < 4; k++) {
        data[at + k] = uint8_t(idx[k] ^ (reg & 0xFF));
        reg = (reg >> 8) ^ t.fwd[idx[k]];
    }
    return true;
}

bool mkromset_make_files(const mkromset_spec &spec, std::vector<mkromset_output> *out, char *msg, size_t msg_size)
{
    out->clear();
    const romset_game *g = romset_game_by_index(spec.game);
    if (!g) {
        set_msg(msg, msg_size, "unknown game %d", spec.game);
        return false;
    }
    static const char *const region_names[3] = {"program", "NAND", "sound"};
    // All regions are checked before any file is built, so an oversized image fails with nothing
    // produced.
    for (uint32_t r = 0; r < 3; r++) {
        uint64_t cap = region_capacity(g, r);
        if (region_image(spec, r).size() > cap) {
            set_msg(msg, msg_size, "the %s image is %zu bytes; the set holds at most %llu", region_names[r],
                    region_image(spec, r).size(), (unsigned long long)cap);
            return false;
        }
    }
    for (const mkromset_file_opts &o : spec.files) {
        bool known = false;
        for (const romset_file *row = g->files; row->name; row++)
            known = known || o.name == row->name;
        if (!known) {
            set_msg(msg, msg_size, "the set '%s' has no file %s", g->id, o.name.c_str());
            return false;
        }
    }

    for (const romset_file *row = g->files; row->name; row++) {
        const mkromset_file_opts *o = opts_for(spec, row->name);
        if (o && o->omit)
            continue;
        std::vector<uint8_t> file(row->size, 0);
        size_t used;
        if (o && o->has_raw) {
            if (o->raw.size() > row->size) {
                set_msg(msg, msg_size, "%s is %zu bytes; the set's file is %u", row->name, o->raw.size(),
                        unsigned(row->size));
                return false;
            }
            std::memcpy(file.data(), o->raw.data(), o->raw.size());
            used = o->raw.size();
        } else {
            used = fill_from_region(row, region_image(spec, row->region), &file);
        }

        // By default the CRC bytes are the last four. Content reaching into them is refused below
        // unless an offset is given.
        size_t at = row->size - 4;
        if (o && o->patch_at >= 0) {
            if (uint64_t(o->patch_at) + 4 > row->size) {
                set_msg(msg, msg_size, "the CRC bytes of %s at offset %lld do not fit in its %u bytes", row->name,
                        (long long)o->patch_at, unsigned(row->size));
                return false;
            }
            at = size_t(o->patch_at);
        } else if (used > at) {
            set_msg(msg, msg_size,
                    "no room for the CRC bytes at the end of %s: the content fills it; give an offset "
                    "of unused space",
                    row->name);
            return false;
        }
        // The CRC is forced on the full padded file before corruption and truncation, so those
        // changes leave it mismatched.
        mkromset_force_crc(file.data(), file.size(), at, row->crc32);

        if (o && o->corrupt)
            file[0] ^= 0x55;
        if (o && o->truncate >= 0) {
            // A length equal to the file's size or larger is refused, since it would not shorten
            // the file.
            if (uint64_t(o->truncate) >= row->size) {
                set_msg(msg, msg_size, "%s cannot be cut to %lld bytes: it has %u", row->name, (long long)o->truncate,
                        unsigned(row->size));
                return false;
            }
            file.resize(size_t(o->truncate));
        }
        // The prefix is joined as plain text with no separator, so a folder prefix needs its own
        // trailing '/'.
        std::string name = spec.prefix + (o && !o->store_as.empty() ? o->store_as : std::string(row->name));
        out->push_back({name, std::move(file)});
    }
    return true;
}

bool mkromset_build(const mkromset_spec &spec, const char *out_path, char *msg, size_t msg_size)
{
    if (!out_path || !*out_path) {
        set_msg(msg, msg_size, "no output path");
        return false;
    }
    std::vector<mkromset_output> files;
    if (!mkromset_make_files(spec, &files, msg, msg_size))
        return false;
    return spec.folder ? write_folder(files, out_path, msg, msg_size) : write_zip(files, out_path, msg, msg_size);
}

int mkromset_game_from_text(const char *text)
{
    if (!text)
        return -1;
    for (int i = 0; i < ROMSET_GAME_COUNT; i++) {
        const romset_game *g = romset_game_by_index(i);
        // Matches the set id, or a single digit equal to the index: "1" gives 1, but "01" gives
        // -1.
        if (std::strcmp(text, g->id) == 0 || (text[0] == char('0' + i) && text[1] == 0))
            return i;
    }
    return -1;
}

bool mkromset_read_file(const char *path, std::vector<uint8_t> *out, char *msg, size_t msg_size)
{
    out->clear();
    return tool_read_file(path, out, msg, msg_size);
}
