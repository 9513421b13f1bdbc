// The save-state container: building it around the adapter's machine state
// and reading it back with every check a damaged or foreign file needs. No
// SDL here: the thumbnail texture is made by whoever passes a thumbnail
// receiver (fe_slots.cpp).
#include "frontend/fe_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <zlib.h>

namespace {

// The eight bytes every container starts with; they are compared with memcmp, so no terminating
// NUL is stored or expected.
const uint8_t MAGIC[8] = {'F', 'E', 'S', 'T', 'A', 'T', 'E', '1'};

// Field offsets of version 2; version 1 has a 16-byte game id, so every
// field after it sits 16 bytes earlier.
constexpr size_t OFF_VERSION = 8;
constexpr size_t OFF_GAME_ID = 12;
constexpr size_t GAME_ID_V2 = 32;
constexpr size_t GAME_ID_V1 = 16;
constexpr size_t OFF_RUNTIME = 44;
constexpr size_t RUNTIME_SIZE = 32;
constexpr size_t OFF_FINGERPRINT = 76;
constexpr size_t OFF_SAVED_TIME = 80;
constexpr size_t OFF_FRAMES = 88;
constexpr size_t OFF_THUMB_W = 92;
constexpr size_t OFF_THUMB_H = 94;
constexpr size_t OFF_THUMB = 96;
// Sixteen bytes: subtracted from any version 2 offset past the game id to get its version 1 place,
// e.g. the fingerprint at 76 sits at 60 in version 1.
constexpr size_t V1_SHIFT = GAME_ID_V2 - GAME_ID_V1;

// Each minimum is the header up to the thumbnail plus the 4-byte payload length and the 4-byte
// CRC: 96 + 8 = 104 for version 2, 80 + 8 = 88 for version 1.
static_assert(FE_STATE_MIN_SIZE_V2 == OFF_THUMB + 8 && FE_STATE_MIN_SIZE_V1 == OFF_THUMB - V1_SHIFT + 8);

// The writers store the low byte first, so the container is little-endian whatever the host's byte
// order.
void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put_u32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

void put_u64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = uint8_t(v >> (8 * i));
}

// The readers build values byte by byte, so unaligned offsets such as data + thumb_end can be read
// on any host.
uint16_t get_u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

uint32_t get_u32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Low word at p, high word at p + 4, matching put_u64.
uint64_t get_u64(const uint8_t *p) { return uint64_t(get_u32(p)) | uint64_t(get_u32(p + 4)) << 32; }

// Text cut to the field's size less one, so that it stays NUL-terminated.
void put_text(uint8_t *field, size_t size, const char *text)
{
    if (!text)
        return;
    // The field is already zeroed by calloc, so copying at most size - 1 bytes leaves a NUL
    // behind; a 40-character id keeps 31 characters in the 32-byte field, and a null text leaves
    // the field all zeros.
    const size_t n = strnlen(text, size - 1);
    std::memcpy(field, text, n);
}

void fail(char *message, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

void fail(char *message, size_t size, const char *format, ...)
{
    // Without a buffer the failure is reported only by the caller's return value.
    if (!message || size == 0)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, size, format, args);
    va_end(args);
}

// The title of the version whose id is `id` (the last one that matches), or
// the id itself.
const char *game_name(const char *id)
{
    const char *name = id;
    const fe_descriptor *d = fe_app.descriptor;
    if (d && d->adapters) {
        for (int i = 0; i < d->adapter_count; i++)
            if (d->adapters[i].id && std::strcmp(d->adapters[i].id, id) == 0 && d->adapters[i].title)
                name = d->adapters[i].title;
    }
    return name;
}

} // namespace

