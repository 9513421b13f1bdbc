// The recompiler on the bare SH-3 machine: ROM and RAM handed to it as the
// board does, the reset entry compiled before the run, the lookup hook
// installed, and the translate step once per emulated frame.
#pragma once

#include <cstdint>
#include <string>

#include "recomp/recomp.h"
#include "tools/sh3run/sh3_bare.h"

struct sh3_recomp {
    rc_recompiler *rc = nullptr;
    bool active = false; // the hook is installed
    std::string error;   // why the recompiler stopped, empty while it runs
};

// Creates and attaches the recompiler and compiles from the reset address;
// false with the compiler's message (the machine then stays interpreted).
bool sh3_recomp_start(sh3_bare *m, sh3_recomp *r);
// Collects and starts background compiles; a failure switches to the interpreter.
void sh3_recomp_poll(sh3_bare *m, sh3_recomp *r);
// Waits for a compile in flight and installs it.
void sh3_recomp_settle(sh3_bare *m, sh3_recomp *r);
// Runs `cycles` cycles in frames of 1/60 s, polling after each.
void sh3_recomp_run(sh3_bare *m, sh3_recomp *r, uint64_t cycles);
void sh3_recomp_stop(sh3_bare *m, sh3_recomp *r);
