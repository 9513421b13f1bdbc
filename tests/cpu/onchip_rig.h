// Test helper: a bare machine whose program spins in place (interrupts stay
// blocked as reset leaves them), with the I/O ports recorded, for driving the
// on-chip registers by word index and lane mask while emulated time passes.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tools/sh3run/sh3_bare.h"

struct onchip_rig {
    sh3_bare m{};
    std::vector<std::pair<uint32_t, uint64_t>> port_writes; // (port, value), 64-bit and 32-bit alike
    std::vector<uint32_t> port_reads;
    uint64_t port_value = 0; // what every port read returns

    onchip_rig()
    {
        // bra $ ; nop ; the long word at 4 is R15
        std::vector<uint8_t> rom = {0xAF, 0xFE, 0x00, 0x09, 0x0C, 0x00, 0x10, 0x00};
        char err[256];
        if (!sh3_bare_init(&m, rom, err, sizeof err)) {
            ADD_FAILURE() << err;
            return;
        }
        sh_cpu *c = m.cpu;
        c->io_user = this;
        c->io_read64 = [](void *u, uint32_t port) {
            self(u)->port_reads.push_back(port);
            return self(u)->port_value;
        };
        c->io_write64 = [](void *u, uint32_t port, uint64_t v) { self(u)->port_writes.push_back({port, v}); };
        c->io_write32 = [](void *u, uint32_t port, uint32_t v) { self(u)->port_writes.push_back({port, v}); };
    }
    ~onchip_rig() { sh3_bare_destroy(&m); }
    onchip_rig(const onchip_rig &) = delete;
    onchip_rig &operator=(const onchip_rig &) = delete;

    static onchip_rig *self(void *u) { return static_cast<onchip_rig *>(u); }
    sh_cpu *cpu() { return m.cpu; }
    S_ &S() { return m.cpu->regs; }
    // Emulated time passes with the program spinning.
    void run(uint64_t cycles) { sh3_bare_run(&m, cycles); }
    bool requesting(int source) { return m.cpu->exception_requesting[source] != 0; }

    // Whole-word accesses of the upper and lower files.
    void set_upper(uint32_t index, uint32_t data, uint32_t mask = 0xFFFFFFFF)
    {
        sh3_upper_write(m.cpu, index, data, mask);
    }
    uint32_t upper(uint32_t index, uint32_t mask = 0xFFFFFFFF) { return sh3_upper_read(m.cpu, index, mask); }
    void set_lower(uint32_t index, uint32_t data, uint32_t mask = 0xFFFFFFFF)
    {
        sh3_lower_write(m.cpu, index, data, mask);
    }
    uint32_t lower(uint32_t index, uint32_t mask = 0xFFFFFFFF) { return sh3_lower_read(m.cpu, index, mask); }
};

// Word indexes of the registers the tests use.
namespace onchip {
constexpr uint32_t TOCR_TSTR = 2980;                        // TOCR in lane 0, TSTR in lane 2
constexpr uint32_t TCOR0 = 2981, TCNT0 = 2982, TCR0 = 2983; // channel n adds 3 n
constexpr uint32_t IPRA = 3000;                             // ICR in the upper half
constexpr uint32_t IRR = 1, IPRC = 5;
constexpr uint32_t SAR0 = 8, DAR0 = 9, DMATCR0 = 10, CHCR0 = 11; // channel n adds 4 n
constexpr uint32_t DMAOR = 24;
constexpr uint32_t LANE0 = 0xFF000000, LANE2 = 0x0000FF00, UPPER_HALF = 0xFFFF0000, LOWER_HALF = 0x0000FFFF;
} // namespace onchip
