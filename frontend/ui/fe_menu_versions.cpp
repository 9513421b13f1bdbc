// The versions a descriptor hosts: the status of each one's ROM set, the
// screen that picks the version Start Game and Continue use (with a card for
// the highlighted one), and the screen that sets each version's ROM set
// through the browser. Without a descriptor neither screen is reachable.
#include "frontend/fe_profile.h"
#include "frontend/fe_rom.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Colours are 0xAARRGGBB; with_alpha replaces the top byte.
constexpr uint32_t CARD_BACKGROUND = 0xff241916;
constexpr uint32_t CARD_TITLE = 0xfffaf7f6;
constexpr uint32_t CARD_DIM = 0xffbeb0aa;
constexpr uint32_t CARD_BODY = 0xffd6ccc8;

// What each ROM status is called where it shows, by fe_rom_status.
struct status_names {
    const char *list_value; // the versions screen
    const char *card_label;
    uint32_t colour;
};

// Indexed by ROM status. The first entry doubles as the fallback for any status outside the known
// range.
const status_names statuses[] = {
    {"ROM not usable", "Game files not usable", 0xff78a0ff}, // unknown: shown as not usable
    {"ready", "Game files ready", 0xff96d66e},
    {"ROM not set", "Game files not set", 0xff78a0ff},
    {"ROM not usable", "Game files not usable", 0xff78a0ff},
    {"not playable", "Not playable yet", 0xffbeb0aa},
};

const status_names &names_of(int status)
{
    // Statuses outside FE_ROM_READY..FE_ROM_NOT_PLAYABLE use statuses[0], shown as not usable.
    return status >= FE_ROM_READY && status <= FE_ROM_NOT_PLAYABLE ? statuses[status] : statuses[0];
}

int version_count()
{
    const fe_descriptor *descriptor = fe_app.descriptor;
    if (!descriptor || !descriptor->adapters)
        return 0;
    // 0 without a descriptor or adapter list. The count is capped at FE_MAX_VERSIONS, and every
    // per-version loop here uses it as its bound.
    return std::clamp(descriptor->adapter_count, 0, FE_MAX_VERSIONS);
}

// There is no check; callers keep v below version_count.
const fe_adapter &version_adapter(int v) { return fe_app.descriptor->adapters[v]; }

const char *text_or_empty(const char *text) { return text ? text : ""; }

// A null or empty reason means the version is playable.
bool unplayable(const fe_adapter &adapter) { return adapter.unplayable_reason && adapter.unplayable_reason[0]; }

// The file name of a path; only "/" separates (a "\" belongs to the name).
const char *file_name(const char *path)
{
    // For example, "/roms/set.zip" gives "set.zip", and a path with no "/" is returned whole.
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool game_running() { return fe_app.running != 0; }

// Loads every version's profile the first time a card is drawn; later edits
// of the files are not read again during this run.
void load_version_profiles()
{
    if (fe_app.version_profiles_loaded)
        return;
    // The flag is set before loading, so a profile that fails is not retried on the next card.
    fe_app.version_profiles_loaded = 1;
    for (int v = 0; v < version_count(); v++) {
        const fe_adapter &adapter = version_adapter(v);
        fe_profile &profile = fe_app.version_profiles[v];
        char path[FE_MAX_PATH];
        // A profile counts only if found and loaded. One whose id is empty is accepted.
        bool ok = fe_profile_find(&adapter, nullptr, path, sizeof path) && fe_profile_load(&profile, path);
        if (ok && profile.id[0] && std::strcmp(profile.id, text_or_empty(adapter.id)) != 0)
            ok = false; // another game's profile
        // A rejected profile is zeroed, which leaves profile.valid false, so the card falls back
        // to the default accent and no credit line.
        if (!ok)
            std::memset(&profile, 0, sizeof profile);
    }
}

uint32_t with_alpha(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFF) | alpha << 24; }

uint32_t thirds(uint32_t c)
{
    // Each colour channel is divided by 3 and alpha made opaque. For example, 0xff96d66e becomes
    // 0xff324724, since 150/3 = 50, 214/3 = 71 and 110/3 = 36.
    return 0xff000000u | ((c >> 16 & 0xFF) / 3) << 16 | ((c >> 8 & 0xFF) / 3) << 8 | (c & 0xFF) / 3;
}

