#include "frontend/fe_settings.h"

#include "frontend/fe_hotkeys.h"
#include "frontend/fe_ini.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

const fe_adapter &adapter() { return fe_app.adapter ? *fe_app.adapter : fe_app.adapter_copy; }

int version_count()
{
    const fe_descriptor *d = fe_app.descriptor;
    if (!d || !d->adapters || d->adapter_count < 1)
        return 0;
    return d->adapter_count < FE_MAX_VERSIONS ? d->adapter_count : FE_MAX_VERSIONS;
}

const char *version_id(int v)
{
    const char *id = fe_app.descriptor->adapters[v].id;
    return id ? id : "";
}

int input_count()
{
    const fe_adapter &a = adapter();
    if (!a.inputs || a.input_count < 0)
        return 0;
    return a.input_count < FE_MAX_INPUTS ? a.input_count : FE_MAX_INPUTS;
}

int adapter_gadget_count()
{
    const fe_adapter &a = adapter();
    if (!a.gadgets || a.gadget_count < 0)
        return 0;
    return a.gadget_count < FE_MAX_ADAPTER_GADGETS ? a.gadget_count : FE_MAX_ADAPTER_GADGETS;
}

// The integer keys of the file, in the order the writer adds them, with the
// range each one is held to when read (lo > hi: taken as read).
struct int_key {
    const char *section;
    const char *key;
    int32_t fe_settings::*field;
    int32_t lo, hi;
};

constexpr int32_t AS_READ_LO = 1, AS_READ_HI = 0;

const int_key int_keys[] = {
    {"display", "fullscreen", &fe_settings::fullscreen, AS_READ_LO, AS_READ_HI},
    {"display", "window_scale", &fe_settings::window_scale, 1, 8},
    {"display", "scale_mode", &fe_settings::scale_mode, 0, 1},
    {"display", "aspect_mode", &fe_settings::aspect_mode, 0, 1},
    {"display", "filter", &fe_settings::filter, 0, 1},
    {"display", "vsync", &fe_settings::vsync, AS_READ_LO, AS_READ_HI},
    {"display", "pacing", &fe_settings::pacing, AS_READ_LO, AS_READ_HI},
    {"display", "scanlines", &fe_settings::scanlines, 0, 100},
    {"display", "mask", &fe_settings::mask, 0, 3},
    {"display", "mask_strength", &fe_settings::mask_strength, 0, 100},
    {"display", "brightness", &fe_settings::brightness, 50, 150},
    {"display", "gamma", &fe_settings::gamma, 50, 200},
    {"display", "border", &fe_settings::border, 0, 2},
    {"display", "rotation", &fe_settings::rotation, 0, 3},
    {"audio", "volume", &fe_settings::volume, 0, 100},
    {"audio", "mute", &fe_settings::mute, AS_READ_LO, AS_READ_HI},
    {"audio", "latency_ms", &fe_settings::latency_ms, 16, 250},
    {"ui", "accent", &fe_settings::accent, 0, 6},
    {"ui", "autosave_exit", &fe_settings::autosave_exit, AS_READ_LO, AS_READ_HI},
    {"ui", "autosave_menu", &fe_settings::autosave_menu, AS_READ_LO, AS_READ_HI},
    {"ui", "pause_on_focus_loss", &fe_settings::pause_on_focus_loss, AS_READ_LO, AS_READ_HI},
    {"ui", "rewind", &fe_settings::rewind, AS_READ_LO, AS_READ_HI},
    {"ui", "rewind_mb", &fe_settings::rewind_mb, 16, 512},
    {"input", "deadzone", &fe_settings::deadzone, 5, 90},
    {"input", "menu_combo", &fe_settings::menu_combo, 0, 3},
};

// The settings key of gadget g, or null when the adapter does not show it.
// A gadget count of -1 hides the input display, -2 the frame time as well,
// and anything lower the FPS counter too.
const char *gadget_key(int g)
{
    static const char *const builtin[FE_BUILTIN_GADGETS] = {"fps", "frame_time", "input_display"};
    const fe_adapter &a = adapter();
    if (g < FE_BUILTIN_GADGETS)
        return a.gadget_count >= g - 2 ? builtin[g] : nullptr;
    int i = g - FE_BUILTIN_GADGETS;
    return i < adapter_gadget_count() ? adapter().gadgets[i].key : nullptr;
}

fe_gadget_config gadget_default(int g)
{
    static const int32_t positions[FE_GADGET_COUNT] = {1, 0, 3, 2, 0, 4, 5, 2, 0, 4, 5};
    return fe_gadget_config{0, positions[g], 1, 0, 0};
}

