// The host frame: the UI unit, the scene (picture or menu background), the
// borders, the gadgets and the status overlays.
#include <gtest/gtest.h>

#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"
#include "tests/frontend/ui_canvas.h"

#include <cstdio>
#include <vector>

namespace {

struct Present : ::testing::Test {
    ui_canvas canvas;
    void SetUp() override { open(1280, 720); }
    void TearDown() override { canvas.close(); }
    void open(int w, int h)
    {
        canvas.open(w, h);
        fe_app.nav.mouse_x = -1;
    }
    void present()
    {
        fe_present();
        SDL_RenderFlush(canvas.renderer);
    }
    int U() { return fe_app.ui_unit; }
};

// Where a text gadget of this size and text sits for a position, as the
// placement rule gives it.
SDL_Rect gadget_box(int position, int size_setting, const char *text)
{
    int U = fe_app.ui_unit;
    int f = size_setting == 0 ? 18 : size_setting == 1 ? 24 : 34;
    int sz = U * f / 100, m = U * 16 / 100;
    int w = fe_text_width(text, sz) + sz, h = fe_line_height(sz) + U * f / 200;
    int ow = fe_app.output_w, oh = fe_app.output_h;
    SDL_Point at[6] = {{m, m},
                       {ow - w - m, m},
                       {m, oh - h - m},
                       {ow - w - m, oh - h - m},
                       {(ow - w) / 2, m},
                       {(ow - w) / 2, oh - h - m}};
    SDL_Point p = position < 0 ? SDL_Point{0, 0} : at[position % 6];
    return {p.x, p.y, w, h};
}

} // namespace

TEST_F(Present, TheUnitFollowsTheOutputSize)
{
    struct Case {
        int w, h, unit;
    } cases[] = {{1280, 720, 94}, {1920, 1080, 142}, {1280, 760, 100}, {2560, 1440, 189},
                 {640, 480, 50},  {320, 240, 45},    {800, 600, 62}};
    for (const Case &c : cases) {
        open(c.w, c.h);
        fe_app.ui_unit = 0;
        present();
        EXPECT_EQ(c.w, fe_app.output_w);
        EXPECT_EQ(c.h, fe_app.output_h);
        EXPECT_EQ(c.unit, fe_app.ui_unit) << c.w << "x" << c.h;
        EXPECT_EQ(1, fe_app.stats_presents);
    }
}

