// The menu kit (layout, rows, cursor, scrolling, values, help line, wrapped
// text, accents) and the menu stack with its navigation, toasts and sticks.
#include <gtest/gtest.h>

#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"
#include "tests/frontend/ui_canvas.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns a navigation record with nothing pressed and the pointer at -1,-1, off the canvas, so it
// lies over no row and counts as no mouse input.
fe_menu_input idle()
{
    fe_menu_input nav{};
    nav.mouse_x = -1;
    nav.mouse_y = -1;
    return nav;
}

// Each test starts on a 1280 x 720 canvas with the menu open, the stack reset to the display
// screen and the recorder on, so row texts, titles and help lines of every drawn frame can be read
// back afterwards.
struct Menu : ::testing::Test {
    ui_canvas canvas;
    void SetUp() override { start(1280, 720); }
    void TearDown() override { canvas.close(); }

    // Can be called again inside a test to change the canvas size; it reopens the canvas and
    // resets the stack to the display screen each time.
    void start(int w, int h)
    {
        canvas.open(w, h);
        fe_app.menu_open = 1;
        fe_menu_reset_to(FE_MENU_DISPLAY);
        fe_recorder.on = 1;
    }

    // One frame of a list screen of n rows; the rows that reported activation.
    std::vector<int> list(int n, const fe_menu_input &nav, const char *value = nullptr, int *delta = nullptr)
    {
        // The record must be in fe_app.nav before the header, because the items and the footer of
        // this frame read it from there.
        fe_app.nav = nav;
        fe_menu_header("List", nullptr);
        std::vector<int> activated;
        for (int i = 0; i < n; i++) {
            std::string label = "Row " + std::to_string(i);
            // Every row gets the same value, step pointer and help text; only the row index
            // differs, and it is collected whenever fe_menu_item reports activation.
            if (fe_menu_item(label.c_str(), value, true, delta, "Help."))
                activated.push_back(i);
        }
        // The footer ends the frame; the tests below show the cursor moving and the scroll window
        // following only here.
        fe_menu_footer();
        return activated;
    }

    // References to the display screen's own cursor and scroll slots, so a test can plant or read
    // them directly.
    int &cursor() { return fe_app.menu.cursor[FE_MENU_DISPLAY]; }
    int &scroll() { return fe_app.menu.scroll[FE_MENU_DISPLAY]; }

    // The middle of visible row i.
    void point_at_row(fe_menu_input &nav, int i)
    {
        // Needs a layout from an earlier header, so call it only after at least one frame has been
        // drawn.
        const fe_menu_layout &l = fe_app.layout;
        nav.mouse_x = l.left + 10;
        // Ten pixels inside the left edge and five below the top of row i, counted from the first
        // visible row: with scroll 5, row 7 lies two row heights below the top.
        nav.mouse_y = l.top + (i - scroll()) * l.row_h + 5;
    }
};

// A key-down event with the given scancode, modifiers and repeat flag; the tests use the repeat
// flag to tell held keys from fresh presses.
SDL_Event key(SDL_Scancode scancode, int repeat = 0, uint16_t mod = 0)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    e.key.repeat = uint8_t(repeat);
    return e;
}

// A controller button-down event; only the button field is set.
SDL_Event button(int b)
{
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = uint8_t(b);
    return e;
}

} // namespace

TEST_F(Menu, HeaderLaysOutTheListFromTheUnit)
{
    struct Case {
        int w, h;
        // Expected values are checked field by field; item_index is not taken from here but must
        // come out 0 for every size.
        fe_menu_layout expected; // item_index, row_h, left, width, top, bottom, visible, menu_id
    } cases[] = {
        {1280, 720, {0, 45, 37, 551, 136, 655, 11, FE_MENU_DISPLAY}},
        {1920, 1080, {0, 68, 56, 827, 207, 981, 11, FE_MENU_DISPLAY}},
        {800, 600, {0, 29, 24, 344, 90, 557, 16, FE_MENU_DISPLAY}},
        {320, 100, {0, 21, 18, 216, 65, 69, 3, FE_MENU_DISPLAY}}, // fewer than 3 fit: still 3
    };
    // The number of visible rows is (bottom - top) / row_h rounded down: at 1280 x 720 that is 519
    // / 45 = 11, at 800 x 600 it is 467 / 29 = 16, and at 320 x 100 it is 4 / 21 = 0, raised to
    // the floor of 3.
    for (const Case &c : cases) {
        start(c.w, c.h);
        // A stale help text and item index are planted so the checks below prove that the header
        // clears both at the start of every frame.
        fe_app.help_text[0] = 'x';
        fe_app.layout.item_index = 9;
        fe_menu_header("Display", "Subtitle");
        const fe_menu_layout &l = fe_app.layout;
        EXPECT_EQ(c.expected.row_h, l.row_h) << c.w;
        EXPECT_EQ(c.expected.left, l.left) << c.w;
        EXPECT_EQ(c.expected.width, l.width) << c.w;
        EXPECT_EQ(c.expected.top, l.top) << c.w;
        EXPECT_EQ(c.expected.bottom, l.bottom) << c.w;
        EXPECT_EQ(c.expected.visible, l.visible) << c.w;
        EXPECT_EQ(c.expected.menu_id, l.menu_id) << c.w;
        EXPECT_EQ(0, l.item_index);
        EXPECT_EQ(0, fe_app.help_text[0]);
        EXPECT_STREQ("Display", fe_recorder.title);
    }
    // An empty stack draws as the main menu.
    fe_app.menu.depth = 0;
    fe_menu_header("Main Menu", nullptr);
    EXPECT_EQ(FE_MENU_MAIN, fe_app.layout.menu_id);
}

