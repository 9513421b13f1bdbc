// The save and load slot screens: their rows for empty, valid and damaged
// slot files, loading, saving, overwriting and deleting, and the preview of
// the highlighted slot.
#include <gtest/gtest.h>

#include "frontend/fe_state.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_screens.h"
#include "tests/frontend/scratch.h"
#include "tests/frontend/ui_screen_probe.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

// Every fixed slot time below is this value or an offset from it; with TZ set to UTC in open(),
// the screens print this value as SAVED_TEXT.
constexpr int64_t SAVED = 1700000000; // 2023-11-14 22:13 UTC
constexpr const char *SAVED_TEXT = "2023-11-14 22:13";

// A pause menu over a running game with save states on and slot 3 current. Slot files exist for
// the autosave (slot 0) and slots 2, 3 and 6, and the slot list is filled in with fixed times. The
// fixed times differ from the files' stamps, so a test can tell whether a screen read the list
// again.
struct Slots : ::testing::Test {
    ui_canvas canvas;
    // Owned by the fixture: the slot entries only point at these textures. close() destroys them
    // before the canvas goes.
    std::vector<SDL_Texture *> thumbs;
    int64_t written_from = 0; // the clock just before the slot files were written

    void SetUp() override { open(); }
    void TearDown() override { close(); }

    // Table-driven tests call this again through reopen(), so each case starts from the same
    // files, list and stack.
    void open()
    {
        canvas.open(1280, 720);
        // Without this, formatted times would follow the host's zone and differ from SAVED_TEXT;
        // tzset() makes the C library read TZ again.
        setenv("TZ", "UTC", 1);
        tzset();
        fe_recorder.on = 1;
        fe_app.menu_open = 1;
        // A running game is what makes a load ask first; the no_game cases in ActivatingARow clear
        // it.
        fe_app.rom_loaded = 1;
        fe_app.running = 1;
        fe_app.features[FE_FEATURE_SAVE_STATES] = 1;
        // The current slot is the one whose label carries the "  *" mark.
        fe_app.slot = 3;
        // The autosave and slots 2 and 3 hold states, slot 6 a damaged file;
        // the list is filled in as a scan of them would (with fixed times).
        written_from = std::time(nullptr);
        for (int slot : {0, 2, 3, 6})
            canvas.write_slot(slot);
        // Flipping the byte at offset 100 needs the written file to be longer than 100 bytes; a
        // rescan then reports the checksum mismatch.
        std::vector<uint8_t> damaged = read_bytes(canvas.slot_file(6));
        damaged[100] ^= 0xFF;
        write_bytes(canvas.slot_file(6), damaged);
        // The autosave is one hour before SAVED and slot 3 one minute after, which gives the row
        // values in RowsOfBothScreens.
        valid(0, SAVED - 3600, 100);
        valid(2, SAVED, 1234);
        valid(3, SAVED + 60, 5000);
        // Slot 6 exists but is not valid, and carries the error a scan of the damaged file yields.
        fe_app.slots[6].exists = 1;
        std::snprintf(fe_app.slots[6].error, sizeof fe_app.slots[6].error, "file is damaged (checksum mismatch)");
        // The slot screens are pushed over this pause menu, so backing out of them ends on it.
        fe_menu_reset_to(FE_MENU_PAUSE);
    }
    // The files of the slot folder.
    std::vector<std::string> slot_files()
    {
        // Only slot 1's path is used, to find the folder by cutting at the last '/'; slot 1 has no
        // file of its own.
        std::string folder = canvas.slot_file(1);
        folder.erase(folder.rfind('/'));
        std::vector<std::string> names = folder_files(folder);
        // Sorted so that a comparison with a fixed list does not depend on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }
    void close()
    {
        for (SDL_Texture *t : thumbs)
            SDL_DestroyTexture(t);
        thumbs.clear();
        canvas.close();
    }
    void reopen()
    {
        close();
        open();
    }
    // Only these four fields are set; the slot's error, thumbnail and other fields keep whatever
    // they held.
    void valid(int slot, int64_t when, uint32_t frames)
    {
        fe_slot_info &info = fe_app.slots[slot];
        info.exists = 1;
        info.valid = 1;
        info.saved_time = when;
        info.frames = frames;
    }
    // A 160 x 120 RGB565 thumbnail: left half red, right half blue.
    void thumbnail(int slot)
    {
        // Static access: the pixels are uploaded once, below.
        SDL_Texture *t = SDL_CreateTexture(canvas.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC, 160, 120);
        std::vector<uint16_t> pixels(160 * 120);
        for (int y = 0; y < 120; y++)
            for (int x = 0; x < 160; x++)
                pixels[size_t(y) * 160 + size_t(x)] = x < 80 ? 0xF800 : 0x001F;
        // Pitch is 160 * 2 bytes, since each RGB565 pixel takes two bytes.
        SDL_UpdateTexture(t, nullptr, pixels.data(), 160 * 2);
        thumbs.push_back(t);
        // Only the pointer goes into the slot entry; the texture stays in thumbs for close() to
        // destroy.
        fe_app.slots[slot].thumb = t;
        fe_app.slots[slot].thumb_w = 160;
        fe_app.slots[slot].thumb_h = 120;
    }
    // Scroll is reset to 0 so that the cursor index is the row's position from the top.
    void open_screen(int menu, int cursor)
    {
        fe_menu_push(menu);
        fe_app.menu.cursor[menu] = cursor;
        fe_app.menu.scroll[menu] = 0;
    }
    // Hundredths of the UI unit, truncated: with a unit of 40, ui(16) is 40 * 16 / 100 = 6.
    int ui(int n) { return fe_app.ui_unit * n / 100; }
};

} // namespace

