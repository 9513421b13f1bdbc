// Helpers for the screen tests: one frame of the menus, the rows a screen
// recorded, choosing a row by its label, and whether a text was drawn at a
// place (compared with the same text drawn there on the screen's background).
#pragma once

#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"
#include "tests/frontend/ui_canvas.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

inline fe_menu_input ui_idle()
{
    fe_menu_input nav{};
    nav.mouse_x = -1;
    nav.mouse_y = -1;
    return nav;
}

// One frame of the menus with this navigation.
inline void ui_frame(const fe_menu_input &nav)
{
    fe_app.nav = nav;
    fe_menus_draw();
}

inline std::vector<int> ui_stack()
{
    return std::vector<int>(fe_app.menu.stack, fe_app.menu.stack + fe_app.menu.depth);
}

// A row as the recorder saw it.
struct ui_row {
    std::string label, value, help;
    bool enabled;
    bool operator==(const ui_row &o) const
    {
        return label == o.label && value == o.value && help == o.help && enabled == o.enabled;
    }
};

inline std::ostream &operator<<(std::ostream &out, const ui_row &row)
{
    return out << "{" << row.label << " | " << row.value << " | " << row.help << " | " << (row.enabled ? "on" : "off")
               << "}";
}

inline std::vector<ui_row> ui_rows()
{
    std::vector<ui_row> rows;
    for (int i = 0; i < fe_recorder.count; i++) {
        const fe_recorded_row &r = fe_recorder.rows[i];
        rows.push_back({r.label, r.value, r.help, r.enabled != 0});
    }
    return rows;
}

inline int ui_row_index(const char *label)
{
    for (int i = 0; i < fe_recorder.count; i++)
        if (std::strcmp(fe_recorder.rows[i].label, label) == 0)
            return i;
    return -1;
}

// Puts the top screen's cursor on the row with this label and accepts it;
// false when the screen has no such row.
inline bool ui_choose(const char *label)
{
    ui_frame(ui_idle());
    int index = ui_row_index(label);
    if (index < 0)
        return false;
    int top = fe_menu_top();
    fe_app.menu.cursor[top] = index;
    ui_frame(ui_idle()); // scrolls the row into view
    fe_menu_input nav = ui_idle();
    nav.accept = 1;
    ui_frame(nav);
    return true;
}

// Whether text was drawn left-aligned (align 0), centred (1) or right-aligned
// (2) at (x, y) in this size and colour over the background colour bg
// (0xAABBGGRR, opaque): the pixels around it must equal those of the same
// text drawn there afresh. The canvas is changed in that area.
inline bool ui_text_at(ui_canvas &canvas, const char *text, int x, int y, int size, uint32_t colour, int align,
                       uint32_t bg)
{
    int w = fe_text_width(text, size), h = fe_line_height(size) + 2;
    int left = (align == 2 ? x - w : align == 1 ? x - w / 2 : x) - size / 2;
    int area_w = w + size;
    if (left < 0 || y < 0 || left + area_w > canvas.surface->w || y + h > canvas.surface->h)
        return false;
    auto grab = [&] {
        std::vector<uint32_t> pixels;
        for (int j = y; j < y + h; j++)
            for (int i = left; i < left + area_w; i++)
                pixels.push_back(canvas.rgb(i, j));
        return pixels;
    };
    std::vector<uint32_t> drawn = grab();
    fe_fill_rect(canvas.renderer, left, y, area_w, h, bg);
    fe_draw_text(canvas.renderer, text, x, y, size, colour, align);
    std::vector<uint32_t> expected = grab();
    uint32_t bg_rgb = (bg & 0xFF) << 16 | (bg & 0xFF00) | (bg >> 16 & 0xFF);
    bool inked = false;
    for (uint32_t p : expected)
        inked = inked || p != bg_rgb;
    return inked && drawn == expected;
}
