// mkhomebrew: writes the ROM-set folder of a homebrew program, to try the
// board with nb7k-run.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/board/homebrew.h"

int main(int argc, char **argv)
{
    // Exactly three arguments are needed, and the first must be "demo" or "busy".
    if (argc != 4 || (std::strcmp(argv[1], "demo") && std::strcmp(argv[1], "busy"))) {
        std::fprintf(stderr, "usage: mkhomebrew demo|busy GAME(0-2) OUT_FOLDER\n");
        return 2;
    }
    const homebrew_kind kind = std::strcmp(argv[1], "demo") ? HOMEBREW_BUSY : HOMEBREW_DEMO;
    // The game must be one digit. argv[2][1] rejects "12", and an empty argument gives a negative
    // game.
    const int game = argv[2][0] - '0';
    if (argv[2][1] || game < 0 || game > 2) {
        std::fprintf(stderr, "mkhomebrew: the game is 0, 1 or 2\n");
        return 2;
    }
    std::string message;
    // Exit codes: 2 for bad arguments, 1 when the set cannot be written, 0 on success.
    if (!homebrew_build_set(kind, game, argv[3], &message)) {
        std::fprintf(stderr, "mkhomebrew: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
