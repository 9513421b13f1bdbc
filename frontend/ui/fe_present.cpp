// One host frame: the background or border, the game picture, the gadgets, the
// menu screen on top of the stack (with the screen beneath a dialog), the status
// overlays, and the present. The screens act on the pass's navigation while
// they draw, so menu actions happen inside this call.
#include "frontend/ui/fe_present.h"
#include "frontend/fe_video.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_screens.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int ui(int n) { return fe_app.ui_unit * n / 100; }

uint32_t accent_with_alpha(uint32_t alpha) { return (fe_accent_colour() & 0xFFFFFF) | alpha << 24; }

bool is_dialog(int id) { return id == FE_MENU_CONFIRM || id == FE_MENU_MESSAGE || id == FE_MENU_KEY_CAPTURE; }

// The screens a dialog may sit over and still show; the others are not drawn
// beneath one.
bool drawn_beneath_dialog(int id)
{
    switch (id) {
    case FE_MENU_MAIN:
    case FE_MENU_PAUSE:
    case FE_MENU_DISPLAY:
    case FE_MENU_AUDIO:
    case FE_MENU_CONTROLS:
    case FE_MENU_HOTKEYS:
    case FE_MENU_GAMEPLAY:
    case FE_MENU_EXTRAS:
    case FE_MENU_SAVE_SLOTS:
    case FE_MENU_LOAD_SLOTS:
    case FE_MENU_ROM_BROWSER:
    case FE_MENU_VERSIONS:
    case FE_MENU_ROM_CONFIG:
        return true;
    default:
        return false;
    }
}

// Over the game picture: the menus that belong to a game in progress.
bool shows_picture(int id)
{
    return id == FE_MENU_PAUSE || id == FE_MENU_SAVE_SLOTS || id == FE_MENU_LOAD_SLOTS || id == FE_MENU_CONFIRM ||
           id == FE_MENU_MESSAGE;
}

void draw_screen(int id)
{
    switch (id) {
    case FE_MENU_MAIN:
        fe_menu_main();
        break;
    case FE_MENU_PAUSE:
        fe_menu_pause();
        break;
    case FE_MENU_DISPLAY:
        fe_menu_display();
        break;
    case FE_MENU_AUDIO:
        fe_menu_audio();
        break;
    case FE_MENU_CONTROLS:
        fe_menu_controls();
        break;
    case FE_MENU_PLAYER_CONTROLLERS:
        fe_menu_player_controllers();
        break;
    case FE_MENU_HOTKEYS:
        fe_menu_hotkeys();
        break;
    case FE_MENU_GAMEPLAY:
        fe_menu_gameplay();
        break;
    case FE_MENU_GADGETS:
        fe_menu_gadgets();
        break;
    case FE_MENU_EXTRAS:
        fe_menu_extras();
        break;
    case FE_MENU_ABOUT:
        fe_menu_about();
        break;
    case FE_MENU_SAVE_SLOTS:
        fe_menu_slots(1);
        break;
    case FE_MENU_LOAD_SLOTS:
        fe_menu_slots(0);
        break;
    case FE_MENU_ROM_BROWSER:
        fe_menu_rom_browser();
        break;
    case FE_MENU_CONFIRM:
        fe_dialog_confirm();
        break;
    case FE_MENU_MESSAGE:
        fe_dialog_message();
        break;
    case FE_MENU_KEY_CAPTURE:
        fe_dialog_key_capture();
        break;
    case FE_MENU_GADGET_EDITOR:
        fe_menu_gadget_editor();
        break;
    case FE_MENU_VERSIONS:
        fe_menu_versions();
        break;
    case FE_MENU_ROM_CONFIG:
        fe_menu_rom_config();
        break;
    default:
        break;
    }
}

