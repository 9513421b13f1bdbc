// The nine functions compiled modules call back into: memory accesses off the
// RAM/ROM fast path, instructions without a template, interrupt acceptance,
// and the report of a write into translated RAM. D is the CPU record.
#pragma once

#include <cstdint>

// The nine functions as one list: it gives the C++ declarations below, the
// prelude's declarations and the table of host symbols the compile step
// registers with TinyCC. Arguments: D, then an address (and a value or a
// length) or an opcode. SAME ends a declaration that shares its line of the
// prelude with the next one, LAST ends a line. The type name is a parameter:
// the prelude prints u32, C++ passes its own.
// clang-format off
#define RC_RUNTIME_FUNCTIONS(SAME, LAST, u32) \
    SAME(u32, rc_rb, (void *, u32))           \
    SAME(u32, rc_rw, (void *, u32))           \
    LAST(u32, rc_rl, (void *, u32))           \
    SAME(void, rc_wb, (void *, u32, u32))     \
    SAME(void, rc_ww, (void *, u32, u32))     \
    LAST(void, rc_wl, (void *, u32, u32))     \
    SAME(void, rc_exec, (void *, u32))        \
    SAME(void, rc_irq, (void *))              \
    LAST(void, rc_codew, (void *, u32, u32))
// clang-format on

#define RC_RUNTIME_DECLARE(result, name, parameters) result name parameters noexcept;
extern "C" {
RC_RUNTIME_FUNCTIONS(RC_RUNTIME_DECLARE, RC_RUNTIME_DECLARE, uint32_t)
}
#undef RC_RUNTIME_DECLARE