TEST_F(Slots, RowsOfBothScreens)
{
    const char *damaged = "file is damaged (checksum mismatch)";
    // The load screen leads with the Autosave row, and the save screen has none. Empty and damaged
    // slots are enabled only on the save screen, where they can be written into.
    auto rows = [&](bool save) {
        std::vector<ui_row> r;
        if (!save)
            r.push_back({"Autosave", "2023-11-14 21:13", "", true});
        for (int slot = 1; slot <= 10; slot++) {
            std::string label = "Slot " + std::to_string(slot) + (slot == 3 ? "  *" : "");
            if (slot == 2)
                r.push_back({label, SAVED_TEXT, "", true});
            else if (slot == 3)
                r.push_back({label, "2023-11-14 22:14", "", true});
            else if (slot == 6)
                r.push_back({label, "Unusable", damaged, save});
            else
                r.push_back({label, "Empty", "", save});
        }
        return r;
    };
    // Each pass reopens, so the save pass leaves nothing behind for the load pass.
    for (int save : {1, 0}) {
        SCOPED_TRACE(save ? "save" : "load");
        reopen();
        open_screen(save ? FE_MENU_SAVE_SLOTS : FE_MENU_LOAD_SLOTS, 0);
        ui_frame(ui_idle());
        EXPECT_STREQ(save ? "Save State" : "Load State", fe_recorder.title);
        EXPECT_STREQ("Thumbnails show the moment each slot was saved", fe_recorder.subtitle);
        EXPECT_EQ(rows(save), ui_rows());
        // Slot values are plain text, so the displayed value is the value itself with nothing
        // added around it.
        for (int i = 0; i < fe_recorder.count; i++)
            EXPECT_STREQ(fe_recorder.rows[i].value, fe_recorder.rows[i].displayed) << "no change arrows";
    }
}