void dip_section(char *out, size_t size)
{
    if (fe_app.descriptor)
        std::snprintf(out, size, "gameplay.%s", adapter().id ? adapter().id : "");
    else
        std::snprintf(out, size, "gameplay");
}

int dip_word_count()
{
    int n = adapter().dip_words;
    return n < 0 ? 0 : n < FE_DIP_WORDS ? n : FE_DIP_WORDS;
}

// Every bit a definition does not own stays 1.
void dip_defaults(uint16_t *words)
{
    for (int i = 0; i < FE_DIP_WORDS; i++)
        words[i] = 0xFFFF;
    const fe_adapter &a = adapter();
    for (int i = 0; a.dips && i < a.dip_count; i++) {
        const fe_dip_def &d = a.dips[i];
        if (d.word < 0 || d.word >= FE_DIP_WORDS)
            continue;
        words[d.word] = uint16_t((words[d.word] & ~d.mask) | (d.default_value & d.mask));
    }
}

// One decimal int32_t as sscanf's "%d" takes it (leading white space and a
// sign), but refused rather than wrapped when it is out of range.
bool parse_int(const char *&p, int32_t *out)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = int32_t(v);
    p = end;
    return true;
}

// Up to count comma-separated numbers into fields, stopping at the first that
// does not parse (the rest keep their values); the number read.
int parse_ints(const char *text, int32_t *const *fields, int count)
{
    const char *p = text;
    int i = 0;
    for (; i < count; i++) {
        if (i > 0) {
            if (*p != ',')
                break;
            p++;
        }
        int32_t v;
        if (!parse_int(p, &v))
            break;
        *fields[i] = v;
    }
    return i;
}

void input_bindings_defaults()
{
    const fe_adapter &a = adapter();
    int n = input_count();
    for (int i = 0; i < FE_MAX_INPUTS; i++) {
        if (i < n)
            fe_app.bindings[i] = {a.inputs[i].default_key, a.inputs[i].default_alt_key, a.inputs[i].default_button};
        else
            fe_app.bindings[i] = {-1, -1, -1};
    }
}

void read_input_bindings()
{
    const fe_adapter &a = adapter();
    for (int i = 0; i < input_count(); i++) {
        const char *value = a.inputs[i].key ? fe_ini_get(&fe_app.ini, "input", a.inputs[i].key) : nullptr;
        if (value)
            fe_binding_parse(value, &fe_app.bindings[i]);
    }
}

void read_gadgets(int first)
{
    for (int g = first; g < FE_GADGET_COUNT; g++) {
        const char *key = gadget_key(g);
        const char *value = key ? fe_ini_get(&fe_app.ini, "gadgets", key) : nullptr;
        if (!value)
            continue;
        fe_gadget_config &c = fe_app.settings.gadgets[g];
        int32_t *const fields[5] = {&c.enabled, &c.position, &c.size, &c.offset_x, &c.offset_y};
        parse_ints(value, fields, 5);
        // The offsets are multiplied by the UI unit when drawn; held to the
        // editor's ranges, they cannot overflow.
        c.offset_x = std::clamp(c.offset_x, -FE_GADGET_OFFSET_X_MAX, FE_GADGET_OFFSET_X_MAX);
        c.offset_y = std::clamp(c.offset_y, -FE_GADGET_OFFSET_Y_MAX, FE_GADGET_OFFSET_Y_MAX);
    }
}

void copy_setting(char *out, size_t size, const char *value) { std::snprintf(out, size, "%s", value); }

// Text values come from outside (paths, device names); one holding a line
// break cannot be stored, and the log says why the old value stays.
void set_text(const char *section, const char *key, const char *value)
{
    if (fe_ini_set(&fe_app.ini, section, key, value))
        return;
    if (std::strpbrk(value, "\r\n"))
        fe_log("setting %s of [%s] not saved: its value holds a line break", key, section);
    else
        fe_log("setting %s of [%s] not saved: out of memory", key, section);
}

// What start-up found at settings.ini, for the saves: a file that is there
// but could not be read is kept as "settings.ini.bad" before the first save
// replaces it with the defaults; where no copy can be made, the file is not
// written in this run.
enum class settings_file { usable, unread, not_kept };
settings_file file_state;

// True when the save may replace the file.
bool keep_unread_file()
{
    if (file_state != settings_file::unread)
        return file_state == settings_file::usable;
    const char *path = fe_app.settings_path;
    struct stat st;
    if (lstat(path, &st) != 0) {
        file_state = settings_file::usable; // gone meanwhile: nothing to keep
        return true;
    }
    char bad[FE_MAX_PATH + 8];
    std::snprintf(bad, sizeof bad, "%s.bad", path);
    bool kept = false;
    if (!fe_keep_copy(path, bad, &kept) || !kept) {
        fe_log("settings file %s could not be read and could not be kept as %s: it is not written in this run", path,
               bad);
        file_state = settings_file::not_kept;
        return false;
    }
    fe_log("settings file %s could not be read; kept as %s", path, bad);
    file_state = settings_file::usable;
    return true;
}

} // namespace

