// The adapter's machine-state, rewind and NVRAM callbacks.
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/adapter.h"
#include "board/board.h"
#include "board/mstate.h"
#include "frontend/fe_files.h"

namespace {

const char STATE_FOREIGN[] = "This state belongs to another version, ROM revision or build of the runtime.";
const char STATE_DAMAGED[] = "The state file is damaged or does not match this version.";

// A malloc'd copy (at least 1 byte) the caller frees, or null.
void *malloc_copy(const std::vector<uint8_t> &bytes, size_t *length)
{
    void *p = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!p)
        return nullptr;
    if (!bytes.empty())
        std::memcpy(p, bytes.data(), bytes.size());
    if (length)
        *length = bytes.size();
    return p;
}

} // namespace

void *adapter_save_state(size_t *length)
{
    if (!adapter_board)
        return nullptr;
    try {
        std::vector<uint8_t> state;
        // A state whose RAM or video memory could not be packed could never
        // be loaded again: hand out nothing rather than a file that only
        // looks like a save.
        if (!mstate_save(adapter_board, state))
            return nullptr;
        return malloc_copy(state, length);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

bool adapter_check_state(const void *data, size_t length, char *error, size_t error_size)
{
    if (adapter_running && adapter_board && mstate_check(adapter_board, static_cast<const uint8_t *>(data), length))
        return true;
    adapter_copy_text(error, error_size, STATE_FOREIGN);
    return false;
}

bool adapter_load_state(const void *data, size_t length, char *error, size_t error_size)
{
    if (adapter_board && mstate_load(adapter_board, static_cast<const uint8_t *>(data), length)) {
        adapter_clear_audio();
        // The picture on show is the loaded machine's from now on, not the
        // last frame run before the load.
        board_render(adapter_board);
        return true;
    }
    adapter_copy_text(error, error_size, STATE_DAMAGED);
    return false;
}

void *adapter_rewind_save(size_t *length)
{
    if (!adapter_board)
        return nullptr;
    std::vector<uint8_t> snapshot;
    mstate_rewind_save(adapter_board, snapshot);
    if (snapshot.empty())
        return nullptr;
    return malloc_copy(snapshot, length);
}

bool adapter_rewind_load(const void *data, size_t length, int step_back)
{
    if (!adapter_board ||
        !mstate_rewind_load(adapter_board, static_cast<const uint8_t *>(data), length, step_back != 0))
        return false;
    adapter_clear_audio();
    // Held rewind shows each restored moment, not a frozen picture.
    board_render(adapter_board);
    return true;
}

void adapter_rewind_reset()
{
    if (adapter_running && adapter_board)
        adapter_board->rewind_base_valid = 0;
}

void adapter_build_nvram(const board *b, std::vector<uint8_t> &out)
{
    std::vector<uint8_t> eeprom, overlay;
    eeprom_save(&b->rtc, eeprom);
    board_save_nand_overlay(b, overlay);
    out.clear();
    out.reserve(sizeof NVRAM_MAGIC + eeprom.size() + overlay.size());
    out.insert(out.end(), NVRAM_MAGIC, NVRAM_MAGIC + sizeof NVRAM_MAGIC);
    out.insert(out.end(), eeprom.begin(), eeprom.end());
    out.insert(out.end(), overlay.begin(), overlay.end());
}

size_t adapter_get_nvram(uint8_t *buffer, size_t capacity)
{
    if (!adapter_running || !adapter_board || !buffer)
        return 0;
    std::vector<uint8_t> blob;
    adapter_build_nvram(adapter_board, blob);
    if (blob.size() > capacity) {
        // Never cut the blob: the NAND changes would be lost for good once
        // the cut copy replaced the file. The file stays as it was, and the
        // stored copy too, so the change is still reported.
        fe_log("NAND flash changes too large for the NVRAM buffer (%zu bytes, room for %zu); the NVRAM file is "
               "left as it was",
               blob.size(), capacity);
        return 0;
    }
    std::memcpy(buffer, blob.data(), blob.size());
    adapter_nvram_last = blob;
    return blob.size();
}

bool adapter_set_nvram(const uint8_t *data, size_t length)
{
    if (!adapter_running || !adapter_board || !data || length < NVRAM_EEPROM_END ||
        std::memcmp(data, NVRAM_MAGIC, sizeof NVRAM_MAGIC) != 0)
        return false;
    board_reset(adapter_board, data + sizeof NVRAM_MAGIC, RTC9701_EEPROM_BYTES, data + NVRAM_EEPROM_END,
                length - NVRAM_EEPROM_END);
    adapter_nvram_last.assign(data, data + length);
    adapter_clear_audio();
    return true;
}

bool adapter_nvram_changed()
{
    if (!adapter_running || !adapter_board)
        return false;
    std::vector<uint8_t> blob;
    adapter_build_nvram(adapter_board, blob);
    return blob != adapter_nvram_last;
}
