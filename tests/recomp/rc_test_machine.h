// A small SH-3 machine for recompiler tests, with the board's memory rules:
// ROM from address 0 and RAM at 0x0C000000 held as 64-bit big-endian groups,
// accesses of a width served from the group that holds the address (aligned
// down), the on-chip register files at 0x04000000 and 0xFFFFD000, everything
// else logged and answered with a value made from the address. Reads of the
// idle group are logged too. One machine runs the
// interpreter, a second one the same program through compiled code.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpu/sh_cpu.h"
#include "recomp/recomp.h"
#include "sched/sched.h"

// One access that left ROM and RAM, or a read of the idle group.
struct rc_access {
    char kind; // 'r' or 'w'
    uint8_t size;
    uint32_t addr;
    uint32_t value;
    bool operator==(const rc_access &o) const
    {
        return kind == o.kind && size == o.size && addr == o.addr && value == o.value;
    }
};

struct rc_test_machine {
    std::unique_ptr<sh_cpu> cpu;
    std::vector<uint64_t> rom, ram;
    uint32_t rom_size = 0, ram_base = 0x0C000000, ram_size = 0, idle_addr = 0;
    std::vector<rc_access> log;
    rc_recompiler *rc = nullptr; // attached when running compiled code
    // Called for every logged write, after logging (tests raise interrupts from it).
    void (*on_write)(rc_test_machine *m, uint32_t addr, uint32_t value) = nullptr;
    void *user = nullptr;

    // The scheduler and execute device, for tests that need the on-chip timers.
    scheduler sched{};
    sched_device device{};
    sched_timer *stop_timer = nullptr;
    bool scheduled = false, stopped = false;

    rc_test_machine(uint32_t rom_bytes, uint32_t ram_bytes, uint32_t idle);
    ~rc_test_machine();
    rc_test_machine(const rc_test_machine &) = delete;
    rc_test_machine &operator=(const rc_test_machine &) = delete;

    // Attaches a new recompiler to this machine's memory and installs the hook.
    void attach_recompiler();
    // Compiles the given entries synchronously; false with the message.
    bool compile(const std::vector<uint32_t> &entries, std::string *error);
    // Puts the CPU under a scheduler at 102.4 MHz (creating its on-chip timers).
    void start_scheduler();
    // Runs timeslices until `cycles` more cycles of emulated time have passed.
    void run_cycles(uint64_t cycles);

    void put16(uint32_t addr, uint16_t v); // into ROM or RAM, by physical address
    uint16_t get16(uint32_t addr) const;
    void put32(uint32_t addr, uint32_t v);
    uint32_t get32(uint32_t addr) const;
    uint8_t *byte(uint32_t addr); // host byte of an emulated ROM or RAM byte
};

// The value an access outside ROM and RAM reads.
uint32_t rc_outside_value(uint32_t addr, int size);

// Differences between two register blocks, word by word, as text ("" when equal).
std::string rc_regs_diff(const S_ &want, const S_ &got);
// Differences between two whole CPU records as their state blocks hold them
// (registers, on-chip register files, timer and DMA units, interrupt
// requests): the register words that differ, and the first other byte of the
// block that does ("" when equal).
std::string rc_cpu_diff(const sh_cpu &want, const sh_cpu &got);
