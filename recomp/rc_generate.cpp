// Module text generation: discovery from the misses, then one C function m
// with a label per instruction, its exits and the DYN dispatch tail.
#include "recomp/rc_generate.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <set>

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

struct regions {
    uint32_t rom_size, ram_base, ram_size;
    bool has(uint32_t f) const { return f < rom_size || f - ram_base < ram_size; }
};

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
        std::string body = d.template_text;
        char value[16];
        for (uint32_t i = 0; i < d.operand_count; i++) {
            std::snprintf(value, sizeof value, "0x%X", e.operands[i]);
            rc_replace_all(body, std::string("@") + d.operand_names[i] + "@", value);
        }
        const uint32_t n = label++;
        std::string end_label = "E";
        put_dec(end_label, n);
        rc_replace_all(body, "@END@", end_label);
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

    std::string next, here = "S->m_ppc = 0x";
    if (!pc_written) {
        next = "S->pc = 0x";
        put_hex(next, addr + 2);
        next += "; ";
    }
    put_hex(here, addr & RC_AREA_MASK);
    here += ";";
    t += "if (S->m_test_irq) { ";
    t += next;
    t += "if (!S->m_delay) rc_irq(D); ";
    t += here;
    t += " if (--S->icount <= 0) return; goto DYN; }\n";
    t += "if (--S->icount <= 0) { ";
    t += next;
    t += here;
    t += " return; }\n";
    if (writes_memory) {
        t += "if (C->exit_req) { ";
        t += next;
        t += here;
        t += " return; }\n";
    }
    return pc_written;
}

void rc_emit_dyn_exit(std::string &t, const rc_addr_set &set, uint32_t from, const uint32_t *candidates, int count)
{
    for (int i = 0; i < count; i++) {
        if (!in_set(set, candidates[i]))
            continue;
        t += "if (S->pc == 0x";
        put_hex(t, candidates[i]);
        t += ") goto L";
        put_hex(t, candidates[i]);
        t += ";\n";
    }
    t += "S->m_ppc = 0x";
    put_hex(t, from & RC_AREA_MASK);
    t += "; goto DYN;\n";
}

