// The slot files: ten numbered slots and the autosave per game and ROM
// revision, saving and loading them, the list the slot screens show with
// its thumbnail textures, and loading a state file at start.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "frontend/fe_audio.h"
#include "frontend/fe_files.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"

namespace {

void destroy_thumb(fe_slot_info *info)
{
    if (info->thumb)
        SDL_DestroyTexture(info->thumb);
    info->thumb = nullptr;
}

// The thumbnail becomes a static RGB565 texture of the slot, when there is a
// renderer to make it with; the stored pixels are little-endian whatever the
// host is.
void thumb_upload(fe_slot_info *info, const uint8_t *pixels, int width, int height)
{
    if (!fe_app.renderer)
        return;
    destroy_thumb(info);
    std::vector<uint16_t> native;
    try {
        native.resize(size_t(width) * size_t(height));
    } catch (...) {
        return;
    }
    for (size_t i = 0; i < native.size(); i++)
        native[i] = uint16_t(pixels[2 * i] | pixels[2 * i + 1] << 8);
    SDL_Texture *t =
        SDL_CreateTexture(fe_app.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC, width, height);
    if (!t)
        return;
    SDL_UpdateTexture(t, nullptr, native.data(), width * 2);
    info->thumb = t;
}

bool slot_in_range(int slot) { return slot >= 0 && slot < FE_SLOT_COUNT; }

// Keeps the slot file's present bytes as "<path>.bak". Slot files are only
// ever replaced by a rename, never written in place, so a second name for
// the same file is a faithful copy; where no such name can be made the
// bytes are copied. True when there was nothing to keep.
bool back_up(const char *path)
{
    char backup[FE_MAX_PATH + 8];
    std::snprintf(backup, sizeof backup, "%s.bak", path);
    const bool ok = fe_keep_copy(path, backup, nullptr);
    if (!ok)
        fe_log("state backup failed: %s", backup);
    return ok;
}

// What the load of a state did to the frontend beyond the machine: the game
// runs, nothing stays pressed, stale sound and rewind history are gone.
void after_state_loaded()
{
    fe_app.running = 1;
    if (fe_app.descriptor && fe_app.version >= 0 && fe_app.version < FE_MAX_VERSIONS) {
        fe_app.last_played[fe_app.version] = int64_t(std::time(nullptr));
        fe_settings_save();
    }
    fe_input_clear();
    if (fe_app.adapter->set_inputs && fe_app.rom_loaded)
        fe_app.adapter->set_inputs(0);
    fe_app.input.release_gate = 1;
    fe_audio_flush();
    // The compact snapshots are deltas against the machine before the load.
    if (fe_app.adapter->rewind_save)
        fe_rewind_reset();
    fe_frame_fetch();
    fe_app.pace_acc_ms = 0;
}

// Parses a container and hands its payload to load_state; false with a message.
bool load_container(const uint8_t *data, size_t length, char *message, size_t message_size)
{
    const fe_adapter *a = fe_app.adapter;
    if (!a || !a->load_state) {
        std::snprintf(message, message_size, "this game has no save states");
        return false;
    }
    size_t payload_len = 0;
    const long at = fe_state_parse(data, length, nullptr, &payload_len, message, message_size);
    if (at < 0)
        return false;
    message[0] = 0;
    return a->load_state(data + at, payload_len, message, message_size);
}

} // namespace

long fe_state_parse(const uint8_t *data, size_t length, fe_slot_info *info, size_t *payload_length, char *message,
                    size_t message_size)
{
    return fe_state_parse_with(data, length, info, payload_length, message, message_size, thumb_upload);
}

