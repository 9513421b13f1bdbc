// ROM sets: catalogue, opening, finding, verification and loading.
#include "board/romset.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

const romset_file vantor2_files[] = {
    {"vantor2_u4", 0x200000, 0x2CB37C03, ROMSET_REGION_PROGRAM, 0, 1},
    {"u2", 0x8400000, 0x222F58C7, ROMSET_REGION_NAND, 0, 0},
    {"u23", 0x400000, 0xB9A10C22, ROMSET_REGION_SOUND, 0, 1},
    {"u24", 0x400000, 0xC76B1EC4, ROMSET_REGION_SOUND, 0x400000, 1},
    {nullptr, 0, 0, 0, 0, 0},
};

const romset_file tovel_files[] = {
    {"tovel_u4", 0x200000, 0xD5FB6657, ROMSET_REGION_PROGRAM, 0, 1},
    {"u2", 0x8400000, 0x55840976, ROMSET_REGION_NAND, 0, 0},
    {"u23", 0x400000, 0xEE5E585D, ROMSET_REGION_SOUND, 0, 1},
    {"u24", 0x400000, 0xF0AA3CB6, ROMSET_REGION_SOUND, 0x400000, 1},
    {nullptr, 0, 0, 0, 0, 0},
};

const romset_file candorel_files[] = {
    {"candorel_u4", 0x200000, 0x5D812C9E, ROMSET_REGION_PROGRAM, 0, 1},
    {"candorel_u2", 0x8400000, 0xA2FA5363, ROMSET_REGION_NAND, 0, 0},
    {"u23", 0x400000, 0x4B82D250, ROMSET_REGION_SOUND, 0, 1},
    {"u24", 0x400000, 0xE93F0627, ROMSET_REGION_SOUND, 0x400000, 1},
    {nullptr, 0, 0, 0, 0, 0},
};

const romset_game games[ROMSET_GAME_COUNT] = {
    {0, "vantor2", "vantor2", "Vantoria II", "Vantoria II (2005/11/14.MASTER VER.)", "vantor2.zip", vantor2_files,
     0x2310, 0x0C05177A, 0},
    {1, "tovel", "tovel", "Tovel", "Tovel (2005/03/22 MASTER VER.., '06. 3. 7 ver.)", "tovel.zip", tovel_files, 0x22F0,
     0x0C04A0AA, 1},
    {2, "candorel", "candorel", "Candorell", "Candorell: Tovel Nachlen (2006/04/06 MASTER VER....)", "candorel.zip",
     candorel_files, 0x2310, 0x0C05176A, 1},
};

const uint32_t region_sizes[3] = {ROMSET_PROGRAM_REGION_SIZE, ROMSET_NAND_SIZE, ROMSET_SOUND_SIZE};

constexpr size_t CHUNK = 0x10000;

// Reads an open file to its end in 64 KiB chunks; false once it passes `limit`.
bool read_stream(FILE *f, std::vector<uint8_t> *out, uint64_t limit)
{
    out->clear();
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0 && uint64_t(st.st_size) <= limit)
        out->reserve(size_t(st.st_size));
    uint8_t buf[CHUNK];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        if (n)
            out->insert(out->end(), buf, buf + n);
        if (out->size() > limit)
            return false;
        if (n < sizeof buf)
            return !std::ferror(f);
    }
}

// The CRC-32 of a folder file, taken chunk by chunk under the same limit as a
// whole read; false when the file cannot be read.
bool crc_of_file(const std::string &path, uint32_t *crc)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uLong c = crc32_z(0, nullptr, 0);
    uint64_t total = 0;
    bool ok = true;
    uint8_t buf[CHUNK];
    for (;;) {
        size_t n = std::fread(buf, 1, sizeof buf, f);
        total += n;
        if (total > ROMSET_READ_LIMIT) {
            ok = false;
            break;
        }
        c = crc32_z(c, buf, n);
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    if (ok)
        *crc = uint32_t(c);
    return ok;
}

std::string folder_join(const std::string &folder, const std::string &name) { return folder + "/" + name; }

