// The adapter's game callbacks: verifying and booting a set, unload and reset,
// DIP switches and inputs, one frame with its sound hand-over, the picture.
#include <algorithm>
#include <cstring>
#include <string>

#include "board/adapter.h"
#include "board/board.h"
#include "frontend/fe_files.h"

namespace {

void destroy_board()
{
    board *b = adapter_board;
    // The global is cleared before destruction, so once this returns, every callback sees a null
    // board and does nothing.
    adapter_board = nullptr;
    if (b) {
        board_destroy(b);
        delete b;
    }
}

} // namespace

bool adapter_check_rom(int game, const char *path, char *error, size_t error_size)
{
    std::string message;
    // The guess names another game whose set this is, at the end of the message.
    const romset_game *guess = nullptr;
    if (romset_verify(game, path, &message, &guess))
        return true;
    adapter_copy_text(error, error_size, message.c_str());
    return false;
}

bool adapter_load_rom(int game, const char *path, char *error, size_t error_size)
{
    destroy_board();
    // Cleared first so that callbacks stay idle if loading fails; it is set again only on success.
    adapter_running = 0;
    const romset_game *g = romset_game_by_index(game);
    board *b = new board();
    board_init(b);
    adapter_board = b;
    b->use_recompiler = adapter_use_interpreter ? 0 : 1;
    // The stored DIP bits reach only games that have DIPs; the others always boot with 0.
    b->dip_byte = g && g->has_dips ? adapter_dip_bits : 0;
    adapter_stop_logged = 0;

    std::string message;
    // On failure the new board is destroyed too, leaving no board and adapter_game unchanged.
    if (!board_load_rom_set(b, game, path, &message)) {
        adapter_copy_text(error, error_size, message.c_str());
        destroy_board();
        return false;
    }
    // The boot passes no EEPROM or overlay image, unlike adapter_reset, which passes the current
    // ones back in.
    board_reset(b, nullptr, 0, nullptr, 0);
    // A recompiler error already present after reset is logged here and marked, so
    // adapter_run_frame does not log it again.
    if (!b->recomp_error.empty()) {
        fe_log("SH-3 recompiler off (%s); using the interpreter", b->recomp_error.c_str());
        adapter_stop_logged = 1;
    } else if (b->use_recompiler) {
        fe_log("SH-3 recompiler ready: code is translated as the game reaches it");
    } else {
        fe_log("SH-3 on the interpreter (--interpreter)");
    }
    adapter_nvram_last.clear();
    adapter_clear_audio();
    adapter_game = game;
    adapter_running = 1;
    return true;
}

void adapter_unload()
{
    destroy_board();
    adapter_running = 0;
}

void adapter_reset()
{
    if (!adapter_running || !adapter_board)
        return;
    board *b = adapter_board;
    // The EEPROM and NAND overlay are copied out before the reset and handed back to it, so saved
    // data survives a reset.
    std::vector<uint8_t> eeprom, overlay;
    eeprom_save(&b->rtc, eeprom);
    board_save_nand_overlay(b, overlay);
    board_reset(b, eeprom.data(), eeprom.size(), overlay.data(), overlay.size());
    adapter_clear_audio();
}

void adapter_set_dips(const uint16_t *words)
{
    if (!words)
        return;
    // Only the low two bits are kept, and they are kept even with no board running, so the next
    // adapter_load_rom applies them.
    adapter_dip_bits = uint8_t(words[0] & 3);
    const romset_game *g = romset_game_by_index(adapter_game);
    if (adapter_running && adapter_board && g && g->has_dips)
        adapter_board->dip_byte = adapter_dip_bits;
}

uint32_t adapter_clear_opposites(uint32_t word)
{
    // A pair is cleared only when both of its bits are set. For example, 0x7 becomes 0x4, and 0x1
    // stays 0x1.
    for (uint32_t pair : {0x3u, 0xCu, 0x300u, 0xC00u})
        if ((word & pair) == pair)
            word &= ~pair;
    return word;
}

