// Module text generation: the records of one module from discovery, then one
// C function m with a label per instruction, its exits and the DYN dispatch
// tail, written through the small emitters below.
#include "recomp/rc_generate.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "recomp/rc_decode.h"

namespace {

void put_hex(std::string &t, uint32_t v)
{
    char b[16];
    t.append(b, size_t(std::snprintf(b, sizeof b, "%X", v)));
}

void put_dec(std::string &t, uint32_t v)
{
    char b[16];
    t.append(b, size_t(std::snprintf(b, sizeof b, "%u", v)));
}

std::string hex_u(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%Xu", v);
    return b;
}

std::string host_ptr(const char *type, const void *p)
{
    char b[64];
    std::snprintf(b, sizeof b, "((%s *)0x%llXull)", type,
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}

bool contains(const std::string &s, const char *what) { return s.find(what) != std::string::npos; }

bool in_set(const rc_addr_set &set, uint32_t a) { return std::binary_search(set.begin(), set.end(), a); }

bool has_template(uint16_t opcode) { return !rc_opdescs[rc_decode_table[opcode].kind].no_template; }

// ---- the emitters ----

// The label of the instruction at addr.
void emit_label(std::string &t, uint32_t addr)
{
    t += "L";
    put_hex(t, addr);
    t += ":\n";
}

// A jump to the label of the instruction at addr.
void emit_goto(std::string &t, uint32_t addr)
{
    t += "goto L";
    put_hex(t, addr);
    t += ";\n";
}

// The address execution goes on at, then `after` (a space or a line end).
void emit_store_pc(std::string &t, uint32_t pc, const char *after)
{
    t += "S->pc = 0x";
    put_hex(t, pc);
    t += ";";
    t += after;
}

// The instruction at from as the one the CPU ran last.
void emit_store_ppc(std::string &t, uint32_t from)
{
    t += "S->m_ppc = 0x";
    put_hex(t, from & RC_AREA_MASK);
    t += ";";
}

// Back to the run loop after the instruction at from.
void emit_exit(std::string &t, uint32_t from)
{
    emit_store_ppc(t, from);
    t += " return;";
}

// Back to the run loop when cond holds, with the next instruction's address
// stored first unless the code has stored it already.
void emit_exit_if(std::string &t, const char *cond, uint32_t from, bool store_next)
{
    t += "if (";
    t += cond;
    t += ") { ";
    if (store_next)
        emit_store_pc(t, from + 2, " ");
    emit_exit(t, from);
    t += " }\n";
}

// The instruction's template with its operands and its end label filled in.
std::string fill_template(const rc_decode_entry &e, const rc_opdesc &d, const std::string &end_label)
{
    std::string body = d.template_text;
    char value[16];
    for (uint32_t i = 0; i < d.operand_count; i++) {
        std::snprintf(value, sizeof value, "0x%X", e.operands[i]);
        rc_replace_all(body, std::string("@") + d.operand_names[i] + "@", value);
    }
    rc_replace_all(body, "@END@", end_label);
    return body;
}

// After every instruction: an interrupt that can be taken now, the cycle
// budget, and a write that invalidated translated code.
void emit_epilogue(std::string &t, uint32_t addr, bool pc_written, bool writes_memory)
{
    t += "if (S->m_test_irq) { ";
    if (!pc_written)
        emit_store_pc(t, addr + 2, " ");
    t += "if (!S->m_delay) rc_irq(D); ";
    emit_store_ppc(t, addr);
    t += " if (--S->icount <= 0) return; goto DYN; }\n";
    emit_exit_if(t, "--S->icount <= 0", addr, !pc_written);
    if (writes_memory)
        emit_exit_if(t, "C->exit_req", addr, !pc_written);
}

// The delay slot of the branch r, then where the branch leaves to.
void emit_delayed(std::string &t, uint32_t &label, const rc_addr_set &set, const rc_insn &r, bool pc_written,
                  uint32_t next)
{
    const uint32_t target = r.addr + uint32_t(2 * r.disp) + 4;
    const uint32_t slot_addr = r.addr + 2;
    // JMP and RTS do not store the next address: the slot's "not taken"
    // path (a branch to address 0) must continue from it.
    if (!pc_written)
        emit_store_pc(t, slot_addr, "\n");
    rc_emit_insn(t, label, slot_addr, r.slot_opcode, true);
    const bool slot_templated = has_template(r.slot_opcode);
    if (!slot_templated)
        emit_exit_if(t, "S->m_delay", slot_addr, false);
    if (r.kind == RC_KIND_INDIRECT) {
        rc_emit_dyn_exit(t, set, slot_addr, nullptr, 0);
    } else if (r.delayed_cond) {
        const uint32_t c[2] = {target, r.addr + 4};
        rc_emit_dyn_exit(t, set, slot_addr, c, 2);
    } else if (slot_templated && target != 0) {
        rc_emit_direct_exit(t, set, slot_addr, target, true, next);
    } else {
        // A branch to address 0 is not taken: execution goes on after the slot.
        const uint32_t c = target != 0 ? target : r.addr + 4;
        rc_emit_dyn_exit(t, set, slot_addr, &c, 1);
    }
}

// The label and block of one record and the exits after it, by branch kind;
// next is the address of the record after it in the module.
void emit_record(std::string &t, uint32_t &label, const rc_addr_set &set, const rc_insn &r, uint32_t next)
{
    emit_label(t, r.addr);
    const bool pc_written = rc_emit_insn(t, label, r.addr, r.opcode, false);
    switch (r.kind) {
    case RC_KIND_PLAIN: {
        const uint32_t after = r.addr + 2;
        if (!has_template(r.opcode)) {
            // The interpreter may have left a delayed branch pending (RTE).
            emit_exit_if(t, "S->m_delay", r.addr, false);
            rc_emit_dyn_exit(t, set, r.addr, &after, 1);
        } else if (pc_written) {
            rc_emit_dyn_exit(t, set, r.addr, &after, 1);
        } else {
            rc_emit_direct_exit(t, set, r.addr, after, false, next);
        }
        break;
    }
    case RC_KIND_COND: {
        const uint32_t c[2] = {r.addr + uint32_t(2 * r.disp) + 4, r.addr + 2};
        rc_emit_dyn_exit(t, set, r.addr, c, 2);
        break;
    }
    case RC_KIND_DELAYED:
    case RC_KIND_INDIRECT:
        emit_delayed(t, label, set, r, pc_written, next);
        break;
    default: // RC_KIND_STOP
        emit_exit(t, r.addr);
        t += "\n";
        break;
    }
}

// The six memory access macros; they depend on the memory images only.
void emit_access_macros(std::string &t, const rc_recompiler *rc)
{
    rc_emit_read_macro(t, rc, "RB", "u8", "~0u", "7", "rc_rb");
    rc_emit_read_macro(t, rc, "RW", "u16", "~1u", "6", "rc_rw");
    rc_emit_read_macro(t, rc, "RL", "u32", "~3u", "4", "rc_rl");
    rc_emit_write_macro(t, rc, "WB", "u8", "~0u", "7", "rc_wb", 1);
    rc_emit_write_macro(t, rc, "WW", "u16", "~1u", "6", "rc_ww", 2);
    rc_emit_write_macro(t, rc, "WL", "u32", "~3u", "4", "rc_wl", 4);
}

// The start of m: its locals, and the table of labels it is entered through.
void emit_function_head(std::string &t, const std::vector<rc_insn> &recs)
{
    t += "void m(void *D, struct S_ *S, int k)\n{\n";
    t += "u32 PCV, opcode, _ra, _ro, _rr, _wa, _wo, _wv;\n(void)opcode;\nstatic void *const T[] = {\n";
    for (const rc_insn &r : recs) {
        t += "&&L";
        put_hex(t, r.addr);
        t += ",\n";
    }
    t += "};\ngoto *T[k];\n";
}

// DYN: continues at S->pc when this module holds it; anything else goes back
// to the run loop, which looks the address up again.
void emit_dispatch_tail(std::string &t, const rc_recompiler *rc)
{
    std::string rom, base, size;
    put_hex(rom, rc->rom_size);
    put_hex(base, rc->ram_base);
    put_hex(size, rc->ram_size);
    t += "DYN:\nif (S->m_delay) return;\n{\nu32 a = S->pc, p = a & AM, i, e;\n";
    t += "if (p < 0x" + rom + ") i = p >> 1;\n";
    t += "else if (p - 0x" + base + "u < 0x" + size + "u) i = (0x" + rom + " + (p - 0x" + base + ")) >> 1;\n";
    t += "else return;\ne = C->dir[i];\n";
    t += "if (e && C->ents[e].vaddr == a && C->ents[e].module == ME) goto *T[C->ents[e].index];\n}\nreturn;\n}\n";
}

// Writes the text to NB7K_RECOMP_DUMP/module<number>.c when that is set; a
// folder that cannot be written to is passed over.
void dump_module(uint32_t number, const std::string &t)
{
    const char *folder = std::getenv("NB7K_RECOMP_DUMP");
    if (!folder)
        return;
    const std::string path = std::string(folder) + "/module" + std::to_string(number) + ".c";
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fwrite(t.data(), 1, t.size(), f);
        std::fclose(f);
    }
}

} // namespace