TEST_F(Present, ThePictureShowsUnderTheMenusOfAGameInProgress)
{
    struct Case {
        int running;
        std::vector<int> stack; // empty: overlay closed
        int picture, dim, background;
    } cases[] = {
        {1, {}, 1, 0, 0},
        {1, {FE_MENU_PAUSE}, 1, 1, 0},
        {1, {FE_MENU_MAIN, FE_MENU_SAVE_SLOTS}, 1, 1, 0},
        {1, {FE_MENU_LOAD_SLOTS}, 1, 1, 0},
        {1, {FE_MENU_PAUSE, FE_MENU_CONFIRM}, 1, 1, 0},
        {1, {FE_MENU_MESSAGE}, 1, 1, 0},
        {1, {FE_MENU_PAUSE, FE_MENU_AUDIO}, 0, 0, 1},
        {1, {FE_MENU_CONTROLS, FE_MENU_KEY_CAPTURE}, 0, 0, 1},
        {0, {FE_MENU_PAUSE}, 0, 0, 1},
        {0, {FE_MENU_MAIN}, 0, 0, 1},
        {0, {}, 0, 0, 0},
    };
    // The game's picture: grey, fitted (960 x 720 in the middle); dimmed by
    // (90, 90, 100) under the menus.
    const uint32_t grey = 0x808080, dimmed = 0x2d2d32;
    for (const Case &c : cases) {
        open(1280, 720);
        canvas.picture(0xff000000 | grey);
        fe_app.running = c.running;
        fe_app.menu_open = !c.stack.empty();
        for (int id : c.stack)
            fe_menu_push(id);
        fe_app.menu.changed_at = 0; // headers fully faded in
        present();
        SCOPED_TRACE(::testing::Message() << "running " << c.running << ", stack of " << c.stack.size());
        // The top right of the picture, clear of the menus, the slot
        // screens' preview card and the dimming gradient.
        const uint32_t edge = canvas.rgb(1110, 20);
        bool dialog_on_top =
            !c.stack.empty() && (c.stack.back() == FE_MENU_CONFIRM || c.stack.back() == FE_MENU_MESSAGE ||
                                 c.stack.back() == FE_MENU_KEY_CAPTURE);
        if (c.picture && !dialog_on_top) {
            EXPECT_EQ(c.dim ? dimmed : grey, edge);
            EXPECT_EQ(0u, canvas.rgb(1130, 20)); // the black border beside it
        } else if (!c.picture) {
            EXPECT_NE(grey, edge);
            EXPECT_NE(dimmed, edge);
        }
        // The menu background's accent bar along the top (Azure, alpha 200);
        // a dialog on top dims everything, so only the others are probed.
        uint32_t top = canvas.rgb(2, 0);
        bool dialog = !c.stack.empty() && (c.stack.back() == FE_MENU_CONFIRM || c.stack.back() == FE_MENU_MESSAGE ||
                                           c.stack.back() == FE_MENU_KEY_CAPTURE);
        if (dialog) {
            continue;
        } else if (c.background) {
            EXPECT_NEAR(0x40 * 200 / 255 + 0x14 * 55 / 255, int(top >> 16), 2);
            EXPECT_NEAR(0xff * 200 / 255 + 0x21 * 55 / 255, int(top & 0xFF), 2);
        } else if (c.picture && c.stack.empty()) {
            EXPECT_EQ(0u, top); // black border, no dimming gradient
        }
        if (c.picture && !c.stack.empty()) {
            // The left 55 % are darkened over the picture; the rest is not.
            EXPECT_NE(dimmed, canvas.rgb(400, 700));
            EXPECT_EQ(dimmed, canvas.rgb(1000, 700));
        }
        if (!c.running && c.stack.empty()) {
            EXPECT_FALSE(canvas.any_not(0, 0, 1280, 720, 0));
        }
    }
}

TEST_F(Present, TheConfirmDialogDimsThePauseMenuItSitsOn)
{
    fe_app.running = 1;
    fe_app.menu_open = 1;
    fe_menu_reset_to(FE_MENU_PAUSE);
    fe_app.menu.changed_at = 0;
    present();
    uint32_t row_before = canvas.rgb(fe_app.layout.left + 2, fe_app.layout.top + 2);
    fe_confirm(FE_CONFIRM_RESTART, 0, "Restart the game? Unsaved progress will be lost.");
    fe_app.menu.changed_at = 0;
    fe_app.nav.accept = 0;
    fe_app.nav.down = 1;
    fe_app.layout = {};
    present();
    EXPECT_EQ(FE_MENU_PAUSE, fe_app.layout.menu_id); // drawn beneath the dialog
    EXPECT_EQ(0, fe_app.menu.cursor[FE_MENU_PAUSE]); // without moving its cursor
    uint32_t row_after = canvas.rgb(fe_app.layout.left + 2, fe_app.layout.top + 2);
    // Dimmed by the dialog's 0xa0 black: about 37 % of the colour is left.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((row_before >> shift) & 0xFF) * 95 / 255, int((row_after >> shift) & 0xFF), 2) << shift;
}