bool fe_settings_load()
{
    file_state = settings_file::usable;
    if (fe_ini_load(&fe_app.ini, fe_app.settings_path))
        return true;
    // Only a missing file is no loss; one that is there but could not be
    // read (no permission, an I/O error, short memory) is kept.
    if (errno != ENOENT && fe_is_file(fe_app.settings_path))
        file_state = settings_file::unread;
    return false;
}

void fe_settings_defaults()
{
    fe_settings &s = fe_app.settings;
    std::memset(&s, 0, sizeof s);
    s.fullscreen = (std::getenv("SteamDeck") || std::getenv("STEAM_DECK")) ? 1 : 0;
    s.window_scale = 3;
    s.vsync = 1;
    s.mask_strength = 30;
    s.brightness = 100;
    s.gamma = 100;
    s.border = 1;
    s.rotation = adapter().rotation & 3;
    s.volume = 80;
    s.latency_ms = 64;
    s.accent = fe_app.descriptor ? 6 : 0;
    s.autosave_exit = 1;
    s.autosave_menu = 1;
    s.pause_on_focus_loss = 1;
    s.rewind_mb = 64;
    s.deadzone = 30;
    for (int p = 0; p < FE_MAX_PLAYERS; p++)
        s.controller_of_player[p] = p;
    dip_defaults(s.dip_words);
    for (int g = 0; g < FE_GADGET_COUNT; g++)
        s.gadgets[g] = gadget_default(g);
}

void fe_bindings_defaults()
{
    input_bindings_defaults();
    fe_hotkeys_defaults();
}

void fe_dips_load()
{
    uint16_t *words = fe_app.settings.dip_words;
    dip_defaults(words);
    char section[64], key[16];
    dip_section(section, sizeof section);
    for (int i = 0; i < dip_word_count(); i++) {
        std::snprintf(key, sizeof key, "dsw%d", i + 1);
        words[i] = uint16_t(fe_ini_get_int(&fe_app.ini, section, key, words[i]) & 0xFFFF);
    }
}

void fe_settings_read()
{
    const fe_ini *ini = &fe_app.ini;
    fe_settings &s = fe_app.settings;
    char key[96];
    if (fe_app.descriptor) {
        for (int v = 0; v < version_count(); v++) {
            std::snprintf(key, sizeof key, "rom_%s", version_id(v));
            if (const char *value = fe_ini_get(ini, "paths", key))
                copy_setting(fe_app.rom_paths[v], sizeof fe_app.rom_paths[v], value);
            std::snprintf(key, sizeof key, "last_played_%s", version_id(v));
            const char *value = fe_ini_get(ini, "ui", key);
            fe_app.last_played[v] = value ? std::strtoll(value, nullptr, 10) : 0;
        }
        if (fe_app.version >= 0 && fe_app.version < version_count())
            copy_setting(fe_app.rom_path, sizeof fe_app.rom_path, fe_app.rom_paths[fe_app.version]);
    } else if (const char *value = fe_ini_get(ini, "paths", "rom")) {
        copy_setting(fe_app.rom_path, sizeof fe_app.rom_path, value);
    }
    if (const char *value = fe_ini_get(ini, "paths", "browse_dir"))
        copy_setting(fe_app.browse_dir, sizeof fe_app.browse_dir, value);

    for (const int_key &k : int_keys)
        s.*k.field = fe_ini_get_int(ini, k.section, k.key, s.*k.field);
    fe_app.slot = fe_ini_get_int(ini, "ui", "slot", 1);
    if (const char *value = fe_ini_get(ini, "audio", "device"))
        copy_setting(s.device, sizeof s.device, value);
    for (int p = 0; p < FE_MAX_PLAYERS; p++) {
        std::snprintf(key, sizeof key, "p%d_controller", p + 1);
        s.controller_of_player[p] = fe_ini_get_int(ini, "input", key, s.controller_of_player[p]);
    }

    read_input_bindings();
    for (int i = 0; i < FE_HOTKEY_COUNT; i++)
        if (const char *value = fe_ini_get(ini, "hotkeys", fe_hotkey_names[i].key))
            fe_binding_parse(value, &fe_app.hotkeys[i]);
    fe_dips_load();
    read_gadgets(0);

    for (const int_key &k : int_keys) {
        if (k.lo > k.hi)
            continue;
        int32_t &v = s.*k.field;
        v = v < k.lo ? k.lo : v > k.hi ? k.hi : v;
    }
    if (fe_app.slot < 1 || fe_app.slot > 10)
        fe_app.slot = 1;
}

