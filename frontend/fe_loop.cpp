// The main loop: events and hotkeys, rewind while its key is held, frame
// pacing (one frame per refresh of a 60 Hz display, or whole frame periods of
// accumulated real time), the picture fetch, statistics, the present, and the
// sleep that keeps the loop from spinning.
#include "frontend/fe_loop.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frontend/fe_app.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_input.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_rom.h"
#include "frontend/fe_screenshot.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"

namespace {

constexpr int FE_PACE_MAX_FRAMES = 4;
constexpr double FE_STATS_SPAN_MS = 1000.0;
constexpr int FE_PROFILE_PASSES = 120;
constexpr uint32_t FE_IDLE_SLEEP_MS = 8;
// Four whole periods taken from the capped accumulator can leave a hair less
// than a period behind; that much still counts as a whole one.
constexpr double FE_PACE_EPSILON_MS = 1e-6;
// Presents that come back this many times in a row in less than half a
// refresh period do not wait for the display, whatever the renderer says.
constexpr int FE_VSYNC_FAST_PASSES = 8;

uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
uint64_t sdl_frequency() { return SDL_GetPerformanceFrequency(); }

int sdl_refresh_rate()
{
    if (!fe_app.window)
        return 0;
    int display = SDL_GetWindowDisplayIndex(fe_app.window);
    if (display < 0)
        display = 0;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

const uint8_t *sdl_keyboard_state() { return SDL_GetKeyboardState(nullptr); }

void sdl_delay(uint32_t ms) { SDL_Delay(ms); }

int sdl_queue_audio(uint32_t device, const void *data, uint32_t bytes) { return SDL_QueueAudio(device, data, bytes); }

bool sdl_vsync_granted()
{
    SDL_RendererInfo info;
    if (!fe_app.renderer || SDL_GetRendererInfo(fe_app.renderer, &info) != 0)
        return false;
    return (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

// What the loop keeps between passes.
struct loop_state {
    // FE_PROFILE sums
    double present_sum_ms;
    double loop_sum_ms;
    int passes;
    uint64_t previous_t0;
    int have_previous_t0;
    // the check that presents really wait for the display
    int fast_passes;
    int vsync_ignored;
    int vsync_setting_seen;
};

loop_state loop;

double ticks_to_ms(uint64_t ticks)
{
    return fe_app.perf_freq ? double(ticks) * 1000.0 / double(fe_app.perf_freq) : 0.0;
}

void send_no_inputs()
{
    if (fe_app.adapter->set_inputs && fe_app.rom_loaded)
        fe_app.adapter->set_inputs(0);
}

bool key_press(const SDL_Event *e, SDL_Scancode code)
{
    return e->type == SDL_KEYDOWN && !e->key.repeat && e->key.keysym.scancode == code;
}

void toggle_fullscreen_now()
{
    fe_app.settings.fullscreen = !fe_app.settings.fullscreen;
    fe_window_apply();
}

void hotkey_action(int hotkey)
{
    switch (hotkey) {
    case FE_HOTKEY_QUICK_SAVE:
        if (fe_app.features[FE_FEATURE_SAVE_STATES])
            fe_state_save_slot(fe_app.slot);
        break;
    case FE_HOTKEY_QUICK_LOAD:
        if (fe_app.features[FE_FEATURE_SAVE_STATES])
            fe_state_load_slot(fe_app.slot);
        break;
    case FE_HOTKEY_SLOT_PREV:
        fe_app.slot = fe_app.slot >= 2 ? fe_app.slot - 1 : 10;
        fe_toast("Slot %d", fe_app.slot);
        break;
    case FE_HOTKEY_SLOT_NEXT:
        fe_app.slot = fe_app.slot >= 10 ? 1 : fe_app.slot + 1;
        fe_toast("Slot %d", fe_app.slot);
        break;
    case FE_HOTKEY_SCREENSHOT:
        fe_screenshot();
        break;
    case FE_HOTKEY_FULLSCREEN:
        toggle_fullscreen_now();
        fe_settings_save();
        break;
    case FE_HOTKEY_PAUSE:
        fe_app.paused = !fe_app.paused;
        fe_inputs_release();
        fe_audio_flush();
        break;
    case FE_HOTKEY_TOGGLE_FPS:
        fe_app.settings.gadgets[FE_GADGET_FPS].enabled = !fe_app.settings.gadgets[FE_GADGET_FPS].enabled;
        break;
    case FE_HOTKEY_RESET:
        // The confirm sits on the pause menu; the game's inputs and sound are
        // left as they are until the answer.
        fe_app.menu.depth = 0;
        fe_menu_push(FE_MENU_PAUSE);
        fe_app.menu_open = 1;
        fe_confirm(FE_CONFIRM_RESTART, 0, "Restart the game? Unsaved progress will be lost.");
        break;
    default:
        break;
    }
}

// Hotkeys while no menu is open; the first that matches acts.
void hotkeys_event(const SDL_Event *e)
{
    if (fe_hotkey_match(e, FE_HOTKEY_MENU) || key_press(e, SDL_SCANCODE_ESCAPE)) {
        fe_menu_open(FE_MENU_PAUSE);
        return;
    }
    static const int order[] = {FE_HOTKEY_QUICK_SAVE, FE_HOTKEY_QUICK_LOAD, FE_HOTKEY_SLOT_PREV,
                                FE_HOTKEY_SLOT_NEXT,  FE_HOTKEY_SCREENSHOT, FE_HOTKEY_FULLSCREEN,
                                FE_HOTKEY_PAUSE,      FE_HOTKEY_TOGGLE_FPS, FE_HOTKEY_RESET};
    for (int hotkey : order) {
        if (fe_hotkey_match(e, hotkey)) {
            hotkey_action(hotkey);
            return;
        }
    }
}

// A file dropped on the window counts as picked in the ROM browser of the
// selected version. Without an open overlay the browser (and the switch
// confirm it may raise) would not show, so the overlay opens first.
void drop_file(char *file)
{
    if (!fe_app.menu_open)
        fe_menu_open(fe_app.running ? FE_MENU_PAUSE : FE_MENU_MAIN);
    fe_app.browse_version = fe_app.version;
    if (fe_app.menu.depth < FE_MENU_DEPTH)
        fe_menu_push(FE_MENU_ROM_BROWSER);
    fe_rom_choose(file);
}

bool menu_top_is(int id) { return fe_app.menu_open && fe_menu_top() == id; }

void fetch_if_running()
{
    if (fe_app.running)
        fe_frame_fetch();
}

// The game's share of a pass: rewind while its hotkey is held, else the frames
// pacing allows, then the picture.
void run_game(double elapsed_ms, double period)
{
    fe_rewind_ring &ring = fe_app.rewind;
    ring.rewinding = ring.capacity > 0 && ring.entries
                         ? fe_binding_held(fe_app.hotkeys[FE_HOTKEY_REWIND], 0, fe_seams.keyboard_state())
                         : 0;
    if (ring.rewinding) {
        // The last entry stays: the game stops in place at the oldest point.
        if (ring.count >= 2 && fe_rewind_restore_newest())
            fetch_if_running();
        fe_audio_flush();
        fe_app.pace_acc_ms = 0;
        return;
    }

    const int rate = fe_loop_vsync_active() && fe_app.settings.pacing == 1 ? fe_seams.refresh_rate() : 0;
    if (rate >= 59 && rate <= 61) {
        if (!fe_frames_limit_reached())
            fe_run_frame();
    } else {
        fe_app.pace_acc_ms = std::min(fe_app.pace_acc_ms + elapsed_ms, FE_PACE_MAX_FRAMES * period);
        for (int n = 0; n < FE_PACE_MAX_FRAMES && fe_app.pace_acc_ms + FE_PACE_EPSILON_MS >= period && fe_app.running;
             n++) {
            // --frames stops exactly at its count, even in a pass that catches up.
            if (fe_frames_limit_reached())
                break;
            fe_run_frame();
            fe_app.pace_acc_ms -= period;
        }
    }
    fetch_if_running();
}

void statistics(uint64_t now)
{
    const double span_ms = ticks_to_ms(now - fe_app.stats_tick);
    if (span_ms < FE_STATS_SPAN_MS)
        return;
    fe_app.fps = fe_app.stats_frames * 1000.0 / span_ms;
    fe_app.present_fps = fe_app.stats_presents * 1000.0 / span_ms;
    fe_app.stats_frames = 0;
    fe_app.stats_presents = 0;
    fe_app.stats_tick = now;
}

// Presents that return at once although vsync is on mean the driver does not
// honour it; from then on the loop sleeps as without vsync.
void watch_vsync(uint64_t pass_ticks)
{
    if (!fe_app.settings.vsync || loop.vsync_ignored || !fe_seams.vsync_granted())
        return;
    int hz = fe_seams.refresh_rate();
    if (hz <= 0)
        hz = 60;
    if (ticks_to_ms(pass_ticks) * 2.0 < 1000.0 / hz) {
        if (++loop.fast_passes >= FE_VSYNC_FAST_PASSES) {
            loop.vsync_ignored = 1;
            fe_log("presents do not wait for the display although vsync is on; the loop paces itself");
        }
    } else {
        loop.fast_passes = 0;
    }
}

void present()
{
    const uint64_t t0 = fe_seams.counter();
    fe_present();
    const uint64_t t1 = fe_seams.counter();
    loop.present_sum_ms += ticks_to_ms(t1 - t0);
    if (loop.have_previous_t0) {
        const uint64_t pass_ticks = t0 - loop.previous_t0;
        loop.loop_sum_ms += ticks_to_ms(pass_ticks);
        if (fe_app.running && !fe_app.menu_open)
            watch_vsync(pass_ticks);
    }
    loop.previous_t0 = t0;
    loop.have_previous_t0 = 1;
    if (++loop.passes >= FE_PROFILE_PASSES) {
        if (std::getenv("FE_PROFILE"))
            fe_log("profile: loop %.2f ms, present %.2f ms, game frame %.2f ms, fps %.1f",
                   loop.loop_sum_ms / FE_PROFILE_PASSES, loop.present_sum_ms / FE_PROFILE_PASSES, fe_app.frame_ms_avg,
                   fe_app.fps);
        loop.loop_sum_ms = 0;
        loop.present_sum_ms = 0;
        loop.passes = 0;
    }
}

void sleep_rest(double period)
{
    if (fe_app.running && !fe_app.menu_open) {
        if (fe_loop_vsync_active())
            return;
        const double d = period - fe_app.pace_acc_ms - 1.0;
        if (d > 1.0)
            fe_seams.delay(uint32_t(d));
        return;
    }
    fe_seams.delay(FE_IDLE_SLEEP_MS);
}

} // namespace

const fe_loop_seams fe_seams_sdl = {sdl_counter, sdl_frequency,     sdl_refresh_rate, sdl_keyboard_state,
                                    sdl_delay,   sdl_vsync_granted, sdl_queue_audio};
fe_loop_seams fe_seams = fe_seams_sdl;

void fe_loop_reset()
{
    loop = loop_state{};
    loop.vsync_setting_seen = fe_app.settings.vsync;
}

bool fe_loop_vsync_active()
{
    // Turning vsync on again (display menu) gives the driver a new chance.
    if (fe_app.settings.vsync != loop.vsync_setting_seen) {
        loop.vsync_setting_seen = fe_app.settings.vsync;
        loop.vsync_ignored = 0;
        loop.fast_passes = 0;
    }
    return fe_app.settings.vsync && !loop.vsync_ignored && fe_seams.vsync_granted();
}

bool fe_frames_limit_reached()
{
    // The count is taken as a signed 32-bit number: zero or below never ends the run.
    const int64_t limit = int32_t(fe_app.frames_limit);
    return limit > 0 && fe_app.frame_count >= uint64_t(limit);
}

void fe_loop_event(const SDL_Event *e)
{
    switch (e->type) {
    case SDL_QUIT:
        if (fe_app.running)
            fe_game_end(fe_app.settings.autosave_exit);
        fe_app.quit = 1;
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        fe_controllers_open();
        fe_input_clear();
        send_no_inputs();
        fe_toast(e->type == SDL_CONTROLLERDEVICEADDED ? "Controller connected" : "Controller disconnected");
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // Render targets may have lost what was drawn into them: the menu's
        // backdrop is drawn again on the next frame.
        std::memset(&fe_app.backdrop_key, 0, sizeof fe_app.backdrop_key);
        break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
        if (e->drop.file) {
            if (e->type == SDL_DROPFILE)
                drop_file(e->drop.file);
            SDL_free(e->drop.file);
        }
        break;
    default:
        if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            fe_input_clear();
            send_no_inputs();
            if (fe_app.running && !fe_app.menu_open && fe_app.settings.pause_on_focus_loss)
                fe_menu_open(FE_MENU_PAUSE);
        } else if (menu_top_is(FE_MENU_KEY_CAPTURE)) {
            fe_key_capture_event(e);
        } else if (fe_app.menu_open) {
            fe_menu_gather(e);
        } else {
            hotkeys_event(e);
        }
        break;
    }

    // Alt+Return flips full screen from anywhere; it is saved with the next
    // settings write. A held key's repeats do not flip it back and forth.
    if (e->type == SDL_KEYDOWN && !e->key.repeat && e->key.keysym.scancode == SDL_SCANCODE_RETURN &&
        (e->key.keysym.mod & KMOD_ALT))
        toggle_fullscreen_now();
}

void fe_loop_pass()
{
    const double period = 1000.0 / fe_app.adapter->fps;

    fe_menu_nav_clear();

    SDL_Event e;
    while (SDL_PollEvent(&e))
        fe_loop_event(&e);
    if (fe_app.quit)
        return;

    const uint64_t now = fe_seams.counter();
    if (fe_app.menu_open)
        fe_menu_stick(now);

    const int held = fe_menu_combo_held() ? 1 : 0;
    if (held && !fe_app.input.combo_prev && fe_app.running && !fe_app.menu_open)
        fe_menu_open(FE_MENU_PAUSE);
    fe_app.input.combo_prev = held;

    const double elapsed_ms = ticks_to_ms(now - fe_app.last_tick);
    fe_app.last_tick = now;

    if (fe_app.running && !fe_app.menu_open && !fe_app.paused)
        run_game(elapsed_ms, period);

    statistics(now);
    present();
    sleep_rest(period);

    if (fe_frames_limit_reached())
        fe_app.quit = 1;
}

void fe_loop_run()
{
    while (!fe_app.quit)
        fe_loop_pass();
}
