#include "frontend/fe_files.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Copies text whole or not at all: false (out empty) when it does not fit.
bool copy_whole(char *out, size_t size, const char *text)
{
    if (size == 0)
        return false;
    size_t n = std::strlen(text);
    if (n >= size) {
        out[0] = 0;
        return false;
    }
    std::memmove(out, text, n + 1);
    return true;
}

// Writes all of data to fd, resuming after partial writes and signals.
bool write_all(int fd, const void *data, size_t len)
{
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        len -= size_t(n);
    }
    return true;
}

// A rename onto path would put a file in place of whatever is there: only a
// file (or a link, which is replaced rather than followed) may be replaced,
// never a folder, a FIFO or a device node. False, logged, for anything else.
bool replaceable(const char *path)
{
    struct stat st;
    if (::lstat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        fe_log("%s is not a regular file: nothing was written", path);
        return false;
    }
    return true;
}

// Makes a finished rename survive a power cut. A failure here is not a
// failed write: the new file is already in place.
void sync_parent(const char *path)
{
    char dir[FE_MAX_PATH];
    if (!fe_path_dirname(path, dir, sizeof dir))
        return;
    int fd = ::open(dir[0] ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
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

bool fe_path_dirname(const char *path, char *out, size_t size)
{
    if (size == 0)
        return false;
    size_t n = std::strlen(path);
    size_t keep;
    if (n > 1 && is_sep(path[n - 1])) {
        keep = n - 1; // a path ending in a separator loses only that separator
    } else if (const char *sep = last_sep(path)) {
        size_t at = size_t(sep - path);
        if (at == 0)
            keep = 1; // the root itself
        else if (at == 2 && path[1] == ':')
            keep = 3; // keep "X:" and its separator
        else
            keep = at;
    } else {
        keep = 0;
    }
    if (keep >= size) {
        out[0] = 0;
        return false;
    }
    std::memmove(out, path, keep);
    out[keep] = 0;
    return true;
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

bool fe_real_path(const char *path, char *out, size_t size)
{
    char *resolved = realpath(path, nullptr);
    if (resolved) {
        bool fits = std::strlen(resolved) < size;
        if (fits)
            std::memcpy(out, resolved, std::strlen(resolved) + 1);
        std::free(resolved);
        if (fits)
            return true;
    }
    if (out == path)
        return std::strlen(path) < size;
    return copy_whole(out, size, path);
}

bool fe_make_dirs(const char *path)
{
    char buf[FE_MAX_PATH];
    if (!copy_whole(buf, sizeof buf, path)) {
        fe_log("cannot create folder %.200s...: the path is too long", path);
        return false;
    }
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
    // O_NONBLOCK: opening a FIFO must not wait for a writer before the type
    // check below turns it away.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || uint64_t(st.st_size) >= SIZE_MAX) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    size_t size = size_t(st.st_size);
    char *data = static_cast<char *>(std::malloc(size + 1));
    size_t got = 0;
    while (data && got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // an error, or the file shrank while it was read
        got += size_t(n);
    }
    ::close(fd);
    if (!data)
        return nullptr;
    if (got != size) {
        std::free(data);
        errno = EIO;
        return nullptr;
    }
    data[size] = 0;
    if (len)
        *len = size;
    return data;
}

bool fe_write_file_atomic(const char *path, const void *data, size_t len)
{
    if (!path || !path[0]) {
        fe_log("cannot write a file without a name");
        return false;
    }
    char tmp[FE_MAX_PATH];
    int n = std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (n < 0 || size_t(n) >= sizeof tmp) {
        fe_log("cannot write %.200s...: the path is too long", path);
        return false;
    }
    if (!replaceable(path))
        return false;
    // A temporary of this name is a leftover of a write that was cut short.
    // unlink removes a file or a link, never what a link points at and never
    // a folder; O_EXCL then refuses whatever took its place meanwhile, and
    // O_NOFOLLOW keeps a link planted there from redirecting the data.
    ::unlink(tmp);
    int fd = ::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        fe_log("cannot write %s: %s: %s", path, tmp, std::strerror(errno));
        return false;
    }
    // The data must be on the disk before the rename makes it the target,
    // else a power cut could leave an empty or partial file under its name.
    bool ok = write_all(fd, data, len) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(tmp, path) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp);
        fe_log("cannot write %s: %s", path, std::strerror(err));
        return false;
    }
    sync_parent(path);
    return true;
}

bool fe_keep_copy(const char *path, const char *copy, bool *kept)
{
    if (kept)
        *kept = false;
    char temporary[FE_MAX_PATH + 16];
    const int n = std::snprintf(temporary, sizeof temporary, "%s.tmp", copy);
    if (n < 0 || size_t(n) >= sizeof temporary) {
        fe_log("cannot write %.200s...: the path is too long", copy);
        return false;
    }
    ::unlink(temporary);
    if (::link(path, temporary) == 0) {
        if (!replaceable(copy)) {
            ::unlink(temporary);
            return false;
        }
        if (std::rename(temporary, copy) == 0) {
            if (kept)
                *kept = true;
            return true;
        }
        ::unlink(temporary);
    }
    size_t length = 0;
    char *old = fe_read_file(path, &length);
    if (!old)
        return true;
    const bool ok = fe_write_file_atomic(copy, old, length);
    std::free(old);
    if (kept)
        *kept = ok;
    return ok;
}

bool fe_home_dir(char *out, size_t size)
{
    const char *home = std::getenv("HOME");
    if (!home) {
        if (size > 0)
            out[0] = 0;
        return false;
    }
    return copy_whole(out, size, home);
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
        if (!fe_path_join(full, sizeof full, path, de->d_name))
            continue; // never stat a cut path: it names something else
        // Only folders and regular files: a FIFO or a device chosen as a file
        // would be opened by whoever takes the choice.
        struct stat st;
        if (stat(full, &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            continue;
        if (count == cap) {
            fe_dir_entry *grown = static_cast<fe_dir_entry *>(std::realloc(list, sizeof(fe_dir_entry) * cap * 2));
            if (!grown)
                break;
            list = grown;
            cap *= 2;
        }
        std::snprintf(list[count].name, sizeof list[count].name, "%s", de->d_name);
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
        if (copy_whole(list[count].name, sizeof list[count].name, home))
            list[count++].is_dir = 1;
    }
    for (const char *place : {"/", "/run/media", "/media", "/mnt", "/home"}) {
        if (fe_is_dir(place)) {
            copy_whole(list[count].name, sizeof list[count].name, place);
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
    // Never through a link planted under the log's name (O_NOFOLLOW), and
    // never into anything but a regular file: O_NONBLOCK keeps a FIFO's open
    // from waiting for a reader, and the type is checked on what was opened.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    bool regular = true;
    if (fd < 0) {
        regular = !(errno == ELOOP || errno == EISDIR || errno == ENXIO);
    } else {
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            regular = false;
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        fe_log_file = fdopen(fd, "w");
        if (!fe_log_file)
            ::close(fd);
    }
    if (!regular)
        fe_log("%s is a link or not a regular file: it is left alone and the log goes to standard error only", path);
}

void fe_log_close()
{
    if (fe_log_file)
        std::fclose(fe_log_file);
    fe_log_file = nullptr;
}
