// YMZ770 sound chip: plays compressed phrases from the sound ROM on its
// channels, driven by register writes or by sequencers that replay register
// writes stored in the ROM, and mixes them into two outputs at 16 kHz.
//
// Sound ROM tables (big-endian): phrase entry p (0..255) at 4p, byte 0 bits
// 4..6 the phrase attribute and bytes 1..3 the byte address of its stream of
// compact frames; sequence entry s (0..255) at 0x400 + 4s, bytes 1..3 the
// address of its steps. A step is a register byte and a value byte; register
// 0x0E waits, 0x0F ends the sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "board/devices/mpeg_audio.h"
#include "sched/mstate_io.h"

constexpr int YMZ770_CHANNELS = 16; // channel records; the registers reach the first 8
constexpr int YMZ770_SEQUENCES = 8;
constexpr int YMZ770_OUTPUT_SIZE = 4096; // samples of one channel's current frame
constexpr int YMZ770_FULL_FRAME = 1152;  // a frame with fewer samples ends its phrase

struct ymz770_channel {
    uint16_t phrase; // 0..255
    uint8_t pan;     // 0 = all to the first output, 128 = all to the second
    uint8_t pan_delay, pan2, pan2_delay;
    int32_t volume; // bits 17 and up: gain, 128 = unity
    uint8_t volume_target, volume_delay;
    uint8_t volume2; // channel volume, 128 = unity
    uint8_t loop;    // 0 play once, 255 for ever, n = n more times
    uint8_t is_playing;
    uint8_t last_block; // the frame just decoded ended the phrase
    uint8_t is_paused;
    mpeg_audio *decoder; // owned
    int16_t output[YMZ770_OUTPUT_SIZE];
    int32_t output_remaining; // samples of the frame not yet mixed
    int32_t output_ptr;       // next sample index
    int32_t phrase_attr;
    int32_t stream_bit; // read position in the ROM, in bits
};

struct ymz770_sequence {
    uint32_t delay; // samples still to wait
    uint16_t sequence;
    uint16_t timer;     // wait unit
    uint16_t stop_mask; // channels 0..7 to stop at the end
    uint8_t loop;
    uint32_t offset; // ROM byte offset of the next step
    uint8_t is_playing;
    uint8_t unused[2];
};

// Called before every register-value write, with the lane offset and data.
struct ymz770_sync {
    void (*fn)(void *user, int offset, uint32_t data);
    void *user;
};

struct ymz770 {
    ymz770_sync sync;
    ymz770_sync *sync_ref; // the pair above
    uint32_t rate;         // 16,000
    uint8_t cur_reg;
    uint8_t mute;  // outputs forced to 0
    uint8_t doen;  // stored only
    uint8_t vlma;  // master volume, 128 = unity
    uint8_t vlma1; // always 0
    uint8_t bsl;   // extra left shift of the mix, 0..7
    uint8_t cpl;   // clip limiter, 0..7
    const uint8_t *rom;
    uint64_t rom_size;
    ymz770_channel channels[YMZ770_CHANNELS];
    ymz770_sequence sequences[YMZ770_SEQUENCES];
    uint8_t reserved[8][12]; // not used by this chip
};

// Size of the state block written by ymz770_save_state.
constexpr size_t YMZ770_CHANNEL_STATE_SIZE = 24 + YMZ770_OUTPUT_SIZE * 2 + 4 * 4 + MPEG_AUDIO_STATE_SIZE;
constexpr size_t YMZ770_STATE_SIZE = 7 + YMZ770_CHANNELS * YMZ770_CHANNEL_STATE_SIZE + YMZ770_SEQUENCES * 20 + 8 * 12;
static_assert(YMZ770_CHANNEL_STATE_SIZE == 24 + 8208 + 29488);

// Takes the sound ROM and gives every channel a new decoder on it (compact
// frames, most significant bit first, no alignment); stops everything.
void ymz770_start(ymz770 *y, const uint8_t *rom, uint64_t size);
void ymz770_reset(ymz770 *y);
// Releases the channels' decoders.
void ymz770_free(ymz770 *y);

// A byte on lane offset: even lanes latch a register number; odd lanes call
// sync first and then write the value to the latched register.
void ymz770_write(ymz770 *y, int offset, uint32_t data);
void ymz770_reg_write(ymz770 *y, uint8_t reg, uint8_t value);

// Runs the chip for count samples into the two outputs.
void ymz770_generate(ymz770 *y, float *first, float *second, int count);
// One sample: a sequencer step, every channel mixed, volume, shift and clip.
void ymz770_mix(ymz770 *y, float *first, float *second);
// One step of every playing sequence (part of each sample).
void ymz770_sequencer_step(ymz770 *y);

void ymz770_save_state(const ymz770 *y, std::vector<uint8_t> &out);
// Reads the block back. Positions and indexes no running chip can hold set the
// reader's error flag and are replaced by safe values.
void ymz770_load_state(ymz770 *y, mstate_reader *r);
