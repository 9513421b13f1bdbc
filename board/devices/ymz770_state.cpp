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

// The channel's decoder block; a channel without a decoder (before the chip
// has its ROM) saves a cleared decoder's block and skips it when loading.
void decoder_fields(mstate_saver &io, const ymz770_channel *ch)
{
    if (ch->decoder) {
        mpeg_audio_save_state(ch->decoder, io.out);
    } else {
        auto blank = std::make_unique<mpeg_audio>();
        mpeg_audio_init(blank.get(), nullptr, MPEG_AUDIO_COMPACT, false, 0);
        mpeg_audio_save_state(blank.get(), io.out);
    }
}

void decoder_fields(mstate_loader &io, ymz770_channel *ch)
{
    if (ch->decoder)
        mpeg_audio_load_state(ch->decoder, io.r);
    else
        io.pad(MPEG_AUDIO_STATE_SIZE);
}

constexpr void decoder_fields(mstate_sizer &io, const ymz770_channel *) { io.pad(MPEG_AUDIO_STATE_SIZE); }

template <class IO, class C> constexpr void channel_fields(IO &io, C *ch)
{
    io.u16(ch->phrase);
    io.u8(ch->pan);
    io.u8(ch->pan_delay);
    io.u8(ch->pan2);
    io.u8(ch->pan2_delay);
    io.pad(2);
    io.s32(ch->volume);
    io.u8(ch->volume_target);
    io.u8(ch->volume_delay);
    io.u8(ch->volume2);
    io.u8(ch->loop);
    io.u8(ch->is_playing);
    io.u8(ch->last_block);
    io.u8(ch->is_paused);
    io.pad(5);
    for (auto &sample : ch->output)
        io.u16(sample);
    io.s32(ch->output_remaining);
    io.s32(ch->output_ptr);
    io.s32(ch->phrase_attr);
    io.s32(ch->stream_bit);
    decoder_fields(io, ch);
}

template <class IO, class S> constexpr void sequence_fields(IO &io, S *s)
{
    io.u32(s->delay);
    io.u16(s->sequence);
    io.u16(s->timer);
    io.u16(s->stop_mask);
    io.u8(s->loop);
    io.pad(1);
    io.u32(s->offset);
    io.pad(1);
    io.u8(s->is_playing);
    io.pad(2);
}

template <class IO, class Y> constexpr void ymz770_fields(IO &io, Y *y)
{
    io.u8(y->cur_reg);
    io.u8(y->mute);
    io.u8(y->doen);
    io.u8(y->vlma);
    io.u8(y->vlma1);
    io.u8(y->bsl);
    io.u8(y->cpl);
    for (auto &ch : y->channels)
        channel_fields(io, &ch);
    for (auto &s : y->sequences)
        sequence_fields(io, &s);
    io.pad(sizeof y->reserved);
}

static_assert(mstate_fields_size<ymz770_channel>([](auto &io, auto *ch) { channel_fields(io, ch); }) ==
              YMZ770_CHANNEL_STATE_SIZE);
static_assert(mstate_fields_size<ymz770_sequence>([](auto &io, auto *s) { sequence_fields(io, s); }) == 20);
static_assert(mstate_fields_size<ymz770>([](auto &io, auto *y) { ymz770_fields(io, y); }) == YMZ770_STATE_SIZE);

// Keeps v when it lies in lo..hi; otherwise flags the state and stores 0.
template <typename T> void check_range(mstate_reader *r, T *v, int64_t lo, int64_t hi)
{
    if (int64_t(*v) < lo || int64_t(*v) > hi) {
        r->error = 1;
        *v = 0;
    }
}

} // namespace

void ymz770_save_state(const ymz770 *y, std::vector<uint8_t> &out)
{
    mstate_saver io{out};
    ymz770_fields(io, y);
}

void ymz770_load_state(ymz770 *y, mstate_reader *r)
{
    mstate_loader io{r};
    ymz770_fields(io, y);
    // The mix shifts by 7 - bsl.
    check_range(r, &y->bsl, 0, 7);
    for (auto &ch : y->channels) {
        // The mix reads output[output_ptr] for output_remaining more samples.
        check_range(r, &ch.phrase, 0, 255);
        check_range(r, &ch.output_ptr, 0, YMZ770_OUTPUT_SIZE);
        check_range(r, &ch.output_remaining, 0, YMZ770_OUTPUT_SIZE - ch.output_ptr);
        check_range(r, &ch.stream_bit, 0, INT32_MAX);
    }
    for (auto &s : y->sequences)
        check_range(r, &s.sequence, 0, 255);
}