TEST_F(Slots, TheScreensRescanWhenAsked)
{
    open_screen(FE_MENU_LOAD_SLOTS, 0);
    ui_frame(ui_idle());
    // A frame alone does not rescan; the list still holds the fixed time from open().
    EXPECT_EQ(SAVED, fe_app.slots[2].saved_time); // the list as it was
    // Setting the flag makes the next frame read every slot file again and clear the flag.
    fe_app.slots_dirty = 1;
    ui_frame(ui_idle());
    // Read from the file: stamped while the fixture wrote it, so between the
    // clock read before the writing and one read now.
    const int64_t now = std::time(nullptr);
    EXPECT_GE(fe_app.slots[2].saved_time, written_from);
    EXPECT_LE(fe_app.slots[2].saved_time, now);
    // Slot 6 is now invalid by its own scan, not by what open() wrote into the list.
    EXPECT_EQ(0, fe_app.slots[6].valid);
    EXPECT_STREQ("file is damaged (checksum mismatch)", fe_app.slots[6].error);
    EXPECT_EQ(0, fe_app.slots_dirty);
}

TEST_F(Slots, ActivatingARow)
{
    struct Case {
        const char *name;
        int menu;
        std::function<void()> set_up;
        const char *row;
        std::function<void()> check;
    };
    // The files the fixture wrote; each confirm check asserts the folder still holds exactly
    // these, so nothing was written or deleted before the answer.
    const std::vector<std::string> files = {"autosave.fest", "slot02.fest", "slot03.fest", "slot06.fest"};
    // Builds a check for one case. Both closures capture files by value, so they outlive this
    // scope inside the cases table.
    auto confirm = [this, files](int kind, int value, const char *text) {
        return [this, files, kind, value, text] {
            // ASSERT_EQ inside a lambda returns only from that lambda, so the loop goes on to the
            // next case.
            ASSERT_EQ(FE_MENU_CONFIRM, fe_menu_top());
            EXPECT_EQ(kind, fe_app.confirm_kind);
            EXPECT_EQ(value, fe_app.confirm_value);
            EXPECT_STREQ(text, fe_app.confirm_text);
            EXPECT_EQ(0, ui_game.state_loads); // nothing loaded or saved yet
            EXPECT_EQ(files, slot_files());
        };
    };
    auto no_game = [] { fe_app.running = 0; };
    Case cases[] = {
        {"load over a game asks", FE_MENU_LOAD_SLOTS, nullptr, "Slot 2",
         confirm(FE_CONFIRM_LOAD_SLOT, 2, "Load Slot 2? Unsaved progress will be lost.")},
        {"the question names the current slot without its mark", FE_MENU_LOAD_SLOTS, nullptr, "Slot 3  *",
         confirm(FE_CONFIRM_LOAD_SLOT, 3, "Load Slot 3? Unsaved progress will be lost.")},
        {"load the autosave over a game asks", FE_MENU_LOAD_SLOTS, nullptr, "Autosave",
         confirm(FE_CONFIRM_LOAD_SLOT, 0, "Load Autosave? Unsaved progress will be lost.")},
        {"load without a game loads at once", FE_MENU_LOAD_SLOTS, no_game, "Slot 2",
         [] {
             // With no game running, the load happens at once: it becomes the current slot, the
             // game runs and the menus close.
             EXPECT_EQ(1, ui_game.state_loads);
             EXPECT_STREQ("Loaded slot 2", fe_app.toast);
             EXPECT_EQ(2, fe_app.slot);
             EXPECT_EQ(1, fe_app.running);
             EXPECT_EQ(0, fe_app.menu_open);
         }},
        {"loading the autosave keeps the current slot", FE_MENU_LOAD_SLOTS, no_game, "Autosave",
         [] {
             EXPECT_EQ(1, ui_game.state_loads);
             EXPECT_STREQ("Continued from autosave", fe_app.toast);
             // Loading the autosave leaves the current slot at 3.
             EXPECT_EQ(3, fe_app.slot);
             EXPECT_EQ(0, fe_app.menu_open);
         }},
        {"a load that fails keeps the screen", FE_MENU_LOAD_SLOTS,
         [] {
             fe_app.running = 0;
             // Makes the game's load fail; state_loads stays 0, and the error comes up as a
             // message over the load screen.
             ui_game.load_state_ok = false;
         },
         "Slot 2",
         [] {
             EXPECT_EQ(0, ui_game.state_loads);
             EXPECT_EQ(3, fe_app.slot);
             // The load's message, over the screen.
             EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_LOAD_SLOTS, FE_MENU_MESSAGE}), ui_stack());
         }},
        {"an empty slot cannot be loaded", FE_MENU_LOAD_SLOTS, no_game, "Slot 4",
         [] {
             // The empty row is not enabled on the load screen, so accepting it leaves the screen
             // as it was.
             EXPECT_EQ(0, ui_game.state_loads);
             EXPECT_EQ(FE_MENU_LOAD_SLOTS, fe_menu_top());
         }},
        {"a damaged slot cannot be loaded", FE_MENU_LOAD_SLOTS, no_game, "Slot 6",
         [] {
             EXPECT_EQ(0, ui_game.state_loads);
             EXPECT_EQ(FE_MENU_LOAD_SLOTS, fe_menu_top());
         }},
        {"saving over a slot names its old time", FE_MENU_SAVE_SLOTS, nullptr, "Slot 2",
         confirm(FE_CONFIRM_OVERWRITE_SLOT, 2, "Overwrite slot 2 (saved 2023-11-14 22:13)?")},
        {"saving over a damaged slot asks too", FE_MENU_SAVE_SLOTS, nullptr, "Slot 6",
         confirm(FE_CONFIRM_OVERWRITE_SLOT, 6, "Overwrite slot 6 (saved Unusable)?")},
        {"saving into an empty slot from the pause menu returns to the game", FE_MENU_SAVE_SLOTS, nullptr, "Slot 5",
         [&] {
             // An empty slot is written without a question. Opened over the pause menu, the screen
             // closes the menus and returns to the game.
             EXPECT_TRUE(fe_is_file(canvas.slot_file(5).c_str()));
             EXPECT_STREQ("Saved to slot 5", fe_app.toast);
             EXPECT_EQ(5, fe_app.slot);
             EXPECT_EQ(1, fe_app.slots[5].valid); // the list read again
             EXPECT_EQ(0, fe_app.menu_open);
         }},
        {"saving into an empty slot from the main menu goes back to it", FE_MENU_SAVE_SLOTS,
         [] { fe_menu_reset_to(FE_MENU_MAIN); }, "Slot 9",
         [&] {
             // Opened over the main menu, saving pops back to it, and the menus stay open.
             EXPECT_TRUE(fe_is_file(canvas.slot_file(9).c_str()));
             EXPECT_EQ(9, fe_app.slot);
             EXPECT_EQ(1, fe_app.menu_open);
             EXPECT_EQ(std::vector<int>{FE_MENU_MAIN}, ui_stack());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // set_up runs after reopen() so that it overrides the fixture; it must run before
        // open_screen, since resetting to the main menu would drop a screen pushed earlier.
        reopen();
        if (c.set_up)
            c.set_up();
        open_screen(c.menu, 0);
        // ui_choose returns false when the row is absent, and this assertion then ends the test.
        ASSERT_TRUE(ui_choose(c.row));
        c.check();
    }
}

