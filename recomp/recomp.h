// The SH-3 recompiler: the record that ties compiled modules to emulated
// memory, and the operations the board and the CPU's run loop call.
//
// Code the CPU misses is discovered in the program ROM and main RAM images,
// turned into the C text of one module (a function with one label per
// instruction), compiled in memory with TinyCC and installed into a directory
// with one slot per halfword. Writes to translated RAM kill the modules that
// hold the written halfwords.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "cpu/sh_cpu.h"
#include "sched/host_memory.h"

struct TCCState;

// Branch kinds of the classifier (rc_classify in rc_decode.h).
enum : uint32_t {
    RC_KIND_PLAIN = 0,
    RC_KIND_COND = 1,     // BT, BF
    RC_KIND_DELAYED = 2,  // BRA, BSR, BT/S, BF/S
    RC_KIND_INDIRECT = 3, // BRAF, BSRF, JMP, JSR, RTS
    RC_KIND_STOP = 4,     // RTE, TRAPA, SLEEP
};

// Translation state of one halfword.
enum : uint8_t {
    RC_HW_UNKNOWN = 0,
    RC_HW_UNTRANSLATABLE = 1, // a delayed branch whose slot cannot be translated
    RC_HW_QUEUED = 2,         // on the miss queue
};

constexpr uint32_t RC_MODULE_MAX_INSNS = 24000;
constexpr uint32_t RC_MISS_BATCH = 2000;
constexpr size_t RC_ERROR_TEXT_MAX = 2000;
constexpr uint32_t RC_RESET_PC = 0xA0000000;
constexpr uint32_t RC_AREA_MASK = 0x1FFFFFFF;

// What the board hands the recompiler at every reset.
struct rc_memory_desc {
    const uint64_t *rom; // 64-bit words of 8 big-endian bytes
    uint32_t rom_size;   // translatable span from address 0
    uint64_t *ram;
    uint32_t ram_base; // after masking with 0x1FFFFFFF
    uint32_t ram_size;
    uint32_t idle_addr; // RAM address of the game's idle-loop word
};

// The two records compiled code shares with the recompiler, each written once
// as a list that gives the C++ struct below and the one the prelude declares.
// The type names are parameters: the prelude prints u8, u32 and s32, C++
// passes its own.
//
// One compiled entry point (struct E_); vaddr 1 marks a dead entry. FIRST
// begins the one declaration, MORE adds a name of the same type.
#define RC_ENTRY_FIELDS(FIRST, MORE, u32) FIRST(u32, vaddr) MORE(module) MORE(index)
// The context every module sees through its static C (struct C_), one
// declaration per field, its type split from the pointer mark.
// clang-format off
#define RC_CONTEXT_FIELDS(FIELD, u8, u32, s32) \
    FIELD(const u8, *, rom)                    \
    FIELD(u8, *, ram)                          \
    FIELD(const u8, *, codemap)                \
    FIELD(const u32, *, dir)                   \
    FIELD(const struct E_, *, ents)            \
    FIELD(volatile s32, , exit_req)
// clang-format on

#define RC_FIELD_FIRST(type, name) type name
#define RC_FIELD_MORE(name) , name
#define RC_FIELD(type, pointer, name) type pointer name;
struct E_ {
    RC_ENTRY_FIELDS(RC_FIELD_FIRST, RC_FIELD_MORE, uint32_t);
};
struct C_ {
    RC_CONTEXT_FIELDS(RC_FIELD, uint8_t, uint32_t, int32_t)
};
#undef RC_FIELD_FIRST
#undef RC_FIELD_MORE
#undef RC_FIELD

// Compiled code declares both records in its prelude: the layouts are fixed.
static_assert(sizeof(E_) == 12 && offsetof(E_, module) == 4 && offsetof(E_, index) == 8);
static_assert(offsetof(C_, ram) == 8 && offsetof(C_, codemap) == 16 && offsetof(C_, dir) == 24 &&
              offsetof(C_, ents) == 32 && offsetof(C_, exit_req) == 40);

typedef void (*rc_setup_fn)(C_ *c, uint32_t me);

