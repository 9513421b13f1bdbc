// Floating-point arithmetic, comparisons, conversions and the vector forms.
// Single precision while FPSCR.PR is 0, double precision on register pairs
// while it is 1; the host's IEEE arithmetic rounds to nearest even whatever
// FPSCR.RM says, and no FPU exception is ever raised.
#include <bit>
#include <cmath>

#include "cpu/sh_internal.h"

namespace {

inline float fr(const S_ *S, uint32_t i) { return std::bit_cast<float>(S->m_fr[i]); }
inline void set_fr(S_ *S, uint32_t i, float v) { S->m_fr[i] = std::bit_cast<uint32_t>(v); }

// While PR is set, pair i (even) is held with its high word at i + 1, so the
// two words read as a double in host order.
inline double dr(const S_ *S, uint32_t i) { return std::bit_cast<double>(uint64_t(S->m_fr[i + 1]) << 32 | S->m_fr[i]); }
inline void set_dr(S_ *S, uint32_t i, double v)
{
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    S->m_fr[i] = uint32_t(bits);
    S->m_fr[i + 1] = uint32_t(bits >> 32);
}

enum class fop { add, sub, mul, div };

template <typename T> inline T apply(fop o, T a, T b)
{
    switch (o) {
    case fop::add:
        return a + b;
    case fop::sub:
        return a - b;
    case fop::mul:
        return a * b;
    default:
        return a / b;
    }
}

// FRn := FRn op FRm, or DRn := DRn op DRm (odd numbers round down). Division
// by +0 or -0 leaves the destination as it is.
void binary(sh_cpu *cpu, uint32_t op, fop o)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    if (S->m_fpu_pr) {
        const double b = dr(S, m & 0xE);
        if (o == fop::div && b == 0.0)
            return;
        set_dr(S, n & 0xE, apply(o, dr(S, n & 0xE), b));
    } else {
        const float b = fr(S, m);
        if (o == fop::div && b == 0.0f)
            return;
        set_fr(S, n, apply(o, fr(S, n), b));
    }
}

// Truncation toward zero; NaN and results outside the signed 32-bit range give 0x80000000.
inline uint32_t truncate_to_s32(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return 0x80000000;
    return uint32_t(int32_t(v));
}

} // namespace

SH_OP(FADD) { binary(cpu, op, fop::add); }
SH_OP(FSUB) { binary(cpu, op, fop::sub); }
SH_OP(FMUL) { binary(cpu, op, fop::mul); }
SH_OP(FDIV) { binary(cpu, op, fop::div); }

// Ordered comparisons: a NaN operand gives T = 0.
SH_OP(FCMP_EQ)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    sh_set_t(S, S->m_fpu_pr ? dr(S, n & 0xE) == dr(S, m & 0xE) : fr(S, n) == fr(S, m));
}

SH_OP(FCMP_GT)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    sh_set_t(S, S->m_fpu_pr ? dr(S, n & 0xE) > dr(S, m & 0xE) : fr(S, n) > fr(S, m));
}

// FRn := FR0 x FRm + FRn, rounded after the product and after the sum. No
// double-precision form.
SH_OP(FMAC)
{
    S_ *S = &cpu->regs;
    if (S->m_fpu_pr)
        return;
    const uint32_t n = sh_fn(op);
    const float product = fr(S, 0) * fr(S, sh_fm(op));
    set_fr(S, n, product + fr(S, n));
}

// The sign is bit 31 of FRn, or of the high word of the pair (FR[n | 1]) in
// double mode. An odd number in double mode stays inside its own pair.
SH_OP(FNEG)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op);
    S->m_fr[S->m_fpu_pr ? (n | 1) : n] ^= 0x80000000;
}

SH_OP(FABS)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op);
    S->m_fr[S->m_fpu_pr ? (n | 1) : n] &= 0x7FFFFFFF;
}

// A negative operand leaves the register; NaN does not compare below 0 and
// gives NaN.
SH_OP(FSQRT)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op);
    if (S->m_fpu_pr) {
        const double x = dr(S, n & 0xE);
        if (x < 0.0)
            return;
        set_dr(S, n & 0xE, std::sqrt(x));
    } else {
        const float x = fr(S, n);
        if (x < 0.0f)
            return;
        set_fr(S, n, std::sqrt(x));
    }
}

// 1 / sqrt(FRn) in single precision, whatever PR says.
SH_OP(FSRRA)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op);
    const float x = fr(S, n);
    if (x < 0.0f)
        return;
    set_fr(S, n, 1.0f / std::sqrt(x));
}

// ---- conversions ----

SH_OP(FLOAT)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op);
    const int32_t v = int32_t(S->m_fpul);
    if (S->m_fpu_pr) {
        if (n & 1)
            sh_fatal("SH-4: FLOAT opcode used with n %d", n);
        set_dr(S, n, double(v));
    } else {
        set_fr(S, n, float(v));
    }
}

SH_OP(FTRC)
{
    S_ *S = &cpu->regs;
    const uint32_t m = sh_fn(op);
    if (S->m_fpu_pr) {
        if (m & 1)
            sh_fatal("SH-4: FTRC opcode used with n %d", m);
        S->m_fpul = truncate_to_s32(dr(S, m));
    } else {
        S->m_fpul = truncate_to_s32(fr(S, m));
    }
}

SH_OP(FCNVSD)
{
    S_ *S = &cpu->regs;
    if (S->m_fpu_pr)
        set_dr(S, sh_fn(op) & 0xE, double(std::bit_cast<float>(S->m_fpul)));
}

// With RM not 0 (round toward zero) the 29 mantissa bits a single cannot hold
// are cleared before the conversion, on a copy: the source pair is not changed.
SH_OP(FCNVDS)
{
    S_ *S = &cpu->regs;
    if (!S->m_fpu_pr)
        return;
    uint64_t bits = std::bit_cast<uint64_t>(dr(S, sh_fn(op) & 0xE));
    if (S->m_fpscr & 3)
        bits &= ~uint64_t(0x1FFFFFFF);
    S->m_fpul = std::bit_cast<uint32_t>(float(std::bit_cast<double>(bits)));
}

// ---- vector forms (single precision, plain indices, no PR test) ----

SH_OP(FIPR)
{
    S_ *S = &cpu->regs;
    const uint32_t a = ((op >> 10) & 3) * 4, b = ((op >> 8) & 3) * 4;
    float sum = fr(S, a) * fr(S, b);
    for (uint32_t k = 1; k < 4; k++) {
        const float product = fr(S, a + k) * fr(S, b + k);
        sum = sum + product;
    }
    set_fr(S, a + 3, sum);
}

// FVn := XMTRX x FVn; XF[4j + i] is row i, column j.
SH_OP(FTRV)
{
    S_ *S = &cpu->regs;
    const uint32_t a = ((op >> 10) & 3) * 4;
    float v[4];
    for (uint32_t j = 0; j < 4; j++)
        v[j] = fr(S, a + j);
    for (uint32_t i = 0; i < 4; i++) {
        float sum = 0.0f;
        for (uint32_t j = 0; j < 4; j++) {
            const float product = std::bit_cast<float>(S->m_xf[4 * j + i]) * v[j];
            sum = sum + product;
        }
        set_fr(S, a + i, sum);
    }
}

// FSCA FPUL,DRn: the low 16 bits of FPUL are a fraction of a full turn.
SH_OP(FSSCA)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op);
    float a = float(S->m_fpul & 0xFFFF) * (1.0f / 65536.0f);
    a = a + a;
    a = a * 3.1415927f;
    set_fr(S, n, std::sin(a));
    set_fr(S, n + 1, std::cos(a));
}
