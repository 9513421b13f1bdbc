// Layer II frame decoding: sync search, the standard and compact headers,
// allocation, scale factors, dequantisation and the 32-band synthesis.
#include "board/devices/mpeg_audio.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "board/devices/mpeg_audio_tables.h"

namespace {

// n bits, first bit read the most significant of the value. Every read checks
// the limit before it takes a bit.
uint32_t read_bits_msb(mpeg_audio *m, int n)
{
    // Positions count in bits from the start of base. The limit test comes before any bit is read,
    // so a read that would cross bit_limit reads nothing and throws limit_hit, which
    // mpeg_audio_decode_frame turns into a false return.
    if (n > m->bit_limit - m->bit_pos)
        throw mpeg_audio::limit_hit{};
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        int32_t p = m->bit_pos++;
        v = (v << 1) | ((m->base[p >> 3] >> (7 - (p & 7))) & 1);
    }
    return v;
}

// Same as read_bits_msb except that each byte is taken from its bit 0 upward; the value is still
// built with the first bit read as its most significant.
uint32_t read_bits_lsb(mpeg_audio *m, int n)
{
    if (n > m->bit_limit - m->bit_pos)
        throw mpeg_audio::limit_hit{};
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
        int32_t p = m->bit_pos++;
        v = (v << 1) | ((m->base[p >> 3] >> (p & 7)) & 1);
    }
    return v;
}

// Every header and payload read goes through the reader that mpeg_audio_init picked, so bit order
// is fixed once per decoder.
uint32_t bits(mpeg_audio *m, int n) { return m->read_bits(m, n); }

// Sub-band counts from the allocation table and the stereo mode.
void common_settings(mpeg_audio *m, uint32_t mode, uint32_t extension)
{
    // The 2-bit extension picks the first band that is shared between channels, so it always
    // indexes inside this table.
    static const int32_t joint_bound[4] = {4, 8, 12, 16};
    m->channel_count = mode == 3 ? 1 : 2;
    m->total_bands = mpeg_audio_table_bands(m->alloc_table);
    m->joint_bands = m->total_bands;
    // Only mode 1 (joint stereo) lowers joint_bands; in every other mode each band below
    // total_bands carries per-channel data.
    if (mode == 1 && joint_bound[extension] < m->total_bands)
        m->joint_bands = joint_bound[extension];
}

// The compact header, after the sync and the 3-bit version/layer value.
void read_compact_header(mpeg_audio *m, bool low_rate)
{
    // Example: c = 12 and a 2-bit value of 0 give block_count 36; the largest, c = 15 and 3, gives
    // 48, but synthesize stops after 36 blocks.
    bits(m, 1);
    uint32_t c = bits(m, 4);
    m->rate_index = int32_t(bits(m, 2)) + (low_rate ? 4 : 0);
    m->block_count = int32_t(3 * c + bits(m, 2));
    uint32_t mode = bits(m, 2);
    uint32_t extension = bits(m, 2);
    m->alloc_table = int32_t(bits(m, 3));
    bits(m, 1);
    common_settings(m, mode, extension);
}

// A standard header; mpeg2 for the lower sampling rates (version bit 0).
void read_standard_header(mpeg_audio *m, bool mpeg2)
{
    // A standard header always carries 36 blocks, as much as synthesize can produce.
    uint32_t protection = bits(m, 1);
    int32_t bitrate_index = int32_t(bits(m, 4));
    int32_t rate_bits = int32_t(bits(m, 2));
    bits(m, 1); // padding
    bits(m, 1); // private
    m->block_count = 36;
    uint32_t mode = bits(m, 2);
    uint32_t extension = bits(m, 2);
    bits(m, 2); // copyright, original
    bits(m, 2); // emphasis
    if (protection == 0)
        bits(m, 16); // check word, not verified
    int32_t channels = mode == 3 ? 1 : 2;
    if (mpeg2) {
        // The lower rates have one allocation table for every bitrate.
        m->rate_index = rate_bits + 4;
        // When rate_bits is 3 or bitrate_index is 15, the allocation table index is -1 rather than
        // 4.
        m->alloc_table = rate_bits == 3 || bitrate_index == 15 ? -1 : 4;
    } else {
        m->rate_index = rate_bits;
        m->alloc_table = mpeg_audio_standard_table(channels, rate_bits, bitrate_index);
    }
    common_settings(m, mode, extension);
}

