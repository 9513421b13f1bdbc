// fe-gallery: draws the frontend's own screens on SDL's software renderer and
// writes each as a PNG file, at 1280 x 720, 1920 x 1080 and 800 x 600. The
// screens are the program's; the state they show is set up by each case.
//
//   fe-gallery OUTPUT_FOLDER
//
// The cases: the menu kit (rows, values, a highlighted step value, a disabled
// row, shortening, the scroll bar and the help line), the pause menu over the
// dimmed picture with a toast, the confirm dialog over it, the message box,
// key capture, the game scene with gadgets and status overlays on each border,
// the main menu without a ROM, ready and over a running game, the pause menu
// of a movie, About, the save and load slot screens, the controls, hotkeys,
// player-controller, display and audio screens, the extras, gameplay, gadget
// and gadget editor screens, the ROM browser on a scratch folder and above the
// root, the version screens with their cards, and a font specimen.
#include "app/app.h"
#include "frontend/fe_app.h"
#include "frontend/fe_hotkeys.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_png.h"
#include "frontend/fe_settings.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_draw.h"
#include "frontend/ui/fe_menu.h"
#include "frontend/ui/fe_present.h"
#include "frontend/ui/fe_preview.h"
#include "frontend/ui/fe_screens.h"

#include <SDL.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The time the menus see: fixed, so that every header has faded in and the
// toasts still show.
constexpr uint64_t CLOCK = 1000000000;

// Installed as fe_seams.counter by reset_app, so every read of the counter returns CLOCK and each
// case draws the same frame on every run.
uint64_t gallery_clock() { return CLOCK; }

// fe_app as a fresh start leaves it before the case sets its state up.
void reset_app()
{
    // Zeroing drops every pointer the last case left in fe_app, so main destroys that case's
    // textures and frees its browser list before the next reset.
    std::memset(&fe_app, 0, sizeof fe_app);
    std::memset(&fe_recorder, 0, sizeof fe_recorder);
    fe_seams.counter = gallery_clock;
    fe_app.perf_freq = 1000000;
    fe_app.slot = 1;
    // -1 leaves the highlight unplaced; settle writes the same value before every draw pass.
    fe_app.menu.highlight_y = -1;
    // fe_app.hotkeys was zeroed by the memset above, so the defaults are restored for every case;
    // the hotkeys case then edits two entries on top of them.
    fe_hotkeys_defaults();
}

// The surface (XRGB8888) as an 8-bit RGB PNG.
bool write_png(const char *path, SDL_Surface *surface)
{
    const int w = surface->w, h = surface->h;
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; y++) {
        // Rows are stepped by pitch, which may be wider than w * 4, so any padding at a row's end
        // is skipped.
        const uint8_t *row = static_cast<const uint8_t *>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        for (int x = 0; x < w; x++) {
            uint32_t p;
            // memcpy avoids an unaligned 32-bit load; the shifts take bits 16-23, 8-15 and 0-7 as
            // R, G and B and drop the top byte, so alpha never reaches the PNG.
            std::memcpy(&p, row + size_t(x) * 4, 4);
            rgb.push_back(uint8_t(p >> 16));
            rgb.push_back(uint8_t(p >> 8));
            rgb.push_back(uint8_t(p));
        }
    }
    // The buffer is w * h * 3 bytes with no row padding, for example 1280 * 720 * 3 = 2764800 at
    // the first size.
    return fe_png_write(path, rgb.data(), w, h);
}

// A game picture to show: colour bars over a grey ramp, with a frame.
SDL_Texture *make_frame(SDL_Renderer *renderer)
{
    // 320 x 240, the width and height demo_adapter reports; streaming access lets
    // SDL_UpdateTexture fill it below.
    SDL_Texture *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 240);
    std::vector<uint32_t> pixels(320 * 240);
    const uint32_t bars[8] = {0xffc0c0c0, 0xffc0c000, 0xff00c0c0, 0xff00c000,
                              0xffc000c0, 0xffc00000, 0xff0000c0, 0xff101010};
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            // Top 160 rows: eight bars 40 pixels wide, so x / 40 runs 0 to 7. Below, a ramp: x =
            // 160 gives 160 * 255 / 319 = 127, repeated into each colour byte by 0x010101.
            uint32_t c = y < 160 ? bars[x / 40] : 0xff000000 | uint32_t(x * 255 / 319) * 0x010101u;
            // A two-pixel white edge on all four sides, drawn over both the bars and the ramp.
            if (x < 2 || y < 2 || x > 317 || y > 237)
                c = 0xffffffff;
            pixels[size_t(y) * 320 + size_t(x)] = c;
        }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 320 * 4);
    // Nearest sampling keeps the bar edges and the white frame hard when the picture is scaled to
    // each output size.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return texture;
}

// Gadget callback: writes its text into the caller's buffer, cut to size by snprintf, and returns
// true.
bool demo_gadget(char *buffer, size_t size)
{
    std::snprintf(buffer, size, "Stage 3  \xC2\xB7  Lap 2");
    return true;
}

