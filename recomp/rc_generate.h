// Module text generation in two steps: discovery of the instructions
// reachable from the misses (records), then the C text of one module with a
// label per instruction (emission).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recomp/recomp.h"

extern const char rc_prelude[];

// Every record's address, sorted: the exit emitters ask it whether an address
// has a label in this module.
typedef std::vector<uint32_t> rc_addr_set;

// The records of one module in address order (at most RC_MODULE_MAX_INSNS),
// from linear walks that follow direct branches. Marks delayed branches whose
// slot cannot be translated.
std::vector<rc_insn> rc_discover(rc_recompiler *rc, const std::vector<uint32_t> &misses);
// The whole text of the module of these records (sorted, at least one).
std::string rc_emit_module(const rc_recompiler *rc, const std::vector<rc_insn> &recs);

// Appends the block of one instruction; returns whether the emitted code has
// stored the next instruction's address into S->pc.
bool rc_emit_insn(std::string &text, uint32_t &label, uint32_t addr, uint16_t opcode, bool slot);
void rc_emit_dyn_exit(std::string &text, const rc_addr_set &set, uint32_t from, const uint32_t *candidates, int count);
void rc_emit_direct_exit(std::string &text, const rc_addr_set &set, uint32_t from, uint32_t target, bool pc_written,
                         uint32_t next);
void rc_emit_read_macro(std::string &text, const rc_recompiler *rc, const char *name, const char *type,
                        const char *mask, const char *lane_xor, const char *func);
void rc_emit_write_macro(std::string &text, const rc_recompiler *rc, const char *name, const char *type,
                         const char *mask, const char *lane_xor, const char *func, int size);
void rc_replace_all(std::string &text, const std::string &pattern, const std::string &replacement);
