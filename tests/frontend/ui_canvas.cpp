/*
 * Sets up the frontend for ui tests: a software renderer drawing into an ARGB surface, a scratch
 * data folder with its subfolders, settings and log paths, and a fake game whose adapter callbacks
 * count each call into ui_game and answer from its flags. open wipes fe_app and fe_recorder and
 * rebuilds them, calling close first so that a canvas can be reopened. close undoes the steps in
 * reverse and removes the data folder. Pixel probes flush the renderer before reading surface
 * memory. The loop's counter seam reads ui_clock, so tests decide how much time passes.
 */
#include "tests/frontend/ui_canvas.h"

#include "frontend/fe_app.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_ini.h"
#include "frontend/fe_input.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

uint64_t ui_clock;
ui_fake_game ui_game;

namespace {

// Installed as fe_seams.counter by open, so time moves only when a test changes ui_clock.
uint64_t clock_counter() { return ui_clock; }

// Always succeeds with the same text, so anything showing the gadget has fixed content.
bool demo_gadget(char *buffer, size_t size)
{
    std::snprintf(buffer, size, "Stage 3");
    return true;
}

// Counts the call and keeps the path before answering, so a refused ROM still shows which path was
// checked; a refusal copies rom_error into the buffer, cut to size by snprintf.
bool check_rom(const char *path, char *error, size_t size)
{
    ui_game.rom_checks++;
    ui_game.rom_checked = path;
    if (!ui_game.check_rom_ok)
        std::snprintf(error, size, "%s", ui_game.rom_error.c_str());
    return ui_game.check_rom_ok;
}

// Same pattern as check_rom: the call is counted and its path kept whether or not the load is
// accepted.
bool load_rom(const char *path, char *error, size_t size)
{
    ui_game.rom_loads++;
    ui_game.rom_loaded = path;
    if (!ui_game.load_rom_ok)
        std::snprintf(error, size, "%s", ui_game.rom_error.c_str());
    return ui_game.load_rom_ok;
}

void unload() { ui_game.unloads++; }
void reset() { ui_game.resets++; }
void set_dips(const uint16_t *) {}
void set_inputs(uint32_t word) { ui_game.inputs.push_back(word); }

// Produces no audio frames and returns 0; the sample buffer and error text go untouched.
int run_frame(int16_t *, int *frames, char *, size_t)
{
    *frames = 0;
    return 0;
}

// Fills a fixed 320 x 240 frame, the size make_adapter declares; pixels must hold 76800 words.
void get_frame32(uint32_t *pixels) { std::fill(pixels, pixels + 320 * 240, 0x00406080u); }

// The copy is malloc'd and the caller frees it; an empty payload still allocates one byte, so a
// null return can only mean a failed allocation, while *length reports 0.
void *save_state(size_t *length)
{
    *length = ui_game.state_payload.size();
    void *p = std::malloc(*length ? *length : 1);
    if (p && *length)
        std::memcpy(p, ui_game.state_payload.data(), *length);
    return p;
}

bool check_state(const void *, size_t, char *, size_t) { return true; }

// Only accepted loads are counted; a refusal leaves state_loads as it was and writes the message.
bool load_state(const void *, size_t, char *error, size_t size)
{
    if (!ui_game.load_state_ok) {
        std::snprintf(error, size, "the fake game cannot take it");
        return false;
    }
    ui_game.state_loads++;
    return true;
}

// The adapter's inputs point here and input_count comes from its size; binding indices follow this
// order, so the controls tests use index 2 for P1 Button 1.
const fe_input_def test_inputs[] = {
    {"p1_up", "P1 Up", 1, 0x1, 82, -1, 11, 0},
    {"p1_down", "P1 Down", 1, 0x2, 81, -1, 12, 0},
    {"p1_button1", "P1 Button 1", 1, 0x10, 29, -1, 0, 0},
    {"p2_up", "P2 Up", 2, 0x100, 12, -1, 11, 0},
    {"coin1", "Coin 1", 0, 0x10000, 34, -1, 4, 5},
};

const fe_gadget_def test_gadgets[] = {{"stage", "Stage", demo_gadget}};

// Value-initialised, so any callback not set here stays null; width and height must match the 320
// x 240 that get_frame32 and open's frame buffers assume.
fe_adapter make_adapter()
{
    fe_adapter a{};
    a.id = "demo";
    a.title = "Demo Game";
    a.subtitle = "Test Board - 1999";
    a.full_title = "Demo Game";
    a.rom_hint = "demo.zip";
    a.width = 320;
    a.height = 240;
    a.aspect = 4.0 / 3.0;
    a.fps = 60.0;
    a.audio_rate = 48000.0;
    a.audio_frames_max = 1024;
    a.players = 2;
    a.inputs = test_inputs;
    a.input_count = int32_t(std::size(test_inputs));
    a.gadgets = test_gadgets;
    a.gadget_count = 1;
    a.check_rom = check_rom;
    a.load_rom = load_rom;
    a.unload = unload;
    a.reset = reset;
    a.set_dips = set_dips;
    a.set_inputs = set_inputs;
    a.run_frame = run_frame;
    a.get_frame32 = get_frame32;
    a.save_state = save_state;
    a.check_state = check_state;
    a.load_state = load_state;
    a.runtime_version = "1";
    return a;
}

// Built once; open copies it into fe_app.adapter_copy, so tests may edit the copy while
// ui_test_adapter keeps handing out the defaults.
const fe_adapter test_adapter = make_adapter();

} // namespace