const fe_input_def demo_inputs[] = {
    {"p1_up", "P1 Up", 1, 0x1, 82, -1, 11, 0},
    {"p1_down", "P1 Down", 1, 0x2, 81, -1, 12, 0},
    {"p1_left", "P1 Left", 1, 0x4, 80, -1, 13, 0},
    {"p1_right", "P1 Right", 1, 0x8, 79, -1, 14, 0},
    {"p1_button1", "P1 Button 1", 1, 0x10, 29, -1, 0, 0},
    {"p1_button2", "P1 Button 2", 1, 0x20, 27, -1, 1, 0},
    {"p2_up", "P2 Up", 2, 0x100, 12, -1, 11, 0},
    {"p2_button1", "P2 Button 1", 2, 0x1000, 13, -1, 0, 0},
    {"coin1", "Coin 1", 0, 0x10000, 34, -1, 4, 5},
};
// One gadget, matching gadget_count = 1 in demo_adapter.
const fe_gadget_def demo_gadgets[] = {{"stage", "Stage", demo_gadget}};

// Builds a dip definition from value-initialised storage, so fields not set here stay zero;
// choices are copied in the order given and choice_count ends at their number.
fe_dip_def demo_dip(const char *key, const char *label, int word, uint16_t mask, uint16_t default_value,
                    std::initializer_list<fe_dip_choice> choices)
{
    fe_dip_def def{};
    def.key = key;
    def.label = label;
    def.word = word;
    def.mask = mask;
    def.default_value = default_value;
    for (const fe_dip_choice &c : choices)
        def.choices[def.choice_count++] = c;
    return def;
}

// Each switch's choice values lie inside its mask, and the masks sharing word 0 (0x3, 0xC, 0x10)
// or word 1 (0x7, 0x100) never overlap.
const fe_dip_def demo_dips[] = {
    demo_dip("difficulty", "Difficulty", 0, 0x0003, 0x0001, {{"Easy", 0}, {"Normal", 1}, {"Hard", 2}, {"Hardest", 3}}),
    demo_dip("lives", "Lives", 0, 0x000C, 0x0004, {{"2", 0x0}, {"3", 0x4}, {"4", 0x8}, {"5", 0xC}}),
    demo_dip("demo_sounds", "Demo Sounds", 0, 0x0010, 0x0010, {{"Off", 0x00}, {"On", 0x10}}),
    demo_dip("coinage", "Coinage", 1, 0x0007, 0x0000,
             {{"1 Coin 1 Credit", 0}, {"1 Coin 2 Credits", 1}, {"2 Coins 1 Credit", 2}, {"Free Play", 7}}),
    demo_dip("flip", "Flip Screen", 1, 0x0100, 0x0000, {{"Off", 0x000}, {"On", 0x100}}),
};

// The adapter every case starts from; input and dip counts come from std::size, so they follow the
// arrays.
fe_adapter demo_adapter()
{
    fe_adapter a{};
    a.id = "vantor2";
    a.title = "Vantoria II";
    a.subtitle = "Brackwell NB7000-B";
    a.full_title = "Vantoria II";
    a.rom_hint = "vantor2.zip";
    a.width = 320;
    a.height = 240;
    a.aspect = 4.0 / 3.0;
    a.fps = 60.024;
    a.rotation = 3;
    a.audio_rate = 16000;
    a.players = 2;
    a.inputs = demo_inputs;
    a.input_count = int32_t(std::size(demo_inputs));
    a.gadgets = demo_gadgets;
    a.gadget_count = 1;
    a.dips = demo_dips;
    a.dip_count = int32_t(std::size(demo_dips));
    a.dip_words = 2;
    a.rom_extensions = ".bin";
    return a;
}

// Rejects only paths containing candorel, filling error with the message; every other path passes,
// so exactly one version of the collection carries a ROM error.
bool demo_check_rom(const char *path, char *error, size_t size)
{
    if (std::strstr(path, "candorel")) {
        std::snprintf(error, size, "candorel.zip: u12.bin has the wrong checksum (a different revision?).");
        return false;
    }
    return true;
}

// A copy of demo_adapter with its id, titles and hint replaced and demo_check_rom attached;
// inputs, dips and picture size stay the same.
fe_adapter demo_version(const char *id, const char *title, const char *subtitle, const char *hint)
{
    fe_adapter a = demo_adapter();
    a.id = id;
    a.title = title;
    a.subtitle = subtitle;
    a.rom_hint = hint;
    a.check_rom = demo_check_rom;
    return a;
}

// The cases rely on this order: index 2 is the set demo_check_rom rejects and index 3 the one with
// unplayable_reason set.
const fe_adapter demo_versions[] = {
    demo_version("vantor2", "Vantoria II", "Brackwell - Vertical shooter for the NB7000-B board", "vantor2.zip"),
    demo_version("tovel", "Tovel", "Brackwell - Puzzle action, two players", "tovel.zip"),
    demo_version("candorel", "Candorell: Tovel Nachlen", "Brackwell - The sequel to Tovel", "candorel.zip"),
    [] {
        // A lambda, since demo_version has no parameter for unplayable_reason and the array
        // element must be built in place.
        fe_adapter a = demo_version("proto", "Vantoria Prototype", "Location test - 1998", "vproto.zip");
        a.unplayable_reason = "Its sound program has not been dumped yet, so it cannot run.";
        return a;
    }(),
};
// Its version count comes from std::size of demo_versions, which is four.
fe_descriptor demo_collection = {
    "vtq", "Vantoria II and Tovel Recomp", "", demo_versions, int32_t(std::size(demo_versions)), "Game", "Select Game"};