void rc_emit_direct_exit(std::string &t, const rc_addr_set &set, uint32_t from, uint32_t target, bool pc_written,
                         uint32_t next)
{
    if (in_set(set, target)) {
        if (target == next)
            return;
        t += "goto L";
        put_hex(t, target);
        t += ";\n";
        return;
    }
    if (!pc_written) {
        t += "S->pc = 0x";
        put_hex(t, target);
        t += "; ";
    }
    t += "S->m_ppc = 0x";
    put_hex(t, from & RC_AREA_MASK);
    t += "; return;\n";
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

bool rc_generate(rc_recompiler *rc, const std::vector<uint32_t> &misses, rc_job *job)
{
    const regions reg = {rc->rom_size, rc->ram_base, rc->ram_size};

    // 1. Seeding: even addresses inside ROM or RAM, area bits kept.
    std::vector<uint32_t> work;
    for (uint32_t a : misses)
        if ((a & 1) == 0 && reg.has(a & 0x1FFFFFFE))
            work.push_back(a);

    // 2. Discovery: linear walks, following direct branches.
    std::set<uint32_t> discovered;
    std::vector<rc_insn> recs;
    while (!work.empty()) {
        if (recs.size() >= RC_MODULE_MAX_INSNS)
            break;
        uint32_t i = work.back();
        work.pop_back();
        uint32_t f = i & RC_AREA_MASK;
        if (!reg.has(f))
            continue;
        for (;;) {
            if (!reg.has(f + 2) || discovered.count(i))
                break;
            const size_t x = size_t(rc_halfword_index(rc, f));
            const uint32_t slot_entry = rc->dir[x];
            if (slot_entry && rc->ents[slot_entry].vaddr == i)
                break;
            if (rc->hw_state[x] == RC_HW_UNTRANSLATABLE)
                break;
            const uint16_t op = rc_read_opcode(rc, f);
            const rc_class cls = rc_classify(op);
            uint16_t slot = 0;
            if (cls.kind == RC_KIND_DELAYED || cls.kind == RC_KIND_INDIRECT) {
                slot = rc_read_opcode(rc, f + 2);
                if (rc_classify(slot).kind != RC_KIND_PLAIN) {
                    rc->hw_state[x] = RC_HW_UNTRANSLATABLE;
                    break;
                }
            }
            discovered.insert(i);
            recs.push_back({i, op, slot, cls.kind, cls.delayed_cond, cls.is_call, cls.disp});
            const uint32_t target = i + uint32_t(2 * cls.disp) + 4;
            bool walk_ends = false;
            switch (cls.kind) {
            case RC_KIND_COND:
                work.push_back(target);
                break;
            case RC_KIND_DELAYED:
                work.push_back(target);
                if (cls.delayed_cond || cls.is_call)
                    work.push_back(i + 4);
                walk_ends = true;
                break;
            case RC_KIND_INDIRECT:
                if (cls.is_call)
                    work.push_back(i + 4);
                walk_ends = true;
                break;
            case RC_KIND_STOP:
                walk_ends = true;
                break;
            default:
                break;
            }
            if (walk_ends)
                break;
            i += 2;
            f = i & RC_AREA_MASK;
            if (!reg.has(f))
                break;
        }
    }
    // 3.
    if (recs.empty())
        return false;

    // 4. Address order and the module's address set.
    std::sort(recs.begin(), recs.end(), [](const rc_insn &a, const rc_insn &b) { return a.addr < b.addr; });
    rc_addr_set set;
    set.reserve(recs.size());
    for (const rc_insn &r : recs)
        set.push_back(r.addr);

    // 5. Dump number.
    const uint32_t dump_number = rc->modules_generated + rc->modules_installed;
    rc->modules_generated += 1;

    // 7. Text. The access macros do not depend on the body, so they are
    // written right behind the prelude straight away.
    std::string t;
    t.reserve(600 * recs.size() + 8192);
    t += rc_prelude;
    rc_emit_read_macro(t, rc, "RB", "u8", "~0u", "7", "rc_rb");
    rc_emit_read_macro(t, rc, "RW", "u16", "~1u", "6", "rc_rw");
    rc_emit_read_macro(t, rc, "RL", "u32", "~3u", "4", "rc_rl");
    rc_emit_write_macro(t, rc, "WB", "u8", "~0u", "7", "rc_wb", 1);
    rc_emit_write_macro(t, rc, "WW", "u16", "~1u", "6", "rc_ww", 2);
    rc_emit_write_macro(t, rc, "WL", "u32", "~3u", "4", "rc_wl", 4);
    t += "void m(void *D, struct S_ *S, int k)\n{\n";
    t += "u32 PCV, opcode, _ra, _ro, _rr, _wa, _wo, _wv;\n(void)opcode;\nstatic void *const T[] = {\n";
    for (const rc_insn &r : recs) {
        t += "&&L";
        put_hex(t, r.addr);
        t += ",\n";
    }
    t += "};\ngoto *T[k];\n";

    uint32_t label = 0;
    for (size_t n = 0; n < recs.size(); n++) {
        const rc_insn &r = recs[n];
        const uint32_t next = n + 1 < recs.size() ? recs[n + 1].addr : 0xFFFFFFFF;
        const uint32_t target = r.addr + uint32_t(2 * r.disp) + 4;
        t += "L";
        put_hex(t, r.addr);
        t += ":\n";
        const bool pc_written = rc_emit_insn(t, label, r.addr, r.opcode, false);
        const bool templated = !rc_opdescs[rc_decode_table[r.opcode].kind].no_template;
        switch (r.kind) {
        case RC_KIND_PLAIN: {
            const uint32_t after = r.addr + 2;
            if (!templated) {
                t += "if (S->m_delay) { S->m_ppc = 0x";
                put_hex(t, r.addr & RC_AREA_MASK);
                t += "; return; }\n";
                rc_emit_dyn_exit(t, set, r.addr, &after, 1);
            } else if (pc_written) {
                rc_emit_dyn_exit(t, set, r.addr, &after, 1);
            } else {
                rc_emit_direct_exit(t, set, r.addr, after, false, next);
            }
            break;
        }
        case RC_KIND_COND: {
            const uint32_t c[2] = {target, r.addr + 2};
            rc_emit_dyn_exit(t, set, r.addr, c, 2);
            break;
        }
        case RC_KIND_DELAYED:
        case RC_KIND_INDIRECT: {
            // JMP and RTS do not store the next address: the slot's "not
            // taken" path (a branch to address 0) must continue from it.
            if (!pc_written) {
                t += "S->pc = 0x";
                put_hex(t, r.addr + 2);
                t += ";\n";
            }
            const uint32_t slot_addr = r.addr + 2;
            rc_emit_insn(t, label, slot_addr, r.slot_opcode, true);
            const bool slot_templated = !rc_opdescs[rc_decode_table[r.slot_opcode].kind].no_template;
            if (!slot_templated) {
                t += "if (S->m_delay) { S->m_ppc = 0x";
                put_hex(t, slot_addr & RC_AREA_MASK);
                t += "; return; }\n";
            }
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
            break;
        }
        default: // RC_KIND_STOP
            t += "S->m_ppc = 0x";
            put_hex(t, r.addr & RC_AREA_MASK);
            t += "; return;\n";
            break;
        }
    }

    // The dispatch tail: continue inside this module only.
    const std::string rom = [&] {
        std::string s;
        put_hex(s, rc->rom_size);
        return s;
    }();
    std::string base, size;
    put_hex(base, rc->ram_base);
    put_hex(size, rc->ram_size);
    t += "DYN:\nif (S->m_delay) return;\n{\nu32 a = S->pc, p = a & AM, i, e;\n";
    t += "if (p < 0x" + rom + ") i = p >> 1;\n";
    t += "else if (p - 0x" + base + "u < 0x" + size + "u) i = (0x" + rom + " + (p - 0x" + base + ")) >> 1;\n";
    t += "else return;\ne = C->dir[i];\n";
    t += "if (e && C->ents[e].vaddr == a && C->ents[e].module == ME) goto *T[C->ents[e].index];\n}\nreturn;\n}\n";

    // 10. Dump.
    if (const char *folder = std::getenv("NB7K_RECOMP_DUMP")) {
        const std::string path = std::string(folder) + "/module" + std::to_string(dump_number) + ".c";
        if (FILE *f = std::fopen(path.c_str(), "w")) {
            std::fwrite(t.data(), 1, t.size(), f);
            std::fclose(f);
        }
    }

    // 11.
    job->insns = std::move(recs);
    job->source = std::move(t);
    return true;
}
