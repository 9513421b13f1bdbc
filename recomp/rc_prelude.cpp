// The fixed start of every module: types, the register block and the
// recompiler's context as compiled code sees them, the nine host functions,
// status-register masks and small helpers.
#include "recomp/rc_generate.h"

#include "cpu/sh_regs.h"
#include "recomp/rc_runtime.h"
#include "recomp/recomp.h"

// The register block, the two shared records and the runtime functions as C,
// printed from the lists their C++ declarations come from.
#define S_FIRST(type, name, dims, word) "\t" #type " " #name #dims
#define S_LINE(type, name, dims, word) ";\n\t" #type " " #name #dims
#define S_DECL(type, name, dims, word) "; " #type " " #name #dims
#define S_MORE(name, dims, word) ", " #name #dims
#define E_FIRST(type, name) " " #type " " #name
#define E_MORE(name) ", " #name
#define C_FIELD(type, pointer, name) " " #type " " #pointer #name ";"
#define FN_SAME(result, name, parameters) #result " " #name #parameters "; "
#define FN_LAST(result, name, parameters) #result " " #name #parameters ";\n"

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
    SH_REGS_FIELDS(S_FIRST, S_LINE, S_DECL, S_MORE, u8, u32, s32) ";\n"
    "};\n"
    "struct E_ {" RC_ENTRY_FIELDS(E_FIRST, E_MORE, u32) "; };\n"
    "struct C_ {" RC_CONTEXT_FIELDS(C_FIELD, u8, u32, s32) " };\n"
    "static struct C_ *C;\n"
    "static u32 ME;\n"
    "void setup(struct C_ *c, u32 me) { C = c; ME = me; }\n"
    RC_RUNTIME_FUNCTIONS(FN_SAME, FN_LAST, u32)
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