TEST_F(Present, BordersBehindThePicture)
{
    fe_app.running = 1;
    fe_app.settings.border = 1;
    fe_app.settings.accent = 5; // Silver
    present();
    // Gradient wallpaper with six faint accent lines at output_h * k / 7.
    uint32_t above = canvas.rgb(20, 720 / 7 - 1), line = canvas.rgb(20, 720 / 7);
    EXPECT_GT(int(line & 0xFF), int(above & 0xFF));
    EXPECT_EQ(0x12151eu, canvas.rgb(20, 0)); // the top colour, 0xff1e1512
    // Ambient glow: the picture shrunk and darkened behind itself.
    fe_app.settings.border = 2;
    SDL_Texture *frame =
        SDL_CreateTexture(canvas.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    std::vector<uint32_t> pixels(320 * 240, 0xffc08040);
    SDL_UpdateTexture(frame, nullptr, pixels.data(), 320 * 4);
    fe_app.frame_texture = frame;
    present();
    ASSERT_NE(nullptr, fe_app.glow_texture);
    uint32_t glow = canvas.rgb(20, 300);
    EXPECT_NEAR(0xc0 * 70 / 255, int(glow >> 16), 2);
    EXPECT_NEAR(0x80 * 70 / 255, int((glow >> 8) & 0xFF), 2);
    EXPECT_NEAR(0x40 * 80 / 255, int(glow & 0xFF), 2);
    SDL_ScaleMode mode;
    SDL_GetTextureScaleMode(frame, &mode);
    EXPECT_EQ(SDL_ScaleModeNearest, mode); // filter 0
    // Without a frame texture to copy, the glow falls back to black.
    fe_app.frame_texture = nullptr;
    present();
    EXPECT_EQ(0u, canvas.rgb(20, 300));
    SDL_DestroyTexture(frame);
}

TEST_F(Present, GadgetsSitAtTheirPositions)
{
    fe_app.running = 1;
    fe_app.fps = 59.94;
    fe_app.frame_ms_avg = 3.25;
    struct Case {
        int position, size, offset_x, offset_y;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0},  {3, 0, 0, 0},    {4, 1, 0, 0},
                 {5, 2, 0, 0}, {7, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 100, 50}, {3, -1, 0, 0}};
    for (const Case &c : cases) {
        open(1280, 720);
        fe_app.running = 1;
        fe_app.fps = 59.94;
        fe_app.settings.gadgets[0] = {1, c.position, c.size, c.offset_x, c.offset_y};
        present();
        SDL_Rect box = gadget_box(c.position, c.size, "59.9 fps");
        box.x += c.offset_x * U() / 100;
        box.y += c.offset_y * U() / 100;
        SCOPED_TRACE(::testing::Message() << "position " << c.position << " size " << c.size);
        // The box's top edge (clear of the text): dark translucent over black.
        int mid = box.x + box.w / 2;
        EXPECT_NE(0u, canvas.rgb(mid, box.y + 1));
        if (box.y > 0) {
            EXPECT_EQ(0u, canvas.rgb(mid, box.y - 1));
        }
        EXPECT_EQ(0u, canvas.rgb(mid, box.y + box.h));
        EXPECT_NE(0u, canvas.rgb(box.x + 1, box.y + box.h / 2));
    }
}

TEST_F(Present, NegativeGadgetCountsHideBuiltInGadgetsFromTheEnd)
{
    static fe_adapter adapter = *ui_test_adapter();
    struct Case {
        int count;
        bool fps, frame_time, input_display, adapter_gadget;
    } cases[] = {{1, true, true, true, true},
                 {0, true, true, true, false},
                 {-1, true, true, false, false},
                 {-2, true, false, false, false},
                 {-3, false, false, false, false}};
    for (const Case &c : cases) {
        open(1280, 720);
        adapter.gadget_count = c.count;
        fe_app.adapter = &adapter;
        fe_app.running = 1;
        fe_app.fps = 60;
        for (int g = 0; g < 4; g++)
            fe_app.settings.gadgets[g] = {1, g, 0, 0, 0}; // one corner each
        present();
        SCOPED_TRACE(c.count);
        SDL_Rect fps = gadget_box(0, 0, "60.0 fps"), time = gadget_box(1, 0, "0.00 ms"),
                 stage = gadget_box(3, 0, "Stage 3");
        EXPECT_EQ(c.fps, canvas.rgb(fps.x + fps.w / 2, fps.y + 1) != 0);
        EXPECT_EQ(c.frame_time, canvas.rgb(time.x + time.w / 2, time.y + 1) != 0);
        int m = U() * 16 / 100;
        EXPECT_EQ(c.input_display, canvas.rgb(m + 20, 720 - m - 2) != 0);
        EXPECT_EQ(c.adapter_gadget, canvas.rgb(stage.x + stage.w / 2, stage.y + 1) != 0);
    }
}

