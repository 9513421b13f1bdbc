// The save-state slot screens: one list for saving into the ten numbered
// slots and one for loading from the autosave and the ten slots, each with a
// preview of the highlighted slot (its thumbnail, or a placeholder). They
// only read the slot list that the slot scan fills.
#include "frontend/fe_state.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_preview.h"
#include "frontend/ui/fe_screens.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int LAST_SLOT = FE_SLOT_COUNT - 1; // 10

int ui(int n) { return fe_app.ui_unit * n / 100; }

// What one slot's row shows.
struct slot_row {
    char name[16];  // "Autosave" or "Slot %d", without the current-slot mark
    char label[32]; // the name, marked "  *" for the current slot
    char value[64]; // "Empty", the saved time, or "Unusable"
    bool enabled;
    const char *help; // the file's error, or null
};

void describe(int slot, bool save, slot_row *row)
{
    const fe_slot_info &info = fe_app.slots[slot];
    if (slot == 0)
        std::snprintf(row->name, sizeof row->name, "Autosave");
    else
        std::snprintf(row->name, sizeof row->name, "Slot %d", slot);
    std::snprintf(row->label, sizeof row->label, "%s%s", row->name, slot != 0 && slot == fe_app.slot ? "  *" : "");
    if (!info.exists)
        std::snprintf(row->value, sizeof row->value, "Empty");
    else if (!info.valid)
        std::snprintf(row->value, sizeof row->value, "Unusable");
    else if (!fe_format_saved_time(info.saved_time, row->value, sizeof row->value))
        std::snprintf(row->value, sizeof row->value, "unknown time");
    row->enabled = save || (info.exists && info.valid);
    row->help = info.exists && !info.valid ? info.error : nullptr;
}

void load(int slot, const slot_row &row)
{
    if (fe_app.running) {
        fe_confirm(FE_CONFIRM_LOAD_SLOT, slot, "Load %s? Unsaved progress will be lost.", row.name);
        return;
    }
    if (!fe_state_load_slot(slot))
        return;
    if (slot != 0)
        fe_app.slot = slot;
    if (fe_app.running)
        fe_game_resume();
}

void save(int slot, const slot_row &row)
{
    if (fe_app.slots[slot].exists) {
        fe_confirm(FE_CONFIRM_OVERWRITE_SLOT, slot, "Overwrite slot %d (saved %s)?", slot, row.value);
        return;
    }
    fe_state_save_slot(slot);
    fe_app.slot = slot;
    fe_slots_scan();
    fe_menu_pop();
    // Saving from the pause menu goes straight back to the game.
    if (fe_app.menu_open && fe_app.menu.depth > 0 && fe_menu_top() == FE_MENU_PAUSE)
        fe_game_resume();
}

// The highlighted slot's picture right of the list, with its time and frame
// count (or its error) below.
void draw_preview(int slot)
{
    SDL_Renderer *r = fe_app.renderer;
    const fe_slot_info &info = fe_app.slots[slot];
    int U = fe_app.ui_unit, out_w = fe_app.output_w, out_h = fe_app.output_h;
    int l = out_w * 52 / 100, o = ui(150);
    int room_w = out_w - ui(60) - l, room_h = out_h - ui(160) - o;
    if (room_w <= 0 || room_h <= 0)
        return;
    int w = 0, h = 0;
    fe_preview_size(room_w, room_h, &w, &h);
    fe_fill_rounded_rect(r, l - ui(8), o - ui(8), w + ui(16), h + ui(16), U / 10, 0xff2e221e);
    bool valid = info.exists && info.valid;
    if (valid && info.thumb) {
        fe_preview_copy(info.thumb, l, o, w, h);
    } else {
        fe_fill_rect(r, l, o, w, h, 0xff120c0a);
        fe_draw_text(r, info.exists ? "Unusable" : "Empty", l + w / 2, o + h / 2 - ui(16), ui(28), 0xff8c7e78, 1);
    }
    if (valid) {
        char when[64], line[128];
        if (!fe_format_saved_time(info.saved_time, when, sizeof when))
            std::snprintf(when, sizeof when, "unknown time");
        std::snprintf(line, sizeof line, "%s   -   %u frames played", when, info.frames);
        fe_draw_text(r, line, l, o + h + U / 5, U / 5, 0xffcec2be, 0);
    } else if (info.exists) {
        fe_draw_text(r, info.error, l, o + h + U / 5, ui(18), 0xff78a0ff, 0);
    }
}

} // namespace

void fe_menu_slots(int save_flag)
{
    bool saving = save_flag != 0;
    int id = saving ? FE_MENU_SAVE_SLOTS : FE_MENU_LOAD_SLOTS;
    int first = saving ? 1 : 0;
    if (fe_app.slots_dirty)
        fe_slots_scan();
    fe_menu_header(saving ? "Save State" : "Load State", "Thumbnails show the moment each slot was saved");
    int chosen = -1;
    for (int slot = first; slot <= LAST_SLOT; slot++) {
        slot_row row;
        describe(slot, saving, &row);
        if (fe_menu_item(row.label, row.value, row.enabled, nullptr, row.help))
            chosen = slot;
    }
    fe_menu_footer();

    // Beneath a dialog (an overwrite or delete question) the screen is drawn
    // with no navigation, so it shows its preview but never acts.
    int cursor = std::clamp(fe_app.menu.cursor[id], 0, LAST_SLOT - first);
    int highlighted = first + cursor;
    draw_preview(highlighted);
    if (fe_menu_top() != id)
        return;

    if (chosen >= 0) {
        slot_row row;
        describe(chosen, saving, &row);
        if (saving)
            save(chosen, row);
        else
            load(chosen, row);
    } else if (fe_app.nav.action == 2 && highlighted != 0 && fe_app.slots[highlighted].exists) {
        // The autosave is the game's own; only the numbered slots are deleted here.
        fe_confirm(FE_CONFIRM_DELETE_SLOT, highlighted, "Delete slot %d?", highlighted);
    } else if (fe_app.nav.back) {
        fe_menu_pop();
    }
}
