// The gameplay screen (the cabinet's DIP switches), the list of overlay
// gadgets and the editor of one gadget. Changes land in fe_app.settings at
// once; leaving a screen with Back writes settings.ini.
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_settings.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_screens.h"

#include <algorithm>
#include <cstdio>

namespace {

void leave_on_back(int id)
{
    if (fe_app.nav.back && fe_menu_top() == id) {
        fe_settings_save();
        fe_menu_pop();
    }
}

// ---------------------------------------------------------------------------
// DIP switches

// The usable choices of a definition: none when its word lies outside the
// DIP words the frontend keeps, at most the record's capacity otherwise.
int dip_choices(const fe_dip_def &def)
{
    if (def.word < 0 || def.word >= FE_DIP_WORDS)
        return 0;
    return std::clamp(def.choice_count, 0, FE_DIP_CHOICES_MAX);
}

uint16_t &dip_word(const fe_dip_def &def) { return fe_app.settings.dip_words[def.word]; }

// Writes value into the definition's bits only; a value with stray bits
// never reaches the neighbouring switches of the word.
void dip_store(const fe_dip_def &def, uint16_t value)
{
    uint16_t &word = dip_word(def);
    word = uint16_t((word & ~def.mask) | (value & def.mask));
}

// The last choice whose bits equal the word's, else the first. Choices are
// compared as they would be stored, so a choice just stepped to is found.
int dip_current(const fe_dip_def &def, int choices)
{
    uint16_t bits = dip_word(def) & def.mask;
    int current = 0;
    for (int c = 0; c < choices; c++)
        if ((def.choices[c].value & def.mask) == bits)
            current = c;
    return current;
}

const char *text_or_empty(const char *text) { return text ? text : ""; }

// ---------------------------------------------------------------------------
// Gadgets

// The last gadget index the adapter shows, or -1 for none: the built-in ones
// follow gadget_count as far as -2, the adapter's own as far as it has them.
int last_gadget()
{
    const fe_adapter *adapter = fe_app.adapter;
    int count = adapter ? adapter->gadget_count : 0;
    if (count < -2)
        return -1;
    if (count > 0 && (!adapter || !adapter->gadgets))
        count = 0;
    return std::min(count + 2, FE_GADGET_COUNT - 1);
}

const char *gadget_label(int g)
{
    if (g < FE_BUILTIN_GADGETS)
        return fe_builtin_gadget_labels[g];
    const fe_gadget_def &def = fe_app.adapter->gadgets[g - FE_BUILTIN_GADGETS];
    return def.label ? def.label : text_or_empty(def.key);
}

// A hand-edited negative position or size is shown as what the overlay
// makes of it: a gadget in the top-left corner at the large size. Stepping
// starts from that shown value.
int position_index(int position) { return position < 0 ? 0 : position % 6; }
int size_index(int size) { return size < 0 ? 2 : size % 3; }

const char *const size_names[3] = {"Small", "Medium", "Large"};

int cycle(int index, int count, int direction) { return ((index + direction) % count + count) % count; }

// The editor's rows, each a value, a step and a help text.
struct editor_row {
    const char *label;
    void (*value)(const fe_gadget_config &config, char *out, size_t size);
    void (*step)(fe_gadget_config &config, int direction);
    const char *help;
};

const editor_row editor_rows[] = {
    {"Enabled",
     [](const fe_gadget_config &c, char *out, size_t size) {
         std::snprintf(out, size, "%s", c.enabled ? "On" : "Off");
     },
     [](fe_gadget_config &c, int) { c.enabled = !c.enabled; }, nullptr},
    {"Position",
     [](const fe_gadget_config &c, char *out, size_t size) {
         std::snprintf(out, size, "%s", fe_gadget_position_names[position_index(c.position)]);
     },
     [](fe_gadget_config &c, int d) { c.position = cycle(position_index(c.position), 6, d); }, nullptr},
    {"Size",
     [](const fe_gadget_config &c, char *out, size_t size) {
         std::snprintf(out, size, "%s", size_names[size_index(c.size)]);
     },
     [](fe_gadget_config &c, int d) { c.size = cycle(size_index(c.size), 3, d); }, nullptr},
    {"Offset X", [](const fe_gadget_config &c, char *out, size_t size) { std::snprintf(out, size, "%+d", c.offset_x); },
     [](fe_gadget_config &c, int d) {
         c.offset_x = std::clamp(c.offset_x + 8 * d, -FE_GADGET_OFFSET_X_MAX, FE_GADGET_OFFSET_X_MAX);
     },
     "Fine horizontal adjustment in UI pixels."},
    {"Offset Y", [](const fe_gadget_config &c, char *out, size_t size) { std::snprintf(out, size, "%+d", c.offset_y); },
     [](fe_gadget_config &c, int d) {
         c.offset_y = std::clamp(c.offset_y + 8 * d, -FE_GADGET_OFFSET_Y_MAX, FE_GADGET_OFFSET_Y_MAX);
     },
     nullptr},
};

} // namespace

