#include "frontend/fe_files.h"

#include <cstdarg>
#include <climits>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

FILE *fe_log_file;

bool is_sep(char c) { return c == '/' || c == '\\'; }

const char *last_sep(const char *path)
{
    const char *found = nullptr;
    for (const char *p = path; *p; p++)
        if (is_sep(*p))
            found = p;
    return found;
}

void copy_text(char *out, size_t size, const char *text)
{
    if (size == 0)
        return;
    std::snprintf(out, size, "%s", text);
}

} // namespace

char fe_path_separator() { return '/'; }

bool fe_path_join(char *out, size_t size, const char *dir, const char *name)
{
    size_t n = std::strlen(dir);
    int written = (n > 0 && is_sep(dir[n - 1])) ? std::snprintf(out, size, "%s%s", dir, name)
                                                : std::snprintf(out, size, "%s%c%s", dir, fe_path_separator(), name);
    return written >= 0 && size_t(written) < size;
}

const char *fe_path_basename(const char *path)
{
    const char *sep = last_sep(path);
    return sep ? sep + 1 : path;
}

void fe_path_dirname(const char *path, char *out, size_t size)
{
    if (size == 0)
        return;
    char buf[FE_MAX_PATH];
    copy_text(buf, sizeof buf, path);
    size_t n = std::strlen(buf);
    // A path ending in a separator loses only that separator.
    if (n > 1 && is_sep(buf[n - 1])) {
        buf[n - 1] = 0;
        copy_text(out, size, buf);
        return;
    }
    const char *sep = last_sep(buf);
    if (!sep) {
        out[0] = 0;
        return;
    }
    size_t at = size_t(sep - buf);
    if (at == 0)
        buf[1] = 0; // the root itself
    else if (at == 2 && buf[1] == ':')
        buf[3] = 0; // keep "X:" and its separator
    else
        buf[at] = 0;
    copy_text(out, size, buf);
}

bool fe_is_file(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool fe_is_dir(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void fe_real_path(const char *path, char *out, size_t size)
{
    char resolved[PATH_MAX];
    if (realpath(path, resolved))
        copy_text(out, size, resolved);
    else if (out != path)
        copy_text(out, size, path);
}

bool fe_make_dirs(const char *path)
{
    char buf[FE_MAX_PATH];
    copy_text(buf, sizeof buf, path);
    size_t n = std::strlen(buf);
    while (n > 1 && is_sep(buf[n - 1]))
        buf[--n] = 0;
    for (size_t i = 1; i < n; i++) {
        if (!is_sep(buf[i]) || (i == 2 && buf[1] == ':'))
            continue;
        char saved = buf[i];
        buf[i] = 0;
        if (!fe_is_dir(buf))
            mkdir(buf, 0755);
        buf[i] = saved;
    }
    if (fe_is_dir(buf) || mkdir(buf, 0755) == 0)
        return true;
    return fe_is_dir(buf);
}

char *fe_read_file(const char *path, size_t *len)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    char *data = nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    if (size >= 0 && std::fseek(f, 0, SEEK_SET) == 0)
        data = static_cast<char *>(std::malloc(size_t(size) + 1));
    if (data && std::fread(data, 1, size_t(size), f) != size_t(size)) {
        std::free(data);
        data = nullptr;
    }
    std::fclose(f);
    if (!data)
        return nullptr;
    data[size] = 0;
    if (len)
        *len = size_t(size);
    return data;
}

bool fe_write_file_atomic(const char *path, const void *data, size_t len)
{
    char tmp[FE_MAX_PATH];
    int n = std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (n < 0 || size_t(n) >= sizeof tmp)
        return false;
    FILE *f = std::fopen(tmp, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, len, f) == len;
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp, path) != 0) {
        std::remove(tmp);
        return false;
    }
    return true;
}

bool fe_home_dir(char *out, size_t size)
{
    const char *home = std::getenv("HOME");
    if (!home)
        return false;
    copy_text(out, size, home);
    return true;
}

int fe_dir_entry_compare(const void *a, const void *b)
{
    const fe_dir_entry *x = static_cast<const fe_dir_entry *>(a);
    const fe_dir_entry *y = static_cast<const fe_dir_entry *>(b);
    if (x->is_dir != y->is_dir)
        return x->is_dir ? -1 : 1;
    return strcasecmp(x->name, y->name);
}

int fe_list_dir(const char *path, fe_dir_entry **entries)
{
    int cap = 64, count = 0;
    fe_dir_entry *list = static_cast<fe_dir_entry *>(std::malloc(sizeof(fe_dir_entry) * cap));
    DIR *dir = list ? opendir(path) : nullptr;
    if (!dir) {
        std::free(list);
        return -1;
    }
    while (struct dirent *de = readdir(dir)) {
        if (de->d_name[0] == '.')
            continue;
        char full[FE_MAX_PATH];
        fe_path_join(full, sizeof full, path, de->d_name);
        struct stat st;
        if (stat(full, &st) != 0)
            continue;
        if (count == cap) {
            fe_dir_entry *grown = static_cast<fe_dir_entry *>(std::realloc(list, sizeof(fe_dir_entry) * cap * 2));
            if (!grown)
                break;
            list = grown;
            cap *= 2;
        }
        copy_text(list[count].name, sizeof list[count].name, de->d_name);
        list[count].is_dir = S_ISDIR(st.st_mode) ? 1 : 0;
        count++;
    }
    closedir(dir);
    std::qsort(list, size_t(count), sizeof(fe_dir_entry), fe_dir_entry_compare);
    *entries = list;
    return count;
}

int fe_list_places(fe_dir_entry **entries)
{
    fe_dir_entry *list = static_cast<fe_dir_entry *>(std::calloc(32, sizeof(fe_dir_entry)));
    if (!list)
        return -1;
    int count = 0;
    if (const char *home = std::getenv("HOME")) {
        copy_text(list[count].name, sizeof list[count].name, home);
        list[count++].is_dir = 1;
    }
    for (const char *place : {"/", "/run/media", "/media", "/mnt", "/home"}) {
        if (fe_is_dir(place)) {
            copy_text(list[count].name, sizeof list[count].name, place);
            list[count++].is_dir = 1;
        }
    }
    *entries = list;
    return count;
}

void fe_log(const char *fmt, ...)
{
    char message[2048];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);

    char stamp[16];
    std::time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);

    std::fprintf(stderr, "[%s] %s\n", stamp, message);
    if (fe_log_file) {
        std::fprintf(fe_log_file, "[%s] %s\n", stamp, message);
        std::fflush(fe_log_file);
    }
}

void fe_log_open(const char *path)
{
    fe_log_close();
    fe_log_file = std::fopen(path, "w");
}

void fe_log_close()
{
    if (fe_log_file)
        std::fclose(fe_log_file);
    fe_log_file = nullptr;
}
