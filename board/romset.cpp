// ROM sets: catalogue, opening, finding, verification and loading.
#include "board/romset.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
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

// Opens a file of a set for reading. O_NONBLOCK keeps the open itself from
// waiting (a FIFO waits for a writer), and only a regular file is kept, so
// nothing else is ever read. -1 for anything else; *st describes the file.
int open_regular(const char *path, struct stat *st)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -1;
    }
    // The flag has done its work; the reads go on as plain reads.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Reads an open regular file to its end in 64 KiB chunks; false once it
// passes `limit` or a read fails.
bool read_stream(int fd, const struct stat &st, std::vector<uint8_t> *out, uint64_t limit)
{
    out->clear();
    if (st.st_size > 0 && uint64_t(st.st_size) <= limit)
        out->reserve(size_t(st.st_size));
    uint8_t buf[CHUNK];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out->insert(out->end(), buf, buf + n);
        if (out->size() > limit)
            return false;
    }
}

// Reads a folder file to its end in 64 KiB pieces, handing each to
// take(bytes, n); a whole piece that lies in a hole of the file reads as zeros
// and is handed over as (null, n) without being read. False when the file
// cannot be read or outgrows `limit` (*count then says how far it got).
template <typename F> bool read_pieces(const std::string &path, uint64_t limit, uint64_t *count, F take)
{
    *count = 0;
    struct stat st;
    const int fd = open_regular(path.c_str(), &st);
    if (fd < 0)
        return false;
    std::vector<uint8_t> buf(CHUNK);
    off_t data = -1; // no byte before this offset is data (when known)
    bool ok = true;
    for (;;) {
        const off_t at = off_t(*count);
        if (at + off_t(CHUNK) <= st.st_size) {
            if (data < at) {
                data = lseek(fd, at, SEEK_DATA);
                if (data < 0) // ENXIO: nothing but a hole to the end; else no answer
                    data = errno == ENXIO ? st.st_size : at;
            }
            if (data >= at + off_t(CHUNK)) {
                *count += CHUNK;
                if (*count > limit) {
                    ok = false;
                    break;
                }
                take(nullptr, CHUNK);
                continue;
            }
        }
        size_t n = 0;
        while (n < CHUNK) {
            const ssize_t k = pread(fd, buf.data() + n, CHUNK - n, at + off_t(n));
            if (k < 0 && errno == EINTR)
                continue;
            if (k < 0)
                ok = false;
            if (k <= 0)
                break;
            n += size_t(k);
        }
        *count += n;
        if (!ok || *count > limit) {
            ok = false;
            break;
        }
        if (n)
            take(buf.data(), n);
        if (n < CHUNK)
            break;
    }
    close(fd);
    return ok;
}

// The CRC-32 of a folder file, taken piece by piece under the same limit as a
// whole read; false when the file cannot be read.
bool crc_of_file(const std::string &path, uint32_t *crc)
{
    static const std::vector<uint8_t> zeros(CHUNK, 0);
    static const uLong zeros_crc = crc32_z(0, zeros.data(), zeros.size());
    uLong c = crc32_z(0, nullptr, 0);
    uint64_t total = 0;
    const bool ok = read_pieces(path, ROMSET_READ_LIMIT, &total, [&](const uint8_t *p, size_t n) {
        c = p ? crc32_z(c, p, n) : crc32_combine(c, zeros_crc, z_off_t(n));
    });
    if (ok)
        *crc = uint32_t(c);
    return ok;
}

std::string folder_join(const std::string &folder, const std::string &name) { return folder + "/" + name; }

// The length of member `index` as the archive's directory gives it.
bool zip_member_size(zip_t *za, int32_t index, zip_uint64_t *size)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    *size = st.size;
    return true;
}

// Reads member `index`, whose length is `size`, into dst. Reading on to the
// end makes the reader check the member's CRC-32.
bool zip_member_read(zip_t *za, int32_t index, uint8_t *dst, zip_uint64_t size)
{
    zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(index), 0);
    if (!zf)
        return false;
    const zip_int64_t n = size ? zip_fread(zf, dst, size) : 0;
    uint8_t extra;
    const zip_int64_t tail = zip_fread(zf, &extra, 1);
    zip_fclose(zf);
    return n >= 0 && zip_uint64_t(n) == size && tail == 0;
}

