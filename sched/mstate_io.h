// Byte-stream helpers for machine states: every device appends its block to a
// byte vector (little-endian, no padding) and reads it back through the
// bounded reader, which never reads past the end: a read that does not fit
// stores zeros, sets the error flag and leaves the position where it was.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sched/sched_time.h"

struct mstate_undo;

struct mstate_reader {
    const uint8_t *data;
    uint64_t size;
    uint64_t pos;
    uint8_t error;
    // Where loaders of RAM and video memory keep what they overwrite, or null.
    mstate_undo *undo;
};

inline mstate_reader mstate_reader_open(const void *data, uint64_t size)
{
    return {static_cast<const uint8_t *>(data), size, 0, 0, nullptr};
}

// Reads n bytes into dst; false (and dst zeroed) when they do not fit.
inline bool mstate_read_bytes(mstate_reader *r, void *dst, uint64_t n)
{
    if (n > r->size || r->pos > r->size - n) {
        r->error = 1;
        if (n)
            std::memset(dst, 0, n);
        return false;
    }
    if (n)
        std::memcpy(dst, r->data + r->pos, n);
    r->pos += n;
    return true;
}

inline uint64_t mstate_read_le(mstate_reader *r, unsigned n)
{
    uint8_t b[8];
    mstate_read_bytes(r, b, n);
    uint64_t v = 0;
    for (unsigned i = 0; i < n; i++)
        v |= uint64_t(b[i]) << (8 * i);
    return v;
}

inline uint8_t mstate_read_u8(mstate_reader *r) { return uint8_t(mstate_read_le(r, 1)); }
inline uint16_t mstate_read_u16(mstate_reader *r) { return uint16_t(mstate_read_le(r, 2)); }
inline uint32_t mstate_read_u32(mstate_reader *r) { return uint32_t(mstate_read_le(r, 4)); }
inline uint64_t mstate_read_u64(mstate_reader *r) { return mstate_read_le(r, 8); }
inline int32_t mstate_read_s32(mstate_reader *r) { return int32_t(mstate_read_u32(r)); }
inline int64_t mstate_read_s64(mstate_reader *r) { return int64_t(mstate_read_u64(r)); }

// A time value: u32 seconds, then u64 attoseconds.
inline sched_time mstate_read_attotime(mstate_reader *r)
{
    sched_time t;
    t.seconds = int32_t(mstate_read_u32(r));
    t.attoseconds = int64_t(mstate_read_u64(r));
    return t;
}

inline void mstate_write_bytes(std::vector<uint8_t> &out, const void *src, size_t n)
{
    const uint8_t *p = static_cast<const uint8_t *>(src);
    out.insert(out.end(), p, p + n);
}

