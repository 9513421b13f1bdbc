// YMZ770: registers, sequencers and the per-sample mix.
#include "board/devices/ymz770.h"

#include <climits>

namespace {

// A byte of the ROM tables; nothing lies beyond the ROM.
uint8_t rom_byte(const ymz770 *y, uint64_t pos) { return y->rom && pos < y->rom_size ? y->rom[pos] : 0; }

// The 24-bit big-endian address in bytes 1..3 of a table entry.
uint32_t entry_address(const ymz770 *y, uint64_t entry)
{
    return uint32_t(rom_byte(y, entry + 1)) << 16 | uint32_t(rom_byte(y, entry + 2)) << 8 | rom_byte(y, entry + 3);
}

uint32_t sequence_address(const ymz770 *y, const ymz770_sequence *s)
{
    // Sequence entries start at 0x400, four bytes each, so sequence 3 takes its step address from
    // bytes 0x40D..0x40F.
    return entry_address(y, 0x400 + 4u * s->sequence);
}

// A byte of a sequence's steps; positions past the end wrap around.
uint8_t step_byte(const ymz770 *y, uint64_t pos)
{
    if (!y->rom || y->rom_size == 0)
        return 0;
    // Positions at or past the end wrap by modulo, so a step list that runs off the end continues
    // from the ROM start. An empty ROM returns 0 before the division is reached.
    return y->rom[pos < y->rom_size ? pos : pos % y->rom_size];
}

void restart_phrase(ymz770 *y, ymz770_channel *ch)
{
    const uint64_t entry = 4u * ch->phrase;
    ch->phrase_attr = (rom_byte(y, entry) >> 4) & 7;
    // The decoder counts in bits, so the byte address is scaled by 8. A 24-bit address times 8
    // stays below 2^27 and fits the int32.
    ch->stream_bit = int32_t(entry_address(y, entry) * 8);
}

void start_channel(ymz770 *y, ymz770_channel *ch)
{
    restart_phrase(y, ch);
    ch->is_playing = 1;
    // Cleared so that the next channel_sample call does not treat the fresh phrase as already
    // ended.
    ch->last_block = 0;
}

void clear_decoder(ymz770_channel *ch)
{
    if (ch->decoder)
        mpeg_audio_clear(ch->decoder);
}

// What happens when a phrase has ended.
void loop_rule(ymz770 *y, ymz770_channel *ch)
{
    // Loop 0 stops the channel and drops any unmixed samples, and 255 restarts without counting
    // down. Any other count is decremented per restart, so loop 2 plays the phrase three times in
    // all.
    if (ch->loop == 0) {
        ch->is_playing = 0;
        ch->output_remaining = 0;
        clear_decoder(ch);
        return;
    }
    if (ch->loop != 255)
        ch->loop--;
    restart_phrase(y, ch);
}

void stop_channels(ymz770 *y, uint16_t mask)
{
    for (int k = 0; k < 8; k++)
        if (mask & (1u << k))
            y->channels[k].is_playing = 0;
}

void start_sequence(ymz770 *y, ymz770_sequence *s)
{
    s->offset = sequence_address(y, s);
    s->delay = 0;
    s->is_playing = 1;
}

void channel_write(ymz770 *y, ymz770_channel *ch, int function, uint8_t value)
{
    switch (function) {
    case 0:
        ch->phrase = value;
        break;
    case 1:
        ch->volume2 = value;
        // 0x1000000 >> 17 is 128, so writing the channel volume also resets the gain to unity.
        ch->volume = 0x1000000;
        break;
    case 2:
        // A pan value of 0..16 becomes 0..128; value 8 gives 64, an even split.
        ch->pan = uint8_t(value << 3);
        break;
    default:
        // Bits 1..2 of the value: 0 stops, 2 restarts, 6 starts only if idle, and 4 does nothing.
        // Bit 0 chooses endless looping over playing once.
        switch (value & 6) {
        case 0:
            ch->is_playing = 0;
            break;
        case 2:
            start_channel(y, ch);
            break;
        case 6:
            if (!ch->is_playing)
                start_channel(y, ch);
            break;
        default:
            break;
        }
        ch->loop = (value & 1) ? 255 : 0;
        break;
    }
}

void sequence_write(ymz770 *y, ymz770_sequence *s, int function, uint8_t value)
{
    switch (function) {
    case 0:
        s->sequence = value;
        break;
    case 1:
        switch (value & 6) {
        case 0:
            if (s->is_playing) {
                s->is_playing = 0;
                // Only stopping a running sequence also stops the channels in its stop mask.
                stop_channels(y, s->stop_mask);
            }
            break;
        case 2:
            start_sequence(y, s);
            break;
        case 6:
            if (!s->is_playing)
                start_sequence(y, s);
            break;
        default:
            break;
        }
        s->loop = value & 1;
        break;
    case 2:
        s->timer = uint16_t((s->timer & 0x00FF) | (value << 8));
        break;
    case 3:
        s->timer = uint16_t((s->timer & 0xFF00) | value);
        break;
    case 6:
        s->stop_mask = value;
        break;
    default:
        break;
    }
}

// The mix is done in 64 bits: it gives the chip's 32-bit results for every
// register setting, and cannot overflow on the values a loaded state may hold.
void mix_sample(const ymz770_channel *ch, int32_t s, int64_t *first, int64_t *second)
{
    // Each shift by 7 divides by 128. A sample of 1000 at gain 128, volume2 128 and pan 64 adds
    // 500 to each output.
    int64_t v = (int64_t(s) * (ch->volume >> 17)) >> 7;
    v = (v * ch->volume2) >> 7;
    *second += (v * ch->pan) >> 7;
    *first += (v * (128 - ch->pan)) >> 7;
}

void channel_sample(ymz770 *y, ymz770_channel *ch, int64_t *first, int64_t *second)
{
    // Samples left from the last decoded frame go out one per call. When the last one leaves a
    // stopped channel, its decoder is cleared.
    if (ch->output_remaining > 0) {
        mix_sample(ch, ch->output[ch->output_ptr++], first, second);
        if (--ch->output_remaining == 0 && !ch->is_playing)
            clear_decoder(ch);
        return;
    }
    if (!ch->is_playing || ch->is_paused)
        return;
    // The previous frame was short, so the phrase ended; the loop rule runs before anything more
    // is decoded.
    if (ch->last_block)
        loop_rule(y, ch);
    // The decoder's bit limit is the ROM size in bits, capped because stream_bit is 32-bit.
    const int32_t limit = y->rom_size * 8 > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(y->rom_size * 8);
    while (ch->is_playing) {
        int32_t count = 0, rate = 0, channels = 0;
        bool ok = ch->decoder &&
                  mpeg_audio_decode_frame(ch->decoder, &ch->stream_bit, limit, ch->output, &count, &rate, &channels);
        if (ok && count > 0) {
            // A frame under 1152 samples is the phrase's last. Its first sample is mixed now, and
            // the rest wait in output for later calls.
            ch->last_block = count < YMZ770_FULL_FRAME;
            ch->output_remaining = count - 1;
            ch->output_ptr = 1;
            mix_sample(ch, ch->output[0], first, second);
            return;
        }
        // The phrase has ended (or its stream is broken): a second failure in
        // a row stops the channel whatever its loop count.
        ch->is_playing = !ch->last_block;
        ch->last_block = 1;
        ch->output_remaining = 0;
        loop_rule(y, ch);
    }
}

int64_t clip(int64_t v, uint8_t cpl)
{
    // cpl 0 and 4..7 pass the mix through, while 1..3 clip to ever narrower ranges.
    static const int64_t low[4] = {0, -32768, -28672, -24576};
    static const int64_t high[4] = {0, 32767, 28672, 24576};
    if (cpl < 1 || cpl > 3)
        return v;
    return v < low[cpl] ? low[cpl] : v > high[cpl] ? high[cpl] : v;
}

} // namespace