void draw_glow(SDL_Renderer *r)
{
    if (!fe_app.glow_texture) {
        fe_app.glow_texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 24, 18);
        if (fe_app.glow_texture)
            SDL_SetTextureScaleMode(fe_app.glow_texture, SDL_ScaleModeLinear);
    }
    // The glow may be drawn into the menu's backdrop: back to that target after.
    SDL_Texture *target = SDL_GetRenderTarget(r);
    if (!fe_app.glow_texture || !fe_app.frame_texture || SDL_SetRenderTarget(r, fe_app.glow_texture) != 0) {
        fe_fill_rect(r, 0, 0, fe_app.output_w, fe_app.output_h, 0xff000000);
        return;
    }
    // The picture keeps the dimming of the last frame in its colour
    // modulation; the glow is taken from the picture itself.
    SDL_SetTextureScaleMode(fe_app.frame_texture, SDL_ScaleModeLinear);
    SDL_SetTextureColorMod(fe_app.frame_texture, 255, 255, 255);
    SDL_RenderCopy(r, fe_app.frame_texture, nullptr, nullptr);
    SDL_SetRenderTarget(r, target);
    SDL_SetTextureScaleMode(fe_app.frame_texture, fe_app.settings.filter ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetTextureColorMod(fe_app.glow_texture, 70, 70, 80);
    SDL_RenderCopy(r, fe_app.glow_texture, nullptr, nullptr);
}

void draw_background(SDL_Renderer *r)
{
    int w = fe_app.output_w, h = fe_app.output_h;
    switch (fe_app.settings.border) {
    case 1:
        fe_fill_gradient(r, 0, 0, w, h, 0xff1e1512, 0xff0b0706);
        for (int k = 1; k <= 6; k++)
            fe_fill_rect(r, 0, h * k / 7, w, 1, accent_with_alpha(10));
        break;
    case 2:
        draw_glow(r);
        break;
    default:
        break; // black: the clear has drawn it already
    }
}

void clear_to_black(SDL_Renderer *r)
{
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
}

// What a menu over the game sits on: the cleared output, the border, the
// dimmed picture and the shade behind the menu panel.
void draw_backdrop_layers(SDL_Renderer *r)
{
    int w = fe_app.output_w, h = fe_app.output_h;
    clear_to_black(r);
    draw_background(r);
    fe_draw_picture(w, h, 1);
    fe_fill_gradient(r, 0, 0, w * 55 / 100, h, 0xeb100a08, 0xc8100a08);
}

// Everything the backdrop layers depend on. The game stands still while a
// menu is open, so from one frame to the next this rarely changes.
void backdrop_key_now(decltype(fe_app.backdrop_key) *key)
{
    const fe_settings &s = fe_app.settings;
    std::memset(key, 0, sizeof *key);
    key->renderer = fe_app.renderer;
    key->frame = fe_app.frame_texture;
    key->adapter = fe_app.adapter;
    if (fe_app.adapter) {
        key->aspect = fe_app.adapter->aspect;
        key->frame_w = fe_app.adapter->width;
        key->frame_h = fe_app.adapter->height;
    }
    key->frame_serial = fe_app.frame_serial;
    key->accent = fe_accent_colour();
    key->w = fe_app.output_w;
    key->h = fe_app.output_h;
    SDL_ScaleMode scale = SDL_ScaleModeNearest;
    if (fe_app.frame_texture)
        SDL_GetTextureScaleMode(fe_app.frame_texture, &scale);
    key->scale_filter = int32_t(scale);
    key->border = s.border;
    key->filter = s.filter;
    key->rotation = s.rotation;
    key->scale_mode = s.scale_mode;
    key->aspect_mode = s.aspect_mode;
    key->scanlines = s.scanlines;
    key->mask = s.mask;
    key->mask_strength = s.mask_strength;
}

