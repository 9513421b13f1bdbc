// Tables of the Layer II decoder, from the published tables of the MPEG-1
// audio standard (ISO/IEC 11172-3) and its lower-sampling-rate extension
// (ISO/IEC 13818-3).
#include "board/devices/mpeg_audio_tables.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// Classes 5..17 (15 steps and up) use multiplier (s + 1) / s and offset 2 / (s + 1).
constexpr mpeg_audio_class plain_class(int32_t steps, int32_t bits)
{
    // Classes built here have group_bits 0, so each value is read on its own. For 15 steps the
    // multiplier is 16 / 15 and the offset is 2 / 16 = 0.125.
    return {steps, bits, 0, double(steps + 1) / steps, 2.0 / (steps + 1)};
}

} // namespace

// Indexed by quantisation class, and class 0 stands for a band that is not transmitted. Classes 1
// to 4 are written out by hand. Classes 1, 2 and 4 pack three values into one code: 3^3 = 27 codes
// fit in 5 bits, 5^3 = 125 in 7 and 9^3 = 729 in 10. Class 3 (7 steps, 3 bits) is not grouped.
const mpeg_audio_class mpeg_audio_classes[18] = {
    {0, 0, 0, 0.0, 0.0},         {3, 2, 5, 4.0 / 3.0, 0.5}, {5, 3, 7, 8.0 / 5.0, 0.5}, {7, 3, 0, 8.0 / 7.0, 0.25},
    {9, 4, 10, 16.0 / 9.0, 0.5}, plain_class(15, 4),        plain_class(31, 5),        plain_class(63, 6),
    plain_class(127, 7),         plain_class(255, 8),       plain_class(511, 9),       plain_class(1023, 10),
    plain_class(2047, 11),       plain_class(4095, 12),     plain_class(8191, 13),     plain_class(16383, 14),
    plain_class(32767, 15),      plain_class(65535, 16),
};

// Indices 4 to 6 give half the rates of indices 0 to 2. A zero marks an index no frame may use.
const int32_t mpeg_audio_rates[8] = {44100, 48000, 32000, 0, 22050, 24000, 16000, 0};