// Below joint_bands each channel has its own allocation field, read in band-major order with a
// width from the allocation table; each field is turned into a quantisation class.
void read_allocation(mpeg_audio *m)
{
    const int32_t chans = m->channel_count;
    for (int32_t band = 0; band < m->joint_bands; band++)
        for (int32_t ch = 0; ch < chans; ch++)
            m->allocation[ch][band] =
                mpeg_audio_alloc_class(m->alloc_table, band, bits(m, mpeg_audio_alloc_bits(m->alloc_table, band)));
    // In the shared bands one field gives the class of both channels, even for mono, and bands
    // from total_bands to 31 get class 0 so later loops can run to 32.
    for (int32_t band = m->joint_bands; band < m->total_bands; band++) {
        int32_t k = mpeg_audio_alloc_class(m->alloc_table, band, bits(m, mpeg_audio_alloc_bits(m->alloc_table, band)));
        m->allocation[0][band] = k;
        m->allocation[1][band] = k;
    }
    for (int32_t band = m->total_bands; band < 32; band++) {
        m->allocation[0][band] = 0;
        m->allocation[1][band] = 0;
    }
}

// All the 2-bit selectors come before any scale factor, matching the order in the stream; bands
// with class 0 read neither and keep selector 0.
void read_scale_factors(mpeg_audio *m)
{
    const int32_t chans = m->channel_count;
    std::memset(m->scf_select, 0, sizeof m->scf_select);
    for (int32_t band = 0; band < m->total_bands; band++)
        for (int32_t ch = 0; ch < chans; ch++)
            if (m->allocation[ch][band])
                m->scf_select[ch][band] = int32_t(bits(m, 2));

    // Each selector says which of the three parts share a 6-bit index: 0 none, 1 the first two, 2
    // all three, 3 the last two.
    std::memset(m->scale_index, 0, sizeof m->scale_index);
    for (int32_t band = 0; band < m->total_bands; band++)
        for (int32_t ch = 0; ch < chans; ch++) {
            if (!m->allocation[ch][band])
                continue;
            int32_t *s0 = &m->scale_index[ch][0][band];
            int32_t *s1 = &m->scale_index[ch][1][band];
            int32_t *s2 = &m->scale_index[ch][2][band];
            switch (m->scf_select[ch][band]) {
            case 0:
                *s0 = int32_t(bits(m, 6));
                *s1 = int32_t(bits(m, 6));
                *s2 = int32_t(bits(m, 6));
                break;
            case 1:
                *s0 = *s1 = int32_t(bits(m, 6));
                *s2 = int32_t(bits(m, 6));
                break;
            case 2:
                *s0 = *s1 = *s2 = int32_t(bits(m, 6));
                break;
            default:
                *s0 = int32_t(bits(m, 6));
                *s1 = *s2 = int32_t(bits(m, 6));
                break;
            }
        }
}

