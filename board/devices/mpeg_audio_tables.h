// Tables of the Layer II decoder: quantisation classes, allocation tables,
// scale factors and the synthesis window. Shared by the decoder's files only.
#pragma once

#include <array>
#include <cstdint>

// One row of the quantisation-class table (class 1..17; row 0 is empty).
struct mpeg_audio_class {
    int32_t steps;      // number of quantisation steps (the modulo of grouped codes)
    int32_t bits;       // bits per sample value
    int32_t group_bits; // bits of one grouped code of three values, 0 when not grouped
    double m;           // multiplier
    double f;           // offset
};
extern const mpeg_audio_class mpeg_audio_classes[18];

// Sampling rate by rate index (0 for the reserved indices 3 and 7).
extern const int32_t mpeg_audio_rates[8];

// Sub-bands carried by allocation table 0..7 (tables 5..7 carry none).
int32_t mpeg_audio_table_bands(int32_t table);

// Allocation bits of a band in a table (the band below the table's sub-band count).
int32_t mpeg_audio_alloc_bits(int32_t table, int32_t band);
// Quantisation class of an allocation code of that band.
int32_t mpeg_audio_alloc_class(int32_t table, int32_t band, uint32_t code);

// Allocation table of a standard MPEG-1 frame by channel count (1, 2),
// sampling-rate index and bitrate index; -1 when the combination is not allowed.
int32_t mpeg_audio_standard_table(int32_t channels, int32_t rate_index, int32_t bitrate_index);

// Scale factor of an index 0..63 (63 gives 0).
extern const std::array<double, 64> mpeg_audio_scale_factors;

// Synthesis window, 512 coefficients.
extern const std::array<double, 512> mpeg_audio_window;