// A scratch folder for the cases that show files: a few sets and folders,
// and a profile for the versions card.
char scratch[64];

// Builds a throwaway tree under /tmp with mkdtemp, which replaces the XXXXXX in scratch with a
// unique name.
void make_scratch()
{
    std::strcpy(scratch, "/tmp/fe-gallery-XXXXXX");
    // On failure the tree is skipped; the mkdir and fopen results below are not checked either.
    if (!mkdtemp(scratch))
        return;
    std::string root = scratch;
    for (const char *folder : {"/roms", "/roms/Arcade", "/roms/Unzipped sets", "/roms/Downloads", "/profiles"})
        mkdir((root + folder).c_str(), 0755);
    // Empty files with a mix of names: lower- and upper-case .zip, a .bin, a .txt and one starting
    // with a dot, for the rom-browser case to list.
    for (const char *file : {"/roms/vantor2.zip", "/roms/tovel.zip", "/roms/candorel.zip",
                             "/roms/Vantoria-II-rev-B.ZIP", "/roms/u12.bin", "/roms/readme.txt", "/roms/.hidden.zip"}) {
        if (FILE *f = std::fopen((root + file).c_str(), "wb"))
            std::fclose(f);
    }
    // The profile for the versions card, named after version 0's id.
    if (FILE *f = std::fopen((root + "/profiles/vantor2.json").c_str(), "wb")) {
        std::fputs(R"({"id": "vantor2", "manufacturer": "Brackwell", "year": "1999", "theme": {"accent": "Amber"}})",
                   f);
        std::fclose(f);
    }
}

void remove_scratch()
{
    // Deletes the whole tree with rm -rf through the shell; scratch[0] is zero only if
    // make_scratch never ran.
    if (scratch[0])
        std::system((std::string("rm -rf ") + scratch).c_str());
}

// Installs the four-version collection with version 0 loaded, gives versions 1 and 2 ROM paths in
// the scratch folder and leaves version 3 without one, then calls fe_versions_refresh on that
// state.
void versions_state()
{
    fe_app.descriptor = &demo_collection;
    // adapter points at a copy held inside fe_app rather than into demo_versions.
    fe_app.adapter_copy = demo_versions[0];
    fe_app.adapter = &fe_app.adapter_copy;
    fe_app.rom_loaded = 1;
    std::snprintf(fe_app.data_dir, sizeof fe_app.data_dir, "%s", scratch);
    std::snprintf(fe_app.rom_path, sizeof fe_app.rom_path, "%s/roms/vantor2.zip", scratch);
    std::snprintf(fe_app.rom_paths[1], sizeof fe_app.rom_paths[1], "%s/roms/tovel.zip", scratch);
    std::snprintf(fe_app.rom_paths[2], sizeof fe_app.rom_paths[2], "%s/roms/candorel.zip", scratch);
    // A last-played time, in seconds, for version 0 only.
    fe_app.last_played[0] = 1718000000;
    fe_versions_refresh();
}

// The defaults main installs before every set_up; descriptor is a mutable global outside fe_app,
// so reset_app never clears it.
const fe_adapter adapter = demo_adapter();
fe_descriptor descriptor = {"vtq", "Vantoria II and Tovel Recomp", "", &adapter, 1, "Game", "Select Game"};

// The kit's parts on one screen, drawn over the menu background in place of
// the screen on top.
void kit_screen(SDL_Renderer *r, int w, int h)
{
    fe_app.output_w = w;
    fe_app.output_h = h;
    // At least 45, otherwise the smaller of the two ratios: 1280 x 720 gives min(100, 94) = 94,
    // 1920 x 1080 gives min(150, 142) = 142, 800 x 600 gives min(62, 78) = 62.
    fe_app.ui_unit = std::max(45, std::min(w * 100 / 1280, h * 100 / 760));
    fe_fill_gradient(r, 0, 0, w, h, 0xff211714, 0xff0c0807);
    // A strip ui_unit * 3 / 100 high, 2 pixels at 1280 x 720, in the accent's RGB with the top
    // byte replaced by an alpha of 200.
    fe_fill_rect(r, 0, 0, w, fe_app.ui_unit * 3 / 100, (fe_accent_colour() & 0xFFFFFF) | 200u << 24);
    fe_menu_header("Display", "Scaling, filtering, CRT effects, colour and borders");
    int delta;
    fe_menu_item("Scaling", "Fit to window", true, &delta, "Fit the picture to the window, or use whole multiples.");
    fe_menu_item("Filtering", "Smooth", true, &delta, nullptr);
    fe_menu_item("Scanlines", "35 %", true, &delta, nullptr);
    fe_menu_item("Phosphor Mask", "Aperture grille", true, &delta, nullptr);
    // Passing false draws the row disabled, here with help text of its own.
    fe_menu_item("Brightness", "100 %", false, &delta, "Dimmed: not available.");
    // A path far longer than the value column, passed as the help text too, so shortening shows in
    // both places.
    fe_menu_item("ROM Selection", "/home/player/Arcade/Sets/Brackwell NB7000-B/Vantoria II (rev. B, world)/vantor2.zip",
                 true, nullptr, "/home/player/Arcade/Sets/Brackwell NB7000-B/Vantoria II (rev. B, world)/vantor2.zip");
    fe_menu_item("A label long enough that it has to shrink and then be cut to fit beside its value", "Value", true,
                 nullptr, nullptr);
    // Non-ASCII UTF-8 in both the label and the value.
    fe_menu_item("Caf\xC3\xA9 cr\xC3\xA8me \xC2\xB7 \xC3\x86sir \xC3\x98re \xE2\x82\xAC", "\xC2\xA9 1999", true,
                 nullptr, nullptr);
    // Fourteen more rows push the list past one screen; More Row 1, 4, 7, 10 and 13 get the value
    // On, the others none.
    for (int i = 0; i < 14; i++) {
        char label[32];
        std::snprintf(label, sizeof label, "More Row %d", i + 1);
        fe_menu_item(label, i % 3 ? nullptr : "On", true, nullptr, nullptr);
    }
    // Drawn after every item.
    fe_menu_footer();
}

