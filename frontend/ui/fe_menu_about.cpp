// The About screen: the program's About text, the game's full title and a few
// facts about the installation (data folder, SDL and renderer, profile,
// features). It has no rows; Accept or Back closes it.
#include "frontend/fe_app.h"
#include "frontend/ui/fe_about.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_screens.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t TEXT = 0xffdcd2ce;
constexpr uint32_t INFO = 0xffa0928c;
constexpr size_t LINE_MAX = 255;

int ui(int n) { return fe_app.ui_unit * n / 100; }

using emit_fn = void (*)(void *user, const char *text, int x, int y, int size, uint32_t colour);

// One line per line feed, each cut at 255 bytes (never inside a character);
// returns the y below the block.
int text_block(const char *text, int x, int y, emit_fn emit, void *user)
{
    const char *p = text ? text : "";
    char line[LINE_MAX + 1];
    while (*p) {
        size_t n = std::strcspn(p, "\n");
        size_t keep = n < LINE_MAX ? n : LINE_MAX;
        if (keep < n)
            while (keep > 0 && (uint8_t(p[keep]) & 0xC0) == 0x80)
                keep--;
        std::memcpy(line, p, keep);
        line[keep] = 0;
        emit(user, line, x, y, ui(21), TEXT);
        y += ui(30);
        p += n;
        if (*p == '\n')
            p++;
    }
    return y + fe_app.ui_unit / 10;
}

void draw_line(void *, const char *text, int x, int y, int size, uint32_t colour)
{
    if (y < fe_app.output_h)
        fe_draw_text(fe_app.renderer, text, x, y, size, colour, 0);
}

} // namespace

void fe_about_lines(emit_fn emit, void *user)
{
    int U = fe_app.ui_unit, x = ui(40), y = ui(160);
    if (fe_app.descriptor)
        y = text_block(fe_app.descriptor->about, x, y, emit, user);
    y = text_block(fe_app.adapter ? fe_app.adapter->full_title : nullptr, x, y, emit, user);

    char line[FE_MAX_PATH + 32];
    std::snprintf(line, sizeof line, "Data folder: %s", fe_app.data_dir);
    emit(user, line, x, y + ui(16), ui(18), INFO);

    SDL_version linked;
    SDL_GetVersion(&linked);
    SDL_RendererInfo info;
    const char *renderer =
        fe_app.renderer && SDL_GetRendererInfo(fe_app.renderer, &info) == 0 && info.name ? info.name : "SDL_Renderer";
    std::snprintf(line, sizeof line, "SDL %d.%d.%d   Renderer: %s", linked.major, linked.minor, linked.patch, renderer);
    emit(user, line, x, y + ui(44), ui(18), INFO);

    std::snprintf(line, sizeof line, "Profile: %s",
                  fe_app.profile.valid ? fe_app.profile.path : "none (adapter defaults)");
    emit(user, line, x, y + ui(72), ui(18), INFO);
    emit(user, fe_app.features_text, x, y + U, ui(16), INFO);
}

void fe_menu_about()
{
    fe_menu_header("About", nullptr);
    fe_about_lines(draw_line, nullptr);
    const fe_menu_input &nav = fe_app.nav;
    if ((nav.accept || nav.back) && fe_menu_top() == FE_MENU_ABOUT)
        fe_menu_pop();
}
