// Paths, whole-file reads, atomic writes, folder listings and the log.
// Paths are NUL-terminated byte strings; "/" and "\" both separate when a
// path is taken apart, "/" is used when one is put together. No routine here
// ever works on a path it had to cut to fit a buffer: it fails instead.
#pragma once

#include <cstddef>

constexpr int FE_MAX_PATH = 2048;

struct fe_dir_entry {
    char name[512];
    int is_dir;
};

char fe_path_separator();
// "%s%s" when dir ends in a separator, else "%s/%s"; false when the result was cut.
bool fe_path_join(char *out, size_t size, const char *dir, const char *name);
const char *fe_path_basename(const char *path);
// The parent folder; false (out empty) when it does not fit in out. out may
// be path itself.
bool fe_path_dirname(const char *path, char *out, size_t size);
bool fe_is_file(const char *path);
bool fe_is_dir(const char *path);
// The resolved path, else a copy of path (nothing to do when out is path).
// False, with out empty, when neither fits in out.
bool fe_real_path(const char *path, char *out, size_t size);
bool fe_make_dirs(const char *path);
// The whole of a regular file plus a NUL byte (malloc'd, the caller frees),
// or null with errno set. Folders, FIFOs and devices are refused without
// reading them.
char *fe_read_file(const char *path, size_t *len);
// Writes through "<path>.tmp", flushed to the disk, and a rename: the target
// is the old file or the new one, even after a power cut. A target that is
// there must be a regular file or a link (the link itself is replaced);
// anything else is refused before anything is written. On failure the
// reason is logged, the target is untouched and no temporary stays behind.
bool fe_write_file_atomic(const char *path, const void *data, size_t len);
// Keeps the present bytes of path as `copy`, replacing an older copy: a
// second name for the same file where one can be made (a faithful copy of a
// file that is only ever replaced by a rename, never written in place), else
// an atomic write of its bytes. False when the copy could not be written;
// true when it was, and when there is nothing to keep (no file, or none that
// can be read). A copy's name taken by anything but a file or a link (a
// folder, a FIFO) is never replaced: false. *kept, when given, says whether a
// copy was made.
bool fe_keep_copy(const char *path, const char *copy, bool *kept);
// HOME; false (out empty) when it is unset or does not fit.
bool fe_home_dir(char *out, size_t size);
// The folders and regular files of a folder, by name (links are followed;
// names starting with "." are left out): the entry count (the array is
// malloc'd, the caller frees it), or -1.
int fe_list_dir(const char *path, fe_dir_entry **entries);
int fe_dir_entry_compare(const void *a, const void *b);
int fe_list_places(fe_dir_entry **entries);

void fe_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void fe_log_open(const char *path);
void fe_log_close();