// Runs before each draw pass and before the final fe_present, so timing and navigation state one
// pass leaves cannot carry into the next; the -1 values match reset_app's.
void settle()
{
    // Headers fully faded in, highlight on its row.
    fe_app.menu.changed_at = 0;
    fe_app.menu.highlight_y = -1;
    fe_app.nav = {};
    fe_app.nav.mouse_x = -1;
}

// The main menu, About and slot screens: a ROM set ready to start, and slots
// holding states (thumbnails from the colour bars), a damaged file and gaps.
void base_rom()
{
    fe_app.rom_loaded = 1;
    std::snprintf(fe_app.rom_path, sizeof fe_app.rom_path, "/home/player/Arcade/vantor2.zip");
    // Only save states are switched on; the extras case turns on every feature instead.
    fe_app.features[FE_FEATURE_SAVE_STATES] = 1;
}

// A half-size RGB565 picture in make_frame's layout, without the white edge: eight 20-pixel bars
// over the top 80 rows, then a ramp whose step x * 31 / 159 runs 0 to 31 across the width.
SDL_Texture *make_thumbnail(SDL_Renderer *renderer)
{
    SDL_Texture *texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STATIC, 160, 120);
    std::vector<uint16_t> pixels(160 * 120);
    const uint16_t bars[8] = {0xC618, 0xC600, 0x0618, 0x0600, 0xC018, 0xC000, 0x0018, 0x1082};
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++)
            pixels[size_t(y) * 160 + size_t(x)] = y < 80 ? bars[x / 20] : uint16_t((x * 31 / 159) * 0x0841);
    // A pitch of 160 * 2 bytes, one row of 16-bit pixels.
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 160 * 2);
    return texture;
}

// Slots 0, 1, 2 and 4 become valid saves with thumbnails; slot 5 exists with an error and valid
// left 0; slot 3 and the rest stay empty.
void base_slots()
{
    const int64_t when = 1700000000;
    int filled[] = {0, 1, 2, 4};
    for (int i = 0; i < 4; i++) {
        fe_slot_info &slot = fe_app.slots[filled[i]];
        slot.exists = 1;
        slot.valid = 1;
        // Earlier slots are older: i = 0 gives when - 259200, i = 1 when - 172800 + 600, i = 2
        // when - 86400 + 1200, slot 4 (i = 3) when + 1800. Frames run 12000, 15600, 19200, 22800.
        slot.saved_time = when - 86400 * (3 - i) + 600 * i;
        slot.frames = 12000 + 3600u * uint32_t(i);
        // A new texture per slot; free_slots destroys them once the case is drawn.
        slot.thumb = make_thumbnail(fe_app.renderer);
    }
    fe_app.slots[5].exists = 1;
    std::snprintf(fe_app.slots[5].error, sizeof fe_app.slots[5].error, "file is damaged (checksum mismatch)");
    // The selected slot moves from reset_app's 1 to 2.
    fe_app.slot = 2;
}

// Destroys each thumbnail; the pointers stay set until reset_app's memset clears fe_app for the
// next case.
void free_slots()
{
    for (fe_slot_info &slot : fe_app.slots)
        if (slot.thumb)
            SDL_DestroyTexture(slot.thumb);
}

// One picture per case and size, saved as name-WxH.png; set_up runs after main installs the
// renderer, the frame and the default adapter and descriptor.
struct gallery_case {
    const char *name;
    void (*set_up)();
    void (*draw)(SDL_Renderer *r, int w, int h) = nullptr; // null: the whole frame by fe_present
};

// The settings as a first start leaves them.
void typical_settings()
{
    // reset_app left every setting zero, so only the non-zero values are set.
    fe_settings &s = fe_app.settings;
    s.window_scale = 3;
    s.vsync = 1;
    s.mask_strength = 30;
    s.brightness = 100;
    s.gamma = 100;
    s.border = 1;
    s.rotation = 3;
    s.volume = 80;
    s.latency_ms = 64;
    s.deadzone = 30;
    // Player p on controller p; the player-controllers case then sets player 0 to -1.
    for (int p = 0; p < FE_MAX_PLAYERS; p++)
        s.controller_of_player[p] = p;
    fe_bindings_defaults();
}