void rc_replace_all(std::string &text, const std::string &pattern, const std::string &replacement)
{
    if (pattern.empty())
        return;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at)) {
        text.replace(at, pattern.size(), replacement);
        at += replacement.size();
    }
}

bool rc_emit_insn(std::string &t, uint32_t &label, uint32_t addr, uint16_t opcode, bool slot)
{
    const rc_decode_entry &e = rc_decode_table[opcode];
    const rc_opdesc &d = rc_opdescs[e.kind];
    bool pc_written = false, writes_memory = false;
    t += "{\n";
    if (!slot) {
        t += "PCV = 0x";
        put_hex(t, addr + 2);
        t += ";\n";
    } else {
        // The slot goes on at the branch target, or after itself when the
        // branch is not taken.
        t += "if (S->m_delay) { S->pc = S->m_delay; S->m_delay = 0; } else S->pc += 2;\nPCV = S->pc;\n";
        pc_written = true;
    }
    if (d.no_template) {
        if (!slot) {
            t += "S->pc = PCV;\n";
            pc_written = true;
        }
        t += "rc_exec(D, 0x";
        put_hex(t, opcode);
        t += ");\n";
        writes_memory = true;
    } else {
        std::string end_label = "E";
        put_dec(end_label, label++);
        const std::string body = fill_template(e, d, end_label);
        writes_memory = contains(body, "WB(") || contains(body, "WW(") || contains(body, "WL(");
        if (!slot && contains(body, "S->pc")) {
            t += "S->pc = PCV;\n";
            pc_written = true;
        }
        if (contains(body, "opcode") || contains(body, "REG_")) {
            t += "opcode = 0x";
            put_hex(t, opcode);
            t += ";\n";
        }
        t += body;
        t += "\n";
        t += end_label;
        t += ":;\n";
    }
    t += "}\n";
    emit_epilogue(t, addr, pc_written, writes_memory);
    return pc_written;
}

