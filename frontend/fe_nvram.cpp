// NVRAM files: the board's NVRAM blob, stored byte for byte per version and
// ROM revision, written when it first exists and whenever the board reports a
// change, handed back to the adapter after a boot.
#include "frontend/fe_nvram.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "frontend/fe_app.h"

namespace {

// Room for the largest blob an adapter can hand out, so a blob is never cut.
// The pages are only touched as far as a blob reaches.
uint8_t fe_nvram_buffer[FE_NVRAM_BLOB_MAX];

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
    if (!fe_write_file_atomic(path, fe_nvram_buffer, size))
        fe_log("NVRAM save failed: %s", path);
}

void fe_nvram_restore()
{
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
        return;
    }
    size_t size = 0;
    char *data = fe_read_file(path, &size);
    if (!data) {
        fe_log("NVRAM file %s could not be read; the game starts with fresh NVRAM", path);
        return;
    }
    if (uint64_t(size) > uint64_t(FE_NVRAM_BLOB_MAX)) // replaced since the stat
        fe_log("NVRAM file %s ignored (unexpected size %zu)", path, size);
    else if (a.set_nvram(reinterpret_cast<const uint8_t *>(data), size))
        fe_log("NVRAM restored from %s", path);
    else
        fe_log("NVRAM file %s ignored (unexpected size %zu)", path, size);
    std::free(data);
}
