#include "frontend/fe_ini.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/random.h>

namespace {

constexpr int FIRST_CAPACITY = 64;
constexpr int32_t FIRST_INDEX_SIZE = 128;
constexpr char HEADER[] = "# Settings written by the frontend. Safe to edit while the game is closed.\n";

// Copies at most size - 1 bytes of text and a NUL.
template <size_t N> void copy_cut(char (&out)[N], const char *text, size_t length)
{
    size_t n = length < N - 1 ? length : N - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

template <size_t N> void copy_cut(char (&out)[N], const char *text) { copy_cut(out, text, std::strlen(text)); }

// A copy of the value, cut to FE_INI_VALUE_MAX bytes; null when memory is short.
char *copy_value(const char *text)
{
    size_t n = std::strlen(text);
    n = n < FE_INI_VALUE_MAX ? n : FE_INI_VALUE_MAX;
    char *out = static_cast<char *>(std::malloc(n + 1));
    if (out) {
        std::memcpy(out, text, n);
        out[n] = 0;
    }
    return out;
}

bool has_line_break(const char *text) { return std::strpbrk(text, "\r\n") != nullptr; }

// The names as they are stored: cut to their fields.
struct names {
    char section[sizeof(fe_ini_entry::section)];
    char key[sizeof(fe_ini_entry::key)];
    names(const char *s, const char *k)
    {
        copy_cut(section, s);
        copy_cut(key, k);
    }
};

// A seed of this process's own, so that a file cannot be made whose names
// all land on the same places of the index.
uint64_t hash_seed()
{
    static const uint64_t seed = [] {
        uint64_t v = 0;
        if (getrandom(&v, sizeof v, GRND_NONBLOCK) != ssize_t(sizeof v)) {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            v = uint64_t(t.tv_sec) * 1000000007u ^ uint64_t(t.tv_nsec) ^ uint64_t(uintptr_t(&v));
        }
        return v;
    }();
    return seed;
}

uint64_t hash_bytes(uint64_t h, const char *text)
{
    for (const char *p = text; *p; p++)
        h = (h ^ uint8_t(*p)) * 0x100000001B3u;
    return h * 0x100000001B3u; // and the NUL after it, which no name holds
}

uint32_t hash_names(const char *section, const char *key)
{
    uint64_t h = hash_bytes(hash_bytes(hash_seed() ^ 0xCBF29CE484222325u, section), key);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    h ^= h >> 33;
    return uint32_t(h);
}

// The place of the pair in the index: the one that holds it, or the free
// one where it belongs. The index must exist.
int32_t probe(const fe_ini *ini, uint32_t hash, const names &n)
{
    const uint32_t mask = uint32_t(ini->index_size) - 1;
    for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
        const fe_ini_slot &slot = ini->index[at];
        if (slot.entry == 0)
            return int32_t(at);
        const fe_ini_entry &e = ini->entries[slot.entry - 1];
        if (slot.hash == hash && std::strcmp(e.key, n.key) == 0 && std::strcmp(e.section, n.section) == 0)
            return int32_t(at);
    }
}

// The entry of the pair, or null.
fe_ini_entry *find(const fe_ini *ini, const names &n, uint32_t hash)
{
    if (ini->index_size == 0)
        return nullptr;
    const fe_ini_slot &slot = ini->index[probe(ini, hash, n)];
    return slot.entry ? &ini->entries[slot.entry - 1] : nullptr;
}

// Room in the index for `count` entries; false when memory is short (the
// index is then as it was).
bool index_reserve(fe_ini *ini, int32_t count)
{
    if (int64_t(ini->index_size) >= 2 * int64_t(count))
        return true;
    int64_t size = ini->index_size ? ini->index_size : FIRST_INDEX_SIZE;
    while (size < 2 * int64_t(count))
        size *= 2;
    if (size > INT32_MAX)
        return false;
    fe_ini_slot *index = static_cast<fe_ini_slot *>(std::calloc(size_t(size), sizeof(fe_ini_slot)));
    if (!index)
        return false;
    const uint32_t mask = uint32_t(size) - 1;
    for (int32_t i = 0; i < ini->index_size; i++) {
        const fe_ini_slot &slot = ini->index[i];
        if (slot.entry == 0)
            continue;
        uint32_t at = slot.hash & mask;
        while (index[at].entry != 0)
            at = (at + 1) & mask;
        index[at] = slot;
    }
    std::free(ini->index);
    ini->index = index;
    ini->index_size = int32_t(size);
    return true;
}

// fe_ini_set without its check of the text: what the file held is kept as
// read. A line of the file ends at its line feed, so no name or value read
// from it holds one; a carriage return inside it is written back as it was.
bool store(fe_ini *ini, const char *section, const char *key, const char *value)
{
    const names n(section, key);
    const uint32_t hash = hash_names(n.section, n.key);
    char *copy = copy_value(value);
    if (!copy)
        return false;
    if (fe_ini_entry *e = find(ini, n, hash)) {
        std::free(e->value);
        e->value = copy;
        return true;
    }
    bool room = ini->count < INT32_MAX && index_reserve(ini, ini->count + 1);
    if (room && ini->count == ini->capacity) {
        void *grown = nullptr;
        if (ini->capacity <= INT32_MAX / 2) {
            const int32_t capacity = ini->capacity ? ini->capacity * 2 : FIRST_CAPACITY;
            grown = std::realloc(ini->entries, sizeof(fe_ini_entry) * size_t(capacity));
            if (grown) {
                ini->entries = static_cast<fe_ini_entry *>(grown);
                ini->capacity = capacity;
            }
        }
        room = grown != nullptr;
    }
    if (!room) {
        std::free(copy);
        return false;
    }
    fe_ini_entry &e = ini->entries[ini->count++];
    copy_cut(e.section, n.section);
    copy_cut(e.key, n.key);
    e.value = copy;
    ini->index[probe(ini, hash, n)] = {hash, ini->count};
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One line of the file, [begin, end) without its "\n".
void parse_line(fe_ini *ini, char *section, size_t section_size, const char *begin, const char *end)
{
    while (begin < end && is_blank(*begin))
        begin++;
    while (end > begin && is_space(end[-1]))
        end--;
    if (begin == end || *begin == '#' || *begin == ';')
        return;
    if (*begin == '[') {
        const char *close = static_cast<const char *>(std::memchr(begin, ']', size_t(end - begin)));
        if (!close)
            return; // the previous section stays in force
        size_t n = size_t(close - begin - 1);
        if (n > section_size - 1)
            n = section_size - 1;
        std::memcpy(section, begin + 1, n);
        section[n] = 0;
        return;
    }
    const char *eq = static_cast<const char *>(std::memchr(begin, '=', size_t(end - begin)));
    if (!eq)
        return;
    // The key is cut before it is trimmed, as the store's field allows.
    const char *key_begin = begin, *key_end = eq;
    if (key_end - key_begin > int(sizeof(fe_ini_entry::key) - 1))
        key_end = key_begin + sizeof(fe_ini_entry::key) - 1;
    while (key_begin < key_end && is_blank(*key_begin))
        key_begin++;
    while (key_end > key_begin && is_space(key_end[-1]))
        key_end--;
    char key[sizeof(fe_ini_entry::key)];
    copy_cut(key, key_begin, size_t(key_end - key_begin));

    const char *value_begin = eq + 1;
    while (value_begin < end && is_blank(*value_begin))
        value_begin++;
    // A cut can leave blanks at the new end; they go too, or the value would
    // read back shorter than it was saved.
    const char *value_end = end;
    if (value_end - value_begin > int(FE_INI_VALUE_MAX))
        value_end = value_begin + FE_INI_VALUE_MAX;
    while (value_end > value_begin && is_space(value_end[-1]))
        value_end--;
    char value[FE_INI_VALUE_MAX + 1];
    copy_cut(value, value_begin, size_t(value_end - value_begin));
    store(ini, section, key, value);
}

} // namespace

void fe_ini_clear(fe_ini *ini)
{
    for (int32_t i = 0; i < ini->count; i++)
        std::free(ini->entries[i].value);
    std::free(ini->entries);
    std::free(ini->index);
    ini->entries = nullptr;
    ini->count = 0;
    ini->capacity = 0;
    ini->index = nullptr;
    ini->index_size = 0;
}

void fe_ini_parse(fe_ini *ini, const char *text, size_t length)
{
    const char *end = static_cast<const char *>(std::memchr(text, 0, length));
    if (!end)
        end = text + length;
    // An editor may begin the file with UTF-8's byte-order mark; it is no
    // part of the first line (and is not written back).
    if (end - text >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        text += 3;
    char section[sizeof(fe_ini_entry::section)] = "";
    for (const char *line = text; line < end;) {
        const char *eol = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        const char *next = eol ? eol + 1 : end;
        parse_line(ini, section, sizeof section, line, eol ? eol : end);
        line = next;
    }
}

bool fe_ini_load(fe_ini *ini, const char *path)
{
    size_t length = 0;
    char *text = fe_read_file(path, &length);
    if (!text)
        return false;
    fe_ini_parse(ini, text, length);
    std::free(text);
    return true;
}

bool fe_ini_set(fe_ini *ini, const char *section, const char *key, const char *value)
{
    if (!section || !key || !value)
        return false;
    // A line break would end the line early in the file and let the rest of
    // the text pose as keys and sections of its own.
    if (has_line_break(section) || has_line_break(key) || has_line_break(value))
        return false;
    return store(ini, section, key, value);
}

const char *fe_ini_get(const fe_ini *ini, const char *section, const char *key)
{
    if (!section || !key)
        return nullptr;
    const names n(section, key);
    const fe_ini_entry *e = find(ini, n, hash_names(n.section, n.key));
    return e ? e->value : nullptr;
}

int32_t fe_ini_get_int(const fe_ini *ini, const char *section, const char *key, int32_t fallback)
{
    const char *value = fe_ini_get(ini, section, key);
    if (!value || !value[0])
        return fallback;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(value, &end, 0);
    if (end == value)
        return fallback;
    // Beyond the range a number cannot have been meant as written; the
    // nearest end of the range lets the callers' clamps settle it.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

void fe_ini_set_int(fe_ini *ini, const char *section, const char *key, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    fe_ini_set(ini, section, key, text);
}

char *fe_ini_format(const fe_ini *ini, size_t *length)
{
    // Sections in the order of their first entry, each one's entries in
    // order: the entries are chained section by section. first[] holds the
    // first entry of each section, next[] the entry after each one in its
    // section (-1: the last); a table of the sections met so far holds the
    // latest entry of each.
    const int32_t n = ini->count;
    size_t table_size = 16;
    while (table_size < 2 * size_t(n))
        table_size *= 2;
    int32_t *links = static_cast<int32_t *>(std::malloc(sizeof(int32_t) * (2 * size_t(n) + 1)));
    fe_ini_slot *table = static_cast<fe_ini_slot *>(std::calloc(table_size, sizeof(fe_ini_slot)));
    if (!links || !table) {
        std::free(links);
        std::free(table);
        return nullptr;
    }
    int32_t *first = links, *next = links + n, sections = 0;
    // The exact size as well, so that the text is built in one allocation.
    size_t size = sizeof HEADER - 1;
    const size_t mask = table_size - 1;
    for (int32_t i = 0; i < n; i++) {
        const fe_ini_entry &e = ini->entries[i];
        size += std::strlen(e.key) + 3 + std::strlen(e.value) + 1; // "%s = %s\n"
        next[i] = -1;
        const uint32_t hash = hash_names(e.section, "");
        size_t at = hash & mask;
        while (table[at].entry &&
               (table[at].hash != hash || std::strcmp(ini->entries[table[at].entry - 1].section, e.section) != 0))
            at = (at + 1) & mask;
        if (table[at].entry) {
            next[table[at].entry - 1] = i;
        } else {
            first[sections++] = i;
            size += std::strlen(e.section) + 4; // "\n[%s]\n"
        }
        table[at] = {hash, i + 1};
    }
    std::free(table);
    char *text = static_cast<char *>(std::malloc(size + 1));
    if (!text) {
        std::free(links);
        return nullptr;
    }
    char *out = text;
    auto put = [&out](const char *t) {
        size_t len = std::strlen(t);
        std::memcpy(out, t, len);
        out += len;
    };
    put(HEADER);
    for (int32_t k = 0; k < sections; k++) {
        put("\n[");
        put(ini->entries[first[k]].section);
        put("]\n");
        for (int32_t j = first[k]; j >= 0; j = next[j]) {
            const fe_ini_entry &e = ini->entries[j];
            put(e.key);
            put(" = ");
            put(e.value);
            put("\n");
        }
    }
    std::free(links);
    *out = 0;
    if (length)
        *length = size_t(out - text);
    return text;
}

bool fe_ini_save(const fe_ini *ini, const char *path)
{
    size_t length = 0;
    char *text = fe_ini_format(ini, &length);
    if (!text)
        return false;
    bool ok = fe_write_file_atomic(path, text, length);
    std::free(text);
    return ok;
}