// Three dequantised values of class k.
void read_triplet(mpeg_audio *m, int32_t k, double out[3])
{
    // Class 0 reads no bits at all, so an unallocated band costs nothing in the stream.
    if (k == 0) {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    const mpeg_audio_class &q = mpeg_audio_classes[k];
    uint32_t v[3];
    // A grouped class packs three values into one code in base steps. Example: steps 3 and g = 14
    // give 2, 1 and 1.
    if (q.group_bits) {
        uint32_t g = bits(m, q.group_bits);
        uint32_t steps = uint32_t(q.steps);
        v[0] = g % steps;
        v[1] = (g / steps) % steps;
        v[2] = (g / steps / steps) % steps;
    } else {
        v[0] = bits(m, q.bits);
        v[1] = bits(m, q.bits);
        v[2] = bits(m, q.bits);
    }
    // The value is centred on h = 2^(bits-1) and scaled to -1..1 before the class offset f and
    // factor m are applied. Example: bits 3 and v = 6 give h = 4 and (6 - 4) / 4 = 0.5.
    const double h = double(1u << (q.bits - 1));
    for (int i = 0; i < 3; i++)
        out[i] = ((double(v[i]) - h) / h + q.f) * q.m;
}

// Samples of one granule (three blocks) for the given part of the frame.
void read_granule(mpeg_audio *m, int part)
{
    // In shared bands one triplet is decoded and then scaled by each channel's own gain for this
    // part.
    const int32_t chans = m->channel_count;
    double t[3];
    for (int32_t band = 0; band < m->joint_bands; band++)
        for (int32_t ch = 0; ch < chans; ch++) {
            read_triplet(m, m->allocation[ch][band], t);
            for (int b = 0; b < 3; b++)
                m->samples[ch][b][band] = t[b] * m->gain[ch][part][band];
        }
    for (int32_t band = m->joint_bands; band < m->total_bands; band++) {
        read_triplet(m, m->allocation[0][band], t);
        for (int32_t ch = 0; ch < chans; ch++)
            for (int b = 0; b < 3; b++)
                m->samples[ch][b][band] = t[b] * m->gain[ch][part][band];
    }
    // Both channel rows are cleared even for mono, so subband data never keeps values from an
    // earlier frame.
    for (int32_t band = m->total_bands; band < 32; band++)
        for (int32_t ch = 0; ch < 2; ch++)
            for (int b = 0; b < 3; b++)
                m->samples[ch][b][band] = 0.0;
}

// x in -1..1 to a 16-bit sample, saturating; NaN gives silence.
int16_t to_pcm(double x)
{
    // The final conversion truncates toward zero. Example: x = 0.5 gives y = 16384.5 and the
    // sample 16384.
    double y = x * 32768.0 + 0.5;
    if (std::isnan(y))
        return 0;
    if (y <= -32768.0)
        return -32768;
    if (y >= 32767.0)
        return 32767;
    return int16_t(y);
}

// One 32-sample block of a channel from subband[ch] into out[ch + stride * i].
void synthesize_block(mpeg_audio *m, int ch, int16_t *out, int stride)
{
    // The 32 matrixed values of this block go in front of the older ones. history_pos starts at
    // 512 and drops by 32 for each block, so the newest values sit at the lowest address.
    double *hist = m->history[ch];
    const int32_t p = m->history_pos[ch];
    const double *sb = m->subband[ch];
    for (int i = 0; i < 32; i++) {
        double sum = 0.0;
        for (int j = 0; j < 32; j++)
            sum += sb[j] * m->dct_table[i][j];
        hist[p + i] = sum;
    }

    // The window reads up to 496 values past hist + p, all of them earlier blocks' matrixed
    // output. Out is interleaved, so stride is the channel count.
    const double *in = hist + p + 16;
    const double *w = mpeg_audio_window.data();
    double acc[32] = {};
    for (int j = 0; j < 512; j += 64) {
        for (int i = 0; i < 16; i++)
            acc[i] += in[j + i] * w[j + i] - in[j + 32 - i] * w[j + 32 + i];
        acc[16] -= in[j + 16] * w[j + 48];
        for (int i = 17; i < 32; i++)
            acc[i] -= in[j + 32 - i] * w[j + i] + in[j + i] * w[j + 32 + i];
    }
    for (int i = 0; i < 32; i++)
        out[ch + stride * i] = to_pcm(acc[i]);

    // Once the front is used up, the newest 480 values move to 544..1023 and writing starts again
    // at 512, just before them, so the history stays contiguous.
    if (p < 32) {
        std::memmove(hist + 544, hist, 480 * sizeof(double));
        m->history_pos[ch] = 512;
    } else {
        m->history_pos[ch] = p - 32;
    }
}

int32_t synthesize(mpeg_audio *m, int16_t *output)
{
    const int32_t chans = m->channel_count;
    // Gains of unallocated bands stay zero; & 63 keeps every stored index inside the 64-entry
    // scale-factor table.
    for (int32_t band = 0; band < 32; band++)
        for (int ch = 0; ch < 2; ch++)
            for (int part = 0; part < 3; part++)
                m->gain[ch][part][band] = 0.0;
    for (int32_t band = 0; band < m->total_bands; band++)
        for (int32_t ch = 0; ch < chans; ch++)
            if (m->allocation[ch][band])
                for (int part = 0; part < 3; part++)
                    m->gain[ch][part][band] = mpeg_audio_scale_factors[m->scale_index[ch][part][band] & 63];

    int32_t produced = 0;
    // Three parts of four granules of three blocks make 36 blocks; each part uses its own scale
    // factors.
    for (int part = 0; part < 3; part++)
        for (int granule = 0; granule < 4; granule++) {
            read_granule(m, part);
            for (int block = 0; block < 3; block++) {
                for (int32_t ch = 0; ch < chans; ch++) {
                    std::memcpy(m->subband[ch], m->samples[ch][block], sizeof m->subband[ch]);
                    synthesize_block(m, ch, output, chans);
                }
                output += 32 * chans;
                // The count returned is samples per channel. Example: 36 blocks give 1152.
                if (++produced == m->block_count)
                    return produced * 32;
            }
        }
    return produced * 32;
}

} // namespace

