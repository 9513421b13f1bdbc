// Random SH-3 instruction streams for the recompiler's random-stream test:
// blocks of integer instructions joined by every kind of branch, calls to
// leaf subroutines, delay slots that cannot be translated on purpose, device
// writes that raise an interrupt, and self-modifying writes of every width
// over code ahead of the writer, over delay slots and over long words that
// straddle translated and untranslated halfwords.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// Registers the stream keeps for itself: r8 and r9 point into a RAM data area,
// r10 at the device port, r11 at the idle group, r12 to r14 are loaded from
// literals before each use, r15 is the stack. Random operations write r0-r7.
struct stream_layout {
    uint32_t code;     // full address of the stream's first instruction
    uint32_t data;     // RAM data area (r8, r9 = data + 0x100, GBR, r15 = data + 0x800)
    uint32_t port;     // writes here raise an interrupt line
    uint32_t idle;     // the idle group
    uint32_t max_size; // bytes the code may take
};

// The stream's code as halfwords, to be placed at layout.code.
std::vector<uint16_t> stream_generate(std::mt19937 &g, const stream_layout &layout, int blocks);