// Lists the regular files of a folder that can be opened and are not oversized.
void open_folder(romset_source *src)
{
    DIR *dir = opendir(src->path.c_str());
    if (!dir)
        return;
    while (dirent *de = readdir(dir)) {
        std::string full = folder_join(src->path, de->d_name);
        // Nothing but a regular file is opened, and that open cannot wait
        // should the name be something else by then.
        struct stat st;
        if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const int fd = open_regular(full.c_str(), &st);
        if (fd < 0)
            continue;
        close(fd);
        if (st.st_size < 0 || uint64_t(st.st_size) > ROMSET_FOLDER_FILE_LIMIT)
            continue;
        src->entries.push_back({de->d_name, uint32_t(st.st_size), 0, -1, 0});
    }
    closedir(dir);
}

// Reads the file whole and opens it as a zip archive held in memory.
void open_archive(romset_source *src, const char *path)
{
    src->kind = ROMSET_SOURCE_ZIP;
    // Only a regular file can be an archive, and its size says at once whether
    // it can be held: an empty file is no archive, a huge one is never read.
    struct stat st;
    const int fd = open_regular(path, &st);
    if (fd < 0)
        return;
    if (st.st_size <= 0 || uint64_t(st.st_size) > ROMSET_READ_LIMIT) {
        close(fd);
        return;
    }
    bool read_ok = read_stream(fd, st, &src->archive, ROMSET_READ_LIMIT);
    close(fd);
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
        zip_uint64_t size = 0;
        // Members are held whole in memory: the same limit as for folder files.
        if (!zip_member_size(za, entry->zip_index, &size) || size > ROMSET_READ_LIMIT)
            return false;
        std::vector<uint8_t> heap(size);
        if (!zip_member_read(za, entry->zip_index, heap.data(), size))
            return false;
        *out = std::move(heap);
        return true;
    }
    struct stat st;
    const int fd = open_regular(folder_join(source->path, entry->name).c_str(), &st);
    if (fd < 0)
        return false;
    bool ok = read_stream(fd, st, out, ROMSET_READ_LIMIT);
    close(fd);
    if (!ok)
        out->clear();
    return ok;
}

