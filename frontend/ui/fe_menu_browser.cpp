// The ROM browser: one folder at a time (or, above the root, the list of
// places), from which the user picks a set for the version being configured:
// a zip archive, another game file, or a folder holding an unzipped set. The
// choice goes to fe_rom_choose, which checks it and loads or stores it.
//
// The browser takes paths apart itself, with "/" as the only separator: on
// this system a "\" is an ordinary character of a name, and a folder whose
// name holds one must still be entered and left correctly.
#include "frontend/fe_rom.h"
#include "frontend/fe_settings.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_screens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t EXTENSIONS_MAX = 127;

// The parent of a folder: the path cut at its last "/" (trailing ones
// aside); "/" for a folder directly under the root; "" when there is none.
void parent_folder(const char *path, char *out, size_t size)
{
    size_t n = std::strlen(path);
    while (n > 1 && path[n - 1] == '/')
        n--;
    size_t cut = n;
    for (size_t i = 0; i < n; i++)
        if (path[i] == '/')
            cut = i;
    if (cut == n)
        n = 0;
    else
        n = cut == 0 ? 1 : cut;
    std::snprintf(out, size, "%.*s", int(n), path);
}

// folder + "/" + name (no second "/"); false when the result would be cut,
// which would name some other file.
bool join(char *out, size_t size, const char *folder, const char *name)
{
    size_t n = std::strlen(folder);
    const char *separator = n > 0 && folder[n - 1] == '/' ? "" : "/";
    int written = std::snprintf(out, size, "%s%s%s", folder, separator, name);
    return written >= 0 && size_t(written) < size;
}

bool ends_with_nocase(const char *name, const char *suffix, size_t suffix_len)
{
    size_t n = std::strlen(name);
    return suffix_len > 0 && n >= suffix_len && strncasecmp(name + n - suffix_len, suffix, suffix_len) == 0;
}

// A zip archive, or a name ending in one of the adapter's extensions
// (";"-separated). An empty item of the list would match every name, so it
// matches none.
bool is_game_file(const char *name, const char *extensions)
{
    if (ends_with_nocase(name, ".zip", 4))
        return true;
    if (!extensions)
        return false;
    char list[EXTENSIONS_MAX + 1];
    std::snprintf(list, sizeof list, "%s", extensions);
    for (const char *p = list;;) {
        const char *end = std::strchr(p, ';');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        if (ends_with_nocase(name, p, n))
            return true;
        if (!end)
            return false;
        p = end + 1;
    }
}

// The version being configured: the descriptor's own record of another
// version, else the current adapter with its profile overrides.
const fe_adapter *browse_adapter()
{
    const fe_descriptor *descriptor = fe_app.descriptor;
    int v = fe_app.browse_version;
    if (descriptor && descriptor->adapters && v != fe_app.version && v >= 0 && v < descriptor->adapter_count &&
        v < FE_MAX_VERSIONS)
        return &descriptor->adapters[v];
    return fe_app.adapter;
}

void free_listing()
{
    fe_browser &browser = fe_app.browser;
    std::free(browser.entries);
    browser.entries = nullptr;
    browser.count = 0;
    browser.places = 0;
}

void cursor_to_top()
{
    fe_app.menu.cursor[FE_MENU_ROM_BROWSER] = 0;
    fe_app.menu.scroll[FE_MENU_ROM_BROWSER] = 0;
}

void load_folder(const char *folder)
{
    char path[FE_MAX_PATH];
    std::snprintf(path, sizeof path, "%s", folder); // folder may be browse_dir itself
    free_listing();
    std::snprintf(fe_app.browse_dir, sizeof fe_app.browse_dir, "%s", path);
    fe_browser &browser = fe_app.browser;
    int count = fe_list_dir(path, &browser.entries);
    if (count < 0) {
        // An empty listing rather than none: "nothing listed" would send the
        // next frame back to this folder and report it again, every frame.
        browser.entries = static_cast<fe_dir_entry *>(std::calloc(1, sizeof(fe_dir_entry)));
        browser.count = 0;
        fe_toast("Cannot open %s", path);
    } else {
        browser.count = count;
    }
    cursor_to_top();
}

void show_places()
{
    free_listing();
    fe_browser &browser = fe_app.browser;
    browser.places = 1;
    int count = fe_list_places(&browser.entries);
    browser.count = count < 0 ? 0 : count;
    cursor_to_top();
}

