// The prelude against the C++ side: TinyCC lays out the register block and
// the two shared records at the offsets C++ uses, every runtime function the
// prelude declares resolves to the host function of that name, and the
// declarations printed from the field lists read as every module has them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "recomp/rc_generate.h"
#include "recomp/rc_runtime.h"
#include "recomp/recomp.h"

// A failed _Static_assert makes TinyCC leave its message buffer behind (a few
// bytes, on its error path only); the check below fails one on purpose.
extern "C" const char *__lsan_default_suppressions() { return "leak:tcc_realloc\n"; }

namespace {

void expect_offset(std::string &c, const char *record, const char *field, size_t offset)
{
    c += std::string("_Static_assert(__builtin_offsetof(struct ") + record + ", " + field +
         ") == " + std::to_string(offset) + ", \"" + record + "." + field + " moved\");\n";
}

// One _Static_assert per field of S_, E_ and C_, with the offset C++ gives it.
std::string layout_asserts()
{
    std::string c;
#define S_FIELD(type, name, dims, word) expect_offset(c, "S_", #name, offsetof(S_, name));
#define S_MORE(name, dims, word) S_FIELD(, name, dims, word)
    SH_REGS_FIELDS(S_FIELD, S_FIELD, S_FIELD, S_MORE, , , )
#define E_FIELD(type, name) expect_offset(c, "E_", #name, offsetof(E_, name));
#define E_MORE(name) E_FIELD(, name)
    RC_ENTRY_FIELDS(E_FIELD, E_MORE, )
#define C_FIELD(type, pointer, name) expect_offset(c, "C_", #name, offsetof(C_, name));
    RC_CONTEXT_FIELDS(C_FIELD, , , )
#undef S_FIELD
#undef S_MORE
#undef E_FIELD
#undef E_MORE
#undef C_FIELD
    c += "_Static_assert(sizeof(struct S_) == " + std::to_string(sizeof(S_)) + ", \"S_ size\");\n";
    c += "_Static_assert(sizeof(struct E_) == " + std::to_string(sizeof(E_)) + ", \"E_ size\");\n";
    c += "_Static_assert(sizeof(struct C_) == " + std::to_string(sizeof(C_)) + ", \"C_ size\");\n";
    return c;
}

std::string compile_error(const std::string &source)
{
    rc_job job;
    job.source = source;
    rc_job_compile(&job);
    if (job.tcc)
        rc_tcc_delete(job.tcc);
    return job.error;
}

const char EMPTY_MODULE[] = "void m(void *D, struct S_ *S, int k) { }\n";

TEST(Prelude, TinyCCLaysOutTheSharedRecordsAsCxxDoes)
{
    const std::string asserts = layout_asserts();
    EXPECT_EQ(compile_error(rc_prelude + asserts + EMPTY_MODULE), "");

    // The check has teeth: one offset off by a word is refused, by name.
    std::string moved = asserts;
    const std::string fpul = "struct S_, m_fpul) == " + std::to_string(offsetof(S_, m_fpul));
    const size_t at = moved.find(fpul);
    ASSERT_NE(at, std::string::npos);
    moved.replace(at, fpul.size(), "struct S_, m_fpul) == " + std::to_string(offsetof(S_, m_fpul) + 4));
    const std::string error = compile_error(rc_prelude + moved + EMPTY_MODULE);
    EXPECT_NE(error.find("S_.m_fpul moved"), std::string::npos) << error;
}

TEST(Prelude, EveryRuntimeFunctionResolvesToItsHostFunction)
{
    // The module copies the address of every declared function to D.
    std::string source = rc_prelude;
    source += "void m(void *D, struct S_ *S, int k) {\nvoid **out = D;\n";
    int count = 0;
#define STORE(result, name, parameters) source += "out[" + std::to_string(count++) + "] = (void *)" #name ";\n";
    RC_RUNTIME_FUNCTIONS(STORE, STORE, )
#undef STORE
    source += "}\n";
    ASSERT_EQ(count, 9);

    rc_job job;
    job.source = source;
    rc_job_compile(&job);
    ASSERT_EQ(job.error, "");
    const void *out[9] = {};
    job.m(out, nullptr, 0);
    rc_tcc_delete(job.tcc);

    const void *const host[] = {
        reinterpret_cast<const void *>(rc_rb),    reinterpret_cast<const void *>(rc_rw),
        reinterpret_cast<const void *>(rc_rl),    reinterpret_cast<const void *>(rc_wb),
        reinterpret_cast<const void *>(rc_ww),    reinterpret_cast<const void *>(rc_wl),
        reinterpret_cast<const void *>(rc_exec),  reinterpret_cast<const void *>(rc_irq),
        reinterpret_cast<const void *>(rc_codew),
    };
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(out[i], host[i]) << "function " << i;
}

// Every module starts with these declarations: the dumps of compiled modules
// must read the same whatever way the lists are written.
TEST(Prelude, DeclarationsPrintedFromTheListsKeepTheirText)
{
    const char *const expected =
        "struct S_ {\n"
        "\tu32 pc, pr, sr, mach, macl, r[16], ea;\n"
        "\tu32 pending_irq, pending_nmi; s32 irqline; u32 evec, irqsr, target;\n"
        "\tint internal_irq_level, icount; u8 sleep_mode; u32 arg0, arg1, gbr, vbr;\n"
        "\tu32 m_delay, m_ppc, m_spc, m_ssr, m_rbnk[2][8], m_sgr, m_fr[16], m_xf[16];\n"
        "\tu32 m_cpu_off, m_pending_irq, m_test_irq, m_fpscr, m_fpul, m_dbr;\n"
        "\tint m_frt_input, m_fpu_sz, m_fpu_pr;\n"
        "};\n"
        "struct E_ { u32 vaddr, module, index; };\n"
        "struct C_ { const u8 *rom; u8 *ram; const u8 *codemap; const u32 *dir; const struct E_ *ents; volatile s32 "
        "exit_req; };\n"
        "static struct C_ *C;\n"
        "static u32 ME;\n"
        "void setup(struct C_ *c, u32 me) { C = c; ME = me; }\n"
        "u32 rc_rb(void *, u32); u32 rc_rw(void *, u32); u32 rc_rl(void *, u32);\n"
        "void rc_wb(void *, u32, u32); void rc_ww(void *, u32, u32); void rc_wl(void *, u32, u32);\n"
        "void rc_exec(void *, u32); void rc_irq(void *); void rc_codew(void *, u32, u32);\n"
        "#define SH_T ";
    EXPECT_NE(std::strstr(rc_prelude, expected), nullptr) << rc_prelude;
}

} // namespace
