/*
 * Supplies the fake game behind an adapter record, the test-driven loop seams, an fe_app set up
 * around them, a software renderer on a surface, paused dummy audio and a virtual pad. Every
 * adapter callback counts its calls in the global `fake` and obeys its flags, so a test arranges
 * `fake`, runs frontend code and reads the counters back. Tests call fake_reset and fake_app_setup
 * before the code under test and fake_app_teardown after it. fake_seams_install swaps the loop's
 * clock, keyboard and sleeps for `clock_seam`, and fake_seams_remove puts SDL's back.
 */
#include "tests/frontend/run_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "frontend/fe_audio.h"
#include "frontend/fe_ini.h"
#include "frontend/fe_input.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_draw.h"
#include "tests/frontend/virtual_pad.h"

// Shared between the callbacks below and the tests, which set and read them directly.
fake_game fake;
fake_clock clock_seam;

namespace {

// fake_adapter derives input_count from this table's size, so a row added here changes the count
// with no other edit.
const fe_input_def INPUTS[] = {
    {"up", "Up", 1, FAKE_UP, FAKE_KEY_UP, -1, -1, 0},
    {"coin", "Coin", 1, FAKE_COIN, FAKE_KEY_COIN, -1, -1, FAKE_COIN_PULSE},
    {"start", "Start", 1, FAKE_START, FAKE_KEY_START, FAKE_KEY_START2, -1, 0},
    {"service", "Service", 0, FAKE_SERVICE, FAKE_KEY_SERVICE, -1, -1, 0},
};

// fake_adapter sets dip_count to 1 by hand, so it must be changed along with this table.
const fe_dip_def DIPS[] = {
    {"mode", "Mode", 0, 0x3, 0x1, 2, {{"A", 0x1}, {"B", 0x2}}},
};

// The path is ignored: the result is only check_ok, and the reason is written just when it fails.
bool check_rom(const char *, char *error, size_t size)
{
    fake.checks++;
    if (!fake.check_ok)
        std::snprintf(error, size, "%s", "the set's program ROM is missing");
    return fake.check_ok;
}

// The path is recorded even when loading fails, so a test can tell which path was tried.
bool load_rom(const char *path, char *error, size_t size)
{
    fake.loads++;
    fake.loaded_path = path;
    if (!fake.load_ok)
        std::snprintf(error, size, "%s", fake.load_error.c_str());
    return fake.load_ok;
}

void unload() { fake.unloads++; }
void reset() { fake.resets++; }

void set_dips(const uint16_t *words)
{
    fake.set_dips_calls++;
    std::memcpy(fake.dips, words, sizeof fake.dips);
}

void set_inputs(uint32_t word) { fake.words.push_back(word); }

// frames_run is counted before the comparison, so stop_at_frame is 1-based: with 3, the third call
// fails. It writes audio_frames * 2 samples, one per stereo channel, and the caller's buffer must
// hold them.
int run_frame(int16_t *audio, int *frames, char *error, size_t size)
{
    fake.frames_run++;
    if (fake.stop_at_frame && fake.frames_run == fake.stop_at_frame) {
        std::snprintf(error, size, "%s", "illegal instruction at 0C001234");
        return 1;
    }
    for (int i = 0; i < fake.audio_frames * 2; i++)
        audio[i] = fake.sample;
    *frames = fake.audio_frames;
    return 0;
}

// Writes FAKE_W * FAKE_H pixels, so the buffer must be at least that large.
void get_frame32(uint32_t *pixels)
{
    for (int i = 0; i < FAKE_W * FAKE_H; i++)
        pixels[i] = fake.pixel;
}

void *save_state(size_t *length)
{
    *length = 4;
    return std::calloc(1, 4);
}

bool check_state(const void *, size_t, char *, size_t) { return true; }

// The bytes are kept before the outcome is decided, so a refused state is still recorded.
bool load_state(const void *data, size_t length, char *error, size_t size)
{
    fake.load_state_calls++;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    fake.state_given.assign(p, p + length);
    if (!fake.load_state_ok)
        std::snprintf(error, size, "%s", "state refused by the board");
    return fake.load_state_ok;
}

uint32_t rom_fingerprint() { return fake.fingerprint; }

// When the data does not fit, it returns 0 and copies nothing: 5 bytes against a capacity of 4
// give 0, the same as empty NVRAM.
size_t get_nvram(uint8_t *buffer, size_t capacity)
{
    fake.get_nvram_calls++;
    if (fake.nvram.size() > capacity)
        return 0;
    if (!fake.nvram.empty())
        std::memcpy(buffer, fake.nvram.data(), fake.nvram.size());
    return fake.nvram.size();
}

bool set_nvram(const uint8_t *data, size_t length)
{
    fake.set_nvram_calls++;
    fake.nvram_given.assign(data, data + length);
    return fake.set_nvram_ok;
}

bool nvram_changed() { return fake.nvram_changed; }

// Each read returns the current tick and then advances it: with read_step 50, two reads give
// 1000000 and then 1000050.
uint64_t seam_counter()
{
    const uint64_t t = clock_seam.now;
    clock_seam.now += clock_seam.read_step;
    return t;
}
uint64_t seam_frequency() { return FAKE_FREQ; }
int seam_refresh() { return clock_seam.refresh; }
const uint8_t *seam_keys() { return clock_seam.keys; }
// With sleeps_take_time, a 16 ms sleep moves the clock by 16 * 1000000 / 1000 = 16000 ticks.
// on_delay runs after both the record and the advance.
void seam_delay(uint32_t ms)
{
    clock_seam.delays.push_back(ms);
    if (clock_seam.sleeps_take_time)
        clock_seam.now += uint64_t(ms) * FAKE_FREQ / 1000;
    if (clock_seam.on_delay)
        clock_seam.on_delay();
}

// Null while no renderer is open; fake_renderer_close relies on this.
SDL_Surface *canvas;
bool seam_vsync() { return clock_seam.vsync; }

} // namespace

