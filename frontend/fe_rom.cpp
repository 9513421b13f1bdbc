// ROM sets: booting the selected version's set, finding missing sets at
// start, taking a file picked in the browser or dropped on the window, and
// switching to another version.
#include "frontend/fe_rom.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/fe_app.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_nvram.h"
#include "frontend/fe_profile.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_screens.h"

namespace {

// Size of the buffers that the adapter's check_rom and load_rom write their reason into.
constexpr size_t FE_ROM_MESSAGE = 512;

// A null text reads as empty, so no format call here is ever handed a null.
const char *text(const char *s) { return s ? s : ""; }

// snprintf cuts the text at size - 1 bytes and ends it with a NUL whenever size is above zero.
void copy_text(char *out, size_t size, const char *s) { std::snprintf(out, size, "%s", text(s)); }

// 0 when the adapter has no fingerprint hook; the value is only logged.
uint32_t fingerprint() { return fe_app.adapter->rom_fingerprint ? fe_app.adapter->rom_fingerprint() : 0; }

void set_no_rom_status()
{
    const fe_adapter &a = *fe_app.adapter;
    // With a descriptor there are several versions, so the text names the version and points to
    // ROM Configuration; otherwise it points to ROM Selection.
    if (fe_app.descriptor)
        std::snprintf(fe_app.status_text, sizeof fe_app.status_text,
                      "No ROM set for %s. Open ROM Configuration and pick %s.", text(a.title), text(a.rom_hint));
    else
        std::snprintf(fe_app.status_text, sizeof fe_app.status_text,
                      "No ROM selected. Choose ROM Selection and pick %s.%s", text(a.rom_hint), "");
}

// Looks for name in dir, or in dir/sub when sub is given. path is written, with the real path,
// only on success; a join that does not fit counts as not found.
bool try_place(const char *dir, const char *sub, const char *name, char *path, size_t size)
{
    char folder[FE_MAX_PATH], candidate[FE_MAX_PATH];
    if (sub) {
        if (!fe_path_join(folder, sizeof folder, dir, sub))
            return false;
        dir = folder;
    }
    if (!fe_path_join(candidate, sizeof candidate, dir, name) || !fe_is_file(candidate))
        return false;
    fe_real_path(candidate, path, size);
    fe_log("found %s at %s", name, path);
    return true;
}

void leave_browser()
{
    // Frees the browser's listing and closes one menu level, if any is open.
    std::free(fe_app.browser.entries);
    fe_app.browser.entries = nullptr;
    fe_app.browser.count = 0;
    fe_app.browser.places = 0;
    if (fe_app.menu.depth > 0)
        fe_menu_pop();
}

// A new frame size: the frame texture is made again, and the overlay and
// the turned frame follow it on their next use.
void recreate_frame_texture(const fe_adapter &a)
{
    fe_video_free();
    if (fe_app.renderer) {
        fe_app.frame_texture = SDL_CreateTexture(fe_app.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                                 a.width, a.height);
        if (fe_app.frame_texture)
            SDL_SetTextureScaleMode(fe_app.frame_texture,
                                    fe_app.settings.filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        else
            fe_log("frame texture %dx%d failed: %s", a.width, a.height, SDL_GetError());
    }
    // Set even when there is no renderer, so the colour table is rebuilt for the new version.
    fe_app.lut_dirty = 1;
}

// The new version's bindings and adapter gadgets, from their defaults and
// then the settings store; built-in gadgets and hotkeys stay.
void version_controls(const fe_adapter &a)
{
    // Clamps the adapter's count to 0..FE_MAX_INPUTS, so the bindings array is never overrun; for
    // example, 40 inputs with a maximum of 32 gives 32.
    const int n = a.input_count < 0 ? 0 : (a.input_count > FE_MAX_INPUTS ? FE_MAX_INPUTS : a.input_count);
    for (int j = 0; j < n; j++)
        fe_app.bindings[j] = {a.inputs[j].default_key, a.inputs[j].default_alt_key, a.inputs[j].default_button};
    static const int positions[FE_MAX_ADAPTER_GADGETS] = {2, 0, 4, 5, 2, 0, 4, 5};
    for (int g = 0; g < FE_MAX_ADAPTER_GADGETS; g++)
        fe_app.settings.gadgets[FE_BUILTIN_GADGETS + g] = {0, positions[g], 1, 0, 0};
    // Runs after the defaults above, so stored values override them.
    fe_settings_read_version();
}

} // namespace

bool fe_rom_load(const char *path_in)
{
    // The caller's text may be fe_app.rom_path itself.
    char path[FE_MAX_PATH];
    copy_text(path, sizeof path, path_in);
    const fe_adapter &a = *fe_app.adapter;
    // The old game is stopped and its NVRAM saved before unload, while the old ROM is still in
    // place.
    fe_app.running = 0;

    fe_nvram_save();
    if (a.unload)
        a.unload();
    fe_app.rom_loaded = 0;

    // An empty path leaves no game loaded, because the old one is already unloaded; rom_path keeps
    // its old text.
    if (!path[0]) {
        copy_text(fe_app.status_text, sizeof fe_app.status_text, "No ROM selected.");
        return false;
    }
    char message[FE_ROM_MESSAGE] = {};
    if (!a.load_rom(path, message, sizeof message)) {
        // The adapter may leave the message without a NUL, so the last byte is forced to end it.
        message[sizeof message - 1] = 0;
        if (!message[0])
            copy_text(message, sizeof message, "the ROM set could not be loaded");
        copy_text(fe_app.status_text, sizeof fe_app.status_text, message);
        fe_log("ROM %s rejected: %s", path, message);
        return false;
    }
    // rom_path changes only after a successful load, so a rejected set keeps the previous path.
    copy_text(fe_app.rom_path, sizeof fe_app.rom_path, path);
    fe_app.rom_loaded = 1;
    fe_app.status_text[0] = 0;
    // NVRAM is restored after load_rom, into the new game, and the save slots are marked for a new
    // scan.
    fe_nvram_restore();
    fe_app.slots_dirty = 1;
    fe_log("ROM loaded: %s (fingerprint %08X)", path, unsigned(fingerprint()));
    return true;
}

void fe_rom_search(const char *archive, char *path, size_t size)
{
    // A path that already names a file or folder is kept. Otherwise the places are tried in order:
    // exe_dir, data_dir, data_dir/roms, HOME/Downloads, HOME/roms, the AppImage's folder, then the
    // name relative to the working directory. path is left as it was when nothing is found.
    if (path[0] && (fe_is_file(path) || fe_is_dir(path)))
        return;
    if (!archive || !archive[0])
        return;
    if (fe_app.exe_dir[0] && try_place(fe_app.exe_dir, nullptr, archive, path, size))
        return;
    if (fe_app.data_dir[0] && (try_place(fe_app.data_dir, nullptr, archive, path, size) ||
                               try_place(fe_app.data_dir, "roms", archive, path, size)))
        return;
    if (const char *home = std::getenv("HOME")) {
        if (try_place(home, "Downloads", archive, path, size) || try_place(home, "roms", archive, path, size))
            return;
    }
    if (const char *appimage = std::getenv("APPIMAGE")) {
        if (appimage[0]) {
            char dir[FE_MAX_PATH];
            fe_path_dirname(appimage, dir, sizeof dir);
            if (try_place(dir, nullptr, archive, path, size))
                return;
        }
    }
    if (fe_is_file(archive)) {
        fe_real_path(archive, path, size);
        fe_log("found %s at %s", archive, path);
    }
}

void fe_rom_choose(const char *path)
{
    const fe_descriptor *d = fe_app.descriptor;
    int target = fe_app.version;
    // browse_version is taken only when it is in range and differs; without a descriptor target
    // stays the current version, so d is never read.
    if (d && fe_app.browse_version != fe_app.version && fe_app.browse_version >= 0 &&
        fe_app.browse_version < d->adapter_count)
        target = fe_app.browse_version;
    // The current version uses adapter_copy, which carries the profile's overrides; any other
    // version uses the descriptor's own record.
    const fe_adapter &ta = target == fe_app.version ? *fe_app.adapter : d->adapters[target];
    const char *base = fe_path_basename(path);

    char message[FE_ROM_MESSAGE] = {};
    bool usable;
    // Refused before check_rom: rom_path and rom_paths hold FE_MAX_PATH bytes, so a longer path
    // would be stored cut.
    if (std::strlen(path) >= FE_MAX_PATH) {
        copy_text(message, sizeof message, "the path is too long");
        usable = false;
    } else {
        usable = ta.check_rom(path, message, sizeof message);
        message[sizeof message - 1] = 0;
    }
    if (!usable) {
        fe_message_box("ROM not usable", "%s\n\n%s\n\nExpected: %s (ROM set, unmodified).", base, message,
                       text(ta.rom_hint));
        return;
    }

    if (target == fe_app.version) {
        // While a game runs, the load waits for the confirm and the browser stays open.
        if (fe_app.running) {
            // The confirm's action loads it.
            copy_text(fe_app.confirm_path, sizeof fe_app.confirm_path, path);
            fe_confirm(FE_CONFIRM_SWITCH_ROM, 0, "Switch to %s? The current game will end.", base);
            return;
        }
        // On a failed load the box shows the status text that fe_rom_load set, and the browser
        // stays open.
        if (!fe_rom_load(path)) {
            fe_message_box("ROM not usable", "%s", fe_app.status_text);
            return;
        }
        fe_settings_save();
        fe_toast("ROM ready: %s", base);
    } else {
        // For another version the path is only recorded and saved; it is loaded when that version
        // is switched to.
        copy_text(fe_app.rom_paths[target], sizeof fe_app.rom_paths[target], path);
        fe_settings_save();
        fe_versions_refresh();
        fe_toast("%s: %s ready", text(ta.title), base);
    }
    // The browser is left only once the set has been taken.
    leave_browser();
}

void fe_version_switch(int index)
{
    const fe_descriptor *d = fe_app.descriptor;
    if (!d || index < 0 || index >= d->adapter_count)
        return;

    // Settings, NVRAM and the movie are written while the old version is still selected, so they
    // go under its name.
    fe_settings_save();
    fe_nvram_save();
    fe_movie_stop();
    if (fe_app.adapter->unload)
        fe_app.adapter->unload();
    fe_app.rom_loaded = 0;
    fe_app.running = 0;

    // Taken before the adapter is replaced; they decide whether the texture and the audio device
    // must be made again.
    const double old_rate = fe_app.adapter->audio_rate;
    const int old_w = fe_app.adapter->width, old_h = fe_app.adapter->height;

    fe_app.version = index;
    // adapter_copy first gets the version's own record and the profile is cleared;
    // fe_profile_apply needs both, since the overridden texts point into fe_app.profile.
    fe_app.adapter_copy = d->adapters[index];
    fe_app.adapter = &fe_app.adapter_copy;
    std::memset(&fe_app.profile, 0, sizeof fe_app.profile);
    fe_profile_apply(nullptr);
    fe_dips_load();
    const fe_adapter &a = *fe_app.adapter;
    version_controls(a);

    if (a.width != old_w || a.height != old_h)
        recreate_frame_texture(a);
    if (a.audio_rate != old_rate)
        fe_audio_open();

    copy_text(fe_app.rom_path, sizeof fe_app.rom_path, fe_app.rom_paths[index]);
    // Rewind history and save slots belong to the old version, so they are dropped.
    fe_rewind_reset();
    fe_input_clear();
    fe_app.input.release_gate = 1;
    fe_audio_flush();
    fe_slots_free();
    std::memset(fe_app.slots, 0, sizeof fe_app.slots);
    fe_app.slots_dirty = 1;
    fe_app.status_text[0] = 0;

    // The same boot order as at start: an unplayable reason, then the known path, then the no-ROM
    // text.
    if (a.unplayable_reason)
        copy_text(fe_app.status_text, sizeof fe_app.status_text, a.unplayable_reason);
    else if (fe_app.rom_path[0])
        fe_rom_load(fe_app.rom_path);
    else
        set_no_rom_status();

    // Clears the old picture at the new size; the buffers are sized for the largest version, so
    // this stays inside them.
    if (fe_app.frame32)
        std::memset(fe_app.frame32, 0, sizeof(uint32_t) * size_t(a.width) * size_t(a.height));
    fe_video_upload();
    if (fe_app.window) {
        char title[200];
        std::snprintf(title, sizeof title, "%s - %s", text(d->title), text(a.title));
        SDL_SetWindowTitle(fe_app.window, title);
    }
    // Saved again, so the new version and the result of its load are recorded.
    fe_settings_save();
    fe_log("version: %s (%s)", text(a.title), text(a.id));
    fe_toast("%s: %s", d->version_noun ? d->version_noun : "Version", text(a.title));
}

// The status text when no ROM path is known for the selected version.
void fe_rom_status_no_path() { set_no_rom_status(); }