// The backdrop costs the software renderer a blend or a modulation per pixel
// over most of the output, every frame. It is drawn once into a texture of the
// output's size and copied (a plain copy) for as long as it stays the same.
// When no such texture can be had, the layers are drawn straight.
void draw_backdrop(SDL_Renderer *r)
{
    decltype(fe_app.backdrop_key) key;
    backdrop_key_now(&key);
    SDL_Texture *&texture = fe_app.backdrop_texture;
    if (texture && std::memcmp(&key, &fe_app.backdrop_key, sizeof key) == 0) {
        SDL_RenderCopy(r, texture, nullptr, nullptr);
        return;
    }
    int tw = 0, th = 0;
    if (texture && (SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0 || tw != key.w || th != key.h)) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (!texture) {
        texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, key.w, key.h);
        if (texture) {
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        }
    }
    std::memset(&fe_app.backdrop_key, 0, sizeof fe_app.backdrop_key);
    SDL_Texture *target = SDL_GetRenderTarget(r);
    if (!texture || SDL_SetRenderTarget(r, texture) != 0) {
        draw_backdrop_layers(r);
        return;
    }
    draw_backdrop_layers(r);
    SDL_SetRenderTarget(r, target);
    fe_app.backdrop_key = key;
    SDL_RenderCopy(r, texture, nullptr, nullptr);
}

void draw_input_display(SDL_Renderer *r, int x, int y, int f, int sz, int d, int players)
{
    const fe_adapter *adapter = fe_app.adapter;
    uint32_t accent = fe_accent_colour();
    for (int row = 0; row < players; row++) {
        int row_y = y + d + row * (sz + d);
        char label[4] = {char('1' + row), 'P', 0};
        fe_draw_text(r, label, x + d, row_y - fe_app.ui_unit * f / 800, 3 * sz / 4, 0xffbeb0aa, 0);
        int lamp = 0;
        for (int j = 0; j < adapter->input_count && j < FE_MAX_INPUTS && lamp < 8; j++) {
            const fe_input_def &input = adapter->inputs[j];
            if (input.player != row + 1)
                continue;
            bool lit = (fe_app.input.last_input & input.bit) != 0;
            fe_fill_rounded_rect(r, x + 2 * sz + lamp * (sz + d), row_y, sz, 3 * sz / 4, fe_app.ui_unit * f / 400,
                                 lit ? accent : 0xff423632);
            lamp++;
        }
    }
}

void draw_gadgets(SDL_Renderer *r)
{
    const fe_adapter *adapter = fe_app.adapter;
    if (!adapter || adapter->gadget_count < -2)
        return;
    int U = fe_app.ui_unit, out_w = fe_app.output_w, out_h = fe_app.output_h;
    int last = std::min(adapter->gadget_count + 2, FE_GADGET_COUNT - 1);
    for (int g = 0; g <= last; g++) {
        const fe_gadget_config &config = fe_app.settings.gadgets[g];
        if (!config.enabled)
            continue;
        char text[96] = "";
        if (g == FE_GADGET_FPS) {
            std::snprintf(text, sizeof text, "%.1f fps", fe_app.fps);
        } else if (g == FE_GADGET_FRAME_TIME) {
            std::snprintf(text, sizeof text, "%.2f ms", fe_app.frame_ms_avg);
        } else if (g >= FE_BUILTIN_GADGETS) {
            const fe_gadget_def &def = adapter->gadgets[g - FE_BUILTIN_GADGETS];
            if (!def.text || !def.text(text, sizeof text))
                continue;
        }
        int f = config.size == 0 ? 18 : config.size == 1 ? 24 : 34;
        int sz = U * f / 100, d = U * f / 300, m = U * 16 / 100;
        int players = adapter->players < 1 ? 2 : std::min(adapter->players, FE_MAX_PLAYERS);
        bool input_display = g == FE_GADGET_INPUT_DISPLAY;
        int w = input_display ? 14 * sz : fe_text_width(text, sz) + sz;
        int h = input_display ? (sz + d) * players + d : fe_line_height(sz) + U * f / 200;
        int x = 0, y = 0;
        switch (config.position % 6) {
        case 0:
            x = m, y = m;
            break;
        case 1:
            x = out_w - w - m, y = m;
            break;
        case 2:
            x = m, y = out_h - h - m;
            break;
        case 3:
            x = out_w - w - m, y = out_h - h - m;
            break;
        case 4:
            x = (out_w - w) / 2, y = m;
            break;
        case 5:
            x = (out_w - w) / 2, y = out_h - h - m;
            break;
        default:
            break; // a negative position sits at the corner
        }
        x += config.offset_x * U / 100;
        y += config.offset_y * U / 100;
        fe_fill_rounded_rect(r, x, y, w, h, d, 0xaa0e0a08);
        if (input_display)
            draw_input_display(r, x, y, f, sz, d, players);
        else
            fe_draw_text(r, text, x + U * f / 200, y + U * f / 400, sz, 0xfff6f2f0, 0);
    }
}

