// The frontend's run function: the command line and its help, start-up in a
// fixed order (SDL, data folder, log, version, profile, settings, window,
// renderer, controllers, audio, ROM search and boot, --state), the main loop,
// and shutdown in the reverse order.
#include "frontend/fe_run.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "frontend/fe_app.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_entry.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_ini.h"
#include "frontend/fe_input.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_nvram.h"
#include "frontend/fe_png.h"
#include "frontend/fe_profile.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_rom.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"

namespace {

constexpr const char *PREF_ORGANISATION = "Duskfern";
constexpr size_t PREF_NAME_MAX = 125;
constexpr int WINDOW_SCALE_MAX = 8;
constexpr size_t STATE_MESSAGE = 200;
constexpr const char *NO_DATA_FOLDER = "Settings and saves cannot be kept: there is no data folder.";

bool same(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

const char *text(const char *s) { return s ? s : ""; }

void copy_text(char *out, size_t size, const char *s) { std::snprintf(out, size, "%s", text(s)); }

int to_int(const char *s)
{
    const long v = std::strtol(s, nullptr, 10);
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF ? -0x7FFFFFFF : int(v));
}

bool version_on_command_line(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        if (same(argv[i], "--version"))
            return true;
    return false;
}

void select_version(int v)
{
    fe_app.version = v;
    fe_app.adapter_copy = fe_app.descriptor->adapters[v];
    fe_app.adapter = &fe_app.adapter_copy;
}

// The [ui] version key of settings.ini picks the version. The file is read
// once, into fe_app.ini, before the profile; the settings proper are taken
// from the same store after the defaults.
void version_from_settings()
{
    const char *id = fe_ini_get(&fe_app.ini, "ui", "version");
    const fe_descriptor *d = fe_app.descriptor;
    for (int v = 0; id && v < d->adapter_count; v++)
        if (d->adapters[v].id && same(id, d->adapters[v].id)) {
            select_version(v);
            break;
        }
}

// The longest name each writer makes in the data folder, around a version's
// id: with the atomic write's ".tmp", a kept copy's ".bad" or ".bak" and that
// copy's own ".tmp", and the widest date, count or number of the name.
const struct {
    const char *before_id, *after_id; // after_id null: no id in the name
} longest_names[] = {
    {"settings.ini.bad.tmp", nullptr},
    {"frontend.log", nullptr},
    {"nvram/", "-XXXXXXXX.nv.bad.tmp"},
    {"states/", "-XXXXXXXX/autosave.fest.bak.tmp"},
    {"movies/movie-", "-YYYYMMDD-HHMMSS_NN.femv"},
    {"screenshots/", "-shot-YYYYMMDD-HHMMSS-NNN.png.tmp"},
};

// Whether every file a writer makes in the folder, for every version, has a
// path that fits: a folder where only some of them can be written would
// lose the others without a word.
bool every_data_path_fits(const char *dir)
{
    const int count = fe_app.descriptor ? fe_app.descriptor->adapter_count : 1;
    for (int v = 0; v < count; v++) {
        const fe_adapter &a = fe_app.descriptor ? fe_app.descriptor->adapters[v] : *fe_app.adapter;
        for (const auto &n : longest_names) {
            char name[FE_MAX_PATH], path[FE_MAX_PATH];
            const int length = std::snprintf(name, sizeof name, "%s%s%s", n.before_id, n.after_id ? text(a.id) : "",
                                             n.after_id ? n.after_id : "");
            if (length < 0 || size_t(length) >= sizeof name || !fe_path_join(path, sizeof path, dir, name))
                return false;
        }
    }
    return true;
}

// The paths in the data folder, and its folders. False, with the data folder
// and every path empty, when there is no data folder or a path would not
// fit: nothing is then written anywhere.
bool make_data_paths()
{
    const char *dir = fe_app.data_dir;
    const struct {
        char *path;
        const char *name;
    } paths[] = {
        {fe_app.settings_path, "settings.ini"},  {fe_app.states_dir, "states"},
        {fe_app.screenshots_dir, "screenshots"}, {fe_app.nvram_dir, "nvram"},
        {fe_app.movies_dir, "movies"},           {fe_app.log_path, "frontend.log"},
    };
    bool fit = dir[0] != 0 && every_data_path_fits(dir);
    for (const auto &p : paths)
        fit = fit && fe_path_join(p.path, FE_MAX_PATH, dir, p.name);
    if (!fit) {
        fe_app.data_dir[0] = 0;
        for (const auto &p : paths)
            p.path[0] = 0;
        return false;
    }
    fe_make_dirs(dir);
    fe_make_dirs(fe_app.states_dir);
    fe_make_dirs(fe_app.screenshots_dir);
    fe_make_dirs(fe_app.movies_dir);
    if (fe_app.adapter->get_nvram)
        fe_make_dirs(fe_app.nvram_dir);
    return true;
}

// Without a data folder the main menu says so, beside whatever else keeps a
// game from starting.
void say_no_data_folder()
{
    char why[sizeof fe_app.status_text];
    copy_text(why, sizeof why, fe_app.status_text);
    // A long reason is cut at the end of the text.
    if (std::snprintf(fe_app.status_text, sizeof fe_app.status_text, "%s%s%s", NO_DATA_FOLDER, why[0] ? " " : "", why) <
        0)
        fe_app.status_text[0] = 0;
}

void command_line_overrides(const fe_cmdline &cmd)
{
    fe_settings &s = fe_app.settings;
    if (!fe_app.features[FE_FEATURE_REWIND])
        s.rewind = 0;
    if (cmd.rotate >= 0)
        s.rotation = cmd.rotate & 3;
    if (fe_app.slot < 1 || fe_app.slot > 10)
        fe_app.slot = 1;
    if (cmd.fullscreen >= 0)
        s.fullscreen = cmd.fullscreen;
    if (cmd.scale > 0)
        s.window_scale = cmd.scale > WINDOW_SCALE_MAX ? WINDOW_SCALE_MAX : cmd.scale;
}

// The picture buffers fit every version, so a version switch keeps them.
bool allocate_buffers()
{
    size_t pixels = 0, samples = 0;
    const int count = fe_app.descriptor ? fe_app.descriptor->adapter_count : 1;
    for (int v = 0; v < count; v++) {
        const fe_adapter &a = fe_app.descriptor ? fe_app.descriptor->adapters[v] : *fe_app.adapter;
        const size_t n = size_t(a.width) * size_t(a.height);
        const size_t m = size_t(a.audio_frames_max) * 2 + 16;
        pixels = n > pixels ? n : pixels;
        samples = m > samples ? m : samples;
    }
    fe_app.frame32 = static_cast<uint32_t *>(std::calloc(pixels, sizeof(uint32_t)));
    fe_app.frame16 = static_cast<uint16_t *>(std::calloc(pixels, sizeof(uint16_t)));
    fe_app.frame_out = static_cast<uint32_t *>(std::calloc(pixels, sizeof(uint32_t)));
    fe_app.audio_buf = static_cast<int16_t *>(std::calloc(samples, sizeof(int16_t)));
    return fe_app.frame32 && fe_app.frame16 && fe_app.frame_out && fe_app.audio_buf;
}

// The type of what is at the path (S_IFREG, S_IFDIR, ...), 0 when nothing is.
mode_t type_at(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// --rom names the set to boot. A path that is there but is neither a file
// nor a folder (a FIFO, a device) is refused here; a missing one goes to the
// load like any other, which says why it cannot be used.
bool take_command_line_rom(const char *rom)
{
    const mode_t type = type_at(rom);
    if (type && type != S_IFREG && type != S_IFDIR) {
        std::snprintf(fe_app.status_text, sizeof fe_app.status_text,
                      "--rom %s: not a file or folder. Open ROM Configuration to pick the set.", rom);
        fe_log("--rom %s refused: not a file or folder", rom);
        return false;
    }
    fe_real_path(rom, fe_app.rom_path, sizeof fe_app.rom_path);
    return true;
}

void boot()
{
    const fe_adapter &a = *fe_app.adapter;
    if (a.unplayable_reason)
        copy_text(fe_app.status_text, sizeof fe_app.status_text, a.unplayable_reason);
    else if (fe_app.rom_path[0])
        fe_rom_load(fe_app.rom_path);
    else
        fe_rom_status_no_path();
}

// --state FILE: a save-state container read at start; true when the game
// now runs from it.
bool load_state_file(const char *path)
{
    char message[STATE_MESSAGE] = {};
    bool ok = false;
    const mode_t type = type_at(path);
    if (!fe_app.adapter->load_state)
        copy_text(message, sizeof message, "this game has no save states");
    else if (type && type != S_IFREG)
        copy_text(message, sizeof message, "not a regular file");
    else
        ok = fe_state_load_file(path, message, sizeof message);
    message[sizeof message - 1] = 0;
    if (!ok) {
        fe_log("--state %s rejected: %s", path, message);
        return false;
    }
    fe_app.running = 1;
    fe_frame_fetch();
    return true;
}

// --screenshot FILE: the last fetched frame, as the game made it (not turned).
void write_exit_screenshot()
{
    const fe_adapter &a = *fe_app.adapter;
    const size_t n = size_t(a.width) * size_t(a.height);
    uint8_t *rgb = static_cast<uint8_t *>(std::malloc(n * 3));
    if (!rgb) {
        fe_log("--screenshot %s not written: out of memory", fe_app.screenshot_path);
        return;
    }
    for (size_t i = 0; i < n; i++) {
        const uint32_t p = fe_app.frame32[i];
        rgb[i * 3 + 0] = uint8_t(p >> 16);
        rgb[i * 3 + 1] = uint8_t(p >> 8);
        rgb[i * 3 + 2] = uint8_t(p);
    }
    if (!fe_png_write(fe_app.screenshot_path, rgb, a.width, a.height))
        fe_log("--screenshot %s could not be written", fe_app.screenshot_path);
    std::free(rgb);
}

void shutdown()
{
    if (fe_app.screenshot_path[0])
        write_exit_screenshot();
    fe_log("exit: %llu frames, %d audio underruns, %d drops", static_cast<unsigned long long>(fe_app.frame_count),
           fe_app.audio.underruns, fe_app.audio.drops);
    fe_settings_save();
    fe_nvram_save();
    fe_movie_stop();
    fe_rewind_free();
    std::memset(&fe_app.rewind, 0, sizeof fe_app.rewind);
    fe_slots_free();
    fe_audio_close();
    fe_controllers_close();
    fe_app.controller_count = 0;
    if (fe_app.adapter->unload)
        fe_app.adapter->unload();
    fe_font_free();
    // The overlay, the turned frame and the frame texture go with the
    // picture; the glow is the presentation's.
    fe_video_free();
    if (fe_app.glow_texture)
        SDL_DestroyTexture(fe_app.glow_texture);
    fe_app.glow_texture = nullptr;
    if (fe_app.renderer)
        SDL_DestroyRenderer(fe_app.renderer);
    if (fe_app.window)
        SDL_DestroyWindow(fe_app.window);
    fe_app.renderer = nullptr;
    fe_app.window = nullptr;
    std::free(fe_app.frame32);
    std::free(fe_app.frame16);
    std::free(fe_app.frame_out);
    std::free(fe_app.audio_buf);
    std::free(fe_app.browser.entries);
    fe_app.frame32 = nullptr;
    fe_app.frame16 = nullptr;
    fe_app.frame_out = nullptr;
    fe_app.audio_buf = nullptr;
    fe_app.browser.entries = nullptr;
    fe_app.browser.count = 0;
    fe_ini_clear(&fe_app.ini);
    fe_log_close();
    SDL_Quit();
}

int fail(const char *message)
{
    fe_log("%s", message);
    SDL_Quit();
    return 1;
}

} // namespace

const char *fe_program_title() { return text(fe_app.descriptor ? fe_app.descriptor->title : fe_app.adapter->title); }

void fe_cmdline_parse(int argc, char **argv, fe_cmdline *c)
{
    *c = fe_cmdline{};
    c->fullscreen = -1;
    c->rotate = -1;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // An option that takes a value is that option only when a value follows.
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (same(a, "--rom") && v) {
            c->rom = v;
            i++;
        } else if (same(a, "--fullscreen")) {
            c->fullscreen = 1;
        } else if (same(a, "--windowed")) {
            c->fullscreen = 0;
        } else if (same(a, "--scale") && v) {
            c->scale = to_int(v);
            i++;
        } else if (same(a, "--window") && v) {
            if (std::sscanf(v, "%dx%d", &c->window_w, &c->window_h) != 2)
                c->window_w = c->window_h = 0;
            i++;
        } else if (same(a, "--portable")) {
            c->portable = 1;
        } else if (same(a, "--profile") && v) {
            c->profile = v;
            i++;
        } else if (same(a, "--state") && v) {
            c->state = v;
            i++;
        } else if (same(a, "--no-menu")) {
            c->no_menu = 1;
        } else if (same(a, "--rotate") && v) {
            c->rotate = to_int(v);
            i++;
        } else if (same(a, "--frames") && v) {
            fe_app.frames_limit = std::strtol(v, nullptr, 10);
            i++;
        } else if (same(a, "--screenshot") && v) {
            if (std::strlen(v) < sizeof fe_app.screenshot_path)
                copy_text(fe_app.screenshot_path, sizeof fe_app.screenshot_path, v);
            else
                fe_log("--screenshot: the path is too long; no picture will be written");
            i++;
        } else if (same(a, "--help") || same(a, "-h")) {
            c->help = 1;
            return;
        } else if (same(a, "--version") && v && fe_app.descriptor) {
            i++; // the version was chosen by the entry
        } else if (a[0] != '-' && !c->rom) {
            c->rom = a;
        }
    }
}