// On a three-row list Up and Down wrap round the ends, while the wheel (positive moves up) and the
// page keys stop at the first and last rows.
TEST_F(Menu, SingleStepsWrapWheelAndPagesStop)
{
    struct Case {
        int from;
        fe_menu_input nav;
        int to;
    };
    // Builds an idle record and lets the given lambda set the fields a case needs.
    auto with = [](auto set) {
        fe_menu_input nav = idle();
        set(nav);
        return nav;
    };
    // With Down and Page Down in the same frame the cursor on the last row stays at 2 and does not
    // wrap to 0.
    Case cases[] = {
        {2, with([](fe_menu_input &n) { n.down = 1; }), 0},
        {0, with([](fe_menu_input &n) { n.up = 1; }), 2},
        {1, with([](fe_menu_input &n) { n.down = 1; }), 2},
        {2, with([](fe_menu_input &n) { n.wheel = -1; }), 2},
        {0, with([](fe_menu_input &n) { n.wheel = 1; }), 0},
        {1, with([](fe_menu_input &n) { n.wheel = 1; }), 0},
        {2, with([](fe_menu_input &n) { n.page_down = 1; }), 2},
        {0, with([](fe_menu_input &n) { n.page_up = 1; }), 0},
        {2, with([](fe_menu_input &n) { n.down = 1, n.page_down = 1; }), 2},
        {7, idle(), 2}, // rows that went away leave the cursor on the last
    };
    // Each case is one frame of a three-row list; the cursor is read after the footer has moved
    // it.
    for (const Case &c : cases) {
        cursor() = c.from;
        list(3, c.nav);
        EXPECT_EQ(c.to, cursor()) << "from " << c.from;
    }
}

TEST_F(Menu, PagingScrollsTheWindowAndTheThumbShowsIt)
{
    // Ten rows are visible, so each page moves the cursor ten rows: 0 to 10 to 20 with scroll 20 -
    // 10 + 1 = 11, then 30 is clamped to row 24 with scroll 25 - 10 = 15.
    start(1280, 306); // U = 45: ten rows visible
    list(25, idle());
    ASSERT_EQ(10, fe_app.layout.visible);
    fe_menu_input page = idle();
    page.page_down = 1;
    list(25, page);
    list(25, page);
    EXPECT_EQ(20, cursor());
    EXPECT_EQ(11, scroll());
    list(25, page);
    EXPECT_EQ(24, cursor());
    EXPECT_EQ(15, scroll());

    // The thumb: visible / n of the track, at scroll / n of it, in the accent.
    list(25, idle());
    const fe_menu_layout &l = fe_app.layout;
    // The column three pixels (45 * 8 / 100) to the right of the list, inside the scroll bar.
    int x = l.left + l.width + 45 * 8 / 100, span = l.bottom - l.top;
    int accent_rows = 0, first = -1;
    for (int y = l.top; y < l.bottom; y++) {
        // 0x409cff is the default accent and 0x282c38 the track; every pixel between top and
        // bottom must be one or the other.
        if (canvas.rgb(x, y) == 0x409cff) {
            accent_rows++;
            if (first < 0)
                first = y;
        } else {
            EXPECT_EQ(0x282c38u, canvas.rgb(x, y)) << y;
        }
    }
    // The thumb covers 10 / 25 of the track and starts 15 / 25 of the way down it, computed with
    // integer division.
    EXPECT_EQ(10 * span / 25, accent_rows);
    EXPECT_EQ(l.top + 15 * span / 25, first);
}

TEST_F(Menu, OnlyTheVisibleCursorRowOfTheTopScreenReacts)
{
    fe_menu_input accept = idle();
    accept.accept = 1;
    // A cursor outside the window: nothing activates in that frame.
    cursor() = 15;
    scroll() = 0;
    EXPECT_TRUE(list(20, accept).empty());
    // The footer brought row 15 into view as the last visible row: 15 - 11 + 1 = 5; only in the
    // next frame can it activate.
    EXPECT_EQ(5, scroll()); // the footer brought it into view
    EXPECT_EQ(std::vector<int>{15}, list(20, accept));
    // A disabled row never reacts.
    fe_app.nav = accept;
    fe_menu_header("List", nullptr);
    cursor() = 0;
    EXPECT_FALSE(fe_menu_item("Off", nullptr, false, nullptr, nullptr));
    // A screen that is not on top (drawn beneath another) neither reacts nor moves.
    fe_menu_push(FE_MENU_AUDIO);
    fe_app.nav = accept;
    fe_app.nav.down = 1;
    fe_app.layout.menu_id = FE_MENU_DISPLAY;
    fe_app.layout.item_index = 0;
    EXPECT_FALSE(fe_menu_item("Row", nullptr, true, nullptr, nullptr));
    fe_menu_footer();
    // Neither Accept nor Down had any effect: the cursor of the covered screen stays at 0.
    EXPECT_EQ(0, cursor());
}