// Lists the regular files of a folder that can be opened and are not oversized.
void open_folder(romset_source *src)
{
    DIR *dir = opendir(src->path.c_str());
    if (!dir)
        return;
    while (dirent *de = readdir(dir)) {
        std::string full = folder_join(src->path, de->d_name);
        struct stat st;
        if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        FILE *f = std::fopen(full.c_str(), "rb");
        if (!f)
            continue;
        long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0)
            size = std::ftell(f);
        std::fclose(f);
        if (size < 0 || uint64_t(size) > ROMSET_FOLDER_FILE_LIMIT)
            continue;
        src->entries.push_back({de->d_name, uint32_t(size), 0, -1, 0});
    }
    closedir(dir);
}

// Reads the file whole and opens it as a zip archive held in memory.
void open_archive(romset_source *src, const char *path)
{
    src->kind = ROMSET_SOURCE_ZIP;
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return;
    // Only a regular file can be an archive, and its size says at once whether
    // it can be held: an empty file is no archive, a huge one is never read.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        uint64_t(st.st_size) > ROMSET_READ_LIMIT) {
        std::fclose(f);
        return;
    }
    bool read_ok = read_stream(f, &src->archive, ROMSET_READ_LIMIT);
    std::fclose(f);
    if (!read_ok)
        return;

    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *zs = zip_source_buffer_create(src->archive.data(), src->archive.size(), 0, &err);
    if (!zs) {
        zip_error_fini(&err);
        return;
    }
    zip_t *za = zip_open_from_source(zs, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    if (!za) {
        zip_source_free(zs);
        return;
    }
    src->zip_reader.reset(za);

    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; i++) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0)
            continue;
        const zip_uint64_t need = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_CRC;
        if ((st.valid & need) != need || !st.name)
            continue;
        size_t len = std::strlen(st.name);
        if (len == 0 || st.name[len - 1] == '/')
            continue; // a directory
        const char *base = std::strrchr(st.name, '/');
        if (!base)
            base = std::strrchr(st.name, '\\');
        base = base ? base + 1 : st.name;
        // A member beyond 4 GiB must not pass as a catalogue size after truncation.
        uint32_t size = st.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(st.size);
        src->entries.push_back({base, size, st.crc, int32_t(i), 1});
    }
    src->ok = 1;
}

std::string join_names(const std::vector<const char *> &names)
{
    std::string s;
    for (size_t i = 0; i < names.size(); i++) {
        if (i)
            s += ", ";
        s += names[i];
    }
    return s;
}

} // namespace

void romset_zip_closer::operator()(zip *z) const
{
    if (z)
        zip_discard(z);
}

const romset_game *romset_game_by_index(int index)
{
    if (index < 0 || index >= ROMSET_GAME_COUNT)
        return nullptr;
    return &games[index];
}

std::vector<romset_source> romset_open(const char *path)
{
    std::vector<romset_source> sources(1);
    romset_source *src = &sources[0];
    if (!path || !*path)
        return sources;
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        src->kind = ROMSET_SOURCE_FOLDER;
        src->path = path;
        src->ok = 1;
        open_folder(src);
        return sources;
    }
    open_archive(src, path);
    return sources;
}

romset_entry *romset_find(std::vector<romset_source> &sources, const romset_file *row, romset_source **source_out)
{
    if (source_out)
        *source_out = nullptr;
    for (romset_source &src : sources) {
        for (romset_entry &e : src.entries) {
            if (strcasecmp(e.name.c_str(), row->name) == 0) {
                if (source_out)
                    *source_out = &src;
                return &e;
            }
        }
    }
    for (romset_source &src : sources) {
        for (romset_entry &e : src.entries) {
            if (e.size == row->size && romset_entry_crc(&src, &e) == row->crc32) {
                if (source_out)
                    *source_out = &src;
                return &e;
            }
        }
    }
    return nullptr;
}

uint32_t romset_entry_crc(romset_source *source, romset_entry *entry)
{
    if (!entry->crc_known) {
        if (entry->zip_index >= 0) {
            std::vector<uint8_t> data;
            if (romset_read_entry(source, entry, &data))
                entry->crc32 = uint32_t(crc32_z(0, data.data(), data.size()));
        } else {
            uint32_t crc = 0;
            if (crc_of_file(folder_join(source->path, entry->name), &crc))
                entry->crc32 = crc;
        }
        entry->crc_known = 1; // also after a failed read: the CRC then stays 0
    }
    return entry->crc32;
}