// GCC 12 warns about the insert below for vectors it wrongly takes as empty.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
inline void mstate_write_le(std::vector<uint8_t> &out, uint64_t v, unsigned n)
{
    uint8_t b[8];
    for (unsigned i = 0; i < 8; i++)
        b[i] = uint8_t(v >> (8 * i));
    out.insert(out.end(), b, b + (n < 8 ? n : 8));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline void mstate_write_u8(std::vector<uint8_t> &out, uint8_t v) { out.push_back(v); }
inline void mstate_write_u16(std::vector<uint8_t> &out, uint16_t v) { mstate_write_le(out, v, 2); }
inline void mstate_write_u32(std::vector<uint8_t> &out, uint32_t v) { mstate_write_le(out, v, 4); }
inline void mstate_write_u64(std::vector<uint8_t> &out, uint64_t v) { mstate_write_le(out, v, 8); }
inline void mstate_write_s32(std::vector<uint8_t> &out, int32_t v) { mstate_write_le(out, uint32_t(v), 4); }
inline void mstate_write_s64(std::vector<uint8_t> &out, int64_t v) { mstate_write_le(out, uint64_t(v), 8); }

inline void mstate_write_attotime(std::vector<uint8_t> &out, sched_time t)
{
    mstate_write_u32(out, uint32_t(t.seconds));
    mstate_write_u64(out, uint64_t(t.attoseconds));
}

// A time value that sched_time arithmetic can take: attoseconds below one
// second, seconds from 0 up to "never" (which has no attoseconds). Anything
// else sets the error flag and reads as zero.
inline sched_time mstate_read_time(mstate_reader *r)
{
    const sched_time t = mstate_read_attotime(r);
    const bool valid = t.seconds >= 0 && t.attoseconds >= 0 && t.attoseconds < SCHED_AS_PER_SECOND &&
                       (t.seconds < SCHED_NEVER_SECONDS || (t.seconds == SCHED_NEVER_SECONDS && t.attoseconds == 0));
    if (!valid) {
        r->error = 1;
        return SCHED_TIME_ZERO;
    }
    return t;
}

// One field list for both directions. A block is written once, as a template
// over the direction:
//
//   template <class IO, class T> void thing_fields(IO &io, T *t)
//   {
//       io.u32(t->count);
//       io.time(t->due);
//   }
//
// mstate_saver appends the fields (T is const), mstate_loader reads them
// through the bounded reader (times are checked as mstate_read_time does),
// and mstate_sizer counts the block's bytes, so that a fixed block's size can
// be checked at compile time. Checks of what was read come after the list.
// f64 stores a double's bits; pad(n) is n zero bytes that a load skips (in
// steps of at most 32 bytes, each one read whole or not at all).
struct mstate_saver {
    std::vector<uint8_t> &out;
    template <class T> void u8(const T &v) { mstate_write_u8(out, uint8_t(v)); }
    template <class T> void u16(const T &v) { mstate_write_u16(out, uint16_t(v)); }
    template <class T> void u32(const T &v) { mstate_write_u32(out, uint32_t(v)); }
    template <class T> void s32(const T &v) { mstate_write_s32(out, int32_t(v)); }
    template <class T> void u64(const T &v) { mstate_write_u64(out, uint64_t(v)); }
    template <class T> void s64(const T &v) { mstate_write_s64(out, int64_t(v)); }
    void f64(const double &v) { mstate_write_u64(out, std::bit_cast<uint64_t>(v)); }
    void time(const sched_time &t) { mstate_write_attotime(out, t); }
    void pad(size_t n) { out.insert(out.end(), n, 0); }
};

struct mstate_loader {
    mstate_reader *r;
    template <class T> void u8(T &v) { v = T(mstate_read_u8(r)); }
    template <class T> void u16(T &v) { v = T(mstate_read_u16(r)); }
    template <class T> void u32(T &v) { v = T(mstate_read_u32(r)); }
    template <class T> void s32(T &v) { v = T(mstate_read_s32(r)); }
    template <class T> void u64(T &v) { v = T(mstate_read_u64(r)); }
    template <class T> void s64(T &v) { v = T(mstate_read_s64(r)); }
    void f64(double &v) { v = std::bit_cast<double>(mstate_read_u64(r)); }
    void time(sched_time &t) { t = mstate_read_time(r); }
    void pad(size_t n)
    {
        uint8_t skipped[32];
        for (size_t k; n > 0; n -= k) {
            k = n < sizeof skipped ? n : sizeof skipped;
            mstate_read_bytes(r, skipped, k);
        }
    }
};

struct mstate_sizer {
    uint64_t size = 0;
    template <class T> constexpr void u8(const T &) { size += 1; }
    template <class T> constexpr void u16(const T &) { size += 2; }
    template <class T> constexpr void u32(const T &) { size += 4; }
    template <class T> constexpr void s32(const T &) { size += 4; }
    template <class T> constexpr void u64(const T &) { size += 8; }
    template <class T> constexpr void s64(const T &) { size += 8; }
    constexpr void f64(const double &) { size += 8; }
    constexpr void time(const sched_time &) { size += 12; }
    constexpr void pad(size_t n) { size += n; }
};

// The size of a fixed block, measured from its field list at compile time:
//   static_assert(mstate_fields_size<thing>([](auto &io, auto *t) { thing_fields(io, t); }) == THING_SIZE);
template <class T, class F> constexpr uint64_t mstate_fields_size(F fields)
{
    mstate_sizer io;
    T v{};
    fields(io, &v);
    return io.size;
}