TEST_F(Menu, TheMouseHighlightsOnMovingAndClicksTheHighlightedRow)
{
    // A first frame computes the layout that point_at_row needs.
    list(5, idle());
    fe_menu_input nav = idle();
    point_at_row(nav, 3);
    // Hovering without moving changes nothing; a click there does nothing.
    nav.click = 1;
    // Without mouse_moved, a pointer over row 3 neither moves the cursor from row 0 nor activates
    // anything on click.
    EXPECT_TRUE(list(5, nav).empty());
    EXPECT_EQ(0, cursor());
    // Moving onto it highlights it; clicking in the same frame activates it.
    nav.mouse_moved = 1;
    // Motion and click in the same frame both highlight row 3 and activate it.
    EXPECT_EQ(std::vector<int>{3}, list(5, nav));
    EXPECT_EQ(3, cursor());
    // Accept then activates the highlighted row; a click on it too.
    nav = idle();
    nav.accept = 1;
    // Accept activates whichever row holds the cursor, here still row 3 from the mouse.
    EXPECT_EQ(std::vector<int>{3}, list(5, nav));
    nav = idle();
    point_at_row(nav, 3);
    nav.click = 1;
    // A click without motion activates the row under the pointer because that row already holds
    // the cursor.
    EXPECT_EQ(std::vector<int>{3}, list(5, nav));
    // Outside the list's width nothing is hovered.
    nav.mouse_x = fe_app.layout.left + fe_app.layout.width;
    nav.mouse_moved = 1;
    point_at_row(nav, 1);
    // The x value is set again because point_at_row overwrites it; left + width is the first
    // column past the list, so the hover area ends just before it.
    nav.mouse_x = fe_app.layout.left + fe_app.layout.width;
    EXPECT_TRUE(list(5, nav).empty());
    // The pointer moved over no row, so the cursor stays on row 3.
    EXPECT_EQ(3, cursor());
}

TEST_F(Menu, ValuesWithAStepAreFramedOnlyWhileHighlighted)
{
    // The 7 is planted so the check below proves that an item with nothing to step writes 0 back.
    int delta = 7;
    list(3, idle(), "Low", &delta);
    EXPECT_EQ(0, delta);
    // Only the highlighted row 0 gets the frame, with two blanks on each side of the value; row 1
    // shows the bare value and the recorded value is always the raw text.
    EXPECT_STREQ("<  Low  >", fe_recorder.rows[0].displayed);
    EXPECT_STREQ("Low", fe_recorder.rows[1].displayed);
    EXPECT_STREQ("Low", fe_recorder.rows[0].value);
    EXPECT_TRUE(fe_recorder.rows[0].highlighted);

    struct Case {
        int left, right, delta;
    } cases[] = {{1, 0, -1}, {0, 1, 1}, {1, 1, 1}, {0, 0, 0}};
    // Left alone gives -1 and Right alone +1; with both pressed Right wins and the step is +1.
    for (const Case &c : cases) {
        fe_menu_input nav = idle();
        nav.left = c.left;
        nav.right = c.right;
        fe_app.nav = nav;
        fe_menu_header("List", nullptr);
        fe_menu_item("Row", "Low", true, &delta, nullptr);
        EXPECT_EQ(c.delta, delta);
    }
    // Disabled: no frame and no step.
    fe_app.nav.right = 1;
    fe_menu_header("List", nullptr);
    fe_menu_item("Row", "Low", false, &delta, nullptr);
    EXPECT_EQ(0, delta);
    EXPECT_STREQ("Low", fe_recorder.rows[0].displayed);
}

TEST_F(Menu, LongValuesAreShortenedToTheirRoom)
{
    // 200 W's cannot fit in any row width, so the shown text must end in "...".
    std::string value(200, 'W');
    fe_app.nav = idle();
    fe_menu_header("List", nullptr);
    fe_menu_item("Label", value.c_str(), true, nullptr, nullptr);
    std::string shown = fe_recorder.rows[0].displayed;
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ("...", shown.substr(shown.size() - 3));
    EXPECT_EQ(std::string(shown.size() - 3, 'W'), shown.substr(0, shown.size() - 3));
    const fe_menu_layout &l = fe_app.layout;
    int U = fe_app.ui_unit;
    // The room left for the value: the list width minus the label's width at U * 24 / 100 (capped
    // at 45% of the width) minus a margin of U * 48 / 100; the value itself is measured at U * 22
    // / 100.
    int room = l.width - std::min(fe_text_width("Label", U * 24 / 100), l.width * 45 / 100) - U * 48 / 100;
    EXPECT_LE(fe_text_width(shown.c_str(), U * 22 / 100), room);
    // One more W would not have fitted.
    std::string longer = std::string(shown.size() - 2, 'W') + "...";
    EXPECT_GT(fe_text_width(longer.c_str(), U * 22 / 100), room);
    // Short values (under 5 bytes) are never cut; multi-byte characters are not split.
    char text[32] = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    fe_text_shorten(text, fe_text_width("\xC3\xA9\xC3\xA9...", 30), 30);
    EXPECT_STREQ("\xC3\xA9\xC3\xA9...", text);
    char tiny[8] = "WWWW";
    // A four-byte text stays whole even when the room of 1 pixel is far too narrow.
    fe_text_shorten(tiny, 1, 30);
    EXPECT_STREQ("WWWW", tiny);
}