// Action 2 asks to delete the slot under the cursor. On the load screen row 0 is the Autosave, so
// cursor 2 is Slot 2; on the save screen cursor 1 is Slot 2 and cursor 5 is Slot 6. The Autosave
// (load cursor 0), an empty slot (load cursor 4) and action 1 do not ask.
TEST_F(Slots, DeleteAsksForNumberedSlotsThatHaveAFile)
{
    struct Case {
        int menu, cursor, action;
        int asks; // the slot the question names, or -1
    } cases[] = {
        {FE_MENU_LOAD_SLOTS, 2, 2, 2},  {FE_MENU_SAVE_SLOTS, 1, 2, 2},  {FE_MENU_LOAD_SLOTS, 6, 2, 6},
        {FE_MENU_SAVE_SLOTS, 5, 2, 6},  {FE_MENU_LOAD_SLOTS, 0, 2, -1}, {FE_MENU_LOAD_SLOTS, 4, 2, -1},
        {FE_MENU_LOAD_SLOTS, 2, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "menu " << c.menu << " row " << c.cursor << " action " << c.action);
        reopen();
        open_screen(c.menu, c.cursor);
        fe_menu_input nav = ui_idle();
        nav.action = c.action;
        ui_frame(nav);
        if (c.asks < 0) {
            EXPECT_EQ(c.menu, fe_menu_top());
            continue;
        }
        ASSERT_EQ(FE_MENU_CONFIRM, fe_menu_top());
        EXPECT_EQ(FE_CONFIRM_DELETE_SLOT, fe_app.confirm_kind);
        EXPECT_EQ(c.asks, fe_app.confirm_value);
        EXPECT_EQ("Delete slot " + std::to_string(c.asks) + "?", std::string(fe_app.confirm_text));
    }
}