void fe_print_help(const char *program)
{
    std::printf("%s\n"
                "  --rom PATH        ROM archive (%s)\n"
                "  --fullscreen      start fullscreen\n"
                "  --windowed        start in a window\n"
                "  --scale N         window size multiple\n"
                "  --window WxH      exact window size (e.g. 1280x800 to preview Steam Deck)\n"
                "  --portable        keep settings and saves beside the executable\n"
                "  --state FILE      load a save-state file at start\n"
                "  --no-menu         start the game immediately\n"
                "  --rotate N        picture rotation in quarter turns (0-3; default: original)\n"
                "  --frames N        quit after N frames (automated checks)\n"
                "  --screenshot FILE write a PNG of the last frame at exit\n"
                "  --profile FILE    use this game profile (JSON) instead of profiles/<id>.json\n",
                text(program), text(fe_app.adapter->rom_hint));
    if (const fe_descriptor *d = fe_app.descriptor) {
        std::printf("  --version ID      start with this version:");
        for (int v = 0; v < d->adapter_count; v++)
            std::printf(" %s", text(d->adapters[v].id));
        std::printf("\n                    (--rom then sets that version's ROM)\n");
    }
    std::fflush(stdout);
}

void fe_pref_name(const char *title, char *out, size_t size)
{
    if (size == 0)
        return;
    size_t n = 0;
    for (const char *p = title; *p && n < PREF_NAME_MAX && n + 1 < size; p++) {
        const char c = *p;
        if (c == ':') {
            // "Word: more" and "Word : more" both read "Word - more".
            if (n > 0 && out[n - 1] == ' ')
                n--;
            if (n + 2 < size) {
                out[n++] = ' ';
                out[n++] = '-';
            }
        } else if (std::strchr("<>\"/\\|?*", c)) {
            out[n++] = '_';
        } else {
            out[n++] = c;
        }
    }
    out[n] = 0;
}

