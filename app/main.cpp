// Program entry. The emulated board and the frontend are still being built;
// until they land, the program says so and exits.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    std::printf("Vantoria II and Tovel Recomp 0.1.0\n");
    std::printf("The emulator is under construction: it cannot run a game yet.\n");
    for (int i = 1; i < argc; i++) {
        const char *rom = nullptr;
        if (std::strcmp(argv[i], "--rom") == 0 && i + 1 < argc)
            rom = argv[i + 1];
        else if (argv[i][0] != '-')
            rom = argv[i];
        if (rom) {
            std::printf("(ROM set given: %s)\n", rom);
            break;
        }
    }
    return 0;
}
