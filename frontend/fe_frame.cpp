// One emulated frame (input word, run, sound, rewind snapshot, NVRAM file),
// and starting and ending the game.
#include "frontend/fe_frame.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "frontend/fe_app.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_input.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_nvram.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_settings.h"
#include "frontend/fe_state.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_dialogs.h"

namespace {

// The NVRAM file is saved when frame_count, already counted up for the frame just run, is a
// multiple of this. frame_count restarts at 0 in fe_game_start, so saves come at frames 120, 240
// and so on.
constexpr uint64_t FE_NVRAM_EVERY = 120;
constexpr size_t FE_RUN_MESSAGE = 300;

// Clamps the adapter's count to the range 0 to FE_MAX_INPUTS. A negative count gives no loop at
// all, and a count of FE_MAX_INPUTS + 5 is cut to FE_MAX_INPUTS.
int input_count()
{
    const int n = fe_app.adapter->input_count;
    return n < 0 ? 0 : (n > FE_MAX_INPUTS ? FE_MAX_INPUTS : n);
}

// The all-zero word goes out only when the adapter has set_inputs and a ROM is loaded.
void send_no_inputs()
{
    if (fe_app.adapter->set_inputs && fe_app.rom_loaded)
        fe_app.adapter->set_inputs(0);
}

// The word of the bound inputs: level inputs follow their binding, pulse
// inputs give `pulse_frames` frames per press. While the menu chord is held,
// and while the release gate holds a binding that is still down, an input
// only finishes a pulse already running.
uint32_t bound_inputs_word(const uint8_t *keys)
{
    const fe_adapter &a = *fe_app.adapter;
    fe_input_state &in = fe_app.input;
    const bool combo = fe_menu_combo_held();
    const int n = input_count();
    uint32_t word = 0;
    for (int j = 0; j < n; j++) {
        const fe_input_def &def = a.inputs[j];
        const bool c = fe_binding_held(fe_app.bindings[j], def.player, keys);
        if (combo || (in.release_gate && c)) {
            if (def.pulse_frames > 0 && in.pulse_left[j] > 0) {
                word |= def.bit;
                in.pulse_left[j]--;
            }
            // Forcing held to 0 means that when the chord or gate stops applying, a binding still
            // down counts as a fresh press and starts a new pulse.
            in.held[j] = 0;
        } else if (def.pulse_frames <= 0) {
            if (c)
                word |= def.bit;
            in.held[j] = c;
        } else {
            // A pulse starts only on the frame a binding goes down. With pulse_frames 3 and a key
            // held for 10 frames, the bit is set on the first three frames only; another pulse
            // needs a release and a new press.
            if (c && !in.held[j])
                in.pulse_left[j] = def.pulse_frames;
            if (in.pulse_left[j] > 0) {
                word |= def.bit;
                in.pulse_left[j]--;
            }
            in.held[j] = c;
        }
    }
    // The gate opens only on a frame where none of the bound inputs is held, so a binding kept
    // down from before the game started never reaches it.
    if (in.release_gate) {
        bool any = false;
        for (int j = 0; j < n && !any; j++)
            any = fe_binding_held(fe_app.bindings[j], a.inputs[j].player, keys);
        if (!any)
            in.release_gate = 0;
    }
    return word;
}

} // namespace

void fe_input_clear()
{
    // Every input is marked held, so a pulse binding still down after the clear starts no pulse
    // until it is released. Level inputs ignore held and keep following their binding.
    fe_input_state &in = fe_app.input;
    in.last_input = 0;
    std::memset(in.pulse_left, 0, sizeof in.pulse_left);
    const int n = input_count();
    for (int j = 0; j < n; j++)
        in.held[j] = 1;
}

void fe_inputs_release()
{
    fe_input_clear();
    send_no_inputs();
}