const fe_adapter *ui_test_adapter() { return &test_adapter; }

void ui_canvas::open(int w, int h, bool font)
{
    close();
    // Wipes every field, pointers included; that is only safe because close, called just above,
    // has already freed what they held.
    std::memset(&fe_app, 0, sizeof fe_app);
    std::memset(&fe_recorder, 0, sizeof fe_recorder);
    ui_game = ui_fake_game{};
    ui_game.state_payload = {'U', 'I', 'S', 'T', 'A', 'T', 'E'};
    // 1000000000 ticks at the 1 MHz perf_freq set below is 1000 seconds.
    ui_clock = 1000000000;
    // All seams go back to the SDL ones first, then only the counter is replaced.
    fe_seams = fe_seams_sdl;
    fe_seams.counter = clock_counter;

    // mkdtemp rewrites the X's in place; if it fails, data_dir stays empty and the paths below are
    // built from an empty folder.
    char name[] = "/tmp/vtq-ui-XXXXXX";
    if (mkdtemp(name))
        data_dir = name;
    std::snprintf(fe_app.data_dir, FE_MAX_PATH, "%s", data_dir.c_str());
    fe_path_join(fe_app.states_dir, FE_MAX_PATH, fe_app.data_dir, "states");
    fe_path_join(fe_app.screenshots_dir, FE_MAX_PATH, fe_app.data_dir, "screenshots");
    fe_path_join(fe_app.movies_dir, FE_MAX_PATH, fe_app.data_dir, "movies");
    fe_path_join(fe_app.nvram_dir, FE_MAX_PATH, fe_app.data_dir, "nvram");
    fe_path_join(fe_app.settings_path, FE_MAX_PATH, fe_app.data_dir, "settings.ini");
    fe_path_join(fe_app.log_path, FE_MAX_PATH, fe_app.data_dir, "frontend.log");
    // Only the four folders are made; settings.ini is not created here, and the log file is opened
    // just below.
    for (const char *dir : {fe_app.states_dir, fe_app.screenshots_dir, fe_app.movies_dir, fe_app.nvram_dir})
        fe_make_dirs(dir);
    fe_log_open(fe_app.log_path);

    fe_app.adapter_copy = test_adapter;
    fe_app.adapter = &fe_app.adapter_copy;
    // Settings start zeroed (each test sets what it looks at); the hotkeys
    // have their defaults.
    fe_hotkeys_defaults();
    // Matches ui_clock's unit, so one second is 1000000 added to ui_clock.
    fe_app.perf_freq = 1000000;
    fe_app.slot = 1;
    fe_app.menu.highlight_y = -1;
    // Sized for 320 x 240 regardless of the adapter, like get_frame32.
    fe_app.frame32 = static_cast<uint32_t *>(std::calloc(320 * 240, sizeof(uint32_t)));
    fe_app.frame_out = static_cast<uint32_t *>(std::calloc(320 * 240, sizeof(uint32_t)));

    // A 32-bit ARGB8888 surface, which pixel relies on when it reads four bytes per pixel.
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    fe_app.renderer = renderer;
    fe_app.output_w = w;
    fe_app.output_h = h;
    // Scales with the output, floored at 45: 1280 x 720 gives min(100, 94) = 94; 320 x 240 gives
    // min(25, 31) = 25, raised to 45.
    fe_app.ui_unit = std::max(45, std::min(w * 100 / 1280, h * 100 / 760));
    if (font)
        fe_font_load(renderer);
}