void adapter_set_inputs(uint32_t word)
{
    if (adapter_running && adapter_board)
        adapter_board->input_word = adapter_clear_opposites(word);
}

void adapter_clear_audio()
{
    adapter_audio_fifo.clear();
    adapter_audio_primed = 0;
    adapter_audio_frac = 0.0;
}

int16_t adapter_sample_to_s16(float sample)
{
    const double s = double(sample) * 32768.0;
    if (s > 32767.0)
        return 32767;
    // Written so that a NaN, which compares false, also lands on the limit.
    return s > -32768.0 ? int16_t(s) : int16_t(-32768);
}

int adapter_audio_hand_out(const float *samples, size_t count, int16_t *audio)
{
    // Samples are appended first, so this frame's output counts toward the fill level.
    if (count)
        adapter_audio_fifo.insert(adapter_audio_fifo.end(), samples, samples + count);
    const int64_t n = int64_t(adapter_audio_fifo.size());
    int64_t c = 0;
    if (!adapter_audio_primed) {
        if (n >= int64_t(ADAPTER_AUDIO_PRIME)) {
            adapter_audio_primed = 1;
            // On priming, everything above the target is handed out at once. For example, 1210
            // samples give 710, leaving 500.
            c = n - ADAPTER_AUDIO_TARGET;
        }
    } else {
        adapter_audio_frac += ADAPTER_SAMPLES_PER_FRAME;
        const int64_t whole = int64_t(adapter_audio_frac);
        adapter_audio_frac -= double(whole);
        // A frame gets about 266 samples, plus 1/32 of the excess over 500, truncated toward zero.
        // For example, 800 queued gives 266 + 9 = 275, and 400 queued gives 266 - 3 = 263; it
        // never goes below 0.
        c = std::max<int64_t>(whole + (n - ADAPTER_AUDIO_TARGET) / 32, 0);
    }
    // It never hands out more than the FIFO holds or the frontend's buffer of
    // ADAPTER_AUDIO_FRAMES_MAX frames takes.
    c = std::min<int64_t>(std::min(c, n), ADAPTER_AUDIO_FRAMES_MAX);
    // The same sample goes into the left and right channels. With a null audio pointer, the
    // samples are still removed.
    if (audio) {
        for (int64_t i = 0; i < c; i++) {
            const int16_t s = adapter_sample_to_s16(adapter_audio_fifo[size_t(i)]);
            audio[2 * i] = s;
            audio[2 * i + 1] = s;
        }
    }
    // Only the samples handed out are removed; the rest stay queued for the next frame.
    adapter_audio_fifo.erase(adapter_audio_fifo.begin(), adapter_audio_fifo.begin() + c);
    return int(c);
}

int adapter_run_frame(int16_t *audio, int *frames, char *, size_t)
{
    board *b = adapter_board;
    // With no board, the frame reports no sound and still returns 0.
    if (!b) {
        if (frames)
            *frames = 0;
        return 0;
    }
    board_run_frame(b);
    const int c = adapter_audio_hand_out(b->audio.data(), b->audio.size(), audio);
    if (frames)
        *frames = c;
    // The recompiler can stop mid-run; this logs the first stop only.
    if (!b->recomp_error.empty() && !adapter_stop_logged) {
        fe_log("SH-3 recompiler stopped (%s); continuing on the interpreter", b->recomp_error.c_str());
        adapter_stop_logged = 1;
    }
    return 0;
}

void adapter_get_frame32(uint32_t *pixels)
{
    const board *b = adapter_board;
    if (!b || !pixels)
        return;
    // At most BOARD_FRAME_PIXELS pixels are copied, so the caller's buffer must hold that many; if
    // the board's frame is shorter, the rest of the buffer is left as it was.
    const size_t n = std::min(b->frame.size(), BOARD_FRAME_PIXELS);
    std::memcpy(pixels, b->frame.data(), n * sizeof(uint32_t));
}

// Returns 0 when no board is running.
uint32_t adapter_rom_fingerprint() { return adapter_running && adapter_board ? adapter_board->rom.program_crc : 0; }