void fe_settings_read_version()
{
    fe_dips_load();
    input_bindings_defaults();
    read_input_bindings();
    // The built-in gadgets and the hotkeys belong to no version and stay.
    for (int g = FE_BUILTIN_GADGETS; g < FE_GADGET_COUNT; g++)
        fe_app.settings.gadgets[g] = gadget_default(g);
    read_gadgets(FE_BUILTIN_GADGETS);
}

void fe_settings_save()
{
    fe_ini *ini = &fe_app.ini;
    const fe_settings &s = fe_app.settings;
    const fe_adapter &a = adapter();
    char key[96], value[96];

    if (fe_app.descriptor) {
        if (fe_app.version >= 0 && fe_app.version < version_count())
            copy_setting(fe_app.rom_paths[fe_app.version], sizeof fe_app.rom_paths[0], fe_app.rom_path);
        for (int v = 0; v < version_count(); v++) {
            std::snprintf(key, sizeof key, "rom_%s", version_id(v));
            set_text("paths", key, fe_app.rom_paths[v]);
        }
        set_text("ui", "version", a.id ? a.id : "");
        for (int v = 0; v < version_count(); v++) {
            std::snprintf(key, sizeof key, "last_played_%s", version_id(v));
            std::snprintf(value, sizeof value, "%lld", static_cast<long long>(fe_app.last_played[v]));
            fe_ini_set(ini, "ui", key, value);
        }
    } else {
        set_text("paths", "rom", fe_app.rom_path);
    }
    set_text("paths", "browse_dir", fe_app.browse_dir);

    // The integer keys section by section, each followed by the values of
    // that section that are not plain fields.
    auto ints_of = [&](const char *section) {
        for (const int_key &k : int_keys)
            if (std::strcmp(k.section, section) == 0)
                fe_ini_set_int(ini, k.section, k.key, s.*k.field);
    };
    ints_of("display");
    ints_of("audio");
    set_text("audio", "device", s.device);
    ints_of("ui");
    fe_ini_set_int(ini, "ui", "slot", fe_app.slot);
    ints_of("input");
    for (int p = 0; p < FE_MAX_PLAYERS; p++) {
        std::snprintf(key, sizeof key, "p%d_controller", p + 1);
        fe_ini_set_int(ini, "input", key, s.controller_of_player[p]);
    }
    for (int i = 0; i < input_count(); i++) {
        if (!a.inputs[i].key)
            continue;
        fe_binding_format(fe_app.bindings[i], value, sizeof value);
        fe_ini_set(ini, "input", a.inputs[i].key, value);
    }
    for (int i = 0; i < FE_HOTKEY_COUNT; i++) {
        fe_binding_format(fe_app.hotkeys[i], value, sizeof value);
        fe_ini_set(ini, "hotkeys", fe_hotkey_names[i].key, value);
    }

    char section[64];
    dip_section(section, sizeof section);
    for (int i = 0; i < dip_word_count(); i++) {
        std::snprintf(key, sizeof key, "dsw%d", i + 1);
        std::snprintf(value, sizeof value, "0x%04X", unsigned(s.dip_words[i]));
        fe_ini_set(ini, section, key, value);
    }

    for (int g = 0; g < FE_GADGET_COUNT; g++) {
        const char *gkey = gadget_key(g);
        if (!gkey)
            continue;
        const fe_gadget_config &c = s.gadgets[g];
        std::snprintf(value, sizeof value, "%d,%d,%d,%d,%d", c.enabled, c.position, c.size, c.offset_x, c.offset_y);
        fe_ini_set(ini, "gadgets", gkey, value);
    }

    // Without a data folder there is nowhere to keep them.
    if (fe_app.settings_path[0] && keep_unread_file() && !fe_ini_save(ini, fe_app.settings_path))
        fe_log("could not write settings to %s", fe_app.settings_path);
}

bool fe_binding_parse(const char *text, fe_binding *binding)
{
    fe_binding b = *binding;
    int32_t *const fields[3] = {&b.key, &b.alt_key, &b.pad};
    // As "%d,%d,%d" reads it: what follows the third number is not looked at.
    if (parse_ints(text, fields, 3) != 3)
        return false;
    *binding = b;
    return true;
}

void fe_binding_format(const fe_binding &binding, char *out, size_t size)
{
    std::snprintf(out, size, "%d,%d,%d", binding.key, binding.alt_key, binding.pad);
}