void base_game()
{
    fe_app.rom_loaded = 1;
    fe_app.running = 1;
    fe_app.fps = 60.02;
    fe_app.frame_ms_avg = 2.41;
    // Each input in demo_inputs owns one bit: 0x111 sets P1 Up (0x1), P1 Button 1 (0x10) and P2 Up
    // (0x100).
    fe_app.input.last_input = 0x1 | 0x10 | 0x100;
}

// Drawn in this order at each size: set_up once, two settled passes through draw (or fe_present
// when draw is null), then one more settled fe_present before saving.
const gallery_case cases[] = {
    {"kit",
     [] {
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_DISPLAY);
         // Counting kit_screen's rows from 0, row 5 is ROM Selection with the long path.
         fe_app.menu.cursor[FE_MENU_DISPLAY] = 5;
         fe_app.menu.scroll[FE_MENU_DISPLAY] = 0;
     },
     kit_screen},
    {"kit-scrolled",
     [] {
         fe_app.menu_open = 1;
         // Cases vary settings.accent: 1 here, 2 in confirm-long, 3 in game-wallpaper, 4 in
         // display-fullscreen, and 0 in every other case.
         fe_app.settings.accent = 1;
         fe_menu_reset_to(FE_MENU_DISPLAY);
         fe_app.menu.cursor[FE_MENU_DISPLAY] = 2;
         fe_app.menu.scroll[FE_MENU_DISPLAY] = 20;
     },
     kit_screen},
    {"pause",
     [] {
         base_game();
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_app.menu.cursor[FE_MENU_PAUSE] = 2;
         fe_toast("Slot 3");
     }},
    {"confirm",
     [] {
         base_game();
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         // The dialog opens over the pause menu of a running game.
         fe_confirm(FE_CONFIRM_RESTART, 0, "Restart the game? Unsaved progress will be lost.");
     }},
    {"confirm-long",
     [] {
         fe_app.menu_open = 1;
         fe_app.settings.accent = 2;
         fe_menu_reset_to(FE_MENU_MAIN);
         // A message long enough to need wrapping inside the dialog.
         fe_confirm(FE_CONFIRM_SWITCH_ROM, 0,
                    "Switch to /home/player/Arcade/Sets/Brackwell NB7000-B/Vantoria II (rev. B, world)/vantor2.zip? "
                    "The current game will end.");
         fe_app.menu.cursor[FE_MENU_CONFIRM] = 0;
     }},
    {"message",
     [] {
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         // The text is a printf-style format; the two %s take the error line and the log path.
         fe_message_box("The game stopped",
                        "%s\n\nThe native translation does not interpret instructions, so it stops instead of "
                        "guessing. Your autosave and slots are unaffected. The log has details:\n%s",
                        "illegal instruction 0xFFFD at 0x0C01A2B4",
                        "/home/player/.local/share/Vantoria II and Tovel Recomp/frontend.log");
     }},
    {"key-capture",
     [] {
         typical_settings();
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_menu_push(FE_MENU_CONTROLS);
         // The fourth field is 6/5 of perf_freq before the fixed clock: 1000000000 - 1000000 * 6 /
         // 5 = 998800000.
         fe_app.capture = {4, 0, 0, CLOCK - fe_app.perf_freq * 6 / 5};
         fe_menu_push(FE_MENU_KEY_CAPTURE);
     }},
    {"game-gadgets",
     [] {
         base_game();
         fe_app.settings.gadgets[0] = {1, 1, 1, 0, 0};
         fe_app.settings.gadgets[1] = {1, 4, 0, 0, 0};
         fe_app.settings.gadgets[2] = {1, 2, 1, 0, 0};
         fe_app.settings.gadgets[3] = {1, 3, 2, 0, 0};
         // A paused game with a movie status and a toast, so several overlays draw together.
         fe_app.paused = 1;
         std::snprintf(fe_app.movie.status, sizeof fe_app.movie.status, "REC  00:42");
         fe_toast("Saved to slot 2");
     }},
    {"game-wallpaper",
     [] {
         base_game();
         fe_app.settings.border = 1;
         fe_app.settings.accent = 3;
         fe_app.rewind.rewinding = 1;
         fe_app.settings.gadgets[0] = {1, 0, 0, 0, 0};
     }},
    {"extras",
     [] {
         base_game();
         // Every entry of features becomes 1, including the save-state flag other cases set alone.
         for (int &f : fe_app.features)
             f = 1;
         fe_app.settings.rewind = 1;
         fe_app.settings.rewind_mb = 128;
         fe_app.settings.autosave_exit = 1;
         // static so the pointer stays valid after the lambda returns; one element suffices since
         // only the pointer and count are set.
         static void *ring[1];
         fe_app.rewind.entries = ring;
         fe_app.rewind.count = 412;
         // 58 << 20 = 60817408 bytes, 58 MiB of the 128 set in rewind_mb.
         fe_app.rewind.total_bytes = 58u << 20;
         // A static int whose address makes movie.record non-null; nothing writes through it here.
         static int file;
         fe_app.movie.record = &file;
         std::snprintf(fe_app.movie.status, sizeof fe_app.movie.status, "REC movie-vantor2-20240610-213012.femv");
         std::snprintf(fe_app.data_dir, sizeof fe_app.data_dir,
                       "/home/player/.local/share/Vantoria II and Tovel Recomp");
         std::snprintf(fe_app.screenshots_dir, sizeof fe_app.screenshots_dir, "%s",
                       "/home/player/.local/share/Vantoria II and Tovel Recomp/screenshots");
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_menu_push(FE_MENU_EXTRAS);
         fe_app.menu.cursor[FE_MENU_EXTRAS] = 7;
     }},
    {"gameplay",
     [] {
         // These words give difficulty 0x16 & 0x3 = 2 (Hard), lives 0x16 & 0xC = 4 (3), demo
         // sounds 0x16 & 0x10 = 0x10 (On), coinage 0x7 & 0x7 = 7 (Free Play) and flip 0x7 & 0x100
         // = 0 (Off).
         fe_app.settings.dip_words[0] = 0x0016;
         fe_app.settings.dip_words[1] = 0x0007;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_GAMEPLAY);
         fe_app.menu.cursor[FE_MENU_GAMEPLAY] = 1;
     }},
    {"gadgets",
     [] {
         fe_app.settings.gadgets[0] = {1, 1, 1, 0, 0};
         fe_app.settings.gadgets[2] = {1, 3, 1, 0, 0};
         fe_app.settings.gadgets[3] = {0, 2, 1, 0, 0};
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_GADGETS);
         fe_app.menu.cursor[FE_MENU_GADGETS] = 2;
     }},
    {"gadget-editor",
     [] {
         fe_app.settings.gadgets[2] = {1, 3, 2, -24, 16};
         // Edits entry 2, the one set on the line above.
         fe_app.gadget_edit = 2;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_GADGETS);
         fe_menu_push(FE_MENU_GADGET_EDITOR);
         fe_app.menu.cursor[FE_MENU_GADGET_EDITOR] = 3;
     }},
    {"rom-browser",
     [] {
         fe_app.descriptor = nullptr;
         std::snprintf(fe_app.browse_dir, sizeof fe_app.browse_dir, "%s/roms", scratch);
         // A negative return from fe_list_dir is clamped to 0; the entries are freed with
         // std::free in main after drawing.
         fe_app.browser.count = std::max(0, fe_list_dir(fe_app.browse_dir, &fe_app.browser.entries));
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_ROM_BROWSER);
         fe_app.menu.cursor[FE_MENU_ROM_BROWSER] = 7;
     }},
    {"rom-browser-places",
     [] {
         versions_state();
         fe_app.browse_version = 2;
         fe_app.browser.places = 1;
         // fe_list_places' count is stored as returned; main frees these entries the same way as a
         // folder listing.
         fe_app.browser.count = fe_list_places(&fe_app.browser.entries);
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_ROM_CONFIG);
         // Pushed after ROM Configuration, so the browser sits above it on the menu stack.
         fe_menu_push(FE_MENU_ROM_BROWSER);
         fe_app.menu.cursor[FE_MENU_ROM_BROWSER] = 2;
     }},
    {"versions",
     [] {
         versions_state();
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_VERSIONS);
     }},
    {"versions-not-usable",
     [] {
         versions_state();
         base_game();
         // versions_state leaves features zero and base_game does not touch them, so the flag is
         // set here.
         fe_app.features[FE_FEATURE_SAVE_STATES] = 1;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_menu_push(FE_MENU_VERSIONS);
         // Cursor 2: the candorel set, which demo_check_rom rejects.
         fe_app.menu.cursor[FE_MENU_VERSIONS] = 2;
     }},
    {"versions-not-playable",
     [] {
         versions_state();
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_VERSIONS);
         // Cursor 3: the version with unplayable_reason set.
         fe_app.menu.cursor[FE_MENU_VERSIONS] = 3;
     }},
    {"rom-config",
     [] {
         versions_state();
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_ROM_CONFIG);
         fe_app.menu.cursor[FE_MENU_ROM_CONFIG] = 2;
     }},
    {"game-glow",
     [] {
         base_game();
         // main destroys any glow or backdrop texture left behind once the case is drawn.
         fe_app.settings.border = 2;
         fe_app.settings.gadgets[0] = {1, 5, 2, 0, -20};
     }},
    {"controls",
     [] {
         base_game();
         typical_settings();
         // Entry 4 is cleared to -1 in all three fields; entry 5 gets values in all three.
         fe_app.bindings[4] = {-1, -1, -1};
         fe_app.bindings[5] = {27, 224, 100 + 2 * 4 + 1};
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_menu_push(FE_MENU_CONTROLS);
         fe_app.menu.cursor[FE_MENU_CONTROLS] = 8;
     }},
    {"hotkeys",
     [] {
         typical_settings();
         // Rewind gets values in all three fields and quick save a pad value of 9, on top of the
         // defaults reset_app restored.
         fe_app.hotkeys[FE_HOTKEY_REWIND] = {42, 230, 100 + 2 * 5 + 1};
         fe_app.hotkeys[FE_HOTKEY_QUICK_SAVE].pad = 9;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_CONTROLS);
         fe_menu_push(FE_MENU_HOTKEYS);
     }},
    {"player-controllers",
     [] {
         typical_settings();
         // -1 for player 0, where typical_settings gave controller 0.
         fe_app.settings.controller_of_player[0] = -1;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_CONTROLS);
         fe_menu_push(FE_MENU_PLAYER_CONTROLLERS);
         fe_app.menu.cursor[FE_MENU_PLAYER_CONTROLLERS] = 1;
     }},
    {"display",
     [] {
         base_game();
         typical_settings();
         fe_app.settings.scanlines = 30;
         fe_app.settings.mask = 1;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_menu_push(FE_MENU_DISPLAY);
         fe_app.menu.cursor[FE_MENU_DISPLAY] = 7;
     }},
    {"display-fullscreen",
     [] {
         typical_settings();
         fe_app.settings.fullscreen = 1;
         fe_app.settings.accent = 4;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_DISPLAY);
         fe_app.menu.cursor[FE_MENU_DISPLAY] = 14;
     }},
    {"audio",
     [] {
         // SDL's dummy driver lists one output device.
         SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
         // SDL_setenv with overwrite 0 keeps a driver already named in the environment; the
         // subsystem is started before the audio screen is drawn.
         SDL_InitSubSystem(SDL_INIT_AUDIO);
         typical_settings();
         // Only fields are set for the screen to read; no audio device is opened.
         fe_app.audio.device = 1;
         fe_app.audio.spec.freq = 48000;
         fe_app.audio.underruns = 2;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_AUDIO);
         fe_app.menu.cursor[FE_MENU_AUDIO] = 2;
     }},
    {"main-no-rom",
     [] {
         fe_app.menu_open = 1;
         fe_app.features[FE_FEATURE_SAVE_STATES] = 1;
         // No base_rom here, so rom_loaded stays 0 while the status text explains the missing set.
         std::snprintf(fe_app.status_text, sizeof fe_app.status_text,
                       "No ROM set was found for Vantoria II. Put vantor2.zip beside the program or choose it "
                       "in ROM Configuration.");
         fe_menu_reset_to(FE_MENU_MAIN);
     }},
    {"main-ready",
     [] {
         base_rom();
         base_slots();
         fe_app.menu_open = 1;
         fe_app.last_played[0] = 1700000000;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_app.menu.cursor[FE_MENU_MAIN] = 2;
     }},
    {"main-running",
     [] {
         base_rom();
         base_game();
         // Descriptor cleared, so this main menu is drawn without a collection.
         fe_app.descriptor = nullptr;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_app.menu.cursor[FE_MENU_MAIN] = 7;
     }},
    {"pause-movie",
     [] {
         base_rom();
         base_game();
         // Slot 4 selected, with a playback status instead of a recording one.
         fe_app.slot = 4;
         std::snprintf(fe_app.movie.status, sizeof fe_app.movie.status, "PLAY movie-vantor2-20231114-221320.femv");
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_app.menu.cursor[FE_MENU_PAUSE] = 9;
     }},
    {"about",
     [] {
         // The program's own About text.
         descriptor.about = app_descriptor()->about;
         // Copied from adapter on the first call only; full_title is set each time.
         // descriptor.about, set above, stays set for later cases and sizes since reset_app leaves
         // descriptor alone.
         static fe_adapter full = adapter;
         full.full_title = "Vantoria II\nBrackwell NB7000-B, 2001";
         fe_app.adapter = &full;
         std::snprintf(fe_app.data_dir, sizeof fe_app.data_dir,
                       "/home/player/.local/share/Vantoria II and Tovel Recomp");
         std::snprintf(
             fe_app.features_text, sizeof fe_app.features_text,
             "save_states: on,  rewind: on,  nvram: on,  input_movies: on,  gadgets: on,  input_display: on,  "
             "screenshots: on,  widescreen: n/a");
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_ABOUT);
     }},
    {"save-slots",
     [] {
         base_rom();
         base_game();
         base_slots();
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_menu_push(FE_MENU_SAVE_SLOTS);
         fe_app.menu.cursor[FE_MENU_SAVE_SLOTS] = 1;
     }},
    {"load-slots-damaged",
     [] {
         base_rom();
         base_slots();
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_MAIN);
         fe_menu_push(FE_MENU_LOAD_SLOTS);
         // Cursor 5, the slot base_slots marks damaged.
         fe_app.menu.cursor[FE_MENU_LOAD_SLOTS] = 5;
     }},
    {"load-slots-turned",
     [] {
         base_rom();
         base_game();
         base_slots();
         // Set here since this case makes no typical_settings call.
         fe_app.settings.rotation = 3;
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_menu_push(FE_MENU_LOAD_SLOTS);
         fe_app.menu.cursor[FE_MENU_LOAD_SLOTS] = 0;
     }},
    {"overwrite-slot",
     [] {
         base_rom();
         base_game();
         base_slots();
         fe_app.menu_open = 1;
         fe_menu_reset_to(FE_MENU_PAUSE);
         fe_menu_push(FE_MENU_SAVE_SLOTS);
         fe_app.menu.cursor[FE_MENU_SAVE_SLOTS] = 1;
         char when[64];
         // slots[2].saved_time is 1700000000 - 86400 + 1200 = 1699914800 from base_slots; the
         // formatted text fills the dialog's %s.
         fe_format_saved_time(fe_app.slots[2].saved_time, when, sizeof when);
         fe_confirm(FE_CONFIRM_OVERWRITE_SLOT, 2, "Overwrite slot 2 (saved %s)?", when);
     }},
};

