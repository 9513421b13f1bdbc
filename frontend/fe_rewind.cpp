// The rewind ring: one snapshot every few frames in a ring of 4096 slots
// whose total size stays under the memory budget, the oldest evicted first;
// the newest restored and removed once per main-loop pass while the rewind
// hotkey is held.
#include "frontend/fe_rewind.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "frontend/fe_app.h"

namespace {

constexpr size_t LOAD_MESSAGE_SIZE = 128;

void put_u32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Frees every held entry; the arrays stay.
void drop_entries(fe_rewind_ring &r)
{
    if (r.entries) {
        for (int i = 0; i < r.capacity; i++) {
            std::free(r.entries[i]);
            r.entries[i] = nullptr;
        }
    }
    if (r.sizes)
        std::memset(r.sizes, 0, sizeof(uint64_t) * size_t(r.capacity));
    r.head = 0;
    r.count = 0;
    r.total_bytes = 0;
}

void free_ring(fe_rewind_ring &r)
{
    drop_entries(r);
    std::free(r.entries);
    std::free(r.sizes);
    const int32_t rewinding = r.rewinding;
    std::memset(&r, 0, sizeof r);
    r.rewinding = rewinding;
}

void evict_oldest(fe_rewind_ring &r)
{
    r.total_bytes -= r.sizes[r.head];
    std::free(r.entries[r.head]);
    r.entries[r.head] = nullptr;
    r.sizes[r.head] = 0;
    r.head = (r.head + 1) % r.capacity;
    r.count -= 1;
}

// A full machine state packed with zlib behind its raw and packed sizes, for
// adapters without compact snapshots; null when it cannot be made.
void *pack_full_state(const fe_adapter *a, uint64_t *size)
{
    size_t raw = 0;
    void *payload = a->save_state ? a->save_state(&raw) : nullptr;
    if (!payload)
        return nullptr;
    const uLong bound = compressBound(uLong(raw));
    uint8_t *block = raw <= UINT32_MAX ? static_cast<uint8_t *>(std::malloc(size_t(bound) + 8)) : nullptr;
    uLongf packed = bound;
    const bool ok = block && compress2(block + 8, &packed, static_cast<const Bytef *>(payload), uLong(raw), 1) == Z_OK;
    std::free(payload);
    if (!ok) {
        std::free(block);
        return nullptr;
    }
    put_u32(block, uint32_t(raw));
    put_u32(block + 4, uint32_t(packed));
    // The ring holds and counts what the stream really takes, not the bound.
    if (void *shrunk = std::realloc(block, size_t(packed) + 8))
        block = static_cast<uint8_t *>(shrunk);
    *size = uint64_t(packed) + 8;
    return block;
}

bool restore_full_state(const fe_adapter *a, const void *entry, uint64_t size)
{
    if (!a->load_state || size < 8)
        return false;
    const uint8_t *p = static_cast<const uint8_t *>(entry);
    const uint64_t raw = get_u32(p), packed = get_u32(p + 4);
    if (packed + 8 > size)
        return false;
    uint8_t *buffer = static_cast<uint8_t *>(std::malloc(raw ? size_t(raw) : 1));
    if (!buffer)
        return false;
    uLongf got = uLongf(raw);
    bool ok = uncompress(buffer, &got, p + 8, uLong(packed)) == Z_OK && got == raw;
    char message[LOAD_MESSAGE_SIZE] = "";
    ok = ok && a->load_state(buffer, size_t(raw), message, sizeof message);
    std::free(buffer);
    return ok;
}

} // namespace

void fe_rewind_reset()
{
    fe_rewind_ring &r = fe_app.rewind;
    free_ring(r);
    const fe_adapter *a = fe_app.adapter;
    if (a && a->rewind_reset)
        a->rewind_reset();
    if (!fe_app.settings.rewind)
        return;
    r.entries = static_cast<void **>(std::calloc(FE_REWIND_SLOTS, sizeof(void *)));
    r.sizes = static_cast<uint64_t *>(std::calloc(FE_REWIND_SLOTS, sizeof(uint64_t)));
    if (!r.entries || !r.sizes) {
        free_ring(r);
        return;
    }
    r.capacity = FE_REWIND_SLOTS;
    r.budget_bytes = uint64_t(fe_app.settings.rewind_mb > 0 ? fe_app.settings.rewind_mb : 0) << 20;
}

void fe_rewind_capture()
{
    fe_rewind_ring &r = fe_app.rewind;
    const fe_adapter *a = fe_app.adapter;
    if (!r.entries || r.capacity <= 0 || !a || fe_app.frame_count % FE_REWIND_INTERVAL != 0)
        return;
    void *entry;
    uint64_t size = 0;
    if (a->rewind_save) {
        size_t n = 0;
        entry = a->rewind_save(&n);
        size = n;
    } else {
        entry = pack_full_state(a, &size);
    }
    if (!entry)
        return;
    if (r.count == r.capacity)
        evict_oldest(r);
    const int32_t slot = (r.head + r.count) % r.capacity;
    r.entries[slot] = entry;
    r.sizes[slot] = size;
    r.total_bytes += size;
    r.count += 1;
    while (r.total_bytes > r.budget_bytes && r.count > 1)
        evict_oldest(r);
}

bool fe_rewind_restore_newest()
{
    fe_rewind_ring &r = fe_app.rewind;
    const fe_adapter *a = fe_app.adapter;
    if (!r.entries || r.count < 2 || !a)
        return false;
    const int32_t i = (r.head + r.count - 1) % r.capacity;
    const bool compact = a->rewind_load != nullptr;
    const bool ok =
        compact ? a->rewind_load(r.entries[i], size_t(r.sizes[i]), 1) : restore_full_state(a, r.entries[i], r.sizes[i]);
    r.total_bytes -= r.sizes[i];
    std::free(r.entries[i]);
    r.entries[i] = nullptr;
    r.sizes[i] = 0;
    r.count -= 1;
    if (!ok && compact) {
        // Each compact snapshot holds the pages as they were before the one
        // after it: once one fails, the older ones would restore a mixture of
        // two moments. The history ends here and the next snapshot starts a
        // new chain; the game stays where it was.
        drop_entries(r);
        if (a->rewind_reset)
            a->rewind_reset();
    }
    return ok;
}

void fe_rewind_free()
{
    free_ring(fe_app.rewind);
    fe_app.rewind.rewinding = 0;
}
