/*
 * Strips and applies the emulator's own command-line options, builds one process-wide game
 * descriptor, hands both to the frontend, and tears down any board the adapter still holds when
 * the frontend returns. app_main calls app_take_options before app_descriptor, so
 * adapter_use_interpreter is already set when the adapter records are built. The descriptor points
 * into static storage, so the frontend can keep it for the whole run.
 */
#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/adapter.h"
#include "board/board.h"
#include "frontend/fe_entry.h"
#include "frontend/ui/fe_about.h"

namespace {

constexpr const char *PROGRAM_TITLE = "Vantoria II and Tovel Recomp";
constexpr const char *PROGRAM_VERSION = "0.1.0";

// The About text's own lines; the frontend's lines on the licences follow.
constexpr const char *ABOUT =
    "Vantoria II, Tovel and Candorell: Tovel Nachlen  (BRACKWELL / Pellow, NB7000-B: SH-3, EP1C12, YMZ770)\n"
    "Version 0.1.0. The game's SH-3 program is recompiled to native code as it runs (the interpreter's\n"
    "SH-3 handlers, compiled in memory by TinyCC); the EP1C12 blitter, YMZ770, NAND flash and RTC9701\n"
    "are emulated. Requires your own arcade ROM sets; no game data is distributed.";

// The interpreter is on for any value whose first character is not '0': "1" or "yes" turns it on,
// while "0" or "00" turns it off.
bool interpreter_chosen_by_environment(const char *value) { return value[0] != 0 && value[0] != '0'; }

} // namespace

int app_take_options(int argc, char **argv)
{
    bool interpreter = false;
    // argv[0] stays where it is, and kept arguments are moved down in place. For example, {prog,
    // --interpreter, --rom, x} becomes {prog, --rom, x, nullptr}, and the function returns 3.
    int out = 1;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--interpreter") == 0) {
            interpreter = true;
            continue;
        }
        // There is no continue here: the help flags are still copied, so the frontend prints its
        // own help after the banner.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            std::printf("%s %s\n  --interpreter     run the SH-3 program on the interpreter instead of the recompiled "
                        "code\n",
                        PROGRAM_TITLE, PROGRAM_VERSION);
        argv[out++] = argv[i];
    }
    // A null terminator is written only when something was removed; otherwise the existing
    // argv[argc] still ends the list.
    if (out < argc)
        argv[out] = nullptr;
    // The command-line flag beats the environment. With neither, adapter_use_interpreter keeps
    // whatever value it already had.
    if (interpreter) {
        adapter_use_interpreter = 1;
    } else if (const char *env = std::getenv("VTQ_INTERPRETER")) {
        adapter_use_interpreter = interpreter_chosen_by_environment(env) ? 1 : 0;
    }
    return out;
}

const fe_descriptor *app_descriptor()
{
    // These are static so that the descriptor's adapters pointer stays valid for the life of the
    // process.
    static fe_adapter records[ADAPTER_GAME_COUNT];
    // Built once per process, whoever asks first.
    static const fe_descriptor descriptor = [] {
        for (int g = 0; g < ADAPTER_GAME_COUNT; g++)
            adapter_init(&records[g], g);
        fe_descriptor d{};
        d.id = "vantor2";
        d.title = PROGRAM_TITLE;
        // This is static for the same reason as records. snprintf cuts the combined text at 1023
        // characters.
        static char about[1024];
        std::snprintf(about, sizeof about, "%s\n%s", ABOUT, FE_ABOUT_LICENCES);
        d.about = about;
        d.adapters = records;
        d.adapter_count = ADAPTER_GAME_COUNT;
        d.version_noun = "Game";
        d.version_menu_title = "Select Game";
        return d;
    }();
    return &descriptor;
}

int app_main(int argc, char **argv)
{
    argc = app_take_options(argc, argv);
    const int result = fe_main(app_descriptor(), argc, argv);
    // The global is cleared before destruction so it never points at a board being torn down.
    if (board *b = adapter_board) {
        adapter_board = nullptr;
        board_destroy(b);
        delete b;
    }
    std::fflush(stdout);
    return result;
}