void ymz770_mix(ymz770 *y, float *out1, float *out2)
{
    ymz770_sequencer_step(y);
    int64_t first = 0, second = 0;
    for (auto &ch : y->channels)
        channel_sample(y, &ch, &first, &second);
    // The mix is scaled by vlma / 128 and then shifted left by bsl, so vlma 128 with bsl 0 leaves
    // it unchanged. Clipping to ±32768 keeps cpl 1 within -1 to just under 1.
    first = clip((first * y->vlma) >> (7 - y->bsl), y->cpl);
    second = clip((second * y->vlma) >> (7 - y->bsl), y->cpl);
    *out1 = y->mute ? 0.0f : float(first) / 32768.0f;
    *out2 = y->mute ? 0.0f : float(second) / 32768.0f;
}

void ymz770_start(ymz770 *y, const uint8_t *rom, uint64_t size)
{
    y->rom = rom;
    y->rom_size = size;
    y->sync_ref = &y->sync;
    for (auto &ch : y->channels) {
        ch.is_playing = 0;
        // A decoder from an earlier start is deleted before its replacement is made.
        delete ch.decoder;
        ch.decoder = new mpeg_audio();
        mpeg_audio_init(ch.decoder, rom, MPEG_AUDIO_COMPACT, false, 0);
    }
    for (auto &s : y->sequences)
        s.is_playing = 0;
    for (auto &r : y->reserved)
        r[8] = 0;
}