void draw_card(int v)
{
    load_version_profiles();
    SDL_Renderer *r = fe_app.renderer;
    const fe_adapter &adapter = version_adapter(v);
    const fe_profile &profile = fe_app.version_profiles[v];
    int status = fe_app.version_status[v];
    const status_names &names = names_of(status);
    uint32_t c = profile.valid ? fe_accent_by_name(profile.accent) : fe_accent_by_name(nullptr);

    int U = fe_app.ui_unit, out_w = fe_app.output_w, out_h = fe_app.output_h;
    // The card fills the right half of the output, below a top margin.
    int x = out_w / 2, y = U * 150 / 100;
    int w = out_w - out_w / 2 - U * 48 / 100, h = out_h - U * 110 / 100 - y;
    fe_fill_rounded_rect(r, x, y, w, h, U * 14 / 100, CARD_BACKGROUND);
    // A gradient from the dimmed accent to the background covers the upper half, under a thin
    // accent bar at the top edge.
    fe_fill_gradient(r, x, y + U * 14 / 100, w, h / 2, thirds(c), CARD_BACKGROUND);
    fe_fill_rect(r, x, y, w, U * 6 / 100, c);

    int tx = x + U * 32 / 100, room = w - U * 64 / 100;
    // "Maker - Board" style subtitles: the part before " - " is the kicker
    // above the title, the rest the line below it.
    const char *subtitle = text_or_empty(adapter.subtitle);
    char first[96], rest[128] = "";
    if (const char *dash = std::strstr(subtitle, " - ")) {
        // "Maker - Board" gives first "Maker" and rest "Board". Without " - ", all of it goes to
        // first and rest stays empty.
        std::snprintf(first, sizeof first, "%.*s", int(dash - subtitle), subtitle);
        std::snprintf(rest, sizeof rest, "%s", dash + 3);
    } else {
        std::snprintf(first, sizeof first, "%s", subtitle);
    }
    // The kicker is uppercased; only ASCII a-z is changed.
    for (char *p = first; *p; p++)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 'a' + 'A');
    fe_draw_text(r, first, tx, y + U * 34 / 100, U * 18 / 100, c, 0);
    // The returned y places the credit and body lines below however many lines the title wrapped
    // to.
    int cy = fe_draw_text_wrapped(text_or_empty(adapter.title), tx, y + U * 68 / 100, room, U * 36 / 100, U * 44 / 100,
                                  CARD_TITLE, 0);
    if (profile.valid && (profile.manufacturer[0] || profile.year[0])) {
        char credit[160];
        std::snprintf(credit, sizeof credit, "%s%s%s", profile.manufacturer,
                      profile.manufacturer[0] && profile.year[0] ? "  -  " : "", profile.year);
        fe_draw_text(r, credit, tx, cy + U / 25, U / 5, CARD_DIM, 0);
        cy += U * 34 / 100;
    }
    // Unplayable versions omit the subtitle remainder. Their reason is drawn under the pill
    // instead.
    if (status != FE_ROM_NOT_PLAYABLE)
        cy = fe_draw_text_wrapped(rest, tx, cy + U * 14 / 100, room, U / 5, U * 28 / 100, CARD_BODY, 0);

    int pill_y = cy + U * 22 / 100, pill_h = U * 36 / 100, label_size = U * 18 / 100;
    // The pill is the label's width plus padding, tinted with the status colour at low alpha.
    int pill_w = fe_text_width(names.card_label, label_size) + U * 28 / 100;
    fe_fill_rounded_rect(r, tx, pill_y, pill_w, pill_h, U * 18 / 100, with_alpha(names.colour, 0x28));
    fe_draw_text(r, names.card_label, tx + U * 14 / 100, pill_y + (pill_h - fe_line_height(label_size)) / 2, label_size,
                 names.colour, 0);

    int note_y = cy + U * 80 / 100;
    if (status == FE_ROM_NOT_PLAYABLE) {
        fe_draw_text_wrapped(text_or_empty(adapter.unplayable_reason), tx, note_y, room, label_size, U * 26 / 100,
                             CARD_DIM, 0);
        return;
    }
    char note[64] = "Never played";
    // A zero last_played reads "Never played". Otherwise the value is a time_t shown in local
    // time, and a conversion or formatting failure gives "unknown".
    if (int64_t played = fe_app.last_played[v]) {
        std::time_t t = std::time_t(played);
        struct tm local;
        char stamp[32];
        if (localtime_r(&t, &local) && std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local) > 0)
            std::snprintf(note, sizeof note, "Last played %s", stamp);
        else
            std::snprintf(note, sizeof note, "Last played: unknown");
    }
    fe_draw_text(r, note, tx, note_y, label_size, CARD_DIM, 0);
}