fe_adapter fake_adapter()
{
    fe_adapter a{};
    a.id = "fakegame";
    a.title = "Fake Game";
    a.subtitle = "";
    a.full_title = "Fake Game";
    a.rom_hint = "fakegame.zip";
    a.width = FAKE_W;
    a.height = FAKE_H;
    a.aspect = 2.0;
    a.rotation = 0;
    a.fps = 60.0;
    a.audio_rate = 16000.0;
    a.audio_frames_max = 4096;
    a.dip_words = 1;
    a.players = 1;
    a.inputs = INPUTS;
    a.input_count = int32_t(sizeof INPUTS / sizeof INPUTS[0]);
    a.dips = DIPS;
    a.dip_count = 1;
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
    a.rom_fingerprint = rom_fingerprint;
    a.runtime_version = "1";
    a.get_nvram = get_nvram;
    a.set_nvram = set_nvram;
    a.nvram_changed = nvram_changed;
    return a;
}

void fake_reset()
{
    // Value-initialisation zeroes every counter and clears every vector. The success flags are
    // then set, so a test flips only the one it wants to fail.
    fake = fake_game{};
    fake.load_ok = true;
    fake.check_ok = true;
    fake.set_nvram_ok = true;
    fake.load_state_ok = true;
    fake.fingerprint = 0x1234ABCD;
    fake.pixel = 0x00112233;
}

void fake_app_setup(const std::string &data_dir)
{
    // Zeroing first means every field not set below starts at 0.
    std::memset(&fe_app, 0, sizeof fe_app);
    fe_app.adapter_copy = fake_adapter();
    // The adapter pointer aims at the copy inside fe_app, so a test edits fe_app.adapter_copy to
    // change the running adapter.
    fe_app.adapter = &fe_app.adapter_copy;
    const size_t n = size_t(FAKE_W) * FAKE_H;
    fe_app.frame32 = static_cast<uint32_t *>(std::calloc(n, 4));
    fe_app.frame16 = static_cast<uint16_t *>(std::calloc(n, 2));
    fe_app.frame_out = static_cast<uint32_t *>(std::calloc(n, 4));
    // Room for 4096 stereo frames, matching audio_frames_max, plus 16 spare samples.
    fe_app.audio_buf = static_cast<int16_t *>(std::calloc(4096 * 2 + 16, 2));
    fe_settings_defaults();
    fe_bindings_defaults();
    for (int f = 0; f < FE_FEATURE_COUNT; f++)
        fe_app.features[f] = 1;
    fe_app.slot = 1;
    fe_app.perf_freq = FAKE_FREQ;
    fe_app.rom_loaded = 1;
    fe_app.running = 1;
    fe_app.lut_dirty = 1;
    std::snprintf(fe_app.data_dir, FE_MAX_PATH, "%s", data_dir.c_str());
    fe_path_join(fe_app.nvram_dir, FE_MAX_PATH, data_dir.c_str(), "nvram");
    fe_path_join(fe_app.states_dir, FE_MAX_PATH, data_dir.c_str(), "states");
    fe_path_join(fe_app.screenshots_dir, FE_MAX_PATH, data_dir.c_str(), "screenshots");
    fe_path_join(fe_app.movies_dir, FE_MAX_PATH, data_dir.c_str(), "movies");
    fe_path_join(fe_app.settings_path, FE_MAX_PATH, data_dir.c_str(), "settings.ini");
    fe_path_join(fe_app.log_path, FE_MAX_PATH, data_dir.c_str(), "frontend.log");
    for (const char *dir : {fe_app.nvram_dir, fe_app.states_dir, fe_app.screenshots_dir, fe_app.movies_dir})
        fe_make_dirs(dir);
}