void ui_canvas::close()
{
    // Nothing open (never opened, or already closed): returns at once, so the destructor after an
    // explicit close does nothing.
    if (!renderer && data_dir.empty())
        return;
    fe_movie_stop();
    fe_rewind_free();
    fe_slots_free();
    fe_audio_close();
    fe_controllers_close();
    std::free(fe_app.browser.entries); // a listing the ROM browser made
    fe_app.browser.entries = nullptr;
    fe_font_free();
    // Video state is freed only while fe_app still uses this canvas's renderer, leaving alone one
    // a test put in its place.
    if (fe_app.renderer == renderer)
        fe_video_free();
    if (fe_app.glow_texture)
        SDL_DestroyTexture(fe_app.glow_texture);
    fe_app.glow_texture = nullptr;
    // The renderer is destroyed before the surface it draws into.
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (surface)
        SDL_FreeSurface(surface);
    renderer = nullptr;
    surface = nullptr;
    fe_app.renderer = nullptr;
    std::free(fe_app.frame32);
    std::free(fe_app.frame_out);
    fe_app.frame32 = nullptr;
    fe_app.frame_out = nullptr;
    fe_ini_clear(&fe_app.ini);
    fe_log_close();
    // Restores the real counter so code running after the canvas no longer reads ui_clock.
    fe_seams = fe_seams_sdl;
    // A failed removal only prints a warning, so the rest of the teardown still runs.
    if (!data_dir.empty() && std::system(("rm -rf '" + data_dir + "'").c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", data_dir.c_str());
    data_dir.clear();
}

uint32_t ui_canvas::pixel(int x, int y)
{
    // Queued drawing reaches the surface only on a flush; the offset is y * pitch + x * 4, with no
    // bounds check, so the point must lie inside the surface.
    SDL_RenderFlush(renderer);
    const uint8_t *row = static_cast<const uint8_t *>(surface->pixels) + size_t(y) * size_t(surface->pitch);
    uint32_t value;
    std::memcpy(&value, row + size_t(x) * 4, 4);
    return value;
}

void ui_canvas::clear(uint32_t argb)
{
    // Without blending the colour, alpha included, is written as given; for example, 0x80FF0000
    // clears to red 255, green 0, blue 0, alpha 128.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24);
    SDL_RenderClear(renderer);
}

// Stops at the first pixel that differs; a rectangle with zero or negative width or height returns
// false; every probe flushes the renderer again.
bool ui_canvas::any_not(int x, int y, int w, int h, uint32_t rgb_colour)
{
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            if (rgb(i, j) != rgb_colour)
                return true;
    return false;
}

// Replaces any earlier frame texture; it takes the adapter's size, not the canvas's, with a pitch
// of width * 4 bytes.
void ui_canvas::picture(uint32_t argb)
{
    if (fe_app.frame_texture)
        SDL_DestroyTexture(fe_app.frame_texture);
    const int w = fe_app.adapter->width, h = fe_app.adapter->height;
    fe_app.frame_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), argb);
    SDL_UpdateTexture(fe_app.frame_texture, nullptr, pixels.data(), w * 4);
}

std::string ui_canvas::slot_file(int slot)
{
    char path[FE_MAX_PATH] = "";
    fe_state_path(slot, path, sizeof path);
    return path;
}

// Builds a container from the current state and writes it atomically; nothing is written when
// building fails.
void ui_canvas::write_slot(int slot)
{
    size_t length = 0;
    uint8_t *container = fe_state_build(&length);
    if (container)
        fe_write_file_atomic(slot_file(slot).c_str(), container, length);
    std::free(container);
}

// Reads whatever the log file holds now; if it cannot be opened, nothing is inserted and the
// result is empty.
std::string ui_canvas::log()
{
    std::ifstream in(fe_app.log_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ui_audio_open()
{
    // The last argument 0 keeps an SDL_AUDIODRIVER already set in the environment; the subsystem
    // is initialised only once per process.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    fe_audio_open();
    return fe_app.audio.device != 0;
}

void ui_audio_queue_some()
{
    // Paused first, so the dummy driver cannot consume the 4000 bytes before the test measures the
    // queue.
    SDL_PauseAudioDevice(fe_app.audio.device, 1);
    std::vector<uint8_t> sound(4000, 1);
    SDL_QueueAudio(fe_app.audio.device, sound.data(), uint32_t(sound.size()));
}

uint32_t ui_audio_queued() { return SDL_GetQueuedAudioSize(fe_app.audio.device); }

bool ui_audio_paused() { return SDL_GetAudioDeviceStatus(fe_app.audio.device) == SDL_AUDIO_PAUSED; }