bool romset_read_entry(romset_source *source, const romset_entry *entry, std::vector<uint8_t> *out)
{
    out->clear();
    if (entry->zip_index >= 0) {
        zip_t *za = source->zip_reader.get();
        if (!za)
            return false;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(entry->zip_index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return false;
        // Members are held whole in memory: the same limit as for folder files.
        if (st.size > ROMSET_READ_LIMIT)
            return false;
        zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(entry->zip_index), 0);
        if (!zf)
            return false;
        std::vector<uint8_t> heap(st.size);
        zip_int64_t n = st.size ? zip_fread(zf, heap.data(), st.size) : 0;
        // Reading on to the end makes the reader check the member's CRC-32.
        uint8_t extra;
        zip_int64_t tail = zip_fread(zf, &extra, 1);
        zip_fclose(zf);
        if (n < 0 || zip_uint64_t(n) != st.size || tail != 0)
            return false;
        *out = std::move(heap);
        return true;
    }
    FILE *f = std::fopen(folder_join(source->path, entry->name).c_str(), "rb");
    if (!f)
        return false;
    bool ok = read_stream(f, out, ROMSET_READ_LIMIT);
    std::fclose(f);
    if (!ok)
        out->clear();
    return ok;
}

bool romset_verify(int game, const char *path, std::string *message, const romset_game **guess)
{
    if (guess)
        *guess = nullptr;
    const romset_game *g = romset_game_by_index(game);
    if (!g) {
        *message = "unknown game " + std::to_string(game);
        return false;
    }
    std::vector<romset_source> sources = romset_open(path);
    if (!sources[0].ok) {
        *message = std::string("cannot open ") + (path ? path : "(none)");
        return false;
    }

    std::vector<const char *> missing, wrong;
    for (const romset_file *row = g->files; row->name; row++) {
        romset_source *src = nullptr;
        romset_entry *e = romset_find(sources, row, &src);
        if (!e)
            missing.push_back(row->name);
        else if (e->size != row->size || romset_entry_crc(src, e) != row->crc32)
            wrong.push_back(row->name);
    }
    if (missing.empty() && wrong.empty())
        return true;

    const romset_game *found = nullptr;
    if (guess) {
        std::string ignored;
        for (int other = 0; other < ROMSET_GAME_COUNT && !found; other++) {
            if (other != game && romset_verify(other, path, &ignored, nullptr))
                found = romset_game_by_index(other);
        }
        *guess = found;
    }

    std::string msg = std::string(g->title) + " (ROM set '" + g->id + "'): ";
    if (!missing.empty())
        msg += "missing " + join_names(missing);
    if (!wrong.empty()) {
        if (!missing.empty())
            msg += "; ";
        msg += "wrong size or CRC: " + join_names(wrong);
    }
    if (found)
        msg += std::string(" - this looks like the set for ") + found->title;
    *message = msg;
    return false;
}

namespace {

// Streams an entry's bytes into an image in 64 KiB pieces, without holding
// the whole file; false when it cannot be read (or outgrows the read limit).
bool stream_entry(romset_source *source, const romset_entry *entry, page_image_builder *image, uint64_t *count)
{
    *count = 0;
    std::vector<uint8_t> buf(CHUNK);
    if (entry->zip_index >= 0) {
        zip_t *za = source->zip_reader.get();
        zip_file_t *zf = za ? zip_fopen_index(za, zip_uint64_t(entry->zip_index), 0) : nullptr;
        if (!zf)
            return false;
        zip_int64_t n;
        // Reading to the end makes the reader check the member's CRC-32.
        while ((n = zip_fread(zf, buf.data(), buf.size())) > 0 && *count <= ROMSET_READ_LIMIT) {
            page_image_append(image, buf.data(), size_t(n));
            *count += uint64_t(n);
        }
        zip_fclose(zf);
        return n == 0;
    }
    FILE *f = std::fopen(folder_join(source->path, entry->name).c_str(), "rb");
    if (!f)
        return false;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0 && *count <= ROMSET_READ_LIMIT) {
        page_image_append(image, buf.data(), n);
        *count += n;
    }
    const bool ok = !std::ferror(f) && *count <= ROMSET_READ_LIMIT;
    std::fclose(f);
    return ok;
}

} // namespace