void rc_emit_dyn_exit(std::string &t, const rc_addr_set &set, uint32_t from, const uint32_t *candidates, int count)
{
    for (int i = 0; i < count; i++) {
        if (!in_set(set, candidates[i]))
            continue;
        t += "if (S->pc == 0x";
        put_hex(t, candidates[i]);
        t += ") ";
        emit_goto(t, candidates[i]);
    }
    emit_store_ppc(t, from);
    t += " goto DYN;\n";
}

void rc_emit_direct_exit(std::string &t, const rc_addr_set &set, uint32_t from, uint32_t target, bool pc_written,
                         uint32_t next)
{
    if (in_set(set, target)) {
        // The next label follows at once: fall through to it.
        if (target != next)
            emit_goto(t, target);
        return;
    }
    if (!pc_written)
        emit_store_pc(t, target, " ");
    emit_exit(t, from);
    t += "\n";
}

void rc_emit_read_macro(std::string &t, const rc_recompiler *rc, const char *name, const char *type, const char *mask,
                        const char *lane_xor, const char *func)
{
    const std::string base = hex_u(rc->ram_base), size = hex_u(rc->ram_size), rom = hex_u(rc->rom_size);
    const std::string idle = hex_u(rc->idle_addr - rc->ram_base);
    const std::string ramp = host_ptr("u8", rc->ram), romp = host_ptr("const u8", rc->rom);
    t += "#define ";
    t += name;
    t += "(a) ({ _ra = (a); _ro = (_ra & AM) - " + base + "; if (_ra < 0xe0000000u && _ro < " + size +
         " && (_ro & ~7u) != " + idle + ") _rr = *(const " + type + " *)(" + ramp + " + ((_ro & " + mask + ") ^ " +
         lane_xor + ")); else if (_ra < 0xe0000000u && (_ra & AM) < " + rom + ") _rr = *(const " + type + " *)(" +
         romp + " + ((_ra & AM & " + mask + ") ^ " + lane_xor + ")); else { S->pc = PCV; _rr = " + func +
         "(D, _ra); } _rr; })\n";
}

