// The menu kit: every list screen is drawn and operated in immediate mode with
// a header (title block and layout), one call per row, and a footer that moves
// the cursor, scrolls, and draws the scroll bar, help line and key legend.
// Sizes derive from the UI unit U; U * n / 100 is always integer arithmetic in
// that order.
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

// Each item call copies its row into fe_recorder while it is on. The header clears it and the
// footer adds the final help line, so after a frame it holds that frame's screen.
fe_row_recorder fe_recorder;

// One name per entry of fe_accent_colours, in the same order, plus one more at index
// FE_ACCENT_COUNT, which fe_accent_colour reads as "use the profile's accent".
const char *const fe_accent_names[FE_ACCENT_COUNT + 1] = {"Azure",  "Amber",  "Crimson",    "Jade",
                                                          "Violet", "Silver", "Per profile"};
const uint32_t fe_accent_colours[FE_ACCENT_COUNT] = {0xffff9c40, 0xff2eb0ff, 0xff5848ec,
                                                     0xff84ce40, 0xffff70a8, 0xffece6e6};

namespace {

// HEADER_DIM and HEADER_TITLE have an empty top byte, which fe_menu_header fills with the fade
// value. The other constants carry a full top byte and are drawn as they are.
constexpr uint32_t HEADER_DIM = 0xac9c96;
constexpr uint32_t HEADER_TITLE = 0xfaf6f4;
constexpr uint32_t LABEL = 0xffdcd2ce;
constexpr uint32_t LABEL_HIGHLIGHTED = 0xffffffff;
constexpr uint32_t DISABLED = 0xff706460;
constexpr uint32_t VALUE = 0xffb6a6a0;
constexpr uint32_t RULE = 0xff382c28;
constexpr uint32_t HELP = 0xffbeb0aa;
constexpr uint32_t LEGEND = 0xff82746e;
constexpr const char *LEGEND_TEXT = "Enter/A  Select     Esc/B  Back     Left/Right  Change";

// Gives n hundredths of the UI unit, rounded down: with ui_unit 150, ui(24) is 36 and ui(17) is
// 25.
int ui(int n) { return fe_app.ui_unit * n / 100; }

// True for a UTF-8 continuation byte (10xxxxxx); the shortening code steps over these so that a
// cut never lands inside a multi-byte character.
bool continuation(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// Any slash or backslash makes the text count as a path, which switches shortening to keep the end
// instead of the start.
bool is_path(const char *text) { return std::strchr(text, '/') || std::strchr(text, '\\'); }

// Copies text into out; a path that does not fit keeps its end (the file
// name) behind "...", any other text is cut at the end.
void copy_keeping_end(char *out, size_t size, const char *text)
{
    // Text that fits, text that is not a path, and buffers under five bytes (no room for "..."
    // plus a character) are copied as they are, with snprintf cutting the end.
    size_t n = std::strlen(text);
    if (n < size || !is_path(text) || size < 5) {
        std::snprintf(out, size, "%s", text);
        return;
    }
    // Starts size - 4 bytes before the end, so "...", the tail and the terminator fill size
    // exactly. With size 20 and a 50-byte path, the last 16 bytes are kept. Leading continuation
    // bytes are skipped, which only shortens the tail.
    const char *tail = text + n - (size - 4);
    while (*tail && continuation(*tail))
        tail++;
    std::snprintf(out, size, "...%s", tail);
}

void copy_text(char *out, size_t size, const char *text) { std::snprintf(out, size, "%s", text ? text : ""); }

void record_row(const char *label, const char *value, bool enabled, bool highlighted, const char *help, bool shown,
                const char *displayed)
{
    // Once the recorder's rows are full, later rows are still drawn but go unrecorded.
    if (!fe_recorder.on || fe_recorder.count >= int(std::size(fe_recorder.rows)))
        return;
    fe_recorded_row &row = fe_recorder.rows[fe_recorder.count++];
    copy_text(row.label, sizeof row.label, label);
    copy_text(row.value, sizeof row.value, value);
    copy_text(row.help, sizeof row.help, help);
    row.enabled = enabled;
    row.highlighted = highlighted;
    row.shown = shown;
    copy_text(row.displayed, sizeof row.displayed, displayed);
}

// Out-of-range ids share the main menu's cursor and scroll slots rather than indexing past those
// arrays.
int menu_index(int id) { return id >= 0 && id < FE_MENU_COUNT ? id : FE_MENU_MAIN; }

// A label that still does not fit at the smallest size loses bytes from the
// end, its last three remaining characters shown as "..." while at least four
// remain.
void cut_label(char *text, int room, int size)
{
    std::string whole(text);
    size_t n = whole.size();
    // Single characters and labels that already fit are left as they are.
    if (n < 2 || fe_text_width(text, size) <= room)
        return;
    // Tries ever shorter cuts. For a 10-byte label, m = 9 keeps 6 bytes plus "...", m = 8 keeps 5,
    // down to m = 4, which keeps 1. Below that, m bytes are kept without dots. If nothing fits,
    // the last attempt stays.
    for (size_t m = n - 1; m >= 1; m--) {
        size_t keep = m >= 4 ? m - 3 : m;
        // A cut that would start on a continuation byte is skipped, and the next shorter m is
        // tried instead.
        if (keep > 1 && continuation(whole[keep]))
            continue;
        std::memcpy(text, whole.data(), keep);
        std::strcpy(text + keep, m >= 4 ? "..." : "");
        if (fe_text_width(text, size) <= room)
            return;
    }
}

// A help text that holds a path keeps the longest end that fits behind "...".
void shorten_path_front(char *text, int room, int size)
{
    std::string whole(text);
    // Drops one more leading character per try until "..." plus the rest fits. If nothing fits,
    // the last try ("..." and the final character) stays.
    for (size_t start = 1; start < whole.size(); start++) {
        if (continuation(whole[start]))
            continue;
        // The bound of whole.size() + 4 covers the longest result, "..." plus all but the first
        // byte. The footer's help buffer is four bytes larger than help_text for this.
        std::snprintf(text, whole.size() + 4, "...%s", whole.c_str() + start);
        if (fe_text_width(text, size) <= room)
            return;
    }
}

} // namespace

uint32_t fe_accent_by_name(const char *name)
{
    // A null or unknown name falls back to the first accent.
    if (name)
        for (int i = 0; i < FE_ACCENT_COUNT; i++)
            if (std::strcmp(name, fe_accent_names[i]) == 0)
                return fe_accent_colours[i];
    return fe_accent_colours[0];
}

uint32_t fe_accent_colour()
{
    // FE_ACCENT_COUNT means "per profile": the loaded profile's named accent, or the first accent
    // when no valid profile is loaded.
    int accent = fe_app.settings.accent;
    if (accent == FE_ACCENT_COUNT)
        return fe_app.profile.valid ? fe_accent_by_name(fe_app.profile.accent) : fe_accent_colours[0];
    // Other out-of-range values wrap instead of indexing past the table: -1 becomes
    // FE_ACCENT_COUNT - 1.
    return fe_accent_colours[((accent % FE_ACCENT_COUNT) + FE_ACCENT_COUNT) % FE_ACCENT_COUNT];
}

void fe_text_shorten(char *text, int room, int size)
{
    std::string whole(text);
    size_t n = whole.size();
    // Under five bytes, no cut that keeps a byte before "..." is shorter than the text itself.
    if (n < 5 || fe_text_width(text, size) <= room)
        return;
    // The first try keeps n - 4 bytes, so the result is one byte shorter than the text: a 20-byte
    // text becomes 16 bytes plus "...". If nothing fits, one byte plus "..." remains.
    for (size_t k = n - 4; k >= 1; k--) {
        if (k > 1 && continuation(whole[k]))
            continue;
        std::memcpy(text, whole.data(), k);
        std::strcpy(text + k, "...");
        if (fe_text_width(text, size) <= room)
            return;
    }
}

void fe_menu_header(const char *title, const char *subtitle)
{
    SDL_Renderer *r = fe_app.renderer;
    fe_menu_layout &layout = fe_app.layout;
    // Every later item and the footer read this id, so a screen drawn beneath another uses its own
    // cursor and scroll but does not react.
    layout.menu_id = fe_menu_top();

    uint64_t now = fe_ui_now(), since = fe_app.menu.changed_at;
    double ms = now > since ? double(now - since) * 1000.0 / double(fe_ui_frequency()) : 0.0;
    // Fades in over 160 ms: at 80 ms the top byte is 127, and from 160 ms on it is 255.
    uint32_t alpha = uint32_t(std::min(1.0, ms / 160.0) * 255) << 24;

    int left = ui(40), top = ui(36);
    char context[256] = "";
    const char *game = fe_app.adapter && fe_app.adapter->title ? fe_app.adapter->title : "";
    if (fe_app.descriptor)
        std::snprintf(context, sizeof context, "%s  \xC2\xB7  %s",
                      fe_app.descriptor->title ? fe_app.descriptor->title : "", game);
    else
        copy_text(context, sizeof context, game);
    fe_draw_text(r, context, left, top, ui(22), HEADER_DIM | alpha, 0);
    fe_draw_text(r, title, left, top + ui(30), ui(44), HEADER_TITLE | alpha, 0);
    // The accent bar keeps the accent's lower three bytes and takes the fade in the top byte.
    fe_fill_rect(r, left, top + ui(86), ui(64), fe_app.ui_unit / 25, (fe_accent_colour() & 0xFFFFFF) | alpha);
    if (subtitle && *subtitle)
        fe_draw_text(r, subtitle, left + ui(80), top + ui(78), ui(18), HEADER_DIM | alpha, 0);

    int w = fe_app.output_w, h = fe_app.output_h;
    layout.left = left;
    // Example: ui_unit 100, 1920 wide, left 40. max(883, 520) is 883, its min with 1880 stays 883,
    // and subtracting 40 gives 843.
    layout.width = std::min(std::max(w * 46 / 100, ui(520)), w - left) - left;
    layout.row_h = ui(48);
    layout.top = top + ui(110);
    layout.bottom = h - ui(70);
    // At 1080 high with ui_unit 100, (1010 - 146) / 48 gives 18 visible rows. A small window still
    // counts three.
    layout.visible = layout.row_h > 0 ? std::max(3, (layout.bottom - layout.top) / layout.row_h) : 3;
    // Item numbering and help restart each frame, so rows must be issued in the same order every
    // frame for a cursor index to keep meaning the same row.
    layout.item_index = 0;
    fe_app.help_text[0] = 0;

    if (fe_recorder.on) {
        fe_recorder.count = 0;
        fe_recorder.help_line[0] = 0;
        copy_text(fe_recorder.title, sizeof fe_recorder.title, title);
        copy_text(fe_recorder.subtitle, sizeof fe_recorder.subtitle, subtitle);
    }
}

bool fe_menu_item(const char *label, const char *value, bool enabled, int *delta, const char *help)
{
    SDL_Renderer *r = fe_app.renderer;
    const fe_menu_layout &layout = fe_app.layout;
    const fe_menu_input &nav = fe_app.nav;
    int i = fe_app.layout.item_index++;
    int id = menu_index(layout.menu_id);
    int &cursor = fe_app.menu.cursor[id];
    int scroll = fe_app.menu.scroll[id];
    if (!label)
        label = "";
    // Cleared first, so a hidden, disabled or unhighlighted row reports no step.
    if (delta)
        *delta = 0;
    // A row scrolled out of view is recorded as not shown, is not drawn, and cannot be activated.
    if (i < scroll || i >= scroll + layout.visible) {
        record_row(label, value, enabled, i == cursor, help, false, nullptr);
        return false;
    }

    int y = layout.top + (i - scroll) * layout.row_h;
    int box_h = layout.row_h - ui(6);
    bool hover = nav.mouse_x >= layout.left && nav.mouse_x < layout.left + layout.width && nav.mouse_y >= y &&
                 nav.mouse_y < y + box_h;
    // Only real mouse movement takes the cursor, so a resting pointer does not undo keyboard
    // navigation.
    if (hover && nav.mouse_moved)
        cursor = i;
    bool highlighted = i == cursor;
    uint32_t accent = fe_accent_colour();

    if (highlighted) {
        float &eased = fe_app.menu.highlight_y;
        // A negative highlight_y snaps the bar to the row. Otherwise it closes 35% of the gap each
        // frame: moving from 100 toward 200, it reaches 135, then 157.75.
        eased = eased < 0 ? float(y) : eased + (float(y) - eased) * 0.35f;
        int hy = int(eased + 0.5f);
        // Each of the accent's lower three bytes is divided by five plus a small offset, with 235
        // on top. A byte of 255 therefore gives 81, 73 and 71.
        uint32_t tint = 235u << 24 | ((accent >> 16 & 0xFF) / 5 + 30) << 16 | ((accent >> 8 & 0xFF) / 5 + 22) << 8 |
                        ((accent & 0xFF) / 5 + 20);
        fe_fill_rounded_rect(r, layout.left - ui(12), hy, layout.width + ui(12), box_h, ui(8), tint);
        fe_fill_rect(r, layout.left - ui(12), hy + ui(8), fe_app.ui_unit / 25, box_h - ui(16), accent);
        // Only the highlighted row's help reaches the footer, since the header empties help_text.
        if (help)
            copy_keeping_end(fe_app.help_text, sizeof fe_app.help_text, help);
    }

    char value_text[300] = "";
    int value_w = 0;
    if (value) {
        // Arrows mark a steppable value, and only on the enabled, highlighted row that was given a
        // delta.
        std::snprintf(value_text, sizeof value_text, enabled && highlighted && delta ? "<  %s  >" : "%s", value);
        // The value leaves the label its width or 45% of the row, whichever is less, plus a ui(48)
        // gap.
        int room = layout.width - std::min(fe_text_width(label, ui(24)), layout.width * 45 / 100) - ui(48);
        fe_text_shorten(value_text, room, ui(22));
        value_w = fe_text_width(value_text, ui(22));
    }
    char label_text[300];
    copy_text(label_text, sizeof label_text, label);
    // The label then gets everything the value does not actually use.
    int label_room = layout.width - ui(16) - (value ? value_w + ui(32) : 0);
    int label_size = ui(24);
    // Shrinks the label one size at a time, down to ui(17), before cut_label trims it.
    while (fe_text_width(label_text, label_size) > label_room && label_size > ui(17))
        label_size--;
    cut_label(label_text, label_room, label_size);

    uint32_t label_colour = !enabled ? DISABLED : highlighted ? LABEL_HIGHLIGHTED : LABEL;
    fe_draw_text(r, label_text, layout.left + ui(8), y + (box_h - fe_line_height(label_size)) / 2, label_size,
                 label_colour, 0);
    if (value) {
        uint32_t value_colour = !enabled ? DISABLED : highlighted ? accent : VALUE;
        fe_draw_text(r, value_text, layout.left + layout.width - ui(16), y + (box_h - fe_line_height(ui(24))) / 2,
                     ui(22), value_colour, 2);
    }

    record_row(label, value, enabled, highlighted, help, true, value ? value_text : nullptr);

    // Only the screen on top reacts; one drawn beneath a dialog shows but never acts.
    if (!enabled || !highlighted || layout.menu_id != fe_menu_top())
        return false;
    // If left and right arrive together, right wins.
    if (delta) {
        if (nav.left)
            *delta = -1;
        if (nav.right)
            *delta = 1;
    }
    // A click counts only while the pointer is over this row.
    return nav.accept || (nav.click && hover);
}

void fe_menu_footer()
{
    SDL_Renderer *r = fe_app.renderer;
    const fe_menu_layout &layout = fe_app.layout;
    const fe_menu_input &nav = fe_app.nav;
    int n = layout.item_index;
    // Cursor and scroll stay untouched on empty screens and on screens drawn beneath the top one.
    if (n == 0 || layout.menu_id != fe_menu_top())
        return;
    int id = menu_index(layout.menu_id);
    int &c = fe_app.menu.cursor[id];
    int &s = fe_app.menu.scroll[id];
    int visible = layout.visible;

    c -= nav.wheel;
    if (nav.up)
        c -= 1;
    if (nav.down)
        c += 1;
    if (nav.page_up)
        c -= visible;
    if (nav.page_down)
        c += visible;
    // A single step past either end wraps; the wheel and paging stop there.
    if (c < 0)
        c = nav.up && !nav.page_up ? n - 1 : 0;
    if (c >= n)
        c = nav.down && !nav.page_down ? 0 : n - 1;
    // Scroll follows the cursor: with 30 rows and 18 visible, moving the cursor to 20 sets scroll
    // to 3.
    if (c < s)
        s = c;
    if (c >= s + visible)
        s = c - visible + 1;
    // Keeps empty space from showing below the last row: after the list shrinks to 10 rows with 18
    // visible, scroll becomes 0.
    if (s > n - visible)
        s = std::max(0, n - visible);

    // The bar shows only when rows are hidden. With 30 rows, 18 visible and a span of 864, the
    // thumb is 518 tall; at scroll 12 it starts 345 below the top.
    if (n > visible) {
        int x = layout.left + layout.width + ui(8), span = layout.bottom - layout.top;
        fe_fill_rect(r, x, layout.top, ui(3), span, RULE);
        fe_fill_rect(r, x, layout.top + s * span / n, ui(3), visible * span / n, fe_accent_colour());
    }

    int y = fe_app.output_h - ui(52);
    fe_fill_rect(r, 0, y - fe_app.ui_unit / 10, fe_app.output_w, 1, RULE);
    fe_draw_text(r, LEGEND_TEXT, fe_app.output_w - ui(40), y, ui(18), LEGEND, 2);

    if (fe_app.help_text[0]) {
        // Four spare bytes make room for the "..." that shorten_path_front puts in front.
        char help[sizeof fe_app.help_text + 4];
        copy_text(help, sizeof help, fe_app.help_text);
        // Help gets the width left of the key legend, minus both margins.
        int room = fe_app.output_w - fe_text_width(LEGEND_TEXT, ui(18)) - ui(40) - ui(80);
        int size = ui(19);
        // Shrinks from ui(19) down to ui(15) first. Only then is text cut: paths keep their end,
        // other text its start.
        while (fe_text_width(help, size) > room && size > ui(15))
            size--;
        if (fe_text_width(help, size) > room) {
            if (is_path(help))
                shorten_path_front(help, room, size);
            else
                fe_text_shorten(help, room, size);
        }
        fe_draw_text(r, help, ui(40), y, size, HELP, 0);
        if (fe_recorder.on)
            copy_text(fe_recorder.help_line, sizeof fe_recorder.help_line, help);
    }
}

int fe_draw_text_wrapped(const char *text, int x, int y, int max_width, int size, int line_step, uint32_t colour,
                         int align)
{
    // Null text draws nothing and leaves y unchanged.
    if (!text)
        return y;
    const char *p = text;
    char line[256];
    while (*p) {
        // Leading spaces of each line are dropped, including one left behind at a break.
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        int n = 0;
        // A line runs to the next newline, at most 255 bytes at a time.
        while (p[n] && p[n] != '\n' && n < 255)
            n++;
        std::memcpy(line, p, size_t(n));
        line[n] = 0;
        // While too wide, the line is cut back to its last space, slash or backslash after the
        // first byte. That character then starts the next line: a space is dropped there, a slash
        // is kept.
        while (n >= 2 && fe_text_width(line, size) > max_width) {
            int k = 0;
            for (int j = n - 1; j >= 1; j--) {
                if (line[j] == ' ' || line[j] == '/' || line[j] == '\\') {
                    k = j;
                    break;
                }
            }
            if (k == 0) {
                // No break character: the word itself is broken, never inside
                // a multi-byte character.
                k = n - 1;
                while (k > 1 && continuation(line[k]))
                    k--;
            }
            n = k;
            line[n] = 0;
        }
        // A newline at once gives an empty line that still advances y, so blank lines keep their
        // height.
        if (n > 0)
            fe_draw_text(fe_app.renderer, line, x, y, size, colour, align);
        y += line_step;
        p += n;
        if (*p == '\n')
            p++;
    }
    // The y below the last line, for stacking further text.
    return y;
}