void draw_status(SDL_Renderer *r)
{
    int out_w = fe_app.output_w, out_h = fe_app.output_h;
    if (fe_app.paused && !fe_app.menu_open)
        fe_draw_text(r, "PAUSED", out_w / 2, ui(30), ui(40), 0xe6ffffff, 1);
    if (fe_app.rewind.rewinding)
        fe_draw_text(r, "<< REWIND", ui(30), ui(30), ui(30), fe_accent_colour(), 0);
    if (fe_app.movie.status[0] && !fe_app.menu_open)
        fe_draw_text(r, fe_app.movie.status, out_w - ui(24), out_h - ui(40), ui(18), 0xdc5a5aff, 2);
    if (fe_app.toast[0] && fe_ui_now() <= fe_app.toast_until) {
        int sz = ui(22);
        int w = fe_text_width(fe_app.toast, sz) + ui(40), h = fe_line_height(sz) + ui(18);
        int x = (out_w - w) / 2, bottom = out_h - ui(40), top = bottom - h;
        fe_fill_rounded_rect(r, x, top, w, h, fe_app.ui_unit / 10, 0xe61a1210);
        fe_fill_rect(r, x, bottom - ui(3), w, ui(3), fe_accent_colour());
        fe_draw_text(r, fe_app.toast, out_w / 2, top + ui(8), sz, 0xfff6f2f0, 1);
    }
}

} // namespace

void fe_menus_draw()
{
    fe_menu_state &menu = fe_app.menu;
    if (menu.depth == 0) {
        fe_menu_main();
    } else {
        int depth = menu.depth, top = menu.stack[depth - 1];
        if (is_dialog(top) && depth >= 2 && drawn_beneath_dialog(menu.stack[depth - 2])) {
            // The screen beneath shows with no navigation at all, so the keys
            // that answer the dialog never reach it.
            fe_menu_input saved = fe_app.nav;
            std::memset(&fe_app.nav, 0, sizeof fe_app.nav);
            fe_app.nav.mouse_x = -1;
            menu.depth = depth - 1;
            draw_screen(menu.stack[depth - 2]);
            menu.depth = depth;
            menu.stack[depth - 1] = top;
            fe_app.nav = saved;
        }
        draw_screen(top);
    }
    // Back from the last screen returns to the game, or to the main menu
    // when there is none.
    if (fe_app.menu_open && menu.depth == 0) {
        if (fe_app.running)
            fe_game_resume();
        else
            fe_menu_reset_to(FE_MENU_MAIN);
    }
}

void fe_present()
{
    SDL_Renderer *r = fe_app.renderer;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(r, &out_w, &out_h);
    fe_app.output_w = out_w;
    fe_app.output_h = out_h;
    fe_app.ui_unit = std::max(45, std::min(out_w * 100 / 1280, out_h * 100 / 760));

    bool open = fe_app.menu_open != 0;
    bool picture = fe_app.running && (!open || shows_picture(fe_menu_top()));
    if (picture && open) {
        draw_backdrop(r); // covers the whole output, the clear included
        fe_menus_draw();
    } else if (picture) {
        clear_to_black(r);
        draw_background(r);
        fe_draw_picture(out_w, out_h, 0);
        draw_gadgets(r);
    } else if (open) {
        clear_to_black(r);
        fe_fill_gradient(r, 0, 0, out_w, out_h, 0xff211714, 0xff0c0807);
        fe_fill_rect(r, 0, 0, out_w, ui(3), accent_with_alpha(200));
        fe_menus_draw();
    } else {
        clear_to_black(r);
    }
    draw_status(r);
    SDL_RenderPresent(r);
    fe_app.stats_presents++;
}