namespace {

// Allocation code -> quantisation class, one row per kind of band.
struct alloc_row {
    // Width of the allocation code read for a band of this kind, and 0 means no code is read.
    int32_t bits;
    // Maps an allocation code to a class. A row with fewer than 4 bits leaves its tail entries
    // zero, and codes never reach them.
    int32_t classes[16];
};

// Row numbers double as indices into rows[], so the order here must match that array.
enum : uint8_t { ROW_HI4, ROW_MID4, ROW_MID3, ROW_TOP2, ROW_LOW4, ROW_LOW3, ROW_LSF4, ROW_LSF2, ROW_NONE };

// ROW_NONE has 0 bits and class 0, so a band on that row reads no code and stays untransmitted.
const alloc_row rows[] = {
    /* ROW_HI4 */ {4, {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    /* ROW_MID4 */ {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17}},
    /* ROW_MID3 */ {3, {0, 1, 2, 3, 4, 5, 6, 17}},
    /* ROW_TOP2 */ {2, {0, 1, 2, 17}},
    /* ROW_LOW4 */ {4, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    /* ROW_LOW3 */ {3, {0, 1, 2, 4, 5, 6, 7, 8}},
    /* ROW_LSF4 */ {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    /* ROW_LSF2 */ {2, {0, 1, 2, 4}},
    /* ROW_NONE */ {0, {0}},
};
// Keeps the enum and the array the same length, so every row number names a real row.
static_assert(sizeof rows / sizeof rows[0] == ROW_NONE + 1);

// Row of each band, per table: 11172-3 Tables 3-B.2a to 3-B.2d, then 13818-3 Table B.1.
struct alloc_table {
    // Number of sub-bands the table carries. Entries of row[] at or past this count hold ROW_NONE.
    int32_t bands;
    uint8_t row[32];
};

// Example for tables[2]: with bands 8 and spans (0, LOW4) and (2, LOW3), bands 0 and 1 get
// ROW_LOW4, bands 2 to 7 get ROW_LOW3 and bands 8 to 31 stay ROW_NONE.
constexpr alloc_table make_table(int32_t bands, std::initializer_list<std::pair<int32_t, uint8_t>> spans)
{
    // spans: (first band of the span, row); each span runs to the next one.
    alloc_table t{bands, {}};
    // Every one of the 32 entries is first set to ROW_NONE, so bands beyond the table's count read
    // 0 allocation bits.
    for (auto &r : t.row)
        r = ROW_NONE;
    auto it = spans.begin();
    for (; it != spans.end(); ++it) {
        auto next = it + 1;
        // The last span runs up to the table's band count, and each earlier span stops where the
        // next one starts.
        int32_t end = next == spans.end() ? bands : next->first;
        for (int32_t b = it->first; b < end; b++)
            t.row[b] = it->second;
    }
    return t;
}

// Tables 0 and 1 share their rows and differ only in band count, 27 against 30.
const alloc_table tables[5] = {
    make_table(27, {{0, ROW_HI4}, {3, ROW_MID4}, {11, ROW_MID3}, {23, ROW_TOP2}}),
    make_table(30, {{0, ROW_HI4}, {3, ROW_MID4}, {11, ROW_MID3}, {23, ROW_TOP2}}),
    make_table(8, {{0, ROW_LOW4}, {2, ROW_LOW3}}),
    make_table(12, {{0, ROW_LOW4}, {2, ROW_LOW3}}),
    make_table(30, {{0, ROW_LSF4}, {4, ROW_LOW3}, {11, ROW_LSF2}}),
};

// Standard MPEG-1 frames: table by channel count, rate index 0..2 and bitrate index.
const int8_t standard_tables[2][3][16] = {
    {
        {1, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1},
        {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1},
        {1, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1},
    },
    {
        {1, -1, -1, -1, 2, -1, 2, 0, 0, 0, 1, 1, 1, 1, 1, -1},
        {0, -1, -1, -1, 2, -1, 2, 0, 0, 0, 0, 0, 0, 0, 0, -1},
        {1, -1, -1, -1, 3, -1, 3, 0, 0, 0, 1, 1, 1, 1, 1, -1},
    },
};

// The standard lists the window as multiples of 2^-16: D[0..256] here, and the
// rest follows from the symmetry of the prototype filter: D[512 - i] = D[i]
// for i a multiple of 64, -D[i] otherwise.
const int32_t window_head[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,     -4,
    -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,    -16,    -17,
    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,    -53,    -58,    -63,
    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,
    -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,
    228,    227,    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,   -459,   -519,
    -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,  -1283,  -1356,  -1428,  -1498,
    -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,  -2001,  -2032,  -2057,  -2075,  -2085,  -2087,
    -2080,  -2063,  2037,   2000,   1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,
    794,    605,    402,    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,
    -3004,  -3351,  -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  6574,   5959,   5288,   4561,
    3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,  -4533,  -5818,  -7154,  -8540,  -9975,  -11455,
    -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838,
    -61289, -62684, -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,
};

// Index 0 of the list is 0, and the mirror loop starts at 1 because w[512] does not exist.
// Examples: w[511] = -w[1] = 1 / 65536, and w[448] = w[64] = 213 / 65536.
std::array<double, 512> make_window()
{
    std::array<double, 512> w{};
    for (int i = 0; i <= 256; i++)
        w[i] = window_head[i] / 65536.0;
    // The loop stops below 256, so w[256], the centre of the symmetry, keeps its listed value.
    for (int i = 1; i < 256; i++)
        w[512 - i] = (i % 64 == 0) ? w[i] : -w[i];
    return w;
}

std::array<double, 64> make_scale_factors()
{
    // 2^(1 - i/3): 2.0, 1.5874..., 1.2599..., 1.0, ...; index 63 means silence.
    std::array<double, 64> s{};
    // Example: i = 3 gives 2^0 = 1.0, and i = 6 gives 0.5.
    for (int i = 0; i < 63; i++)
        s[i] = std::exp2(1.0 - i / 3.0);
    s[63] = 0.0;
    return s;
}

} // namespace

// Both tables are computed once, during static initialisation.
const std::array<double, 64> mpeg_audio_scale_factors = make_scale_factors();
const std::array<double, 512> mpeg_audio_window = make_window();

// Any index outside 0 to 4 gives 0 bands, so a frame using it reads no allocation.
int32_t mpeg_audio_table_bands(int32_t table) { return table >= 0 && table < 5 ? tables[table].bands : 0; }

// The caller keeps table within 0 to 4 and band below 32. A band past the table's count lands on
// ROW_NONE and reads 0 bits.
int32_t mpeg_audio_alloc_bits(int32_t table, int32_t band) { return rows[tables[table].row[band]].bits; }

int32_t mpeg_audio_alloc_class(int32_t table, int32_t band, uint32_t code)
{
    // Masking with 15 keeps the index inside the 16-entry row. Example: code 3 on a ROW_TOP2 band
    // gives class 17.
    return rows[tables[table].row[band]].classes[code & 15];
}

int32_t mpeg_audio_standard_table(int32_t channels, int32_t rate_index, int32_t bitrate_index)
{
    // Channel counts other than 1 and 2, rate indices above 2 and bitrate indices outside 0 to 15
    // are refused here, before the table is indexed.
    if (channels < 1 || channels > 2 || rate_index < 0 || rate_index > 2 || bitrate_index < 0 || bitrate_index > 15)
        return -1;
    // Entries of -1 inside the table mark bitrate and mode pairs the standard does not allow.
    return standard_tables[channels - 1][rate_index][bitrate_index];
}