void fe_menu_gameplay()
{
    fe_menu_header("Gameplay", "Cabinet DIP switches - applied when the game is next started or restarted");
    const fe_adapter *adapter = fe_app.adapter;
    int dip_count = adapter && adapter->dips ? std::max(0, adapter->dip_count) : 0;
    for (int i = 0; i < dip_count; i++) {
        const fe_dip_def &def = adapter->dips[i];
        int choices = dip_choices(def);
        // A definition without choices has nothing to show or step through.
        int current = choices > 0 ? dip_current(def, choices) : 0;
        const char *value = choices > 0 ? text_or_empty(def.choices[current].label) : nullptr;
        int delta = 0;
        bool accepted = fe_menu_item(text_or_empty(def.label), value, choices > 0, &delta, nullptr);
        int direction = accepted ? 1 : delta;
        if (direction != 0 && choices > 0)
            dip_store(def, def.choices[cycle(current, choices, direction)].value);
    }
    if (fe_menu_item("Restore Defaults", nullptr, true, nullptr, nullptr)) {
        for (int i = 0; i < dip_count; i++) {
            const fe_dip_def &def = adapter->dips[i];
            if (def.word >= 0 && def.word < FE_DIP_WORDS)
                dip_store(def, def.default_value);
        }
    }
    if (fe_app.running && fe_menu_item("Restart Now to Apply", nullptr, true, nullptr, nullptr))
        fe_confirm(FE_CONFIRM_RESTART, 0,
                   "Restart the game with the new switch settings? Unsaved progress will be lost.");
    fe_menu_footer();
    leave_on_back(FE_MENU_GAMEPLAY);
}

void fe_menu_gadgets()
{
    fe_menu_header("Gadgets", "Enter: position and size");
    int last = last_gadget();
    for (int g = 0; g <= last; g++) {
        fe_gadget_config &config = fe_app.settings.gadgets[g];
        char value[64];
        if (config.enabled)
            std::snprintf(value, sizeof value, "On  -  %s", fe_gadget_position_names[position_index(config.position)]);
        else
            std::snprintf(value, sizeof value, "Off");
        const char *help = g == FE_GADGET_INPUT_DISPLAY ? "Shows the inputs sent to the board each frame."
                           : g >= FE_BUILTIN_GADGETS    ? "Read from the game's verified RAM layout."
                                                        : nullptr;
        int delta = 0;
        if (fe_menu_item(gadget_label(g), value, true, &delta, help)) {
            fe_app.gadget_edit = g;
            fe_menu_push(FE_MENU_GADGET_EDITOR);
        } else if (delta != 0) {
            config.enabled = !config.enabled;
        }
    }
    fe_menu_footer();
    leave_on_back(FE_MENU_GADGETS);
}

void fe_menu_gadget_editor()
{
    int g = fe_app.gadget_edit;
    if (g < 0 || g > last_gadget()) {
        // The gadget went away with a version switch: nothing left to edit.
        if (fe_menu_top() == FE_MENU_GADGET_EDITOR)
            fe_menu_pop();
        return;
    }
    fe_menu_header(gadget_label(g), nullptr);
    fe_gadget_config &config = fe_app.settings.gadgets[g];
    for (const editor_row &row : editor_rows) {
        char value[32];
        row.value(config, value, sizeof value);
        int delta = 0;
        bool accepted = fe_menu_item(row.label, value, true, &delta, row.help);
        int direction = accepted ? 1 : delta;
        if (direction != 0)
            row.step(config, direction);
    }
    fe_menu_footer();
    leave_on_back(FE_MENU_GADGET_EDITOR);
}