// Draws every line at sizes 44 down to 12 from y = 10 and returns as soon as a line would pass the
// bottom, so the smallest sizes may not fit at 800 x 600.
void specimen(SDL_Renderer *r, int w, int h)
{
    fe_fill_gradient(r, 0, 0, w, h, 0xff211714, 0xff0c0807);
    int y = 10;
    const char *lines[] = {
        "The quick brown fox jumps over the lazy dog 0123456789",
        "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
        "\xC2\xA1\xC2\xA2\xC2\xA3\xC2\xA4\xC2\xA5\xC2\xA6\xC2\xA7\xC2\xA8\xC2\xA9\xC2\xAA\xC2\xAB\xC2\xAC\xC2\xAE"
        "\xC2\xAF\xC2\xB0\xC2\xB1\xC2\xB2\xC2\xB3\xC2\xB4\xC2\xB5\xC2\xB6\xC2\xB7\xC2\xB8\xC2\xB9\xC2\xBA\xC2\xBB"
        "\xC2\xBC\xC2\xBD\xC2\xBE\xC2\xBF",
        "\xC3\x80\xC3\x81\xC3\x82\xC3\x83\xC3\x84\xC3\x85\xC3\x86\xC3\x87\xC3\x88\xC3\x89 \xC3\x98\xC3\x9F "
        "\xC3\xA0\xC3\xA1\xC3\xA2\xC3\xA3\xC3\xA4\xC3\xA5\xC3\xA6\xC3\xA7 \xC3\xBE\xC3\xBF",
        "Outside the table: \xCE\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xA9 \xC3\x41",
    };
    for (int size : {44, 30, 22, 17, 12}) {
        for (const char *line : lines) {
            if (y + fe_line_height(size) > h)
                return;
            fe_draw_text(r, line, 10, y, size, 0xfff0eae8, 0);
            y += fe_line_height(size);
        }
        // A 6-pixel gap between sizes.
        y += 6;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fe-gallery OUTPUT_FOLDER\n");
        return 2;
    }
    // Every case is drawn at each of these sizes.
    const int sizes[][2] = {{1280, 720}, {1920, 1080}, {800, 600}};
    // One scratch tree serves all sizes.
    make_scratch();
    int written = 0;
    for (const auto &size : sizes) {
        int w = size[0], h = size[1];
        // The software renderer draws straight into this surface, whose pixels write_png reads;
        // the alpha byte is dropped there.
        SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer *renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (!renderer) {
            std::fprintf(stderr, "fe-gallery: no software renderer: %s\n", SDL_GetError());
            return 1;
        }
        // The font belongs to this renderer, so it is loaded per size and freed before the
        // renderer is destroyed.
        if (!fe_font_load(renderer)) {
            std::fprintf(stderr, "fe-gallery: font atlas failed to initialise\n");
            return 1;
        }
        SDL_Texture *frame = make_frame(renderer);
        auto save = [&](const char *name) {
            // Sends any batched drawing to the surface before its pixels are read.
            SDL_RenderFlush(renderer);
            char path[1024];
            // For example OUTPUT/kit-1280x720.png; snprintf cuts paths longer than 1023
            // characters.
            std::snprintf(path, sizeof path, "%s/%s-%dx%d.png", argv[1], name, w, h);
            if (!write_png(path, surface)) {
                std::fprintf(stderr, "fe-gallery: cannot write %s\n", path);
                return false;
            }
            // 35 cases plus the font sheet make 36 images per size, 108 in all.
            written++;
            return true;
        };
        for (const gallery_case &c : cases) {
            // Reset first, then the shared objects are installed before set_up, which may replace
            // the adapter or descriptor.
            reset_app();
            fe_app.renderer = renderer;
            fe_app.frame_texture = frame;
            fe_app.adapter = &adapter;
            fe_app.descriptor = &descriptor;
            c.set_up();
            // A second frame lets the highlight settle where the footer put it.
            for (int pass = 0; pass < 2; pass++) {
                settle();
                if (c.draw)
                    c.draw(renderer, w, h);
                else
                    fe_present();
            }
            // The saved frame is always this settled fe_present, for cases with a draw function
            // too.
            settle();
            fe_present();
            // Textures and the browser list are released before the next reset_app zeroes their
            // pointers.
            free_slots();
            if (fe_app.glow_texture) {
                SDL_DestroyTexture(fe_app.glow_texture);
                fe_app.glow_texture = nullptr;
            }
            if (fe_app.backdrop_texture) {
                SDL_DestroyTexture(fe_app.backdrop_texture);
                fe_app.backdrop_texture = nullptr;
            }
            // std::free on null does nothing, so this runs for every case.
            std::free(fe_app.browser.entries);
            fe_app.browser.entries = nullptr;
            if (!save(c.name))
                return 1;
        }
        // Drawn over whatever the last case left, starting with its own gradient fill.
        specimen(renderer, w, h);
        if (!save("font"))
            return 1;
        // Teardown in reverse: textures and font before the renderer, the renderer before its
        // surface.
        SDL_DestroyTexture(frame);
        fe_font_free();
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    // Reached only after every size was written.
    remove_scratch();
    std::printf("fe-gallery: %d images in %s\n", written, argv[1]);
    return 0;
}