TEST_F(Menu, HelpLinesOfPathsKeepTheirFileName)
{
    // A path longer than the help buffer keeps its end.
    std::string path = "/home/user/" + std::string(300, 'd') + "/vantor2.zip";
    fe_app.nav = idle();
    fe_menu_header("List", nullptr);
    fe_menu_item("Row", nullptr, true, nullptr, path.c_str());
    std::string help = fe_app.help_text;
    // The help text keeps 255 bytes: "..." followed by the last 252 bytes of the path.
    EXPECT_EQ(255u, help.size());
    EXPECT_EQ("...", help.substr(0, 3));
    EXPECT_EQ(path.substr(path.size() - 252), help.substr(3));
    fe_menu_footer();
    std::string line = fe_recorder.help_line;
    EXPECT_EQ("...", line.substr(0, 3));
    // The help line drawn by the footer is shortened again to fit the screen, still from the
    // front, so "/vantor2.zip" (12 bytes) stays at its end.
    EXPECT_EQ("/vantor2.zip", line.substr(line.size() - 12));

    // Other long help is shortened at its end.
    std::string words;
    // Forty words, 200 bytes, that hold no slash; such help is cut at its end instead.
    for (int i = 0; i < 40; i++)
        words += "word ";
    fe_menu_header("List", nullptr);
    fe_menu_item("Row", nullptr, true, nullptr, words.c_str());
    fe_menu_footer();
    line = fe_recorder.help_line;
    EXPECT_EQ("word word", line.substr(0, 9));
    EXPECT_EQ("...", line.substr(line.size() - 3));
    // Only the highlighted row's help is shown.
    fe_menu_header("List", nullptr);
    fe_menu_item("Row", nullptr, true, nullptr, nullptr);
    fe_menu_item("Row", nullptr, true, nullptr, "Not this one.");
    fe_menu_footer();
    EXPECT_STREQ("", fe_recorder.help_line);
}

TEST_F(Menu, TheHighlightGlidesAndJumpsWhenTheMenuChanges)
{
    list(5, idle());
    // On the first frame after a stack change the highlight box jumps straight to the cursor row.
    float y0 = float(fe_app.layout.top);
    EXPECT_FLOAT_EQ(y0, fe_app.menu.highlight_y);
    fe_menu_input down = idle();
    down.down = 1;
    list(5, down); // the cursor moves in the footer; the box follows next frame
    list(5, idle());
    float y1 = float(fe_app.layout.top + fe_app.layout.row_h);
    // Each later frame moves the box 35% of the way from where it was to the cursor row.
    EXPECT_FLOAT_EQ(y0 + (y1 - y0) * 0.35f, fe_app.menu.highlight_y);
    // A push followed by a pop marks a change, so the next frame jumps the box straight to row 1
    // without gliding.
    fe_menu_push(FE_MENU_AUDIO);
    fe_menu_pop();
    list(5, idle());
    EXPECT_FLOAT_EQ(y1, fe_app.menu.highlight_y);
}

TEST_F(Menu, TheHeaderFadesInOver160Milliseconds)
{
    // Silver's red channel is 0xe6; each case clears to black so the drawn red is 0xe6 scaled by
    // the fade.
    fe_app.settings.accent = 5; // Silver: 0xe6 red
    const int U = fe_app.ui_unit;
    // A pixel the header draws in the accent once the fade is complete.
    int x = U * 40 / 100 + 2, y = U * 36 / 100 + U * 86 / 100 + 1;
    struct Case {
        uint64_t ms;
        int alpha;
    } cases[] = {{0, 0}, {80, 127}, {160, 255}, {1000, 255}};
    for (const Case &c : cases) {
        canvas.clear(0xff000000);
        // This test takes 1000 clock ticks as one millisecond after the last stack change; at 80
        // ms the alpha is 80 * 255 / 160 = 127, so the red should read about 0xe6 * 127 / 255 =
        // 114.
        ui_clock = fe_app.menu.changed_at + c.ms * 1000;
        fe_menu_header("Fade", nullptr);
        EXPECT_NEAR(0xe6 * c.alpha / 255, int(canvas.rgb(x, y) >> 16), 1) << c.ms;
    }
}

