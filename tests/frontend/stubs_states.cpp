// Stand-ins for the frontend functions the state, movie, rewind and
// screenshot tests reach but that live with other concerns: toasts and the
// message box write the fields of fe_app the real ones fill, the frame
// fetch copies the adapter's picture, the PNG writer is a plain one.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "frontend/fe_app.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_files.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_png.h"
#include "frontend/fe_settings.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"

// Formats into fe_app.toast, cutting the text at the size of that field, then logs the stored
// copy, so the log shows exactly what a test reads back from fe_app.toast.
void fe_toast(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(fe_app.toast, sizeof fe_app.toast, format, args);
    va_end(args);
    fe_log("%s", fe_app.toast);
}

// The title goes through "%s", so a percent sign in it is copied as text rather than read as a
// format; title and text are each cut at their fields' sizes before both are logged.
void fe_message_box(const char *title, const char *format, ...)
{
    std::snprintf(fe_app.message_title, sizeof fe_app.message_title, "%s", title);
    va_list args;
    va_start(args, format);
    std::vsnprintf(fe_app.message_text, sizeof fe_app.message_text, format, args);
    va_end(args);
    fe_log("%s: %s", fe_app.message_title, fe_app.message_text);
}

void fe_settings_save() {}

// Zeroes the last input and the pulse counters, then sets held to 1 for each adapter input; the
// loop stops at input_count or FE_MAX_INPUTS, whichever comes first, and does nothing without an
// adapter.
void fe_input_clear()
{
    fe_app.input.last_input = 0;
    std::memset(fe_app.input.pulse_left, 0, sizeof fe_app.input.pulse_left);
    for (int j = 0; fe_app.adapter && j < fe_app.adapter->input_count && j < FE_MAX_INPUTS; j++)
        fe_app.input.held[j] = 1;
}

// Copies the picture only when the adapter, its get_frame32 and the frame32 buffer all exist;
// otherwise frame32 keeps what it held.
void fe_frame_fetch()
{
    if (fe_app.adapter && fe_app.adapter->get_frame32 && fe_app.frame32)
        fe_app.adapter->get_frame32(fe_app.frame32);
}

void fe_audio_flush() {}

namespace {

// Most significant byte first, as PNG needs: 13 becomes 00 00 00 0D.
void put_be32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The length counts only the data, while the CRC covers the four type bytes plus the data, which
// is why it is taken from start rather than from the length field.
void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
    put_be32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace

// Each row gets a leading filter byte 0 and then width*3 RGB bytes, so width 2 and height 1 give 7
// raw bytes; the IHDR bytes give bit depth 8 and colour type 2 (RGB); it returns false when
// compression fails.
bool fe_png_write(const char *path, const uint8_t *rgb, int width, int height)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb + size_t(y) * width * 3, rgb + size_t(y + 1) * width * 3);
    }
    uLongf packed = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(packed);
    if (compress2(z.data(), &packed, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return false;
    z.resize(packed);
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, uint32_t(width));
    put_be32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    chunk(file, "IHDR", ihdr);
    chunk(file, "IDAT", z);
    chunk(file, "IEND", {});
    return fe_write_file_atomic(path, file.data(), file.size());
}
