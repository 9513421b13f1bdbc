// Stand-ins for the other frontend concerns, until their code lands (test-only:
// linked into the run tests and, while this file exists, into the program).
// Each section replaces one header.
#include "tests/frontend/stubs_run.h"

#include <SDL.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/fe_app.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_ini.h"
#include "frontend/fe_input.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_png.h"
#include "frontend/fe_profile.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_screenshot.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"
#include "frontend/ui/fe_screens.h"

// Call counts and recorded values that the tests read. stubs_reset clears them.
stub_record stubs;

void stubs_reset()
{
    // Every count goes back to zero. Rewind restores succeed unless a test says otherwise.
    stubs = stub_record{};
    stubs.rewind_restore_result = true;
}

namespace {

// Copies with truncation to size - 1 bytes plus a terminator. A null source gives "".
void copy(char *out, size_t size, const char *s) { std::snprintf(out, size, "%s", s ? s : ""); }

// Writes big-endian, the byte order of PNG chunk lengths and CRCs.
void put32be(std::vector<uint8_t> &v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

uint32_t get32le(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// ---------------------------------------------------------------------------
// fe_ini.h: the store, with the file's line format

void fe_ini_clear(fe_ini *ini)
{
    // Frees the entry array and zeroes the pointer, count and capacity, so the store can be filled
    // again.
    std::free(ini->entries);
    *ini = fe_ini{};
}

bool fe_ini_set(fe_ini *ini, const char *section, const char *key, const char *value)
{
    // Values with a newline are refused, because the file holds one entry per line.
    if (std::strchr(value, '\n'))
        return false;
    // An existing section and key pair is overwritten in place, so each pair appears once.
    for (int i = 0; i < ini->count; i++)
        if (!std::strcmp(ini->entries[i].section, section) && !std::strcmp(ini->entries[i].key, key)) {
            copy(ini->entries[i].value, sizeof ini->entries[i].value, value);
            return true;
        }
    // The capacity doubles, starting at 64 entries. If realloc fails the old array is kept and
    // false is returned.
    if (ini->count == ini->capacity) {
        const int cap = ini->capacity ? ini->capacity * 2 : 64;
        void *grown = std::realloc(ini->entries, sizeof(fe_ini_entry) * size_t(cap));
        if (!grown)
            return false;
        ini->entries = static_cast<fe_ini_entry *>(grown);
        ini->capacity = cap;
    }
    // Section, key and value are each cut to their fixed field sizes.
    fe_ini_entry &e = ini->entries[ini->count++];
    copy(e.section, sizeof e.section, section);
    copy(e.key, sizeof e.key, key);
    copy(e.value, sizeof e.value, value);
    return true;
}

// Merges the file into the store without clearing it first, so later lines and existing entries
// can be overwritten. Returns false only when the file cannot be read.
bool fe_ini_load(fe_ini *ini, const char *path)
{
    size_t len = 0;
    char *text = fe_read_file(path, &len);
    if (!text)
        return false;
    char section[48] = "";
    // strtok edits the buffer in place and skips empty lines.
    for (char *line = std::strtok(text, "\n"); line; line = std::strtok(nullptr, "\n")) {
        while (*line == ' ' || *line == '\t')
            line++;
        size_t n = std::strlen(line);
        // Trailing spaces, tabs and carriage returns are trimmed, so "  volume = 70\r" gives key
        // "volume" and value "70".
        while (n && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r'))
            line[--n] = 0;
        if (!n || line[0] == '#' || line[0] == ';')
            continue;
        // A header without a closing bracket is ignored, and the current section stays as it was.
        if (line[0] == '[') {
            if (char *end = std::strchr(line, ']')) {
                *end = 0;
                copy(section, sizeof section, line + 1);
            }
            continue;
        }
        char *eq = std::strchr(line, '=');
        if (!eq)
            continue;
        *eq = 0;
        char *key = line, *value = eq + 1;
        size_t k = std::strlen(key);
        while (k && (key[k - 1] == ' ' || key[k - 1] == '\t'))
            key[--k] = 0;
        while (*value == ' ' || *value == '\t')
            value++;
        // Entries that come before any header go into section "".
        fe_ini_set(ini, section, key, value);
    }
    std::free(text);
    return true;
}

bool fe_ini_save(const fe_ini *ini, const char *path)
{
    // Sections are written in the order of their first entry, each with its keys below it. Section
    // "" is written as "[]", which the loader reads back as "".
    std::string out = "# Settings written by the frontend. Safe to edit while the game is closed.\n";
    std::vector<std::string> sections;
    for (int i = 0; i < ini->count; i++) {
        bool seen = false;
        for (const std::string &s : sections)
            seen = seen || s == ini->entries[i].section;
        if (!seen)
            sections.push_back(ini->entries[i].section);
    }
    for (const std::string &s : sections) {
        out += "\n[" + s + "]\n";
        for (int i = 0; i < ini->count; i++)
            if (s == ini->entries[i].section)
                out += std::string(ini->entries[i].key) + " = " + ini->entries[i].value + "\n";
    }
    // The text is handed to fe_write_file_atomic, and its result is the return value.
    return fe_write_file_atomic(path, out.data(), out.size());
}

// A linear search that returns the first match. The pointer goes stale once fe_ini_set grows the
// array.
const char *fe_ini_get(const fe_ini *ini, const char *section, const char *key)
{
    for (int i = 0; i < ini->count; i++)
        if (!std::strcmp(ini->entries[i].section, section) && !std::strcmp(ini->entries[i].key, key))
            return ini->entries[i].value;
    return nullptr;
}

// strtol with base 0 accepts decimal, 0x hex and leading-zero octal. "12abc" gives 12, while "" or
// "abc" gives the fallback. The result is cut to 32 bits.
int32_t fe_ini_get_int(const fe_ini *ini, const char *section, const char *key, int32_t fallback)
{
    const char *v = fe_ini_get(ini, section, key);
    if (!v || !*v)
        return fallback;
    char *end = nullptr;
    const long n = std::strtol(v, &end, 0);
    return end == v ? fallback : int32_t(n);
}

void fe_ini_set_int(fe_ini *ini, const char *section, const char *key, int32_t value)
{
    // 16 bytes holds "-2147483648" and its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    fe_ini_set(ini, section, key, text);
}

// ---------------------------------------------------------------------------
// fe_settings.h: defaults and the keys these tests use

void fe_dips_load()
{
    stubs.dips_loads++;
    const fe_adapter &a = *fe_app.adapter;
    for (uint16_t &w : fe_app.settings.dip_words)
        w = 0xFFFF;
    for (int d = 0; d < a.dip_count; d++) {
        uint16_t &w = fe_app.settings.dip_words[a.dips[d].word];
        w = uint16_t((w & ~a.dips[d].mask) | (a.dips[d].default_value & a.dips[d].mask));
    }
}

void fe_settings_defaults()
{
    // The whole settings block is reset, the rotation is taken from the adapter's low two bits,
    // and each player gets the controller of the same number.
    fe_settings &s = fe_app.settings;
    s = fe_settings{};
    s.window_scale = 3;
    s.vsync = 1;
    s.mask_strength = 30;
    s.brightness = 100;
    s.gamma = 100;
    s.border = 1;
    s.rotation = fe_app.adapter->rotation & 3;
    s.volume = 80;
    s.latency_ms = 64;
    s.autosave_exit = 1;
    s.autosave_menu = 1;
    s.pause_on_focus_loss = 1;
    s.rewind_mb = 64;
    s.deadzone = 30;
    for (int p = 0; p < FE_MAX_PLAYERS; p++)
        s.controller_of_player[p] = p;
    fe_dips_load();
}

void fe_hotkeys_defaults()
{
    // Each entry lists key, alt_key and pad, in the order fe_bindings_defaults fills them. Only
    // values of zero or more are ever matched.
    static const fe_binding defaults[FE_HOTKEY_COUNT] = {
        {41, -1, -1}, {62, -1, -1}, {66, -1, -1}, {63, -1, -1}, {64, -1, -1}, {69, -1, -1},
        {68, -1, -1}, {42, -1, -1}, {72, 19, -1}, {67, -1, -1}, {60, -1, -1},
    };
    for (int h = 0; h < FE_HOTKEY_COUNT; h++)
        fe_app.hotkeys[h] = defaults[h];
}

void fe_bindings_defaults()
{
    const fe_adapter &a = *fe_app.adapter;
    // Each of the adapter's inputs takes its default key, alternate key and button.
    for (int j = 0; j < a.input_count; j++)
        fe_app.bindings[j] = {a.inputs[j].default_key, a.inputs[j].default_alt_key, a.inputs[j].default_button};
    fe_hotkeys_defaults();
}

void fe_settings_read()
{
    fe_settings &s = fe_app.settings;
    const fe_ini *ini = &fe_app.ini;
    // With a descriptor, each version's path comes from its own rom_<id> key, and rom_path follows
    // the current version. Without one, the single "rom" key is used.
    if (fe_app.descriptor) {
        for (int v = 0; v < fe_app.descriptor->adapter_count; v++) {
            char key[80];
            std::snprintf(key, sizeof key, "rom_%s", fe_app.descriptor->adapters[v].id);
            if (const char *p = fe_ini_get(ini, "paths", key))
                copy(fe_app.rom_paths[v], FE_MAX_PATH, p);
        }
        copy(fe_app.rom_path, sizeof fe_app.rom_path, fe_app.rom_paths[fe_app.version]);
    } else if (const char *p = fe_ini_get(ini, "paths", "rom")) {
        copy(fe_app.rom_path, sizeof fe_app.rom_path, p);
    }
    // Each fallback is the current value, so defaults must be set before reading, or absent keys
    // leave zeros.
    s.fullscreen = fe_ini_get_int(ini, "display", "fullscreen", s.fullscreen);
    s.window_scale = fe_ini_get_int(ini, "display", "window_scale", s.window_scale);
    s.vsync = fe_ini_get_int(ini, "display", "vsync", s.vsync);
    s.pacing = fe_ini_get_int(ini, "display", "pacing", s.pacing);
    s.rotation = fe_ini_get_int(ini, "display", "rotation", s.rotation) & 3;
    s.volume = fe_ini_get_int(ini, "audio", "volume", s.volume);
    s.mute = fe_ini_get_int(ini, "audio", "mute", s.mute);
    s.latency_ms = fe_ini_get_int(ini, "audio", "latency_ms", s.latency_ms);
    s.rewind = fe_ini_get_int(ini, "ui", "rewind", s.rewind);
    // The slot falls back to 1 rather than to the current slot.
    fe_app.slot = fe_ini_get_int(ini, "ui", "slot", 1);
    // Values are clamped after reading: a window scale of 12 becomes 8, and a latency of 10
    // becomes 16.
    s.window_scale = s.window_scale < 1 ? 1 : (s.window_scale > 8 ? 8 : s.window_scale);
    s.latency_ms = s.latency_ms < 16 ? 16 : (s.latency_ms > 250 ? 250 : s.latency_ms);
}

void fe_settings_read_version() { stubs.settings_read_versions++; }

void fe_settings_save()
{
    stubs.settings_saves++;
    stubs.saved_window_scale = fe_app.settings.window_scale;
    fe_ini *ini = &fe_app.ini;
    if (const fe_descriptor *d = fe_app.descriptor) {
        // The current rom_path is stored under the current version before all versions' paths are
        // written.
        copy(fe_app.rom_paths[fe_app.version], FE_MAX_PATH, fe_app.rom_path);
        for (int v = 0; v < d->adapter_count; v++) {
            char key[80];
            std::snprintf(key, sizeof key, "rom_%s", d->adapters[v].id);
            fe_ini_set(ini, "paths", key, fe_app.rom_paths[v]);
        }
        fe_ini_set(ini, "ui", "version", fe_app.adapter->id);
    } else {
        fe_ini_set(ini, "paths", "rom", fe_app.rom_path);
    }
    fe_ini_set_int(ini, "display", "fullscreen", fe_app.settings.fullscreen);
    fe_ini_set_int(ini, "display", "window_scale", fe_app.settings.window_scale);
    fe_ini_set_int(ini, "display", "vsync", fe_app.settings.vsync);
    fe_ini_set_int(ini, "display", "pacing", fe_app.settings.pacing);
    fe_ini_set_int(ini, "audio", "volume", fe_app.settings.volume);
    fe_ini_set_int(ini, "audio", "latency_ms", fe_app.settings.latency_ms);
    fe_ini_set_int(ini, "ui", "slot", fe_app.slot);
    // A failed write is only logged.
    if (!fe_ini_save(ini, fe_app.settings_path))
        fe_log("could not write settings to %s", fe_app.settings_path);
}

// ---------------------------------------------------------------------------
// fe_profile.h: no profile; every feature the adapter supports is on

void fe_profile_apply(const char *)
{
    stubs.profile_applies++;
    const fe_adapter &a = *fe_app.adapter;
    // Save states need all three callbacks. The features list is built from the adapter's
    // callbacks, the last entry is off, and the profile name is ignored.
    const bool states = a.save_state && a.load_state && a.check_state;
    const int supported[FE_FEATURE_COUNT] = {states, states, a.get_nvram && a.set_nvram, states, 1, 1, 1, 0};
    for (int i = 0; i < FE_FEATURE_COUNT; i++)
        fe_app.features[i] = supported[i];
}

// ---------------------------------------------------------------------------
// fe_input.h, fe_hotkeys.h: keyboard bindings, the hotkey test, the chord

void fe_controllers_open() { stubs.controllers_opens++; }
void fe_controllers_close() {}

// Checks only the keyboard: a key or alternate in 0 to 511 that is down in keys. Null keys means
// nothing is held.
bool fe_binding_held(const fe_binding &b, int, const uint8_t *keys)
{
    return keys &&
           ((b.key >= 0 && b.key < 512 && keys[b.key]) || (b.alt_key >= 0 && b.alt_key < 512 && keys[b.alt_key]));
}

bool fe_hotkey_match(const SDL_Event *e, int hotkey)
{
    const fe_binding &b = fe_app.hotkeys[hotkey];
    // A controller button matches a pad value from 0 to 99.
    if (e->type == SDL_CONTROLLERBUTTONDOWN)
        return b.pad >= 0 && b.pad < 100 && e->cbutton.button == b.pad;
    // Key repeats and every other event type never match. Keys are compared by scancode.
    if (e->type != SDL_KEYDOWN || e->key.repeat)
        return false;
    const int sc = e->key.keysym.scancode;
    return (b.key >= 0 && sc == b.key) || (b.alt_key >= 0 && sc == b.alt_key);
}

bool fe_menu_combo_held() { return stubs.combo_held; }

// ---------------------------------------------------------------------------
// fe_audio.h: the device in queue mode with a converting stream

void fe_audio_close()
{
    // The device is closed before its stream is freed. Both are zeroed, so a second call does
    // nothing.
    if (fe_app.audio.device)
        SDL_CloseAudioDevice(fe_app.audio.device);
    if (fe_app.audio.stream)
        SDL_FreeAudioStream(fe_app.audio.stream);
    fe_app.audio.device = 0;
    fe_app.audio.stream = nullptr;
}

void fe_audio_open()
{
    stubs.audio_opens++;
    // Any earlier device is closed first, so reopening after a latency change replaces it.
    fe_audio_close();
    const int latency = fe_app.settings.latency_ms;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    // The buffer size follows the latency. The default 64 ms falls under 88 and gets 1024 samples.
    want.samples = latency < 24 ? 256 : latency < 44 ? 512 : latency < 88 ? 1024 : latency < 172 ? 2048 : 4096;
    // The device may change the rate and channel count. The stream converts from the adapter's
    // rate, rounded, in stereo 16-bit to whatever was granted.
    fe_app.audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (!fe_app.audio.device) {
        // With no device, the device field stays 0 and fe_audio_queue returns early.
        fe_log("audio disabled: %s", SDL_GetError());
        return;
    }
    fe_app.audio.spec = {have.freq, have.format, have.channels, have.samples};
    fe_app.audio.stream = SDL_NewAudioStream(AUDIO_S16LSB, 2, int(fe_app.adapter->audio_rate + 0.5), have.format,
                                             have.channels, have.freq);
    fe_log("audio: %d Hz, %d ch, buffer %d samples, target latency %d ms", have.freq, have.channels, have.samples,
           latency);
    // Playback starts unpaused.
    SDL_PauseAudioDevice(fe_app.audio.device, 0);
}

void fe_audio_flush()
{
    stubs.audio_flushes++;
    // Clears both the device queue and the stream, so no stale sound plays after a load.
    if (fe_app.audio.device)
        SDL_ClearQueuedAudio(fe_app.audio.device);
    if (fe_app.audio.stream)
        SDL_AudioStreamClear(fe_app.audio.stream);
}

void fe_audio_pause(int paused)
{
    if (fe_app.audio.device)
        SDL_PauseAudioDevice(fe_app.audio.device, paused);
}

void fe_audio_queue(const int16_t *samples, int frames)
{
    // Calls are counted before the checks, so tests see them even without a device.
    stubs.audio_queue_calls++;
    stubs.audio_queued_frames += frames;
    fe_audio_out &out = fe_app.audio;
    if (frames <= 0 || !out.device || !out.stream)
        return;
    static int16_t chunk[4096 * 2];
    // At most 4096 frames are taken per call, and any more are dropped.
    const int n = frames < 4096 ? frames : 4096;
    // The gain is in 1/256ths: volume 80 gives 204, so a sample of 1000 becomes 796. Mute gives 0.
    const int g = fe_app.settings.mute ? 0 : fe_app.settings.volume * 256 / 100;
    for (int i = 0; i < 2 * n; i++)
        chunk[i] = int16_t((samples[i] * g) >> 8);
    // 4 bytes a frame: two channels of 16-bit samples.
    SDL_AudioStreamPut(out.stream, chunk, 4 * n);
    // Bytes per second at the device: 48000 Hz stereo 16-bit gives 192000, which is 192 bytes a
    // millisecond.
    const int bps = out.spec.channels * out.spec.freq * int(SDL_AUDIO_BITSIZE(out.spec.format) / 8);
    uint8_t drain[16384];
    for (;;) {
        const int got = SDL_AudioStreamGet(out.stream, drain, sizeof drain);
        if (got <= 0)
            break;
        const uint32_t q = SDL_GetQueuedAudioSize(out.device);
        // An empty queue counts as an underrun only after the first 120 frames.
        if (q == 0 && fe_app.frame_count > 120)
            out.underruns++;
        // A chunk is dropped when more than twice the latency plus 40 ms is already queued. At 64
        // ms and 192 bytes a millisecond, that is 168 x 192 = 32256 bytes.
        if (bps >= 1000 && q > uint32_t((fe_app.settings.latency_ms * 2 + 40) * (bps / 1000))) {
            out.drops++;
            continue;
        }
        SDL_QueueAudio(out.device, drain, uint32_t(got));
    }
}

// ---------------------------------------------------------------------------
// fe_video.h: the frame copied as it is (no table), the window size

void fe_frame16_to_32(const uint16_t *in, uint32_t *out, int pixels)
{
    for (int i = 0; i < pixels; i++) {
        // Reads 5-5-5 colour (red in bits 14 to 10) and widens each channel by repeating its top
        // bits: 31 becomes 255 and 16 becomes 132. The alpha byte stays 0.
        const uint32_t r = (in[i] >> 10) & 31, g = (in[i] >> 5) & 31, b = in[i] & 31;
        out[i] = ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
    }
}

void fe_video_upload()
{
    stubs.uploads++;
    const fe_adapter &a = *fe_app.adapter;
    const int n = a.width * a.height;
    // The call is counted even when the buffers are missing.
    if (!fe_app.frame32 || !fe_app.frame_out)
        return;
    for (int i = 0; i < n; i++)
        fe_app.frame_out[i] = 0xFF000000u | fe_app.frame32[i];
    if (fe_app.frame_texture)
        SDL_UpdateTexture(fe_app.frame_texture, nullptr, fe_app.frame_out, a.width * 4);
}

void fe_window_apply()
{
    stubs.window_applies++;
    if (!fe_app.window)
        return;
    // Switches between desktop fullscreen and a window; with no window, the call is only counted.
    SDL_SetWindowFullscreen(fe_app.window, fe_app.settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// ---------------------------------------------------------------------------
// fe_png.h: 8-bit RGB, one IDAT chunk

bool fe_png_write(const char *path, const uint8_t *rgb, int width, int height)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; y++) {
        // Each row starts with filter byte 0 (none). A 2 x 1 image gives 1 + 6 = 7 raw bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgb + size_t(y) * size_t(width) * 3, rgb + size_t(y + 1) * size_t(width) * 3);
    }
    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return false;
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&f](const char *type, const uint8_t *data, size_t len) {
        put32be(f, uint32_t(len));
        const size_t at = f.size();
        f.insert(f.end(), type, type + 4);
        f.insert(f.end(), data, data + len);
        // The chunk CRC covers the type and the data but not the length. at marks where the type
        // starts.
        put32be(f, uint32_t(crc32(0, f.data() + at, uInt(len + 4))));
    };
    std::vector<uint8_t> ihdr;
    put32be(ihdr, uint32_t(width));
    put32be(ihdr, uint32_t(height));
    // Bit depth 8 and colour type 2 (truecolour RGB), with compression, filter and interlace all
    // 0.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr.data(), ihdr.size());
    chunk("IDAT", z.data(), zlen);
    chunk("IEND", nullptr, 0);
    return fe_write_file_atomic(path, f.data(), f.size());
}

// ---------------------------------------------------------------------------
// fe_state.h: the container's checks that --state needs; slots are recorded

long fe_state_parse(const uint8_t *data, size_t length, fe_slot_info *, size_t *payload_length, char *message,
                    size_t message_size)
{
    // Returns -1 with the message on failure. Info is never filled here.
    auto fail = [&](const char *text) {
        copy(message, message_size, text);
        return -1L;
    };
    // The checks run in this order: length, magic, CRC, version, id, thumbnail, sizes. Any file
    // under 104 bytes, even 88, is truncated here.
    if (length < 104)
        return fail("file is truncated");
    if (std::memcmp(data, "FESTATE1", 8) != 0)
        return fail("not a save state");
    // The CRC covers everything before the last four bytes, the version included.
    if (get32le(data + length - 4) != uint32_t(crc32(0, data, uInt(length - 4))))
        return fail("file is damaged (checksum mismatch)");
    if (get32le(data + 8) != 2)
        return fail("unsupported container version");
    // Compares at most 32 bytes, so an id that fills its field needs no terminator.
    if (std::strncmp(reinterpret_cast<const char *>(data + 12), fe_app.adapter->id, 32) != 0)
        return fail("state belongs to another game or version");
    // Sizes are computed in 64 bits, so a 2^32 - 1 payload length cannot wrap the sum. With a 4 x
    // 3 thumbnail, thumb_end is 120.
    const uint64_t tw = uint64_t(data[92] | data[93] << 8), th = uint64_t(data[94] | data[95] << 8);
    const uint64_t thumb_end = 96 + tw * th * 2;
    if (!tw || !th || tw > 1024 || th > 1024 || length < thumb_end + 8)
        return fail("file is damaged (thumbnail)");
    const uint64_t payload = get32le(data + thumb_end);
    // For a 7-byte payload after a 4 x 3 thumbnail: 120 + 4 + 7 + 4 = 135.
    if (thumb_end + 4 + payload + 4 != length)
        return fail("file is damaged (size mismatch)");
    *payload_length = size_t(payload);
    return long(thumb_end + 4);
}

void fe_state_save_slot(int slot)
{
    stubs.save_slot_calls++;
    stubs.last_save_slot = slot;
}

bool fe_state_load_slot(int slot)
{
    stubs.load_slot_calls++;
    stubs.last_load_slot = slot;
    // Loads are only recorded, and always fail.
    return false;
}

void fe_slots_scan() { stubs.slots_scans++; }
void fe_slots_free() { stubs.slots_frees++; }

// ---------------------------------------------------------------------------
// fe_movie.h, fe_rewind.h, fe_screenshot.h

void fe_movie_stop()
{
    stubs.movie_stop_calls++;
    fe_movie &m = fe_app.movie;
    if (m.record) {
        // A recording file is closed, playback data freed, and the status cleared, so a second
        // stop does nothing.
        std::fclose(static_cast<FILE *>(m.record));
        m.record = nullptr;
    }
    std::free(m.play);
    m.play = nullptr;
    m.status[0] = 0;
}

void fe_rewind_reset() { stubs.rewind_reset_calls++; }
void fe_rewind_capture() { stubs.rewind_captures++; }

bool fe_rewind_restore_newest()
{
    stubs.rewind_restores++;
    // The count drops on every call, whether the restore succeeds or not.
    fe_app.rewind.count--;
    return stubs.rewind_restore_result;
}

void fe_rewind_free() { stubs.rewind_frees++; }
void fe_screenshot() { stubs.screenshot_calls++; }

// ---------------------------------------------------------------------------
// ui: font, menu stack, toasts, dialogs, screens, presentation

bool fe_font_load(SDL_Renderer *) { return true; }
void fe_font_free() {}

void fe_menu_push(int menu)
{
    stubs.push_calls++;
    fe_menu_state &m = fe_app.menu;
    // A push beyond FE_MENU_DEPTH is ignored, but the highlight is still reset.
    if (m.depth < FE_MENU_DEPTH)
        m.stack[m.depth++] = menu;
    m.highlight_y = -1;
}

void fe_menu_pop()
{
    if (fe_app.menu.depth > 0)
        fe_app.menu.depth--;
    fe_app.menu.highlight_y = -1;
}

// An empty stack reports the main menu.
int fe_menu_top() { return fe_app.menu.depth ? fe_app.menu.stack[fe_app.menu.depth - 1] : FE_MENU_MAIN; }

void fe_menu_open(int menu)
{
    stubs.menu_open_calls++;
    stubs.last_menu_opened = menu;
    fe_app.menu_open = 1;
    // The stack is reset so it holds only this menu.
    fe_app.menu.depth = 0;
    fe_menu_push(menu);
    fe_input_state &in = fe_app.input;
    in.last_input = 0;
    // Pulses are cleared and every input is marked held. The game's inputs are released only once
    // a ROM is loaded.
    std::memset(in.pulse_left, 0, sizeof in.pulse_left);
    for (int j = 0; j < fe_app.adapter->input_count; j++)
        in.held[j] = 1;
    if (fe_app.adapter->set_inputs && fe_app.rom_loaded)
        fe_app.adapter->set_inputs(0);
}

void fe_game_resume()
{
    fe_app.menu_open = 0;
    fe_app.menu.depth = 0;
    // The gate is set on resuming.
    fe_app.input.release_gate = 1;
}

void fe_menu_gather(const SDL_Event *) { stubs.gather_calls++; }
void fe_menu_stick(uint64_t) { stubs.stick_calls++; }

void fe_toast(const char *format, ...)
{
    stubs.toast_calls++;
    va_list args;
    va_start(args, format);
    // The text is cut to stubs.toast, copied into fe_app.toast with its own size limit, and
    // logged.
    std::vsnprintf(stubs.toast, sizeof stubs.toast, format, args);
    va_end(args);
    copy(fe_app.toast, sizeof fe_app.toast, stubs.toast);
    fe_log("%s", stubs.toast);
}

void fe_confirm(int kind, int value, const char *format, ...)
{
    stubs.confirm_calls++;
    stubs.confirm_kind = kind;
    fe_app.confirm_kind = kind;
    fe_app.confirm_value = value;
    va_list args;
    va_start(args, format);
    std::vsnprintf(fe_app.confirm_text, sizeof fe_app.confirm_text, format, args);
    va_end(args);
    copy(stubs.confirm_text, sizeof stubs.confirm_text, fe_app.confirm_text);
    // Confirmations go on top of whatever menu is open.
    fe_menu_push(FE_MENU_CONFIRM);
}

void fe_message_box(const char *title, const char *format, ...)
{
    stubs.message_calls++;
    va_list args;
    va_start(args, format);
    std::vsnprintf(fe_app.message_text, sizeof fe_app.message_text, format, args);
    va_end(args);
    copy(fe_app.message_title, sizeof fe_app.message_title, title);
    copy(stubs.message_title, sizeof stubs.message_title, title);
    copy(stubs.message_text, sizeof stubs.message_text, fe_app.message_text);
    fe_log("%s: %s", title, fe_app.message_text);
    // With the overlay open the message stacks on top; otherwise the overlay opens on it.
    if (fe_app.menu_open)
        fe_menu_push(FE_MENU_MESSAGE);
    else
        fe_menu_open(FE_MENU_MESSAGE);
}

bool fe_key_capture_event(const SDL_Event *)
{
    stubs.key_capture_calls++;
    // Every event counts as consumed.
    return true;
}

void fe_versions_refresh() { stubs.versions_refreshes++; }

void fe_present()
{
    stubs.presents++;
    // The window size is recorded only at the first present.
    if (stubs.presents == 1 && fe_app.window)
        SDL_GetWindowSize(fe_app.window, &stubs.window_w_at_first_present, &stubs.window_h_at_first_present);
    if (fe_app.renderer) {
        SDL_SetRenderDrawColor(fe_app.renderer, 0, 0, 0, 255);
        SDL_RenderClear(fe_app.renderer);
        // The game picture is drawn only while a game runs, over a black clear.
        if (fe_app.running && fe_app.frame_texture)
            SDL_RenderCopy(fe_app.renderer, fe_app.frame_texture, nullptr, nullptr);
        SDL_RenderPresent(fe_app.renderer);
    }
    fe_app.stats_presents++;
    if (stubs.on_present)
        stubs.on_present();
    // quit_after_presents of 0 never fires, since the count is at least 1 here. Otherwise a quit
    // event is pushed on exactly that present.
    if (stubs.quit_after_presents && stubs.presents == stubs.quit_after_presents) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}