TEST_F(Menu, WrappedTextBreaksAtBlanksSlashesOrInsideLongWords)
{
    int size = 30;
    // Room for "alpha" and one letter of "beta", not for the whole of "alpha beta".
    int two_words = fe_text_width("alpha b", size);
    // Room for the first word and one more letter: two lines.
    EXPECT_EQ(100 + 2 * 40, fe_draw_text_wrapped("alpha beta", 10, 100, two_words, size, 40, 0xffffffff, 0));
    // Everything fits: one line; leading blanks are skipped.
    EXPECT_EQ(140, fe_draw_text_wrapped("   alpha beta", 10, 100, 1000, size, 40, 0xffffffff, 0));
    // A word longer than the width is broken inside it.
    int lines = (fe_draw_text_wrapped("abcdefghijklmnop", 10, 0, fe_text_width("abcde", size), size, 1, 0xffffffff, 0));
    EXPECT_GE(lines, 3);
    // Two line feeds in a row leave one empty line; a null text draws nothing.
    EXPECT_EQ(3, fe_draw_text_wrapped("a\n\nb", 10, 0, 1000, size, 1, 0xffffffff, 0));
    // A trailing line feed adds no line, while two line feeds in a row leave one empty line.
    EXPECT_EQ(2, fe_draw_text_wrapped("a\nb\n", 10, 0, 1000, size, 1, 0xffffffff, 0));
    // A null text and a text of only blanks both draw nothing and return the start y, 5.
    EXPECT_EQ(5, fe_draw_text_wrapped(nullptr, 10, 5, 1000, size, 1, 0xffffffff, 0));
    EXPECT_EQ(5, fe_draw_text_wrapped("   ", 10, 5, 1000, size, 1, 0xffffffff, 0));
    // Paths break before a slash.
    EXPECT_EQ(
        2, fe_draw_text_wrapped("/home/user/roms", 10, 0, fe_text_width("/home/user", size), size, 1, 0xffffffff, 0));

    // The first line holds the first word only: its ink ends where "alpha" does.
    canvas.clear(0xff000000);
    fe_draw_text_wrapped("alpha beta", 10, 100, two_words, size, 40, 0xffffffff, 0);
    int last = 0;
    // Finds the rightmost column within the first line's 40-pixel band where anything was drawn.
    for (int x = 0; x < 400; x++)
        if (canvas.any_not(x, 100, 1, 40, 0))
            last = x;
    // The first line's ink must end where "alpha" ends, give or take three pixels.
    EXPECT_NEAR(10 + fe_text_width("alpha", size), last, 3);
}

TEST_F(Menu, AccentColours)
{
    // fe_accent_colour packs alpha, blue, green and red from the high byte down, so the default
    // 0xffff9c40 reads back from the canvas as 0x409cff.
    struct Case {
        int accent;
        int profile_valid;
        const char *profile_accent;
        uint32_t colour;
    } cases[] = {
        {0, 0, "", 0xffff9c40},     {1, 0, "", 0xff2eb0ff},       {2, 0, "", 0xff5848ec},
        {3, 0, "", 0xff84ce40},     {4, 0, "", 0xffff70a8},       {5, 0, "", 0xffece6e6},
        {7, 0, "", 0xff2eb0ff},     {6, 1, "Jade", 0xff84ce40},   {6, 1, "jade", 0xffff9c40},
        {6, 0, "Jade", 0xffff9c40}, {6, 1, "Silver", 0xffece6e6},
    };
    for (const Case &c : cases) {
        fe_app.settings.accent = c.accent;
        fe_app.profile.valid = c.profile_valid;
        // snprintf bounds the copy to the profile's accent buffer.
        std::snprintf(fe_app.profile.accent, sizeof fe_app.profile.accent, "%s", c.profile_accent);
        EXPECT_EQ(c.colour, fe_accent_colour()) << c.accent << " " << c.profile_accent;
    }
    EXPECT_EQ(0xff2eb0ffu, fe_accent_by_name("Amber"));
    // A null name gives the default accent, the same as accent 0.
    EXPECT_EQ(0xffff9c40u, fe_accent_by_name(nullptr));
}

TEST_F(Menu, TheStackHoldsSixteenAndEveryChangeRestartsTheFade)
{
    // Starting from an empty stack, exactly FE_MENU_DEPTH pushes fill it.
    fe_app.menu.depth = 0;
    for (int i = 0; i < FE_MENU_DEPTH; i++)
        fe_menu_push(FE_MENU_AUDIO);
    ASSERT_EQ(FE_MENU_DEPTH, fe_app.menu.depth);
    fe_app.menu.highlight_y = 50;
    ui_clock += 12345;
    // A push onto the full stack is dropped, leaving depth and top unchanged, yet it still stamps
    // the change time and resets the highlight to -1.
    fe_menu_push(FE_MENU_EXTRAS);
    EXPECT_EQ(FE_MENU_DEPTH, fe_app.menu.depth);
    EXPECT_EQ(FE_MENU_AUDIO, fe_menu_top());
    EXPECT_EQ(ui_clock, fe_app.menu.changed_at);
    EXPECT_FLOAT_EQ(-1, fe_app.menu.highlight_y);
    fe_app.menu.depth = 0;
    ui_clock += 1;
    // A pop on an empty stack leaves depth at 0 but still stamps the change time; the top of an
    // empty stack reads as the main menu.
    fe_menu_pop();
    EXPECT_EQ(0, fe_app.menu.depth);
    EXPECT_EQ(ui_clock, fe_app.menu.changed_at);
    EXPECT_EQ(FE_MENU_MAIN, fe_menu_top());
}

namespace {

// -1 means the adapter's set_inputs has not been called since the test reset it; record_inputs
// stores the word it was sent.
int inputs_sent = -1;
void record_inputs(uint32_t word) { inputs_sent = int(word); }

} // namespace