bool fe_state_path(int slot, char *path, size_t size)
{
    if (!slot_in_range(slot) || !fe_app.adapter)
        return false;
    const fe_adapter *a = fe_app.adapter;
    const uint32_t fingerprint = a->rom_fingerprint ? a->rom_fingerprint() : 0;
    char name[64];
    std::snprintf(name, sizeof name, "%s-%08X", a->id ? a->id : "", fingerprint);
    char folder[FE_MAX_PATH];
    if (!fe_app.states_dir[0] || !fe_path_join(folder, sizeof folder, fe_app.states_dir, name))
        return false;
    fe_make_dirs(folder);
    if (slot == 0)
        std::snprintf(name, sizeof name, "autosave.fest");
    else
        std::snprintf(name, sizeof name, "slot%02d.fest", slot);
    return fe_path_join(path, size, folder, name);
}

void fe_state_save_slot(int slot)
{
    if (!slot_in_range(slot))
        return;
    size_t length = 0;
    uint8_t *container = fe_state_build(&length);
    if (!container) {
        fe_toast("Save failed: could not serialize the game state");
        return;
    }
    char path[FE_MAX_PATH] = "";
    if (!fe_state_path(slot, path, sizeof path)) {
        std::free(container);
        fe_toast("Save failed: cannot write %s", path);
        return;
    }

    // The old file is kept aside first; the save goes on whatever becomes
    // of the copy, and the atomic writes leave either file whole or untouched.
    back_up(path);

    const bool ok = fe_write_file_atomic(path, container, length);
    std::free(container);
    fe_app.slots_dirty = 1;
    if (!ok)
        fe_toast("Save failed: cannot write %s", path);
    else if (slot > 0)
        fe_toast("Saved to slot %d", slot);
    else
        fe_log("autosaved to %s", path);
}

bool fe_state_load_slot(int slot)
{
    if (!slot_in_range(slot) || !fe_app.adapter)
        return false;
    char path[FE_MAX_PATH];
    size_t length = 0;
    char *data = fe_state_path(slot, path, sizeof path) ? fe_read_file(path, &length) : nullptr;
    if (!data) {
        if (slot == 0)
            fe_toast("No autosave yet");
        else
            fe_toast("Slot %d is empty", slot);
        return false;
    }

    char message[FE_STATE_MESSAGE_SIZE] = "";
    const bool ok = load_container(reinterpret_cast<const uint8_t *>(data), length, message, sizeof message);
    std::free(data);
    if (!ok) {
        char number[16] = "";
        if (slot > 0)
            std::snprintf(number, sizeof number, "%d", slot);
        fe_message_box("Cannot load state", "%s %s could not be loaded:\n%s\n\nThe running game was not changed.",
                       slot == 0 ? "The autosave" : "Slot", number, message);
        return false;
    }
    after_state_loaded();
    if (slot == 0)
        fe_toast("Continued from autosave");
    else
        fe_toast("Loaded slot %d", slot);
    return true;
}

void fe_slots_scan()
{
    for (int i = 0; i < FE_SLOT_COUNT; i++) {
        fe_slot_info &s = fe_app.slots[i];
        s.exists = 0;
        s.valid = 0;
        s.error[0] = 0;
        char path[FE_MAX_PATH];
        size_t length = 0;
        char *data = fe_state_path(i, path, sizeof path) ? fe_read_file(path, &length) : nullptr;
        if (!data) {
            destroy_thumb(&s);
            continue;
        }
        s.exists = 1;
        size_t payload_len = 0;
        s.valid = fe_state_parse(reinterpret_cast<const uint8_t *>(data), length, &s, &payload_len, s.error,
                                 sizeof s.error) >= 0;
        if (s.valid)
            s.error[0] = 0;
        std::free(data);
    }
    fe_app.slots_dirty = 0;
}

void fe_slots_free()
{
    for (fe_slot_info &s : fe_app.slots) {
        destroy_thumb(&s);
        std::memset(&s, 0, sizeof s);
    }
}

bool fe_state_load_file(const char *path, char *message, size_t message_size)
{
    size_t length = 0;
    char *data = path ? fe_read_file(path, &length) : nullptr;
    if (!data) {
        std::snprintf(message, message_size, "cannot read file");
        return false;
    }
    const bool ok = load_container(reinterpret_cast<const uint8_t *>(data), length, message, message_size);
    std::free(data);
    return ok;
}