// The value of a version's row on the versions screen.
const char *version_value(int v)
{
    int status = fe_app.version_status[v];
    // Not playable takes precedence even for the selected version.
    if (status == FE_ROM_NOT_PLAYABLE)
        return names_of(status).list_value;
    // The selected version's row says whether its ROM is actually loaded.
    if (v == fe_app.version)
        return fe_app.rom_loaded ? "selected" : "selected - no ROM";
    return names_of(status).list_value;
}

void version_help(int v, char *out, size_t size)
{
    const char *subtitle = text_or_empty(version_adapter(v).subtitle);
    int status = fe_app.version_status[v];
    if (status == FE_ROM_NOT_PLAYABLE) {
        std::snprintf(out, size, "%s", subtitle);
        return;
    }
    // A ready version's help shows its ROM path; any other status shows its status text, joined to
    // the subtitle when there is one.
    const char *detail = status == FE_ROM_READY ? fe_app.rom_paths[v] : fe_app.version_status_text[v];
    std::snprintf(out, size, "%s%s%s", subtitle, subtitle[0] ? ":  " : "", detail);
}

void open_browser_for(int v)
{
    fe_app.browse_version = v;
    fe_menu_push(FE_MENU_ROM_BROWSER);
}

void choose_version(int v)
{
    const char *title = text_or_empty(version_adapter(v).title);
    int status = fe_app.version_status[v];
    // The cases are tried in order: unplayable, already selected (just close), ready with a game
    // running (confirm first), ready (switch now), otherwise pick a ROM set.
    if (status == FE_ROM_NOT_PLAYABLE) {
        fe_toast("%s is not playable yet", title);
    } else if (v == fe_app.version) {
        fe_menu_pop();
    } else if (status == FE_ROM_READY && game_running()) {
        // The confirmation wording depends on whether the autosave_menu setting is on.
        if (fe_app.settings.autosave_menu)
            fe_confirm(FE_CONFIRM_SWITCH_VERSION, v, "Switch to %s? This game ends and is autosaved first.", title);
        else
            fe_confirm(FE_CONFIRM_SWITCH_VERSION, v, "Switch to %s? Unsaved progress in this game will be lost.",
                       title);
    } else if (status == FE_ROM_READY) {
        fe_version_switch(v);
        // After a switch, the main menu's cursor and scroll start at the top, and the stack holds
        // only the main screen.
        fe_app.menu.cursor[FE_MENU_MAIN] = 0;
        fe_app.menu.scroll[FE_MENU_MAIN] = 0;
        fe_menu_reset_to(FE_MENU_MAIN);
    } else {
        // A version whose ROM set is unset or unusable goes to the browser for that version.
        open_browser_for(v);
        fe_toast("Pick the ROM set for %s", title);
    }
}

} // namespace

void fe_versions_refresh()
{
    int count = version_count();
    if (count == 0)
        return;
    int selected = fe_app.version;
    // The selected version's stored path is first synced from the current rom_path.
    if (selected >= 0 && selected < count)
        std::snprintf(fe_app.rom_paths[selected], sizeof fe_app.rom_paths[selected], "%s", fe_app.rom_path);
    for (int v = 0; v < count; v++) {
        const fe_adapter &adapter = version_adapter(v);
        const char *path = fe_app.rom_paths[v];
        int &status = fe_app.version_status[v];
        char *text = fe_app.version_status_text[v];
        size_t text_size = sizeof fe_app.version_status_text[v];
        // The text is cleared on each refresh, so a ready version has none.
        text[0] = 0;
        if (unplayable(adapter)) {
            status = FE_ROM_NOT_PLAYABLE;
            std::snprintf(text, text_size, "%s", adapter.unplayable_reason);
        } else if (!path[0]) {
            status = FE_ROM_NOT_SET;
            std::snprintf(text, text_size, "No ROM set configured (expected %s).", text_or_empty(adapter.rom_hint));
        } else if (v == selected && fe_app.rom_loaded) {
            status = FE_ROM_READY;
        } else {
            char message[300] = "";
            // A version without check_rom counts as not usable, with an empty message.
            bool ok = adapter.check_rom && adapter.check_rom(path, message, sizeof message);
            // The last byte is forced to 0 in case check_rom filled the whole buffer.
            message[sizeof message - 1] = 0;
            status = ok ? FE_ROM_READY : FE_ROM_NOT_USABLE;
            if (!ok)
                std::snprintf(text, text_size, "%s", message);
        }
    }
}

