// The fixed start of every module: types, the register block and the
// recompiler's context as compiled code sees them, the nine host functions,
// status-register masks and small helpers.
#include "recomp/rc_generate.h"

// clang-format off
const char rc_prelude[] =
    "\n"
    "typedef unsigned char u8; typedef unsigned short u16; typedef unsigned int u32; typedef unsigned long long u64;\n"
    "typedef signed char s8; typedef short s16; typedef int s32; typedef long long s64;\n"
    "typedef u8 uint8_t; typedef u16 uint16_t; typedef u32 uint32_t; typedef u64 uint64_t;\n"
    "typedef s8 int8_t; typedef s16 int16_t; typedef s32 int32_t; typedef s64 int64_t;\n"
    "#define bool _Bool\n"
    "#define true 1\n"
    "#define false 0\n"
    "struct S_ {\n"
    "\tu32 pc, pr, sr, mach, macl, r[16], ea;\n"
    "\tu32 pending_irq, pending_nmi; s32 irqline; u32 evec, irqsr, target;\n"
    "\tint internal_irq_level, icount; u8 sleep_mode; u32 arg0, arg1, gbr, vbr;\n"
    "\tu32 m_delay, m_ppc, m_spc, m_ssr, m_rbnk[2][8], m_sgr, m_fr[16], m_xf[16];\n"
    "\tu32 m_cpu_off, m_pending_irq, m_test_irq, m_fpscr, m_fpul, m_dbr;\n"
    "\tint m_frt_input, m_fpu_sz, m_fpu_pr;\n"
    "};\n"
    "struct E_ { u32 vaddr, module, index; };\n"
    "struct C_ { const u8 *rom; u8 *ram; const u8 *codemap; const u32 *dir; const struct E_ *ents; volatile s32 exit_req; };\n"
    "static struct C_ *C;\n"
    "static u32 ME;\n"
    "void setup(struct C_ *c, u32 me) { C = c; ME = me; }\n"
    "u32 rc_rb(void *, u32); u32 rc_rw(void *, u32); u32 rc_rl(void *, u32);\n"
    "void rc_wb(void *, u32, u32); void rc_ww(void *, u32, u32); void rc_wl(void *, u32, u32);\n"
    "void rc_exec(void *, u32); void rc_irq(void *); void rc_codew(void *, u32, u32);\n"
    "#define SH_T 0x00000001\n"
    "#define SH_S 0x00000002\n"
    "#define SH_I 0x000000f0\n"
    "#define SH_Q 0x00000100\n"
    "#define SH_M 0x00000200\n"
    "#define SH_FLAGS (SH_M|SH_Q|SH_I|SH_S|SH_T)\n"
    "#define T_SHIFT 0\n"
    "#define S_SHIFT 1\n"
    "#define I_SHIFT 4\n"
    "#define Q_SHIFT 8\n"
    "#define M_SHIFT 9\n"
    "#define REG_N ((opcode >> 8) & 15)\n"
    "#define REG_M ((opcode >> 4) & 15)\n"
    "#define BIT(x, n) (((x) >> (n)) & 1)\n"
    "#define SEXT(v, w) ((s32)((u32)(v) << (32 - (w))) >> (32 - (w)))\n"
    "static u32 rotl_32(u32 v, int s) { s &= 31; return s ? (v << s) | (v >> (32 - s)) : v; }\n"
    "static u32 rotr_32(u32 v, int s) { s &= 31; return s ? (v >> s) | (v << (32 - s)) : v; }\n"
    "#define AM 0x1fffffffu\n";
// clang-format on

static_assert(sizeof rc_prelude - 1 == 1913, "the prelude is 1,913 characters");