TEST_F(Present, TheInputDisplayLightsTheBitsOfTheLastWord)
{
    fe_app.running = 1;
    fe_app.settings.gadgets[2] = {1, 0, 1, 0, 0};
    fe_app.input.last_input = 0x10 | 0x100; // P1 button 1, P2 up
    present();
    int f = 24, sz = U() * f / 100, d = U() * f / 300, m = U() * 16 / 100;
    auto lamp = [&](int player, int k) {
        int row_y = m + d + player * (sz + d);
        return canvas.rgb(m + 2 * sz + k * (sz + d) + sz / 2, row_y + sz / 4);
    };
    const uint32_t off = 0x323642, on = 0x409cff;
    EXPECT_EQ(off, lamp(0, 0)); // P1 up
    EXPECT_EQ(off, lamp(0, 1)); // P1 down
    EXPECT_EQ(on, lamp(0, 2));  // P1 button 1
    EXPECT_EQ(on, lamp(1, 0));  // P2 up
    // Three lamps for player 1, one for player 2, none for the coin.
    EXPECT_NE(off, lamp(0, 3));
    EXPECT_NE(off, lamp(1, 1));
}

TEST_F(Present, StatusOverlaysAndToasts)
{
    fe_app.running = 1;
    fe_app.paused = 1;
    present();
    int paused_y = U() * 30 / 100 + fe_line_height(U() * 40 / 100) / 2;
    auto ink_across = [&](int y) {
        for (int x = 500; x < 780; x++)
            if (canvas.rgb(x, y) > 0x808080)
                return true;
        return false;
    };
    EXPECT_TRUE(ink_across(paused_y));
    // Hidden while the menu is open (over the dimmed picture).
    fe_menu_open(FE_MENU_PAUSE);
    fe_app.menu.changed_at = 0;
    present();
    EXPECT_FALSE(ink_across(paused_y));

    // A toast shows over the menus for its two seconds.
    fe_toast("Slot 4");
    present();
    int bottom = 720 - U() * 40 / 100;
    EXPECT_EQ(0x409cffu, canvas.rgb(640, bottom - 1));
    ui_clock = fe_app.toast_until;
    present();
    EXPECT_EQ(0x409cffu, canvas.rgb(640, bottom - 1));
    ui_clock = fe_app.toast_until + 1;
    present();
    EXPECT_NE(0x409cffu, canvas.rgb(640, bottom - 1));

    // The movie status shows only with the menu closed; rewind always.
    fe_game_resume();
    fe_app.paused = 0;
    std::snprintf(fe_app.movie.status, sizeof fe_app.movie.status, "REC 00:12");
    fe_app.rewind.rewinding = 1;
    present();
    int status_y = 720 - U() * 40 / 100 + fe_line_height(U() * 18 / 100) / 2;
    bool red = false;
    for (int x = 1100; x < 1280 - U() * 24 / 100; x++)
        red = red || (canvas.rgb(x, status_y) >> 16) > 0x80;
    EXPECT_TRUE(red);
    bool accent = false;
    int rewind_y = U() * 30 / 100 + fe_line_height(U() * 30 / 100) / 2;
    for (int x = U() * 30 / 100; x < 200; x++)
        accent = accent || (canvas.rgb(x, rewind_y) & 0xFF) > 0x80;
    EXPECT_TRUE(accent);
}
