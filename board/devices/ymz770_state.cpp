// The YMZ770's state block (little-endian):
//
//   cur_reg, mute, doen, vlma, vlma1, bsl, cpl                 7
//   per channel 0..15:
//     head: 0 phrase (2), 2 pan, 3 pan_delay, 4 pan2,
//           5 pan2_delay, 6-7 zero, 8 volume (4),
//           12 volume_target, 13 volume_delay, 14 volume2,
//           15 loop, 16 is_playing, 17 last_block,
//           18 is_paused, 19-23 zero                           24
//     output (4,096 x i16), output_remaining, output_ptr,
//     phrase_attr, stream_bit                                  8,208
//     the channel decoder's state block                        29,488
//   per sequence 0..7: 0 delay (4), 4 sequence (2),
//     6 timer (2), 8 stop_mask (2), 10 loop, 11 zero,
//     12 offset (4), 16 zero, 17 is_playing, 18-19 zero        20
//   8 reserved records, all zero                               8 x 12
#include <memory>

#include "board/devices/ymz770.h"

namespace {

void write_zeros(std::vector<uint8_t> &out, size_t n) { out.insert(out.end(), n, 0); }

void skip(mstate_reader *r, size_t n)
{
    uint8_t buf[32];
    while (n > 0) {
        size_t k = n < sizeof buf ? n : sizeof buf;
        mstate_read_bytes(r, buf, k);
        n -= k;
    }
}

void save_channel(const ymz770_channel &ch, std::vector<uint8_t> &out)
{
    mstate_write_u16(out, ch.phrase);
    mstate_write_u8(out, ch.pan);
    mstate_write_u8(out, ch.pan_delay);
    mstate_write_u8(out, ch.pan2);
    mstate_write_u8(out, ch.pan2_delay);
    write_zeros(out, 2);
    mstate_write_s32(out, ch.volume);
    mstate_write_u8(out, ch.volume_target);
    mstate_write_u8(out, ch.volume_delay);
    mstate_write_u8(out, ch.volume2);
    mstate_write_u8(out, ch.loop);
    mstate_write_u8(out, ch.is_playing);
    mstate_write_u8(out, ch.last_block);
    mstate_write_u8(out, ch.is_paused);
    write_zeros(out, 5);

    for (int16_t s : ch.output)
        mstate_write_u16(out, uint16_t(s));
    mstate_write_s32(out, ch.output_remaining);
    mstate_write_s32(out, ch.output_ptr);
    mstate_write_s32(out, ch.phrase_attr);
    mstate_write_s32(out, ch.stream_bit);

    if (ch.decoder) {
        mpeg_audio_save_state(ch.decoder, out);
    } else {
        // Before the chip has its ROM: a cleared decoder's block.
        auto blank = std::make_unique<mpeg_audio>();
        mpeg_audio_init(blank.get(), nullptr, MPEG_AUDIO_COMPACT, false, 0);
        mpeg_audio_save_state(blank.get(), out);
    }
}

// Keeps v when it lies in lo..hi; otherwise flags the state and stores 0.
template <typename T> void check_range(mstate_reader *r, T *v, int64_t lo, int64_t hi)
{
    if (int64_t(*v) < lo || int64_t(*v) > hi) {
        r->error = 1;
        *v = 0;
    }
}

void load_channel(ymz770_channel &ch, mstate_reader *r)
{
    ch.phrase = mstate_read_u16(r);
    ch.pan = mstate_read_u8(r);
    ch.pan_delay = mstate_read_u8(r);
    ch.pan2 = mstate_read_u8(r);
    ch.pan2_delay = mstate_read_u8(r);
    skip(r, 2);
    ch.volume = mstate_read_s32(r);
    ch.volume_target = mstate_read_u8(r);
    ch.volume_delay = mstate_read_u8(r);
    ch.volume2 = mstate_read_u8(r);
    ch.loop = mstate_read_u8(r);
    ch.is_playing = mstate_read_u8(r);
    ch.last_block = mstate_read_u8(r);
    ch.is_paused = mstate_read_u8(r);
    skip(r, 5);

    for (int16_t &s : ch.output)
        s = int16_t(mstate_read_u16(r));
    ch.output_remaining = mstate_read_s32(r);
    ch.output_ptr = mstate_read_s32(r);
    ch.phrase_attr = mstate_read_s32(r);
    ch.stream_bit = mstate_read_s32(r);

    if (ch.decoder) {
        mpeg_audio_load_state(ch.decoder, r);
    } else {
        skip(r, MPEG_AUDIO_STATE_SIZE);
    }

    // The mix reads output[output_ptr] for output_remaining more samples.
    check_range(r, &ch.phrase, 0, 255);
    check_range(r, &ch.output_ptr, 0, YMZ770_OUTPUT_SIZE);
    check_range(r, &ch.output_remaining, 0, YMZ770_OUTPUT_SIZE - ch.output_ptr);
    check_range(r, &ch.stream_bit, 0, INT32_MAX);
}

void save_sequence(const ymz770_sequence &s, std::vector<uint8_t> &out)
{
    mstate_write_u32(out, s.delay);
    mstate_write_u16(out, s.sequence);
    mstate_write_u16(out, s.timer);
    mstate_write_u16(out, s.stop_mask);
    mstate_write_u8(out, s.loop);
    write_zeros(out, 1);
    mstate_write_u32(out, s.offset);
    write_zeros(out, 1);
    mstate_write_u8(out, s.is_playing);
    write_zeros(out, 2);
}

void load_sequence(ymz770_sequence &s, mstate_reader *r)
{
    s.delay = mstate_read_u32(r);
    s.sequence = mstate_read_u16(r);
    s.timer = mstate_read_u16(r);
    s.stop_mask = mstate_read_u16(r);
    s.loop = mstate_read_u8(r);
    skip(r, 1);
    s.offset = mstate_read_u32(r);
    skip(r, 1);
    s.is_playing = mstate_read_u8(r);
    skip(r, 2);
    check_range(r, &s.sequence, 0, 255);
}

} // namespace

void ymz770_save_state(const ymz770 *y, std::vector<uint8_t> &out)
{
    mstate_write_u8(out, y->cur_reg);
    mstate_write_u8(out, y->mute);
    mstate_write_u8(out, y->doen);
    mstate_write_u8(out, y->vlma);
    mstate_write_u8(out, y->vlma1);
    mstate_write_u8(out, y->bsl);
    mstate_write_u8(out, y->cpl);
    for (const auto &ch : y->channels)
        save_channel(ch, out);
    for (const auto &s : y->sequences)
        save_sequence(s, out);
    write_zeros(out, sizeof y->reserved);
}

void ymz770_load_state(ymz770 *y, mstate_reader *r)
{
    y->cur_reg = mstate_read_u8(r);
    y->mute = mstate_read_u8(r);
    y->doen = mstate_read_u8(r);
    y->vlma = mstate_read_u8(r);
    y->vlma1 = mstate_read_u8(r);
    y->bsl = mstate_read_u8(r);
    y->cpl = mstate_read_u8(r);
    // The mix shifts by 7 - bsl.
    check_range(r, &y->bsl, 0, 7);
    for (auto &ch : y->channels)
        load_channel(ch, r);
    for (auto &s : y->sequences)
        load_sequence(s, r);
    skip(r, sizeof y->reserved);
}