void fake_app_teardown()
{
    // The frontend's parts are stopped and freed while fe_app still holds their pointers. The
    // buffers go after them, and the memset comes last.
    fe_movie_stop();
    fe_rewind_free();
    fe_slots_free();
    fe_audio_close();
    fe_controllers_close();
    fake_renderer_close();
    std::free(fe_app.frame32);
    std::free(fe_app.frame16);
    std::free(fe_app.frame_out);
    std::free(fe_app.audio_buf);
    std::free(fe_app.browser.entries);
    fe_ini_clear(&fe_app.ini);
    std::memset(&fe_app, 0, sizeof fe_app);
}

void fake_seams_install()
{
    // The clock starts at 1000000 ticks. Audio queuing stays SDL's own.
    clock_seam = fake_clock{};
    clock_seam.now = 1000000;
    fe_seams = {seam_counter, seam_frequency,          seam_refresh, seam_keys, seam_delay,
                seam_vsync,   fe_seams_sdl.queue_audio};
}

void fake_seams_remove() { fe_seams = fe_seams_sdl; }

void fake_renderer_open(int w, int h)
{
    // Any earlier surface and renderer are released first. The frame texture is FAKE_W by FAKE_H
    // whatever the surface size.
    fake_renderer_close();
    canvas = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    fe_app.renderer = SDL_CreateSoftwareRenderer(canvas);
    fe_app.frame_texture =
        SDL_CreateTexture(fe_app.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, FAKE_W, FAKE_H);
    fe_font_load(fe_app.renderer);
}

void fake_renderer_close()
{
    // Nothing open means nothing to do, so a second call or a call before opening is harmless.
    if (!canvas)
        return;
    fe_font_free();
    fe_video_free();
    if (fe_app.glow_texture)
        SDL_DestroyTexture(fe_app.glow_texture);
    fe_app.glow_texture = nullptr;
    SDL_DestroyRenderer(fe_app.renderer);
    fe_app.renderer = nullptr;
    SDL_FreeSurface(canvas);
    canvas = nullptr;
}

uint32_t fake_canvas_pixel(int x, int y)
{
    // Queued drawing is flushed to the surface before it is read. The byte offset is y * pitch + x
    // * 4: (2, 1) on a 1280-byte pitch gives 1288.
    SDL_RenderFlush(fe_app.renderer);
    uint32_t value = 0;
    std::memcpy(&value,
                static_cast<const uint8_t *>(canvas->pixels) + size_t(y) * size_t(canvas->pitch) + size_t(x) * 4, 4);
    return value;
}

void fake_audio_open()
{
    // The rate is set before the device opens. The device is then held paused so that nothing
    // drains the queue.
    fe_app.adapter_copy.audio_rate = 48000.0;
    fe_audio_open();
    if (fe_app.audio.device)
        SDL_PauseAudioDevice(fe_app.audio.device, 1);
}

// Reports 0 when no device is open.
uint32_t fake_audio_queued() { return fe_app.audio.device ? SDL_GetQueuedAudioSize(fe_app.audio.device) : 0; }

virtual_pad::virtual_pad()
{
    virtual_pad_attach("Test Pad");
    fe_controllers_open();
}

virtual_pad::~virtual_pad()
{
    fe_controllers_close();
    // Detaching from the last index down keeps the remaining indices valid while they are removed.
    while (SDL_NumJoysticks() > 0)
        SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
}

void virtual_pad::button(int b, bool down)
{
    // The state is set only once the frontend has opened a controller. SDL_JoystickUpdate makes
    // the change visible in both cases.
    if (fe_app.controller_count > 0)
        SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(fe_app.controllers[0]), b, down ? 1 : 0);
    SDL_JoystickUpdate();
}

void virtual_pad::axis(int a, int value)
{
    if (fe_app.controller_count > 0)
        SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(fe_app.controllers[0]), a, Sint16(value));
    SDL_JoystickUpdate();
}