void fe_menu_versions()
{
    const fe_descriptor *descriptor = fe_app.descriptor;
    const char *menu_title = descriptor ? descriptor->version_menu_title : nullptr;
    const char *subtitle = game_running() ? "Switching ends the game in progress"
                           : menu_title   ? "Start Game and Continue use the selected game"
                                          : "Start Game and Continue use the selected version";
    fe_menu_header(menu_title ? menu_title : "Select Version", subtitle);

    int count = version_count();
    bool acted = false;
    // The loop stops at the first activated row, so at most one version is acted on per frame and
    // later rows are not submitted that frame.
    for (int v = 0; v < count && !acted; v++) {
        char help[FE_MAX_PATH + 200];
        version_help(v, help, sizeof help);
        if (fe_menu_item(text_or_empty(version_adapter(v).title), version_value(v), true, nullptr, help)) {
            choose_version(v);
            acted = true;
        }
    }
    // Save State First is offered only while a game runs and save states are supported.
    bool save_first = game_running() && fe_app.features[FE_FEATURE_SAVE_STATES];
    if (!acted && save_first &&
        fe_menu_item("Save State First", nullptr, true, nullptr, "Save this game to a slot before switching.")) {
        fe_app.slots_dirty = 1;
        fe_menu_push(FE_MENU_SAVE_SLOTS);
        acted = true;
    }
    fe_menu_footer();
    int cursor = fe_app.menu.cursor[FE_MENU_VERSIONS];
    // The card is drawn only when nothing acted and the cursor is on a version row, not on Save
    // State First.
    if (!acted && cursor >= 0 && cursor < count)
        draw_card(cursor);
    // Back pops only if this screen is still on top; choosing a version may already have popped,
    // pushed or reset the stack.
    if (fe_app.nav.back && fe_menu_top() == FE_MENU_VERSIONS)
        fe_menu_pop();
}

void fe_menu_rom_config()
{
    const fe_descriptor *descriptor = fe_app.descriptor;
    // With a version_noun, the header speaks of games and game files instead of versions and ROM
    // sets.
    fe_menu_header("ROM Configuration",
                   descriptor && descriptor->version_noun
                       ? "Each game needs its own game files; any configured game runs on its own"
                       : "Each version needs its own ROM set; any configured version runs on its own");
    int count = version_count();
    for (int v = 0; v < count; v++) {
        const char *title = text_or_empty(version_adapter(v).title);
        int status = fe_app.version_status[v];
        const char *path = fe_app.rom_paths[v];
        char value[300];
        if (status == FE_ROM_NOT_PLAYABLE)
            std::snprintf(value, sizeof value, "not playable");
        else
            std::snprintf(value, sizeof value, "%s%s", path[0] ? file_name(path) : "not set",
                          status == FE_ROM_NOT_USABLE ? "  (not usable)" : "");
        const char *help = status == FE_ROM_READY ? path : fe_app.version_status_text[v];
        if (!fe_menu_item(title, value, true, nullptr, help))
            continue;
        if (status == FE_ROM_NOT_PLAYABLE) {
            // An unplayable row only shows a toast and the loop goes on. A playable row opens the
            // browser and ends the loop.
            fe_toast("%s is not playable yet", title);
        } else {
            open_browser_for(v);
            break;
        }
    }
    fe_menu_footer();
    // As on the versions screen, back pops only while this screen is on top.
    if (fe_app.nav.back && fe_menu_top() == FE_MENU_ROM_CONFIG)
        fe_menu_pop();
}