TEST_F(Menu, OpeningStopsTheGameAndResumingGatesItsInputs)
{
    // A static copy of the test adapter, so the pointer left in fe_app.adapter outlives the test;
    // only set_inputs is replaced.
    static fe_adapter adapter = *ui_test_adapter();
    adapter.set_inputs = record_inputs;
    fe_app.adapter = &adapter;
    fe_app.menu_open = 0;
    fe_app.menu.depth = 0;
    fe_app.rom_loaded = 1;
    fe_app.running = 1;
    // Planted input state, so the checks below prove that opening clears it.
    fe_app.input.last_input = 0x13;
    fe_app.input.pulse_left[4] = 3;
    ASSERT_TRUE(ui_audio_open()) << SDL_GetError();
    ASSERT_FALSE(ui_audio_paused());

    // Opening over a running game with a ROM sends a zero input word, clears the last input and
    // the pulse counters, marks every input as held, and pauses the audio device.
    fe_menu_open(FE_MENU_PAUSE);
    EXPECT_EQ(1, fe_app.menu_open);
    EXPECT_EQ(1, fe_app.menu.depth);
    EXPECT_EQ(FE_MENU_PAUSE, fe_menu_top());
    EXPECT_FLOAT_EQ(-1, fe_app.menu.highlight_y);
    EXPECT_EQ(0u, fe_app.input.last_input);
    EXPECT_EQ(0, fe_app.input.pulse_left[4]);
    for (int j = 0; j < adapter.input_count; j++)
        EXPECT_EQ(1, fe_app.input.held[j]) << j; // a key still down is no new press
    EXPECT_EQ(0, inputs_sent);
    EXPECT_TRUE(ui_audio_paused()); // the sound stops
    // The pause screen leaves the slot rescan flag alone.
    EXPECT_EQ(0, fe_app.slots_dirty);

    inputs_sent = -1;
    // Planted pacing state: resuming must zero the accumulator and restart the tick from the
    // current clock, so time spent in the menu is not replayed.
    fe_app.pace_acc_ms = 12.5;
    ui_clock += 777;
    fe_game_resume();
    EXPECT_EQ(0, fe_app.menu_open);
    EXPECT_EQ(0, fe_app.menu.depth);
    // The release gate is set and a zero input word is sent again on resume.
    EXPECT_EQ(1, fe_app.input.release_gate);
    EXPECT_EQ(0, inputs_sent);
    EXPECT_EQ(0.0, fe_app.pace_acc_ms);
    EXPECT_EQ(ui_clock, fe_app.last_tick);
    EXPECT_FALSE(ui_audio_paused());

    // What waited in the device queue is dropped on opening.
    ui_audio_queue_some();
    fe_menu_open(FE_MENU_PAUSE);
    EXPECT_EQ(0u, ui_audio_queued());
    fe_game_resume();

    // Without a ROM the board is not told anything.
    fe_app.rom_loaded = 0;
    inputs_sent = -1;
    // Without a ROM loaded, opening never calls set_inputs, so inputs_sent stays -1.
    fe_menu_open(FE_MENU_LOAD_SLOTS);
    EXPECT_EQ(-1, inputs_sent);
    // Opening either slot screen directly sets slots_dirty.
    EXPECT_EQ(1, fe_app.slots_dirty); // the slot screens rescan when opened directly
    fe_app.slots_dirty = 0;
    fe_menu_open(FE_MENU_SAVE_SLOTS);
    EXPECT_EQ(1, fe_app.slots_dirty);
}

TEST_F(Menu, BackFromTheLastScreenResumesTheGameOrShowsTheMainMenu)
{
    fe_menu_input back = idle();
    back.back = 1;
    // Pause menu over a running game: Back resumes it.
    ASSERT_TRUE(ui_audio_open()) << SDL_GetError();
    fe_app.running = 1;
    fe_menu_open(FE_MENU_PAUSE);
    ASSERT_TRUE(ui_audio_paused());
    fe_app.nav = back;
    // fe_menus_draw reads Back from fe_app.nav; popping the pause screen over a running game
    // closes the menu and resumes the sound.
    fe_menus_draw();
    EXPECT_EQ(0, fe_app.menu_open);
    EXPECT_FALSE(ui_audio_paused()); // the game's sound goes on
    // Main menu without a game: Back leaves it showing.
    fe_app.running = 0;
    // Without a running game Back on the main menu leaves it open at depth 1.
    fe_menu_open(FE_MENU_MAIN);
    fe_app.nav = back;
    fe_menus_draw();
    EXPECT_EQ(1, fe_app.menu_open);
    EXPECT_EQ(1, fe_app.menu.depth);
    EXPECT_EQ(FE_MENU_MAIN, fe_menu_top());
    // A screen popped to nothing without a game falls back to the main menu.
    fe_menu_open(FE_MENU_EXTRAS);
    fe_app.nav = back;
    fe_menus_draw();
    EXPECT_EQ(1, fe_app.menu.depth);
    EXPECT_EQ(FE_MENU_MAIN, fe_menu_top());
    // An empty stack draws the main menu.
    fe_app.menu.depth = 0;
    fe_app.nav = idle();
    // The title is cleared first so the check proves this frame wrote "Main Menu".
    fe_recorder.title[0] = 0;
    fe_menus_draw();
    EXPECT_STREQ("Main Menu", fe_recorder.title);
}

TEST_F(Menu, ToastsReplaceEachOtherAndLastTwoSeconds)
{
    fe_toast("Slot %d", 3);
    EXPECT_STREQ("Slot 3", fe_app.toast);
    // A toast lasts two seconds: its end time is now plus twice the clock frequency.
    EXPECT_EQ(ui_clock + 2 * fe_app.perf_freq, fe_app.toast_until);
    ui_clock += fe_app.perf_freq;
    // A second toast one second later replaces the text and restarts the two seconds from the
    // current clock.
    fe_toast("Slot %d", 4);
    EXPECT_STREQ("Slot 4", fe_app.toast);
    EXPECT_EQ(ui_clock + 2 * fe_app.perf_freq, fe_app.toast_until);
    std::string long_text(300, 'x');
    fe_toast("%s", long_text.c_str());
    // A 300-byte toast keeps 159 characters.
    EXPECT_EQ(159u, std::strlen(fe_app.toast));
}