// Where a fresh browser opens: the last folder shown, else the folder of the
// loaded set, else the home folder; above the root when there is no home.
void open_start_folder()
{
    const char *last = fe_app.browse_dir;
    if (last[0] && fe_is_dir(last)) {
        load_folder(last);
        return;
    }
    char start[FE_MAX_PATH] = "";
    if (fe_app.rom_path[0])
        parent_folder(fe_app.rom_path, start, sizeof start);
    if (!start[0] || !fe_is_dir(start)) {
        if (!fe_home_dir(start, sizeof start)) {
            show_places();
            return;
        }
    }
    load_folder(start);
}

void go_up()
{
    if (fe_app.browser.places)
        return;
    char parent[FE_MAX_PATH];
    parent_folder(fe_app.browse_dir, parent, sizeof parent);
    if (parent[0] && std::strcmp(parent, fe_app.browse_dir) != 0)
        load_folder(parent);
    else
        show_places();
}

const char *show_value(const fe_adapter *adapter)
{
    if (fe_app.browser.show_all)
        return "All files";
    return adapter && adapter->rom_extensions ? "Game files" : "ZIP archives";
}

// Opens a listed folder or hands a listed file to the ROM choice.
void open_entry(const fe_dir_entry &entry)
{
    char path[FE_MAX_PATH];
    if (fe_app.browser.places) {
        std::snprintf(path, sizeof path, "%s", entry.name);
    } else if (!join(path, sizeof path, fe_app.browse_dir, entry.name)) {
        fe_toast("The path of %s is too long", entry.name);
        return;
    }
    if (entry.is_dir)
        load_folder(path);
    else
        fe_rom_choose(path);
}

} // namespace

void fe_menu_rom_browser()
{
    fe_browser &browser = fe_app.browser;
    const fe_adapter *adapter = browse_adapter();
    if (!browser.entries && !browser.places)
        open_start_folder();

    char title[160] = "ROM Selection";
    if (fe_app.descriptor)
        std::snprintf(title, sizeof title, "ROM: %s", adapter && adapter->title ? adapter->title : "");
    fe_menu_header(title, browser.places ? "Drives and locations" : fe_app.browse_dir);

    bool acted = false;
    if (fe_menu_item(browser.places ? "(locations)" : ".. (parent folder)", nullptr, true, nullptr,
                     "Go up one level.")) {
        go_up();
        acted = true;
    }

    const char *hint = adapter && adapter->rom_hint ? adapter->rom_hint : "";
    if (!acted && !browser.places) {
        char hinted[FE_MAX_PATH];
        if (hint[0] && join(hinted, sizeof hinted, fe_app.browse_dir, hint) && fe_is_file(hinted) &&
            fe_menu_item("Use this folder's ROM", hint, true, nullptr, hinted)) {
            fe_rom_choose(hinted);
            acted = true;
        }
        if (!acted && fe_menu_item("Use this folder", "unzipped set", true, nullptr,
                                   "Use the ROM files in this folder (an unzipped ROM set).")) {
            char folder[FE_MAX_PATH];
            std::snprintf(folder, sizeof folder, "%s", fe_app.browse_dir);
            fe_rom_choose(folder);
            acted = true;
        }
    }

    if (!acted && fe_menu_item("Show", show_value(adapter), true, nullptr,
                               "Toggle between the game's file types and every file."))
        browser.show_all = !browser.show_all;

    const char *extensions = adapter ? adapter->rom_extensions : nullptr;
    for (int i = 0; !acted && browser.entries && i < browser.count; i++) {
        const fe_dir_entry &entry = browser.entries[i];
        char label[sizeof entry.name + 1];
        const char *value;
        if (entry.is_dir) {
            size_t n = std::strlen(entry.name);
            bool slash = n > 0 && entry.name[n - 1] == '/'; // the root among the places
            std::snprintf(label, sizeof label, "%s%s", entry.name, slash ? "" : "/");
            value = "folder";
        } else {
            bool game = is_game_file(entry.name, extensions);
            if (!game && !browser.show_all)
                continue;
            std::snprintf(label, sizeof label, "%s", entry.name);
            value = std::strcmp(entry.name, hint) == 0 ? "expected name" : game ? "zip" : "";
        }
        if (fe_menu_item(label, value, true, nullptr, nullptr)) {
            // The entry is copied first: opening it frees the listing.
            fe_dir_entry chosen = entry;
            open_entry(chosen);
            acted = true;
        }
    }

    fe_menu_footer();
    if (fe_app.nav.back && fe_menu_top() == FE_MENU_ROM_BROWSER) {
        free_listing();
        fe_settings_save();
        fe_menu_pop();
    }
}