void rc_emit_write_macro(std::string &t, const rc_recompiler *rc, const char *name, const char *type, const char *mask,
                         const char *lane_xor, const char *func, int size_bytes)
{
    const std::string base = hex_u(rc->ram_base), size = hex_u(rc->ram_size);
    const std::string ramp = host_ptr("u8", rc->ram), cmap = host_ptr("const u8", rc->codemap.data());
    std::string test = cmap + "[_wo >> 1]";
    if (size_bytes == 4)
        test += " | " + cmap + "[(_wo >> 1) + 1]";
    t += "#define ";
    t += name;
    t += "(a, v) do { _wv = (v); _wa = (a); _wo = ((_wa & AM) - " + base + ") & " + mask +
         "; if (_wa < 0xe0000000u && _wo < " + size + ") { *(" + type + " *)(" + ramp + " + (_wo ^ " + lane_xor +
         ")) = (" + type + ")_wv; if (" + test + ") rc_codew(D, " + base + " + _wo, " + std::to_string(size_bytes) +
         "); } else { S->pc = PCV; " + func + "(D, _wa, _wv); } } while (0)\n";
}

std::string rc_emit_module(const rc_recompiler *rc, const std::vector<rc_insn> &recs)
{
    rc_addr_set set;
    set.reserve(recs.size());
    for (const rc_insn &r : recs)
        set.push_back(r.addr);

    // One string, its room reserved up front: the text is all appends.
    std::string t;
    t.reserve(600 * recs.size() + 8192);
    t += rc_prelude;
    emit_access_macros(t, rc);
    emit_function_head(t, recs);
    uint32_t label = 0;
    for (size_t n = 0; n < recs.size(); n++) {
        const uint32_t next = n + 1 < recs.size() ? recs[n + 1].addr : 0xFFFFFFFF;
        emit_record(t, label, set, recs[n], next);
    }
    emit_dispatch_tail(t, rc);
    return t;
}

bool rc_generate(rc_recompiler *rc, const std::vector<uint32_t> &misses, rc_job *job)
{
    std::vector<rc_insn> recs = rc_discover(rc, misses);
    if (recs.empty())
        return false;
    // Dump numbers count the modules generated and installed since start.
    const uint32_t dump_number = rc->modules_generated + rc->modules_installed;
    rc->modules_generated += 1;
    std::string text = rc_emit_module(rc, recs);
    dump_module(dump_number, text);
    job->insns = std::move(recs);
    job->source = std::move(text);
    return true;
}