// One translated instruction; a delay slot is part of its branch's record.
struct rc_insn {
    uint32_t addr; // full address, area bits included
    uint16_t opcode;
    uint16_t slot_opcode; // for RC_KIND_DELAYED and RC_KIND_INDIRECT
    uint32_t kind;        // RC_KIND_*
    uint8_t delayed_cond;
    uint8_t is_call;
    int32_t disp; // halfwords, for RC_KIND_COND and RC_KIND_DELAYED
};

// One module on its way from text to code.
struct rc_job {
    std::vector<rc_insn> insns;
    std::string source;
    TCCState *tcc = nullptr;
    rc_entry_fn m = nullptr;
    rc_setup_fn setup = nullptr;
    std::string error; // empty means success
};

// One installed module.
struct rc_module {
    TCCState *tcc; // owns the executable code; null once freed
    rc_entry_fn m;
    std::vector<uint32_t> addrs; // every instruction and delay slot
    std::vector<uint16_t> opcodes;
    uint8_t live;
};

struct rc_recompiler {
    rc_job *job = nullptr; // in flight, or finished and not yet taken
    std::thread thread;
    std::atomic<uint8_t> job_done{0};
    uint32_t modules_generated = 0; // kept across resets (dump numbers)
    const uint64_t *rom = nullptr;
    uint32_t rom_size = 0;
    uint64_t *ram = nullptr;
    uint32_t ram_base = 0;
    uint32_t ram_size = 0;
    uint32_t idle_addr = 0;
    C_ shared{};
    page_buffer<uint32_t> dir;      // per halfword of ROM, then RAM: index into ents
    std::vector<E_> ents;           // entry 0 is reserved
    page_buffer<uint8_t> codemap;   // per RAM halfword: live modules holding it, + 4 spare
    page_buffer<uint8_t> hw_state;  // per halfword, as dir
    std::vector<rc_module> modules; // install order; indices never move
    std::vector<uint32_t> misses;
    uint32_t insns_installed = 0;
    uint32_t modules_installed = 0;
};

// The recompiler rc_codew forwards to: the one constructed last.
extern rc_recompiler *rc_current;

// ---- the record (emulation thread) ----
// Constructs a recompiler in `memory` (sizeof(rc_recompiler) bytes, suitably
// aligned, e.g. from operator new) and fills the process-wide decode table the
// first time. rc_destroy undoes it; the caller then frees the memory.
void rc_init(rc_recompiler *memory);
void rc_destroy(rc_recompiler *rc);
// Heap helpers around rc_init / rc_destroy.
rc_recompiler *rc_create();
void rc_delete(rc_recompiler *rc);

void rc_attach(rc_recompiler *rc, const rc_memory_desc *mem);
void rc_reset(rc_recompiler *rc);
rc_entry_fn rc_lookup(rc_recompiler *rc, uint32_t pc, int32_t *k);
// The CPU's block_lookup hook with the recompiler as its context.
rc_entry_fn rc_block_lookup(void *ctx, uint32_t pc, uint32_t *entry);
void rc_invalidate(rc_recompiler *rc, uint32_t addr, uint32_t len);
void rc_verify_modules(rc_recompiler *rc);

// Halfword index of a masked address, or -1 when it lies in neither region.
int64_t rc_halfword_index(const rc_recompiler *rc, uint32_t f);
// The opcode memory holds at a masked address inside ROM or RAM.
uint16_t rc_read_opcode(const rc_recompiler *rc, uint32_t f);

// ---- generation ----
bool rc_generate(rc_recompiler *rc, const std::vector<uint32_t> &misses, rc_job *job);

// ---- compilation and installation ----
void rc_job_compile(rc_job *job);
bool rc_install(rc_recompiler *rc, rc_job *job);
bool rc_compile_batch(rc_recompiler *rc, const std::vector<uint32_t> &misses, std::string *error);
bool rc_compile_now(rc_recompiler *rc, const std::vector<uint32_t> &entries, std::string *error);
// Hands a generated job to a new compile thread; false with a message (and the
// job freed) when no thread could be started.
bool rc_start_compile(rc_recompiler *rc, rc_job *job, std::string *error);
// Body of the compile thread: compiles, then sets job_done.
void rc_compile_thread(void *arg);
// Deletes a TinyCC state under the process-wide compiler lock.
void rc_tcc_delete(TCCState *s);

// ---- the per-frame step ----
bool rc_translate(rc_recompiler *rc, std::string *error);