void fe_frame_fetch()
{
    const fe_adapter &a = *fe_app.adapter;
    // The 32-bit frame is preferred. Otherwise the 16-bit frame is converted, width * height
    // pixels of it.
    if (a.get_frame32) {
        a.get_frame32(fe_app.frame32);
    } else {
        a.get_frame16(fe_app.frame16);
        fe_frame16_to_32(fe_app.frame16, fe_app.frame32, a.width * a.height);
    }
    fe_video_upload();
}

void fe_run_frame()
{
    const fe_adapter &a = *fe_app.adapter;

    // A playing movie gives the word; the controls are not read at all then.
    uint32_t word = 0;
    if (!fe_movie_next_word(&word))
        word = bound_inputs_word(fe_seams.keyboard_state());
    // The word is passed to fe_movie_write_word, stored as last_input and sent to the adapter
    // before the frame runs, so all three see the same word.
    fe_movie_write_word(word);
    fe_app.input.last_input = word;
    a.set_inputs(word);

    char message[FE_RUN_MESSAGE] = {};
    int frames = 0;
    const uint64_t t0 = fe_seams.counter();
    const int stopped = a.run_frame(fe_app.audio_buf, &frames, message, sizeof message);
    const uint64_t t1 = fe_seams.counter();
    // Counter ticks become milliseconds; a zero perf_freq gives 0. The average moves 5% toward
    // each frame: from 10 ms, a 16 ms frame gives 9.5 + 0.8 = 10.3 ms.
    const double elapsed_ms = fe_app.perf_freq ? double(t1 - t0) * 1000.0 / double(fe_app.perf_freq) : 0.0;
    fe_app.frame_ms_avg = fe_app.frame_ms_avg * 0.95 + elapsed_ms * 0.05;
    fe_app.frame_count++;
    fe_app.stats_frames++;

    if (stopped) {
        fe_app.running = 0;
        // The last byte is forced to NUL in case the adapter filled the whole buffer. The early
        // return skips audio, rewind and NVRAM for the stopping frame.
        message[sizeof message - 1] = 0;
        fe_message_box("The game stopped",
                       "%s\n\nThe native translation does not interpret instructions, so it stops instead of "
                       "guessing. Your autosave and slots are unaffected. The log has details:\n%s",
                       message, fe_app.log_path);
        return;
    }

    // The buffer holds audio_frames_max frames; an adapter that reports more
    // has not written them.
    if (frames > a.audio_frames_max)
        frames = a.audio_frames_max;
    if (frames > 0)
        fe_audio_queue(fe_app.audio_buf, frames);

    // Every FE_REWIND_INTERVAL-th frame, when the ring exists.
    fe_rewind_capture();
    if (fe_app.frame_count % FE_NVRAM_EVERY == 0)
        fe_nvram_save();
}

void fe_game_start()
{
    if (!fe_app.rom_loaded)
        return;
    const fe_adapter &a = *fe_app.adapter;
    // Any movie is stopped before the DIP words are set and the adapter is reset.
    fe_movie_stop();
    a.set_dips(fe_app.settings.dip_words);
    a.reset();
    fe_app.running = 1;
    if (fe_app.descriptor) {
        fe_app.last_played[fe_app.version] = int64_t(std::time(nullptr));
        fe_settings_save();
    }
    fe_app.paused = 0;
    fe_app.frame_count = 0;
    fe_inputs_release();
    // The gate is set after fe_inputs_release. From then on, controls held while the game starts
    // give nothing until all of them are let go.
    fe_app.input.release_gate = 1;
    fe_audio_flush();
    fe_rewind_reset();
    fe_app.pace_acc_ms = 0;
}

void fe_game_end(int autosave)
{
    // NVRAM is saved first. The slot-0 autosave is checked before running is cleared, so it is
    // taken only when the game was running, an autosave was asked for and save states are enabled.
    fe_nvram_save();
    if (autosave && fe_app.running && fe_app.features[FE_FEATURE_SAVE_STATES])
        fe_state_save_slot(0);
    fe_movie_stop();
    fe_app.running = 0;
    fe_inputs_release();
    fe_audio_flush();
}