TEST_F(Slots, BackPopsAndTheScreenBeneathADialogDoesNotAct)
{
    // Slot 2's bytes beforehand, so the test can show the overwrite was not carried out.
    const std::vector<uint8_t> slot2 = read_bytes(canvas.slot_file(2));
    // Cursor 4 on the save screen is Slot 5, an empty slot that accepting would write.
    open_screen(FE_MENU_SAVE_SLOTS, 4);
    fe_confirm(FE_CONFIRM_OVERWRITE_SLOT, 2, "Overwrite?");
    fe_menu_input nav = ui_idle();
    nav.back = 1;
    ui_frame(nav); // answers the dialog only
    EXPECT_EQ((std::vector<int>{FE_MENU_PAUSE, FE_MENU_SAVE_SLOTS}), ui_stack());
    EXPECT_EQ(slot2, read_bytes(canvas.slot_file(2)));
    EXPECT_FALSE(fe_is_file(canvas.slot_file(5).c_str())); // the row under the cursor was not saved either
    // With the dialog gone, the same back pops the save screen, leaving the pause menu open.
    ui_frame(nav);
    EXPECT_EQ(std::vector<int>{FE_MENU_PAUSE}, ui_stack());
    EXPECT_EQ(1, fe_app.menu_open);
}

namespace {

// The preview's box as its rule places it.
SDL_Rect preview_box(int U, int rotation)
{
    // The left edge is at 52% of the 1280 width and the top at 1.5 units; 0.6 unit is kept on the
    // right and 1.6 units at the bottom. For a unit of 100: l = 665, o = 150, w0 = 555 and h0 =
    // 410.
    int l = 1280 * 52 / 100, o = U * 150 / 100;
    int w0 = 1280 - U * 60 / 100 - l, h0 = 720 - U * 160 / 100 - o;
    // Odd rotations are quarter turns, so the box becomes 3:4 instead of 4:3.
    double a = rotation & 1 ? 3.0 / 4.0 : 4.0 / 3.0;
    int w = w0, h = int(std::trunc(w0 / a));
    // The box fits the width first and the height if that is too tall. For a unit of 100: h =
    // trunc(555 * 3 / 4) = 416 > 410, so w = trunc(410 * 4 / 3) = 546 and h = 410.
    if (h0 < h) {
        w = int(std::trunc(h0 * a));
        h = h0;
    }
    return {l, o, w, h};
}

} // namespace