namespace {

// Verification of a set already opened (see romset_verify).
bool verify_opened(int game, const romset_game *g, std::vector<romset_source> &sources, const char *path,
                   std::string *message, const romset_game **guess)
{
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

// The game's record and its opened set; null with the message set when
// either is missing.
const romset_game *open_for(int game, const char *path, std::vector<romset_source> *sources, std::string *message)
{
    const romset_game *g = romset_game_by_index(game);
    if (!g) {
        *message = "unknown game " + std::to_string(game);
        return nullptr;
    }
    *sources = romset_open(path);
    if (!(*sources)[0].ok) {
        *message = std::string("cannot open ") + (path ? path : "(none)");
        return nullptr;
    }
    return g;
}

} // namespace

bool romset_verify(int game, const char *path, std::string *message, const romset_game **guess)
{
    if (guess)
        *guess = nullptr;
    std::vector<romset_source> sources;
    const romset_game *g = open_for(game, path, &sources, message);
    return g && verify_opened(game, g, sources, path, message, guess);
}

namespace {

// Streams an entry's bytes into an image in 64 KiB pieces, without holding
// the whole file; false when it cannot be read (or outgrows the read limit).
bool stream_entry(romset_source *source, const romset_entry *entry, page_image_builder *image, uint64_t *count)
{
    *count = 0;
    if (entry->zip_index >= 0) {
        std::vector<uint8_t> buf(CHUNK);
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
    return read_pieces(folder_join(source->path, entry->name), ROMSET_READ_LIMIT, count,
                       [&](const uint8_t *p, size_t n) {
                           if (p)
                               page_image_append(image, p, n);
                           else
                               page_image_append_zeros(image, n);
                       });
}

// Reads an entry's bytes into dst; false when it cannot be read or does not
// hold exactly `size` bytes.
bool read_into(romset_source *source, const romset_entry *entry, uint8_t *dst, size_t size)
{
    if (entry->zip_index >= 0) {
        zip_t *za = source->zip_reader.get();
        if (!za)
            return false;
        zip_uint64_t member = 0;
        return zip_member_size(za, entry->zip_index, &member) && member == size &&
               zip_member_read(za, entry->zip_index, dst, size);
    }
    struct stat st;
    const int fd = open_regular(folder_join(source->path, entry->name).c_str(), &st);
    if (fd < 0)
        return false;
    size_t got = 0;
    bool ok = true;
    for (;;) {
        uint8_t extra;
        // Past the expected length one byte more is asked for: the file must end there.
        uint8_t *at = got < size ? dst + got : &extra;
        const ssize_t k = pread(fd, at, got < size ? size - got : 1, off_t(got));
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 || (k > 0 && got >= size))
            ok = false;
        if (k <= 0 || !ok)
            break;
        got += size_t(k);
    }
    close(fd);
    return ok && got == size;
}

// The row of the NAND image as it stands: a whole region, streamed into a page image.
bool whole_nand(const romset_file *row)
{
    return row->region == ROMSET_REGION_NAND && row->swap == 0 && row->offset == 0 && row->size == ROMSET_NAND_SIZE;
}

// The image of a NAND row from its entry, in shared pages: its erased
// stretches cost nothing and the flash's working copy shares the rest until
// written. With crc given it receives the CRC-32 of the bytes read. Null when
// the entry cannot be read or has another length; *begun false when no image
// could be set up at all.
std::shared_ptr<const page_image> stream_image(romset_source *src, const romset_entry *e, const romset_file *row,
                                               uint32_t *crc, bool *begun)
{
    page_image_builder image;
    image.take_crc = crc != nullptr;
    *begun = page_image_begin(&image, row->size);
    if (!*begun)
        return nullptr;
    uint64_t count = 0;
    if (!stream_entry(src, e, &image, &count) || count != row->size)
        return nullptr;
    if (crc)
        *crc = image.crc;
    return page_image_finish(&image);
}

// The three regions being filled: the program in the words it ends up in,
// the NAND image's bytes (only when it is not streamed) and the sound ROM.
struct region_set {
    romset_loaded *out;
    std::vector<uint8_t> nand;
    uint8_t *at(const romset_file *row)
    {
        if (row->region > 2 || uint64_t(row->offset) + row->size > region_sizes[row->region])
            return nullptr;
        if (row->region == ROMSET_REGION_PROGRAM)
            return reinterpret_cast<uint8_t *>(out->program.data()) + row->offset;
        if (row->region == ROMSET_REGION_SOUND)
            return out->sound.data() + row->offset;
        if (nand.empty())
            nand.assign(ROMSET_NAND_SIZE, 0xFF);
        return nand.data() + row->offset;
    }
};

// Swaps a row's bytes in place as its swap says: byte i takes the byte read at
// i ^ swap, or 0xFF when that lies past the file.
void swap_in_place(uint8_t *p, uint32_t size, uint32_t swap)
{
    if (swap == 1 && size % 2 == 0) {
        for (uint32_t i = 0; i < size; i += 2)
            std::swap(p[i], p[i + 1]);
        return;
    }
    for (uint32_t i = 0; i < size; i++) {
        const uint32_t j = i ^ swap;
        if (j >= size)
            p[i] = 0xFF;
        else if (i < j)
            std::swap(p[i], p[j]);
    }
}

} // namespace

bool romset_load(int game, const char *path, romset_loaded *out, std::string *message)
{
    out->game = game;
    out->program.clear();
    out->nand.clear();
    out->sound.clear();
    out->program_crc = 0;
    std::vector<romset_source> sources;
    const romset_game *g = open_for(game, path, &sources, message);
    if (!g)
        return false;

    // Every file is read straight into its place in a region that starts
    // filled with 0xFF (the rows of a region never overlap), as it stands;
    // the byte swaps follow once all are in. The program region is kept in
    // the 64-bit words the board reads, turned big-endian at the end.
    out->program.resize_dense(ROMSET_PROGRAM_REGION_SIZE / 8);
    std::memset(out->program.data(), 0xFF, ROMSET_PROGRAM_REGION_SIZE);
    out->sound.resize_dense(ROMSET_SOUND_SIZE);
    std::memset(out->sound.data(), 0xFF, ROMSET_SOUND_SIZE);
    region_set regions{out, {}};
    size_t rows = 0;
    while (g->files[rows].name)
        rows++;
    std::vector<uint8_t> placed(rows, 0);
    std::shared_ptr<const page_image> nand_image;
    size_t nand_row = rows; // the row nand_image was streamed from

    // A folder's files are read once: their CRC-32 is taken on the way in and
    // the verification below uses it. (A zip archive lists its members' CRCs,
    // and its reader checks them as the members are read after it.)
    for (size_t i = 0; i < rows; i++) {
        const romset_file *row = &g->files[i];
        romset_source *src = nullptr;
        romset_entry *e = romset_find(sources, row, &src);
        if (!e || e->zip_index >= 0 || e->crc_known || e->size != row->size)
            continue;
        uint32_t crc = 0;
        bool begun = false;
        if (whole_nand(row) && !nand_image) {
            nand_image = stream_image(src, e, row, &crc, &begun);
            if (!nand_image)
                continue;
            nand_row = i;
        } else {
            uint8_t *dst = regions.at(row);
            if (!dst || !read_into(src, e, dst, row->size))
                continue;
            crc = uint32_t(crc32_z(0, dst, row->size));
            placed[i] = 1;
        }
        e->crc32 = crc;
        e->crc_known = 1;
    }
    // A set that fails leaves no regions behind.
    auto fail = [out]() {
        out->program.clear();
        out->sound.clear();
        return false;
    };
    if (!verify_opened(game, g, sources, path, message, nullptr))
        return fail();

    for (size_t i = 0; i < rows; i++) {
        const romset_file *row = &g->files[i];
        if (i == nand_row)
            continue;
        romset_source *src = nullptr;
        romset_entry *e = romset_find(sources, row, &src);
        bool begun = false;
        if (e && whole_nand(row) && !nand_image) {
            nand_image = stream_image(src, e, row, nullptr, &begun);
            if (!nand_image && begun) {
                *message = std::string("cannot read ") + row->name;
                return fail();
            }
            if (nand_image)
                continue;
        }
        uint8_t *dst = regions.at(row);
        if (!placed[i] && (!e || !dst || !read_into(src, e, dst, row->size))) {
            *message = std::string("cannot read ") + row->name;
            return fail();
        }
        if (row->region == ROMSET_REGION_PROGRAM)
            out->program_crc = uint32_t(crc32_z(0, dst, row->size)); // as read, before the swap
        if (row->swap)
            swap_in_place(dst, row->size, row->swap);
        if (row->region == ROMSET_REGION_PROGRAM) {
            // Mirror the image to fill the region (a 2 MiB program is present twice).
            uint8_t *region = reinterpret_cast<uint8_t *>(out->program.data());
            for (uint64_t at = uint64_t(row->offset) + row->size; at + row->size <= ROMSET_PROGRAM_REGION_SIZE;
                 at += row->size)
                std::memcpy(region + at, dst, row->size);
        }
    }

    // Eight program bytes in memory order make one big-endian word.
    for (uint64_t &w : out->program) {
        uint8_t bytes[8];
        std::memcpy(bytes, &w, 8);
        uint64_t v = 0;
        for (int b = 0; b < 8; b++)
            v = (v << 8) | bytes[b];
        w = v;
    }
    if (nand_image)
        out->nand.view(nand_image, ROMSET_NAND_SIZE);
    else if (!regions.nand.empty())
        page_image_load(&out->nand, regions.nand.data(), regions.nand.size(), ROMSET_NAND_SIZE);
    else
        page_image_load(&out->nand, nullptr, 0, ROMSET_NAND_SIZE);
    return true;
}
