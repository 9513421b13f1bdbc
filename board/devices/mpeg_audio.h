// Audio frame decoder: MPEG-1 Audio Layer II (with the lower sampling rates
// and allocation table of MPEG-2), plus the compact frame header of the
// YMZ770's sound data. One frame is decoded per call from a byte buffer
// addressed in bits; the synthesis history carries over between calls, so a
// stream plays continuously across frames.
#pragma once

#include <cstdint>
#include <vector>

#include "sched/mstate_io.h"

// Frame formats a decoder accepts (the `accepted` bit set).
enum : int32_t {
    MPEG_AUDIO_L2_ANY = 0x04,   // standard Layer II frames, MPEG-1 or MPEG-2
    MPEG_AUDIO_L2_MPEG1 = 0x02, // standard Layer II frames, MPEG-1 only
    MPEG_AUDIO_COMPACT = 0x10,  // the YMZ770's compact header
};

// Most values one frame can write into the output array: 36 blocks of 32
// samples for each of two channels.
constexpr int MPEG_AUDIO_MAX_OUTPUT = 36 * 32 * 2;

struct mpeg_audio {
    // Raised by a read that would pass bit_limit; caught inside the frame
    // decode, which then fails.
    struct limit_hit {};

    const uint8_t *base; // positions are bit offsets from here

    // From here through bit_limit: the state block.
    int32_t accepted;
    int32_t align_mask; // position alignment minus one; 0 = none
    int32_t rate_index;
    int32_t block_count; // 32-sample blocks this frame produces
    int32_t alloc_table; // 0..4; other values carry no sub-bands
    int32_t channel_count;
    int32_t total_bands;
    int32_t joint_bands;
    int32_t allocation[2][32];     // quantisation class, 0 = not transmitted
    int32_t scf_select[2][32];     // 0..3
    int32_t scale_index[2][3][32]; // channel, part, band
    double gain[2][3][32];
    double samples[2][3][32]; // channel, block of the granule, band
    double subband[2][32];
    double history[2][1024];
    int32_t history_pos[2]; // 512 after a clear
    double dct_table[32][32];
    int32_t bit_pos;
    int32_t bit_limit;

    uint32_t (*read_bits)(mpeg_audio *m, int n);
};

// Size of the state block written by mpeg_audio_save_state.
constexpr size_t MPEG_AUDIO_STATE_SIZE = 8 * 4 + 2 * (2 * 32 * 4) + 2 * 3 * 32 * 4 + 2 * (2 * 3 * 32 * 8) + 2 * 32 * 8 +
                                         2 * 1024 * 8 + 2 * 4 + 32 * 32 * 8 + 2 * 4;
static_assert(MPEG_AUDIO_STATE_SIZE == 29488);

// Sets up a decoder over base: accepted formats, bit order (least or most
// significant bit of each byte first) and the alignment (in bits, a power of
// two, 0 for none) of the position after each frame. Clears the history.
void mpeg_audio_init(mpeg_audio *m, const uint8_t *base, int32_t accepted, bool lsb_first, int32_t align);

// Forgets the synthesis history: the next frame starts from silence.
void mpeg_audio_clear(mpeg_audio *m);

// Decodes the next frame at or after *pos (bits), reading nothing at or past
// limit. On success advances *pos past the frame, writes the samples to output
// (channels interleaved, at most MPEG_AUDIO_MAX_OUTPUT values) and their count
// per channel to *samples, and the frame's sampling rate and channel count.
// On failure returns false and leaves *pos unchanged; output may be partly
// written.
bool mpeg_audio_decode_frame(mpeg_audio *m, int32_t *pos, int32_t limit, int16_t *output, int32_t *samples,
                             int32_t *rate, int32_t *channels);

// The state block: the fields from accepted through bit_limit, raw.
void mpeg_audio_save_state(const mpeg_audio *m, std::vector<uint8_t> &out);
// Reads the block back. A value no decoder can hold (a history position
// outside 0..512, an index beyond its table) sets the reader's error flag and
// is replaced by a safe one.
void mpeg_audio_load_state(mpeg_audio *m, mstate_reader *r);