TEST_F(Slots, ThePreviewShowsTheThumbnailTurnedLikeThePicture)
{
    for (int rotation : {0, 1, 2, 3}) {
        SCOPED_TRACE(rotation);
        reopen();
        thumbnail(2);
        fe_app.settings.rotation = rotation;
        open_screen(FE_MENU_LOAD_SLOTS, 2);
        // Cleared to black, the colour ui_text_at is given as the background below.
        canvas.clear(0xff000000);
        ui_frame(ui_idle());
        SDL_Rect p = preview_box(fe_app.ui_unit, rotation);
        int cx = p.x + p.w / 2, cy = p.y + p.h / 2;
        // Indexed by rotation: 0 puts red at the left and blue at the right, 1 puts them at the
        // top and bottom, 2 and 3 swap them. Samples lie 4 or 5 pixels inside the edges, away from
        // the frame.
        SDL_Point red[4] = {{p.x + 4, cy}, {cx, p.y + 4}, {p.x + p.w - 5, cy}, {cx, p.y + p.h - 5}};
        SDL_Point blue[4] = {{p.x + p.w - 5, cy}, {cx, p.y + p.h - 5}, {p.x + 4, cy}, {cx, p.y + 4}};
        EXPECT_EQ(0xff0000u, canvas.rgb(red[rotation].x, red[rotation].y));
        EXPECT_EQ(0x0000ffu, canvas.rgb(blue[rotation].x, blue[rotation].y));
        // The frame around it, and the time and frames below.
        int r = fe_app.ui_unit * 8 / 100;
        // Half the frame's radius left of the box edge, which lands on the frame.
        EXPECT_EQ(0x1e222eu, canvas.rgb(p.x - r / 2, cy));
        // Left-aligned at the box's left edge, one fifth of a unit below the box in a fifth-unit
        // size, from slot 2's time and frame count.
        EXPECT_TRUE(ui_text_at(canvas, "2023-11-14 22:13   -   1234 frames played", p.x, p.y + p.h + fe_app.ui_unit / 5,
                               fe_app.ui_unit / 5, 0xffcec2be, 0, 0xff000000));
    }
}

TEST_F(Slots, ThePreviewOfASlotWithoutAPicture)
{
    struct Case {
        int menu, cursor;
        const char *placeholder;
        const char *below; // null: nothing below
        uint32_t below_colour;
        int below_size; // in hundredths of the unit
    } cases[] = {
        {FE_MENU_LOAD_SLOTS, 4, "Empty", nullptr, 0, 0},
        {FE_MENU_LOAD_SLOTS, 6, "Unusable", "file is damaged (checksum mismatch)", 0xff78a0ff, 18},
        // A valid state whose thumbnail could not be made.
        {FE_MENU_SAVE_SLOTS, 1, "Unusable", "2023-11-14 22:13   -   1234 frames played", 0xffcec2be, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.placeholder);
        reopen();
        open_screen(c.menu, c.cursor);
        canvas.clear(0xff000000);
        ui_frame(ui_idle());
        int U = fe_app.ui_unit;
        SDL_Rect p = preview_box(U, 0);
        // Inside the box's corner, where the placeholder box is filled.
        EXPECT_EQ(0x0a0c12u, canvas.rgb(p.x + 2, p.y + 2));
        // 0xff120c0a is the corner colour 0x0a0c12 written as 0xAABBGGRR. The placeholder is
        // centred 0.16 unit above the box's middle, in a 0.28-unit size.
        EXPECT_TRUE(ui_text_at(canvas, c.placeholder, p.x + p.w / 2, p.y + p.h / 2 - ui(16), ui(28), 0xff8c7e78, 1,
                               0xff120c0a));
        int below_y = p.y + p.h + U / 5;
        // Below the box there is either the slot's error or its time and frames; with neither, a
        // band 0.3 unit tall must hold only the cleared black.
        if (c.below)
            EXPECT_TRUE(
                ui_text_at(canvas, c.below, p.x, below_y, U * c.below_size / 100, c.below_colour, 0, 0xff000000));
        else
            EXPECT_FALSE(canvas.any_not(p.x, below_y, p.w, ui(30), 0));
    }
}
