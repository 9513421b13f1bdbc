#include "frontend/fe_ini.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FIRST_CAPACITY = 64;
constexpr char HEADER[] = "# Settings written by the frontend. Safe to edit while the game is closed.\n";

// Copies at most size - 1 bytes of text and a NUL.
template <size_t N> void copy_cut(char (&out)[N], const char *text, size_t length)
{
    size_t n = length < N - 1 ? length : N - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

template <size_t N> void copy_cut(char (&out)[N], const char *text) { copy_cut(out, text, std::strlen(text)); }

bool has_line_break(const char *text) { return std::strpbrk(text, "\r\n") != nullptr; }

int find(const fe_ini *ini, const char *section, const char *key)
{
    // Compare the names as they would be stored.
    char s[sizeof(fe_ini_entry::section)], k[sizeof(fe_ini_entry::key)];
    copy_cut(s, section);
    copy_cut(k, key);
    for (int i = 0; i < ini->count; i++)
        if (std::strcmp(ini->entries[i].section, s) == 0 && std::strcmp(ini->entries[i].key, k) == 0)
            return i;
    return -1;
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
    if (value_end - value_begin > int(sizeof(fe_ini_entry::value) - 1))
        value_end = value_begin + sizeof(fe_ini_entry::value) - 1;
    while (value_end > value_begin && is_space(value_end[-1]))
        value_end--;
    char value[sizeof(fe_ini_entry::value)];
    copy_cut(value, value_begin, size_t(value_end - value_begin));
    fe_ini_set(ini, section, key, value);
}

} // namespace

void fe_ini_clear(fe_ini *ini)
{
    std::free(ini->entries);
    ini->entries = nullptr;
    ini->count = 0;
    ini->capacity = 0;
}

void fe_ini_parse(fe_ini *ini, const char *text, size_t length)
{
    const char *end = static_cast<const char *>(std::memchr(text, 0, length));
    if (!end)
        end = text + length;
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
    int at = find(ini, section, key);
    if (at >= 0) {
        copy_cut(ini->entries[at].value, value);
        return true;
    }
    if (ini->count == ini->capacity) {
        if (ini->capacity > INT32_MAX / 2)
            return false;
        int32_t capacity = ini->capacity ? ini->capacity * 2 : FIRST_CAPACITY;
        void *grown = std::realloc(ini->entries, sizeof(fe_ini_entry) * size_t(capacity));
        if (!grown)
            return false;
        ini->entries = static_cast<fe_ini_entry *>(grown);
        ini->capacity = capacity;
    }
    fe_ini_entry &e = ini->entries[ini->count++];
    copy_cut(e.section, section);
    copy_cut(e.key, key);
    copy_cut(e.value, value);
    return true;
}

const char *fe_ini_get(const fe_ini *ini, const char *section, const char *key)
{
    int at = find(ini, section, key);
    return at >= 0 ? ini->entries[at].value : nullptr;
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
    // The exact size first, so that the text is built in one allocation.
    size_t size = sizeof HEADER - 1;
    for (int i = 0; i < ini->count; i++) {
        const fe_ini_entry &e = ini->entries[i];
        size += std::strlen(e.key) + 3 + std::strlen(e.value) + 1; // "%s = %s\n"
        bool first = true;
        for (int j = 0; j < i && first; j++)
            first = std::strcmp(ini->entries[j].section, e.section) != 0;
        if (first)
            size += std::strlen(e.section) + 4; // "\n[%s]\n"
    }
    char *text = static_cast<char *>(std::malloc(size + 1));
    if (!text)
        return nullptr;
    char *out = text;
    auto put = [&out](const char *s) {
        size_t n = std::strlen(s);
        std::memcpy(out, s, n);
        out += n;
    };
    put(HEADER);
    // Sections in the order of their first entry; each one's entries in order.
    for (int i = 0; i < ini->count; i++) {
        const char *section = ini->entries[i].section;
        bool first = true;
        for (int j = 0; j < i && first; j++)
            first = std::strcmp(ini->entries[j].section, section) != 0;
        if (!first)
            continue;
        put("\n[");
        put(section);
        put("]\n");
        for (int j = i; j < ini->count; j++) {
            const fe_ini_entry &e = ini->entries[j];
            if (std::strcmp(e.section, section) != 0)
                continue;
            put(e.key);
            put(" = ");
            put(e.value);
            put("\n");
        }
    }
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