// Returns null when there is no adapter or save_state, when save_state returns null, when the
// payload exceeds 32 bits or when calloc fails; the adapter's payload is freed here on every path
// after it is obtained.
uint8_t *fe_state_build(size_t *length)
{
    const fe_adapter *a = fe_app.adapter;
    if (!a || !a->save_state)
        return nullptr;
    size_t payload_len = 0;
    void *payload = a->save_state(&payload_len);
    if (!payload)
        return nullptr;
    // Half the frame each way: a 320 x 240 frame gives a 160 x 120 thumbnail of 38400 bytes.
    const int thumb_w = a->width > 0 ? a->width / 2 : 0;
    const int thumb_h = a->height > 0 ? a->height / 2 : 0;
    const size_t thumb_bytes = size_t(thumb_w) * size_t(thumb_h) * 2;
    // 104 covers the 96-byte header, the payload length and the CRC.
    const size_t total = FE_STATE_MIN_SIZE_V2 + thumb_bytes + payload_len;
    // The payload length is a 32-bit field: a bigger state cannot be stored.
    uint8_t *out = payload_len <= UINT32_MAX ? static_cast<uint8_t *>(std::calloc(total, 1)) : nullptr;
    if (!out) {
        std::free(payload);
        return nullptr;
    }

    std::memcpy(out, MAGIC, sizeof MAGIC);
    put_u32(out + OFF_VERSION, FE_STATE_VERSION);
    put_text(out + OFF_GAME_ID, GAME_ID_V2, a->id);
    put_text(out + OFF_RUNTIME, RUNTIME_SIZE, a->runtime_version);
    // A zero is written when the adapter has no fingerprint; the reader compares it only when the
    // running adapter has one.
    put_u32(out + OFF_FINGERPRINT, a->rom_fingerprint ? a->rom_fingerprint() : 0);
    // Going through int64_t keeps the two's-complement bits, so the reader's int64_t cast gives
    // back a negative time unchanged.
    put_u64(out + OFF_SAVED_TIME, uint64_t(int64_t(std::time(nullptr))));
    put_u32(out + OFF_FRAMES, uint32_t(fe_app.frame_count));
    put_u16(out + OFF_THUMB_W, uint16_t(thumb_w));
    put_u16(out + OFF_THUMB_H, uint16_t(thumb_h));

    // Every other pixel of every other row of the last fetched frame.
    if (const uint32_t *frame = fe_app.frame32) {
        // Destination pixel (x, y) takes source pixel (2x, 2y); without frame32 the thumbnail
        // stays black from calloc.
        uint8_t *t = out + OFF_THUMB;
        for (int y = 0; y < thumb_h; y++) {
            const uint32_t *row = frame + size_t(2 * y) * size_t(a->width);
            for (int x = 0; x < thumb_w; x++, t += 2) {
                const uint32_t c = row[2 * x];
                const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                // Top 5 bits of red, 6 of green, 5 of blue: 0xFF8040 gives 31, 32 and 8, packed as
                // 0xFC08.
                put_u16(t, uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
            }
        }
    }

    const size_t at = OFF_THUMB + thumb_bytes;
    put_u32(out + at, uint32_t(payload_len));
    std::memcpy(out + at + 4, payload, payload_len);
    std::free(payload);
    const size_t body = at + 4 + payload_len;
    // The CRC covers every byte from the magic through the payload and is the last field.
    put_u32(out + body, uint32_t(crc32_z(0, out, body)));
    *length = total;
    return out;
}

long fe_state_parse_with(const uint8_t *data, size_t length, fe_slot_info *info, size_t *payload_length, char *message,
                         size_t message_size, fe_state_thumb_fn thumb)
{
    if (!data || length < FE_STATE_MIN_SIZE_V1) {
        fail(message, message_size, "file is truncated");
        return -1;
    }
    if (std::memcmp(data, MAGIC, sizeof MAGIC) != 0) {
        fail(message, message_size, "not a save state");
        return -1;
    }
    // The checksum is checked before any other field is trusted, so a damaged version or size
    // field is reported as damage.
    if (get_u32(data + length - 4) != uint32_t(crc32_z(0, data, length - 4))) {
        fail(message, message_size, "file is damaged (checksum mismatch)");
        return -1;
    }
    const uint32_t version = get_u32(data + OFF_VERSION);
    if (version != 1 && version != 2) {
        fail(message, message_size, "unsupported container version %u", version);
        return -1;
    }
    const bool v1 = version == 1;
    // The first length check allowed 88 bytes for either version; version 2 needs 104.
    if (length < (v1 ? FE_STATE_MIN_SIZE_V1 : FE_STATE_MIN_SIZE_V2)) {
        fail(message, message_size, "file is truncated");
        return -1;
    }
    const size_t shift = v1 ? V1_SHIFT : 0;

    const fe_adapter *a = fe_app.adapter;
    char id[GAME_ID_V2 + 1] = {};
    // The buffer has one spare zero byte, so a full 32-byte id still ends in a NUL; a version 1 id
    // fills only 16 bytes.
    std::memcpy(id, data + OFF_GAME_ID, v1 ? GAME_ID_V1 : GAME_ID_V2);
    const char *own_id = a && a->id ? a->id : "";
    if (std::strcmp(id, own_id) != 0) {
        fail(message, message_size, "state belongs to another game or version (%s)", game_name(id));
        return -1;
    }
    if (a && a->rom_fingerprint && get_u32(data + OFF_FINGERPRINT - shift) != a->rom_fingerprint()) {
        fail(message, message_size, "state was made with a different ROM revision");
        return -1;
    }

    // Every size read from the file is taken to 64 bits before it is added
    // or compared, so no sum can wrap around.
    const uint32_t thumb_w = get_u16(data + OFF_THUMB_W - shift);
    const uint32_t thumb_h = get_u16(data + OFF_THUMB_H - shift);
    // The offset of the payload length field: 96 + 38400 = 38496 for a 160 x 120 thumbnail in
    // version 2, 16 bytes less in version 1.
    const uint64_t thumb_end = uint64_t(OFF_THUMB - shift) + uint64_t(thumb_w) * thumb_h * 2;
    // Room for the 4-byte payload length and the 4-byte CRC must follow the thumbnail before the
    // length at thumb_end is read.
    if (thumb_w == 0 || thumb_h == 0 || thumb_w > uint32_t(FE_STATE_THUMB_MAX) ||
        thumb_h > uint32_t(FE_STATE_THUMB_MAX) || uint64_t(length) < thumb_end + 8) {
        fail(message, message_size, "file is damaged (thumbnail)");
        return -1;
    }
    if (info) {
        info->saved_time = int64_t(get_u64(data + OFF_SAVED_TIME - shift));
        info->frames = get_u32(data + OFF_FRAMES - shift);
        info->thumb_w = int32_t(thumb_w);
        info->thumb_h = int32_t(thumb_h);
    }
    const uint64_t payload_len = get_u32(data + thumb_end);
    // The file must end exactly at the CRC: no bytes may trail the payload.
    if (thumb_end + 4 + payload_len + 4 != uint64_t(length)) {
        fail(message, message_size, "file is damaged (size mismatch)");
        return -1;
    }
    // The receiver runs only once every size has checked out, but before check_state, so a state
    // the game refuses may still have handed over its thumbnail.
    if (info && thumb)
        thumb(info, data + OFF_THUMB - shift, int(thumb_w), int(thumb_h));

    const uint8_t *payload = data + thumb_end + 4;
    if (a && a->check_state) {
        // Cleared so that a reason written by check_state can be told apart from none; only an
        // empty message gets the generic text.
        if (message && message_size)
            message[0] = 0;
        if (!a->check_state(payload, size_t(payload_len), message, message_size)) {
            if (message && message_size && !message[0])
                fail(message, message_size, "the game refused the state");
            return -1;
        }
    }
    if (payload_length)
        *payload_length = size_t(payload_len);
    // The first payload byte: 38500 in the version 2 example above.
    return long(thumb_end + 4);
}