TEST_F(Menu, EventsGatherIntoTheNavigationRecord)
{
    struct Case {
        SDL_Event event;
        int fe_menu_input::*field;
        int value;
    } cases[] = {
        {key(SDL_SCANCODE_UP), &fe_menu_input::up, 1},
        {key(SDL_SCANCODE_DOWN, 1), &fe_menu_input::down, 1}, // arrows repeat
        {key(SDL_SCANCODE_LEFT), &fe_menu_input::left, 1},
        {key(SDL_SCANCODE_RIGHT), &fe_menu_input::right, 1},
        {key(SDL_SCANCODE_PAGEUP, 1), &fe_menu_input::page_up, 1},
        {key(SDL_SCANCODE_PAGEDOWN), &fe_menu_input::page_down, 1},
        {key(SDL_SCANCODE_RETURN), &fe_menu_input::accept, 1},
        {key(SDL_SCANCODE_KP_ENTER), &fe_menu_input::accept, 1},
        {key(SDL_SCANCODE_SPACE), &fe_menu_input::accept, 1},
        {key(SDL_SCANCODE_RETURN, 1), &fe_menu_input::accept, 0},            // accept, back and action do not
        {key(SDL_SCANCODE_RETURN, 0, KMOD_LALT), &fe_menu_input::accept, 0}, // Alt+Return is fullscreen
        {key(SDL_SCANCODE_ESCAPE), &fe_menu_input::back, 1},
        {key(SDL_SCANCODE_BACKSPACE), &fe_menu_input::back, 1},
        {key(SDL_SCANCODE_ESCAPE, 1), &fe_menu_input::back, 0},
        {key(SDL_SCANCODE_TAB), &fe_menu_input::action, 1},
        {key(SDL_SCANCODE_DELETE), &fe_menu_input::action, 2},
        {key(SDL_SCANCODE_DELETE, 1), &fe_menu_input::action, 0},
        {button(SDL_CONTROLLER_BUTTON_DPAD_UP), &fe_menu_input::up, 1},
        {button(SDL_CONTROLLER_BUTTON_DPAD_DOWN), &fe_menu_input::down, 1},
        {button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), &fe_menu_input::left, 1},
        {button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), &fe_menu_input::right, 1},
        {button(SDL_CONTROLLER_BUTTON_A), &fe_menu_input::accept, 1},
        {button(SDL_CONTROLLER_BUTTON_B), &fe_menu_input::back, 1},
        {button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), &fe_menu_input::page_up, 1},
        {button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), &fe_menu_input::page_down, 1},
        {button(SDL_CONTROLLER_BUTTON_Y), &fe_menu_input::action, 1},
        {button(SDL_CONTROLLER_BUTTON_X), &fe_menu_input::action, 2},
    };
    for (const Case &c : cases) {
        // Each case starts from an idle record and gathers one event, then reads the field the
        // event should set through the member pointer.
        fe_app.nav = idle();
        fe_menu_gather(&c.event);
        EXPECT_EQ(c.value, fe_app.nav.*c.field) << "event " << c.event.type << " key " << c.event.key.keysym.scancode
                                                << " button " << int(c.event.cbutton.button);
    }

    // Mouse: a motion counts as moved once a previous one is known and differs.
    fe_app.nav = idle();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 10;
    e.motion.y = 20;
    fe_menu_gather(&e);
    // The first motion only records the position; moved stays 0.
    EXPECT_EQ(0, fe_app.nav.mouse_moved);
    EXPECT_EQ(10, fe_app.nav.mouse_x);
    EXPECT_EQ(20, fe_app.nav.mouse_y);
    fe_menu_gather(&e);
    // The same position again is no motion.
    EXPECT_EQ(0, fe_app.nav.mouse_moved);
    e.motion.x = 11;
    fe_menu_gather(&e);
    // A one-pixel change sets moved.
    EXPECT_EQ(1, fe_app.nav.mouse_moved);

    fe_app.nav = idle();
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 30;
    e.button.y = 40;
    fe_menu_gather(&e);
    // A left click sets click and the pointer position, and a right click is Back.
    EXPECT_EQ(1, fe_app.nav.click);
    EXPECT_EQ(30, fe_app.nav.mouse_x);
    e.button.button = SDL_BUTTON_RIGHT;
    fe_menu_gather(&e);
    EXPECT_EQ(1, fe_app.nav.back);

    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    fe_menu_gather(&e);
    e.wheel.y = -1;
    fe_menu_gather(&e);
    // A wheel notch of +2 followed by -1 leaves wheel at 1.
    EXPECT_EQ(1, fe_app.nav.wheel);
}