void fe_data_dir_choose(const char *exe_dir, int portable_flag, char *out, size_t size)
{
    char marker[FE_MAX_PATH];
    const bool known = exe_dir && exe_dir[0];
    const bool portable =
        portable_flag || (known && fe_path_join(marker, sizeof marker, exe_dir, "portable.txt") && fe_is_file(marker));
    if (portable && known && !std::getenv("APPIMAGE")) {
        copy_text(out, size, exe_dir);
        return;
    }
    char name[PREF_NAME_MAX + 3];
    fe_pref_name(fe_program_title(), name, sizeof name);
    if (char *pref = SDL_GetPrefPath(PREF_ORGANISATION, name)) {
        // A folder that does not fit is no folder: a cut path names another.
        if (std::strlen(pref) < size) {
            copy_text(out, size, pref);
        } else {
            fe_log("data folder %.200s... not used: its path is too long", pref);
            if (size > 0)
                out[0] = 0;
        }
        SDL_free(pref);
    } else {
        copy_text(out, size, exe_dir);
    }
}

void fe_window_size(int desktop_w, int desktop_h, int *w, int *h)
{
    const fe_adapter &a = *fe_app.adapter;
    fe_settings &s = fe_app.settings;
    for (;;) {
        *h = a.height * s.window_scale;
        *w = int(*h * a.aspect + 0.5);
        if (s.rotation & 1) {
            const int t = *w;
            *w = *h;
            *h = t;
        }
        const bool fits = desktop_w <= 0 || desktop_h <= 0 || (*w <= desktop_w - 40 && *h <= desktop_h - 80);
        if (fits || s.window_scale <= 1)
            return;
        s.window_scale--;
    }
}