// base must stay readable for as long as the decoder reads frames from it; accepted holds the
// MPEG_AUDIO_* flags checked at each sync.
void mpeg_audio_init(mpeg_audio *m, const uint8_t *base, int32_t accepted, bool lsb_first, int32_t align)
{
    m->base = base;
    m->accepted = accepted;
    m->read_bits = lsb_first ? read_bits_lsb : read_bits_msb;
    // align is in bits and is used as a mask after subtracting 1; 0 turns the rounding of the end
    // position off.
    m->align_mask = align ? align - 1 : 0;
    for (int i = 0; i < 32; i++)
        for (int j = 0; j < 32; j++)
            m->dct_table[i][j] = std::cos(i * (2 * j + 1) * std::numbers::pi / 64.0);
    mpeg_audio_clear(m);
}

// Call this when a new stream starts, so the filter's history from the previous one does not mix
// into the first output blocks.
void mpeg_audio_clear(mpeg_audio *m)
{
    std::memset(m->history, 0, sizeof m->history);
    m->history_pos[0] = 512;
    m->history_pos[1] = 512;
}

bool mpeg_audio_decode_frame(mpeg_audio *m, int32_t *pos, int32_t limit, int16_t *output, int32_t *samples,
                             int32_t *rate, int32_t *channels)
{
    // pos and limit are bit positions; fewer than 16 bits left fails at once and leaves *pos
    // unchanged.
    if (*pos < 0 || int64_t(limit) - *pos < 16)
        return false;
    m->bit_pos = *pos;
    m->bit_limit = limit;
    try {
        uint32_t s = bits(m, 12);
        // The 12-bit window moves one bit at a time until it reads all ones; running out of bits
        // leaves it short of that and falls into the 4-bit check below.
        for (;;) {
            while (s != 0xFFF && m->bit_pos < limit)
                s = ((s << 1) | bits(m, 1)) & 0xFFF;
            if (limit - m->bit_pos < 4)
                return false;
            uint32_t v = bits(m, 3);
            // Version value 2 is the lower-rate standard header and 6 the higher-rate one; when
            // the accepted flags reject both, the compact header is tried on the same bits.
            if ((v == 2 && (m->accepted & MPEG_AUDIO_L2_ANY)) ||
                (v == 6 && (m->accepted & (MPEG_AUDIO_L2_ANY | MPEG_AUDIO_L2_MPEG1)))) {
                read_standard_header(m, v == 2);
                break;
            }
            if ((v == 2 || v == 6) && (m->accepted & MPEG_AUDIO_COMPACT)) {
                read_compact_header(m, v == 2);
                break;
            }
            // A false sync: look again from the bit after the one the sync started at.
            m->bit_pos -= 3;
            // The three version bits are given back and one more bit is shifted into the window,
            // so the search goes on from the bit after the one where the rejected sync began.
            s = ((s << 1) | bits(m, 1)) & 0xFFF;
        }
        read_allocation(m);
        read_scale_factors(m);
        *samples = m->block_count > 0 ? synthesize(m, output) : 0;
    } catch (const mpeg_audio::limit_hit &) {
        // Any truncated frame ends here with *pos, *samples, *rate and *channels left as they
        // were.
        return false;
    }
    // On success *pos moves to the first bit after the frame, rounded up to the alignment, ready
    // for the next call.
    if (m->align_mask)
        m->bit_pos = (m->bit_pos + m->align_mask) & ~m->align_mask;
    *pos = m->bit_pos;
    *rate = mpeg_audio_rates[m->rate_index & 7];
    *channels = m->channel_count;
    return true;
}