TEST_F(Menu, MouseCoordinatesAreScaledToOutputPixels)
{
    // A 640 x 360 window whose renderer draws 1280 x 720 pixels, as on a
    // high-density display.
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO));
    // A hidden 640 x 360 window; the coordinates gathered below come out doubled in each axis.
    SDL_Window *window = SDL_CreateWindow("t", 0, 0, 640, 360, SDL_WINDOW_HIDDEN);
    ASSERT_NE(nullptr, window);
    fe_app.window = window;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 50;
    fe_app.nav = idle();
    fe_menu_gather(&e);
    // 100,50 is gathered as 200,100, and the click at 320,180 as 640,360.
    EXPECT_EQ(200, fe_app.nav.mouse_x);
    EXPECT_EQ(100, fe_app.nav.mouse_y);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.x = 320;
    e.button.y = 180;
    e.button.button = SDL_BUTTON_LEFT;
    fe_menu_gather(&e);
    EXPECT_EQ(640, fe_app.nav.mouse_x);
    EXPECT_EQ(360, fe_app.nav.mouse_y);
    // The window is detached from fe_app before it is destroyed so no later test sees it.
    fe_app.window = nullptr;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(Menu, TheStickRepeatsAfter350ThenEvery110Milliseconds)
{
    // Clock ticks per millisecond; direction 2 is down, 1 up, 3 left, 4 right and 0 released.
    const uint64_t ms = fe_app.perf_freq / 1000;
    uint64_t t = 5000 * ms;
    auto pass = [&](int direction, uint64_t at) {
        fe_app.nav = idle();
        fe_menu_stick_direction(direction, at);
        return fe_app.nav.down;
    };
    // The stick fires at once, first repeats 350 ms later, then every 110 ms (460, 570), and fires
    // at once again after a release.
    EXPECT_EQ(1, pass(2, t));            // at once
    EXPECT_EQ(0, pass(2, t + 349 * ms)); // not yet
    EXPECT_EQ(1, pass(2, t + 350 * ms)); // first repeat
    EXPECT_EQ(0, pass(2, t + 459 * ms));
    EXPECT_EQ(1, pass(2, t + 460 * ms)); // then every 110 ms
    EXPECT_EQ(1, pass(2, t + 570 * ms));
    EXPECT_EQ(0, pass(0, t + 580 * ms)); // released
    EXPECT_EQ(1, pass(2, t + 590 * ms)); // pushed again: at once

    fe_app.nav = idle();
    // A change of direction fires at once without waiting for the repeat delay.
    fe_menu_stick_direction(1, t + 600 * ms); // a new direction fires at once
    EXPECT_EQ(1, fe_app.nav.up);
    fe_app.nav = idle();
    fe_menu_stick_direction(3, t + 601 * ms);
    EXPECT_EQ(1, fe_app.nav.left);
    fe_app.nav = idle();
    fe_menu_stick_direction(4, t + 602 * ms);
    EXPECT_EQ(1, fe_app.nav.right);
}

TEST_F(Menu, TheFirstDeflectedLeftStickGivesTheDirection)
{
    // Lets SDL deliver controller events without window focus; the test opens no window.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER));
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Two virtual controllers with every standard axis and button, so the menu can scan both.
    int first = SDL_JoystickAttachVirtualEx(&desc);
    int second = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    SDL_GameController *a = SDL_GameControllerOpen(first);
    SDL_GameController *b = SDL_GameControllerOpen(second);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    fe_app.controllers[0] = a;
    fe_app.controllers[1] = b;
    fe_app.controller_count = 2;
    // Sets one axis and updates the controllers so the new value is read at once.
    auto set = [](SDL_GameController *pad, SDL_GameControllerAxis axis, int value) {
        SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(pad), axis, int16_t(value));
        SDL_GameControllerUpdate();
    };
    struct Case {
        int ax, ay, bx, by;
        int fe_menu_input::*field; // null: nothing
    } cases[] = {
        {0, -20001, 0, 0, &fe_menu_input::up},
        {0, 20001, 0, 0, &fe_menu_input::down},
        {-20001, 0, 0, 0, &fe_menu_input::left},
        {20001, 0, 0, 0, &fe_menu_input::right},
        {20001, -20001, 0, 0, &fe_menu_input::up},   // up is tested first
        {0, 0, 0, 25000, &fe_menu_input::down},      // the second controller
        {0, 20001, -30000, 0, &fe_menu_input::down}, // the first controller wins
        {0, -20000, 0, 0, nullptr},                  // within the threshold
    };
    uint64_t t = 1000000;
    for (const Case &c : cases) {
        set(a, SDL_CONTROLLER_AXIS_LEFTX, c.ax);
        set(a, SDL_CONTROLLER_AXIS_LEFTY, c.ay);
        set(b, SDL_CONTROLLER_AXIS_LEFTX, c.bx);
        set(b, SDL_CONTROLLER_AXIS_LEFTY, c.by);
        // Releasing first makes each case a fresh push that fires at once instead of waiting for
        // the repeat delay.
        fe_menu_stick_direction(0, t);
        fe_app.nav = idle();
        fe_menu_stick(t);
        // Exactly one direction must fire, or none when the case expects nothing.
        int fired = fe_app.nav.up + fe_app.nav.down + fe_app.nav.left + fe_app.nav.right;
        EXPECT_EQ(c.field ? 1 : 0, fired) << c.ax << "," << c.ay;
        if (c.field) {
            EXPECT_EQ(1, fe_app.nav.*c.field) << c.ax << "," << c.ay;
        }
        t += 1000000;
    }
    // The count is cleared before closing so nothing later reads the closed controllers.
    fe_app.controller_count = 0;
    SDL_GameControllerClose(a);
    SDL_GameControllerClose(b);
    SDL_JoystickDetachVirtual(second);
    SDL_JoystickDetachVirtual(first);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