int fe_run(int argc, char **argv)
{
    fe_cmdline cmd;
    fe_cmdline_parse(argc, argv, &cmd);
    if (cmd.help) {
        fe_print_help(argc > 0 ? argv[0] : "");
        return 0;
    }

    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
    SDL_SetHint("SDL_APP_NAME", fe_program_title());
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }

    if (char *base = SDL_GetBasePath()) {
        copy_text(fe_app.exe_dir, sizeof fe_app.exe_dir, base);
        SDL_free(base);
    }
    fe_data_dir_choose(fe_app.exe_dir, cmd.portable, fe_app.data_dir, sizeof fe_app.data_dir);
    const bool data_folder = make_data_paths();
    if (data_folder)
        fe_log_open(fe_app.log_path);
    else
        fe_log("no data folder; settings and saves cannot be kept");

    const bool settings_read = fe_settings_load();
    if (settings_read && fe_app.descriptor && !version_on_command_line(argc, argv))
        version_from_settings();
    fe_log("%s starting; data folder %s", fe_program_title(), fe_app.data_dir);
    if (fe_app.descriptor)
        fe_log("version: %s (%s)", text(fe_app.adapter->title), text(fe_app.adapter->id));

    fe_profile_apply(cmd.profile);
    fe_settings_defaults();
    fe_bindings_defaults();
    if (settings_read)
        fe_settings_read();
    command_line_overrides(cmd);
    fe_app.perf_freq = fe_seams.frequency();
    fe_app.lut_dirty = 1;

    const fe_adapter &a = *fe_app.adapter;
    int w = 0, h = 0;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        fe_window_size(desktop.w, desktop.h, &w, &h);
    else
        fe_window_size(0, 0, &w, &h);
    if (cmd.window_w >= 320 && cmd.window_h >= 240) {
        w = cmd.window_w;
        h = cmd.window_h;
    }

    char title[200];
    if (fe_app.descriptor)
        std::snprintf(title, sizeof title, "%s - %s", fe_program_title(), text(a.title));
    else
        std::snprintf(title, sizeof title, "%s", text(a.title));
    const Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                (fe_app.settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    fe_app.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, window_flags);
    if (!fe_app.window) {
        fe_log("SDL_CreateWindow failed: %s", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_SetWindowMinimumSize(fe_app.window, 320, 240);
    fe_app.renderer = fe_renderer_create(fe_app.window, fe_app.settings.vsync != 0);
    if (!fe_app.renderer) {
        fe_log("SDL_CreateRenderer failed: %s", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(fe_app.renderer, &info) == 0)
        fe_log("renderer: %s", info.name);
    if (!fe_font_load(fe_app.renderer))
        fe_log("font atlas failed to initialise");

    fe_app.frame_texture =
        SDL_CreateTexture(fe_app.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, a.width, a.height);
    if (!allocate_buffers() || !fe_app.frame_texture)
        return fail("out of memory");
    SDL_SetTextureScaleMode(fe_app.frame_texture, fe_app.settings.filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);

    fe_controllers_open();
    fe_audio_open();

    // The set the settings name for this version, kept when --rom's set
    // does not load.
    char configured_rom[FE_MAX_PATH];
    copy_text(configured_rom, sizeof configured_rom, fe_app.rom_path);
    bool rom_refused = false;
    if (cmd.rom)
        rom_refused = !take_command_line_rom(cmd.rom);
    if (const fe_descriptor *d = fe_app.descriptor) {
        for (int v = 0; v < d->adapter_count; v++)
            if (v != fe_app.version)
                fe_rom_search(d->adapters[v].rom_hint, fe_app.rom_paths[v], FE_MAX_PATH);
    }
    if (!rom_refused) {
        fe_rom_search(a.rom_hint, fe_app.rom_path, sizeof fe_app.rom_path);
        boot();
    }
    if (cmd.rom && !fe_app.rom_loaded)
        copy_text(fe_app.rom_path, sizeof fe_app.rom_path, configured_rom);
    if (!data_folder)
        say_no_data_folder();
    if (fe_app.rom_loaded)
        fe_settings_save();
    fe_video_upload();

    bool state_loaded = false;
    if (cmd.state && fe_app.rom_loaded)
        state_loaded = load_state_file(cmd.state);
    if (fe_app.rom_loaded && (cmd.no_menu || state_loaded) && !fe_app.running)
        fe_game_start();
    if (!fe_app.running)
        fe_menu_open(FE_MENU_MAIN);
    if (fe_app.rom_loaded)
        fe_slots_scan();

    fe_loop_reset();
    fe_app.last_tick = fe_app.stats_tick = fe_seams.counter();
    fe_loop_run();

    shutdown();
    return 0;
}