bool romset_load(int game, const char *path, romset_loaded *out, std::string *message)
{
    out->game = game;
    out->program.clear();
    out->nand.clear();
    out->sound.clear();
    out->program_crc = 0;
    if (!romset_verify(game, path, message, nullptr))
        return false;
    const romset_game *g = romset_game_by_index(game);
    std::vector<romset_source> sources = romset_open(path);

    // Regions start filled with 0xFF; a file that is a whole region as it
    // stands (the NAND image) becomes that region without a copy.
    std::vector<uint8_t> regions[3];
    std::vector<uint8_t> file;
    // The NAND image, streamed into shared pages: its erased stretches cost
    // nothing and the flash's working copy shares the rest until written.
    std::shared_ptr<const page_image> nand_image;
    for (const romset_file *row = g->files; row->name; row++) {
        romset_source *src = nullptr;
        romset_entry *e = romset_find(sources, row, &src);
        page_image_builder image;
        if (e && row->region == ROMSET_REGION_NAND && row->swap == 0 && row->offset == 0 &&
            row->size == ROMSET_NAND_SIZE && !nand_image && page_image_begin(&image, ROMSET_NAND_SIZE)) {
            uint64_t count = 0;
            if (stream_entry(src, e, &image, &count) && count == row->size)
                nand_image = page_image_finish(&image);
            if (!nand_image) {
                *message = std::string("cannot read ") + row->name;
                return false;
            }
            continue;
        }
        if (!e || !romset_read_entry(src, e, &file) || file.size() != row->size || row->region > 2 ||
            uint64_t(row->offset) + row->size > region_sizes[row->region]) {
            *message = std::string("cannot read ") + row->name;
            return false;
        }
        if (row->region == ROMSET_REGION_PROGRAM)
            out->program_crc = uint32_t(crc32_z(0, file.data(), file.size())); // as read, before the swap
        std::vector<uint8_t> &region = regions[row->region];
        if (region.empty() && row->swap == 0 && row->offset == 0 && row->size == region_sizes[row->region]) {
            region = std::move(file);
            file.clear();
            continue;
        }
        if (region.empty())
            region.assign(region_sizes[row->region], 0xFF);
        uint8_t *dst = region.data() + row->offset;
        if (row->swap == 0) {
            std::memcpy(dst, file.data(), row->size);
        } else {
            for (uint32_t i = 0; i < row->size; i++) {
                uint32_t j = i ^ row->swap;
                dst[i] = j < row->size ? file[j] : 0xFF;
            }
        }
        if (row->region == ROMSET_REGION_PROGRAM) {
            // Mirror the image to fill the region (a 2 MiB program is present twice).
            for (uint64_t at = uint64_t(row->offset) + row->size; at + row->size <= ROMSET_PROGRAM_REGION_SIZE;
                 at += row->size)
                std::memcpy(region.data() + at, dst, row->size);
        }
    }

    for (int r = 0; r < 3; r++)
        if (regions[r].empty() && !(r == ROMSET_REGION_NAND && nand_image))
            regions[r].assign(region_sizes[r], 0xFF);
    const uint8_t *p = regions[0].data();
    out->program.resize(ROMSET_PROGRAM_REGION_SIZE / 8);
    for (size_t w = 0; w < out->program.size(); w++) {
        uint64_t v = 0;
        for (int b = 0; b < 8; b++)
            v = (v << 8) | p[w * 8 + b];
        out->program[w] = v;
    }
    if (nand_image)
        out->nand.view(nand_image, ROMSET_NAND_SIZE);
    else
        page_image_load(&out->nand, regions[1].data(), regions[1].size(), ROMSET_NAND_SIZE);
    out->sound = std::move(regions[2]);
    return true;
}