void ymz770_reset(ymz770 *y)
{
    for (auto &ch : y->channels) {
        ch.phrase = 0;
        ch.pan = 64;
        ch.pan_delay = 0;
        ch.pan2 = 64;
        ch.pan2_delay = 0;
        ch.volume = 0;
        ch.volume_target = 0;
        ch.volume_delay = 0;
        ch.volume2 = 0;
        ch.loop = 0;
        ch.is_playing = 0;
        ch.is_paused = 0;
        ch.output_remaining = 0;
        // Reset keeps each decoder and only clears it; ymz770_free releases them.
        clear_decoder(&ch);
    }
    for (auto &s : y->sequences) {
        s.delay = 0;
        s.sequence = 0;
        s.timer = 0;
        s.stop_mask = 0;
        s.loop = 0;
        s.unused[0] = s.unused[1] = 0;
        s.is_playing = 0;
    }
    for (auto &r : y->reserved)
        r[1] = r[8] = 0;
}

void ymz770_free(ymz770 *y)
{
    for (auto &ch : y->channels) {
        delete ch.decoder;
        ch.decoder = nullptr;
    }
}

void ymz770_write(ymz770 *y, int offset, uint32_t data)
{
    if (offset & 1) {
        // The hook sees each value write before it reaches the register.
        if (y->sync.fn)
            y->sync.fn(y->sync.user, offset, data);
        ymz770_reg_write(y, y->cur_reg, uint8_t(data & 0xFF));
    } else {
        // The data, truncated to 8 bits, becomes the latched register number.
        y->cur_reg = uint8_t(data);
    }
}

void ymz770_reg_write(ymz770 *y, uint8_t reg, uint8_t value)
{
    if (reg < 0x40) {
        switch (reg) {
        case 0x00:
            y->mute = value & 1;
            y->doen = (value >> 1) & 1;
            break;
        case 0x01:
            y->vlma = value;
            break;
        case 0x02:
            y->bsl = value & 7;
            y->cpl = (value >> 4) & 7;
            break;
        default:
            break;
        }
    } else if (reg < 0x60) {
        // There are four registers per channel, so 0x4D is channel 3, function 1 (volume).
        // Registers 0x60..0x7F are ignored.
        channel_write(y, &y->channels[(reg >> 2) & 7], reg & 3, value);
    } else if (reg >= 0x80) {
        // There are sixteen registers per sequencer, so 0x93 is sequence 1, function 3 (timer low
        // byte).
        sequence_write(y, &y->sequences[(reg >> 4) & 7], reg & 0x0F, value);
    }
}

void ymz770_sequencer_step(ymz770 *y)
{
    for (auto &s : y->sequences) {
        if (!s.is_playing)
            continue;
        if (s.delay > 0) {
            s.delay--;
            continue;
        }
        const uint8_t reg = step_byte(y, s.offset);
        const uint8_t value = step_byte(y, uint64_t(s.offset) + 1);
        s.offset += 2;
        if (reg == 0x0E) {
            // Timer 2 sets a delay of 95, so the next step runs 96 samples later: 32 samples per
            // timer unit.
            s.delay = uint32_t(s.timer) * 32 + 31;
        } else if (reg == 0x0F) {
            // A looping sequence rereads its start from the table. Otherwise it stops after the
            // mask's channels are silenced.
            stop_channels(y, s.stop_mask);
            if (s.loop)
                s.offset = sequence_address(y, &s);
            else
                s.is_playing = 0;
        } else {
            // Any other step is an ordinary register write, so a sequence can set channels, master
            // registers or other sequencers.
            ymz770_reg_write(y, reg, value);
        }
    }
}

void ymz770_generate(ymz770 *y, float *first, float *second, int count)
{
    // Each output sample runs one full mix, sequencer step included. Both arrays must hold count
    // floats.
    for (int i = 0; i < count; i++)
        ymz770_mix(y, &first[i], &second[i]);
}
