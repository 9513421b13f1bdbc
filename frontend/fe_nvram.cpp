// NVRAM files: the board's NVRAM blob, stored byte for byte per version and
// ROM revision, written when it first exists and whenever the board reports a
// change, handed back to the adapter after a boot.
#include "frontend/fe_nvram.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "frontend/fe_app.h"

namespace {

// Room for the largest blob an adapter can hand out, so a blob is never cut.
// The pages are only touched as far as a blob reaches.
uint8_t fe_nvram_buffer[FE_NVRAM_BLOB_MAX];

// The NVRAM file the last boot could not use ("" when it used its file or
// there was none). The flag belongs to that file alone: a boot sets or
// clears it, and a save of another version's or revision's file ignores it.
char refused_path[FE_MAX_PATH];

// Before a refused file is first replaced, its bytes are kept beside it as
// "<name>.bad" (replacing an older one). False when they could not be kept:
// the file is then not replaced either.
bool keep_refused(const char *path)
{
    if (!refused_path[0] || std::strcmp(refused_path, path) != 0)
        return true;
    struct stat st;
    if (lstat(path, &st) != 0) {
        refused_path[0] = 0; // gone meanwhile: nothing to keep
        return true;
    }
    char bad[FE_MAX_PATH + 8];
    std::snprintf(bad, sizeof bad, "%s.bad", path);
    bool kept = false;
    if (!fe_keep_copy(path, bad, &kept) || !kept) {
        fe_log("NVRAM file %s was not usable and could not be kept as %s: it stays as it is and the NVRAM is not saved",
               path, bad);
        return false;
    }
    fe_log("NVRAM file %s was not usable; kept as %s", path, bad);
    refused_path[0] = 0;
    return true;
}

// Notes the file as one the boot could not use.
void refuse(const char *path) { std::snprintf(refused_path, sizeof refused_path, "%s", path); }

} // namespace

bool fe_nvram_path(char *path, size_t size)
{
    const fe_adapter &a = *fe_app.adapter;
    char name[128];
    const uint32_t fingerprint = a.rom_fingerprint ? a.rom_fingerprint() : 0;
    std::snprintf(name, sizeof name, "%s-%08X.nv", a.id ? a.id : "", unsigned(fingerprint));
    return fe_app.nvram_dir[0] && fe_path_join(path, size, fe_app.nvram_dir, name);
}

void fe_nvram_save()
{
    const fe_adapter &a = *fe_app.adapter;
    if (!a.get_nvram || !fe_app.rom_loaded)
        return;
    char path[FE_MAX_PATH];
    if (!fe_nvram_path(path, sizeof path))
        return;
    if (fe_is_file(path) && !(a.nvram_changed && a.nvram_changed()))
        return;
    const size_t size = a.get_nvram(fe_nvram_buffer, sizeof fe_nvram_buffer);
    if (size == 0 || size > sizeof fe_nvram_buffer)
        return;
    if (!fe_is_dir(fe_app.nvram_dir))
        fe_make_dirs(fe_app.nvram_dir);
    if (!keep_refused(path))
        return;
    if (!fe_write_file_atomic(path, fe_nvram_buffer, size))
        fe_log("NVRAM save failed: %s", path);
}

void fe_nvram_restore()
{
    refused_path[0] = 0;
    const fe_adapter &a = *fe_app.adapter;
    if (!a.set_nvram)
        return;
    char path[FE_MAX_PATH];
    if (!fe_nvram_path(path, sizeof path))
        return;
    struct stat st;
    if (stat(path, &st) != 0)
        return; // no file yet: a fresh NVRAM, nothing to report
    if (!S_ISREG(st.st_mode)) {
        fe_log("NVRAM file %s ignored (not a regular file)", path);
        return;
    }
    const uint64_t stated = uint64_t(st.st_size);
    if (stated > uint64_t(FE_NVRAM_BLOB_MAX)) {
        fe_log("NVRAM file %s ignored (unexpected size %llu)", path, static_cast<unsigned long long>(stated));
        refuse(path);
        return;
    }
    size_t size = 0;
    char *data = fe_read_file(path, &size);
    if (!data) {
        fe_log("NVRAM file %s could not be read; the game starts with fresh NVRAM", path);
        refuse(path);
        return;
    }
    if (uint64_t(size) > uint64_t(FE_NVRAM_BLOB_MAX)) { // replaced since the stat
        fe_log("NVRAM file %s ignored (unexpected size %zu)", path, size);
        refuse(path);
    } else if (a.set_nvram(reinterpret_cast<const uint8_t *>(data), size)) {
        fe_log("NVRAM restored from %s", path);
    } else {
        fe_log("NVRAM file %s ignored (unexpected size %zu)", path, size);
        refuse(path);
    }
    std::free(data);
}
