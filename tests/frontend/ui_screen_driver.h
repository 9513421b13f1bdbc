// Drives one menu screen through the presentation's menu step and reads its
// rows back from the row recorder, for the screen tests.
#pragma once

#include <gtest/gtest.h>

#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"
#include "tests/frontend/ui_canvas.h"

#include <string>
#include <vector>

struct screen_row {
    std::string label, value, help;
    bool enabled;
};

struct ScreenTest : ::testing::Test {
    ui_canvas canvas;

    void SetUp() override
    {
        canvas.open(1280, 720);
        fe_recorder.on = 1;
        fe_app.menu_open = 1;
        fe_menu_reset_to(FE_MENU_MAIN);
    }
    void TearDown() override { canvas.close(); }

    static fe_menu_input idle()
    {
        fe_menu_input nav{};
        nav.mouse_x = -1;
        nav.mouse_y = -1;
        return nav;
    }

    // One frame of the menus with this navigation (none by default).
    void frame(fe_menu_input nav = idle())
    {
        fe_app.nav = nav;
        fe_menus_draw();
    }

    std::vector<screen_row> rows() const
    {
        std::vector<screen_row> out;
        for (int i = 0; i < fe_recorder.count; i++) {
            const fe_recorded_row &r = fe_recorder.rows[i];
            out.push_back({r.label, r.value, r.help, r.enabled != 0});
        }
        return out;
    }

    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (const screen_row &r : rows())
            out.push_back(r.label);
        return out;
    }

    // The row with this label in the last frame; fails the test when absent.
    screen_row row(const std::string &label) const
    {
        for (const screen_row &r : rows())
            if (r.label == label)
                return r;
        ADD_FAILURE() << "no row " << label;
        return {};
    }

    bool has_row(const std::string &label) const
    {
        for (const screen_row &r : rows())
            if (r.label == label)
                return true;
        return false;
    }

    // Puts the cursor on the row with this label and runs one frame with the
    // given key: 'a' accept, 'l' left, 'r' right.
    void press(const std::string &label, char key)
    {
        frame();
        std::vector<std::string> all = labels();
        int index = -1;
        for (size_t i = 0; i < all.size(); i++)
            if (all[i] == label)
                index = int(i);
        ASSERT_GE(index, 0) << "no row " << label;
        fe_app.menu.cursor[fe_menu_top()] = index;
        frame(); // scrolls the row into view
        fe_menu_input nav = idle();
        nav.accept = key == 'a';
        nav.left = key == 'l';
        nav.right = key == 'r';
        frame(nav);
    }

    void back()
    {
        fe_menu_input nav = idle();
        nav.back = 1;
        frame(nav);
    }

    std::vector<int> stack() const
    {
        return std::vector<int>(fe_app.menu.stack, fe_app.menu.stack + fe_app.menu.depth);
    }
};
