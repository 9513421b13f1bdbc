// Arithmetic, comparisons, division steps, multiplications, logic, shifts and rotates.
#include "cpu/sh_internal.h"

// ---- additions and subtractions ----

SH_OP(ADD) { cpu->regs.r[sh_fn(op)] += cpu->regs.r[sh_fm(op)]; }
SH_OP(ADDI) { cpu->regs.r[sh_fn(op)] += sh_sext8(op); }
SH_OP(SUB) { cpu->regs.r[sh_fn(op)] -= cpu->regs.r[sh_fm(op)]; }
// Computing 0u - x in unsigned arithmetic gives the two's-complement negation with no signed
// overflow; 0x80000000 maps to itself.
SH_OP(NEG) { cpu->regs.r[sh_fn(op)] = 0u - cpu->regs.r[sh_fm(op)]; }

SH_OP(ADDC)
{
    S_ *S = &cpu->regs;
    uint32_t &rn = S->r[sh_fn(op)];
    // The carry is checked in two steps because the add of Rm and the add of T can each wrap. For
    // example, Rn=0xFFFFFFFF, Rm=0 and T=1 give t=0xFFFFFFFF with c1 false, then res=0 with c2
    // true, so T ends at 1.
    const uint32_t t = rn + S->r[sh_fm(op)];
    const bool c1 = t < rn;
    const uint32_t res = t + sh_t(S);
    const bool c2 = res < t;
    rn = res;
    sh_set_t(S, c1 || c2);
}

SH_OP(ADDV)
{
    S_ *S = &cpu->regs;
    uint32_t &rn = S->r[sh_fn(op)];
    const uint32_t a = rn, b = S->r[sh_fm(op)], res = a + b;
    rn = res;
    // Overflow happens when both operands have the same sign and the result's sign differs. For
    // example, 0x7FFFFFFF+1 gives 0x80000000: bit 31 of ~(a^b) and of a^res are both set, so T=1.
    sh_set_t(S, ((~(a ^ b) & (a ^ res)) >> 31) != 0);
}

SH_OP(SUBC)
{
    S_ *S = &cpu->regs;
    uint32_t &rn = S->r[sh_fn(op)];
    const uint32_t rm = S->r[sh_fm(op)];
    const uint32_t t = rn - rm;
    // The borrow is checked in two steps, first Rn < Rm and then t < T. For example, Rn=0, Rm=0
    // and T=1 give b1 false and b2 true, so Rn becomes 0xFFFFFFFF and T=1.
    const bool b1 = rn < rm;
    const uint32_t tb = sh_t(S);
    const bool b2 = t < tb;
    rn = t - tb;
    sh_set_t(S, b1 || b2);
}

SH_OP(SUBV)
{
    S_ *S = &cpu->regs;
    uint32_t &rn = S->r[sh_fn(op)];
    const uint32_t a = rn, b = S->r[sh_fm(op)], res = a - b;
    rn = res;
    // Overflow happens when the operands differ in sign and the result's sign differs from Rn's.
    // For example, 0x80000000-1 gives 0x7FFFFFFF, so T=1.
    sh_set_t(S, (((a ^ b) & (a ^ res)) >> 31) != 0);
}

SH_OP(NEGC)
{
    S_ *S = &cpu->regs;
    const uint32_t rm = S->r[sh_fm(op)];
    const uint32_t t = sh_t(S);
    // The result is 0 - Rm - T, which borrows whenever Rm or the incoming T is nonzero.
    S->r[sh_fn(op)] = 0u - rm - t;
    sh_set_t(S, rm != 0 || t != 0);
}

SH_OP(DT)
{
    S_ *S = &cpu->regs;
    uint32_t &rn = S->r[sh_fn(op)];
    // The decrement wraps, so a count of 0 becomes 0xFFFFFFFF and leaves T clear.
    rn -= 1;
    sh_set_t(S, rn == 0);
}

// ---- comparisons ----

SH_OP(CMPEQ) { sh_set_t(&cpu->regs, cpu->regs.r[sh_fn(op)] == cpu->regs.r[sh_fm(op)]); }
// HS and HI compare unsigned; GE, GT, PZ and PL compare after casting to int32_t.
SH_OP(CMPHS) { sh_set_t(&cpu->regs, cpu->regs.r[sh_fn(op)] >= cpu->regs.r[sh_fm(op)]); }
SH_OP(CMPHI) { sh_set_t(&cpu->regs, cpu->regs.r[sh_fn(op)] > cpu->regs.r[sh_fm(op)]); }
SH_OP(CMPGE) { sh_set_t(&cpu->regs, int32_t(cpu->regs.r[sh_fn(op)]) >= int32_t(cpu->regs.r[sh_fm(op)])); }
SH_OP(CMPGT) { sh_set_t(&cpu->regs, int32_t(cpu->regs.r[sh_fn(op)]) > int32_t(cpu->regs.r[sh_fm(op)])); }
SH_OP(CMPPZ) { sh_set_t(&cpu->regs, int32_t(cpu->regs.r[sh_fn(op)]) >= 0); }
SH_OP(CMPPL) { sh_set_t(&cpu->regs, int32_t(cpu->regs.r[sh_fn(op)]) > 0); }
SH_OP(CMPIM) { sh_set_t(&cpu->regs, cpu->regs.r[0] == sh_sext8(op)); }

SH_OP(CMPSTR)
{
    // The XOR leaves a zero byte wherever Rn and Rm hold the same byte at the same position. For
    // example, 0x12345678 against 0xAB34CDEF matches in the second byte, so T=1.
    const uint32_t x = cpu->regs.r[sh_fn(op)] ^ cpu->regs.r[sh_fm(op)];
    const bool any_zero = (x & 0xFF000000) == 0 || (x & 0x00FF0000) == 0 || (x & 0x0000FF00) == 0 || (x & 0xFF) == 0;
    sh_set_t(&cpu->regs, any_zero);
}

// ---- division steps ----

SH_OP(DIV0U) { cpu->regs.sr &= ~uint32_t(SR_M | SR_Q | SR_T); }

SH_OP(DIV0S)
{
    S_ *S = &cpu->regs;
    const uint32_t q = S->r[sh_fn(op)] >> 31, m = S->r[sh_fm(op)] >> 31;
    // Q takes the sign of Rn and M the sign of Rm, and the low bit of SR receives their XOR.
    S->sr = (S->sr & ~uint32_t(SR_M | SR_Q | SR_T)) | (q ? SR_Q : 0) | (m ? SR_M : 0) | (q ^ m);
}

// One step of non-restoring division.
SH_OP(DIV1)
{
    S_ *S = &cpu->regs;
    uint32_t &rn = S->r[sh_fn(op)];
    // Q and M must already be set by DIV0U or DIV0S. Each step shifts one dividend bit into Rn
    // from T, keeping the bit shifted out in q.
    const uint32_t old_q = (S->sr & SR_Q) ? 1 : 0;
    const uint32_t m = (S->sr & SR_M) ? 1 : 0;
    uint32_t q = rn >> 31;
    rn = (rn << 1) | sh_t(S);
    const uint32_t rm = S->r[sh_fm(op)]; // read after the shift: with m = n it is the shifted value
    const uint32_t before = rn;
    uint32_t c;
    // When Q equals M the divisor is subtracted, otherwise it is added. c records the borrow or
    // carry of that operation.
    if (old_q == m) {
        rn = before - rm;
        c = rm > before;
    } else {
        rn = before + rm;
        c = rn < before;
    }
    // The new Q folds together the bit shifted out, the carry and M. T is set when the new Q
    // equals M.
    q = q ^ c ^ m;
    S->sr = (S->sr & ~uint32_t(SR_Q | SR_T)) | (q ? SR_Q : 0) | (q == m ? SR_T : 0);
}

// ---- multiplications ----

SH_OP(MULL)
{
    S_ *S = &cpu->regs;
    // Only the low 32 bits of the product are kept. Together with the 1 cycle that interpret_one
    // charges, this instruction costs 2 cycles.
    S->macl = S->r[sh_fn(op)] * S->r[sh_fm(op)];
    S->icount -= 1;
}

SH_OP(MULS)
{
    S_ *S = &cpu->regs;
    // Only the low 16 bits of each register take part, as signed values. For example, 0xFFFF times
    // 2 gives -2, stored as 0xFFFFFFFE.
    S->macl = uint32_t(int32_t(int16_t(S->r[sh_fn(op)])) * int32_t(int16_t(S->r[sh_fm(op)])));
}

SH_OP(MULU)
{
    S_ *S = &cpu->regs;
    S->macl = (S->r[sh_fn(op)] & 0xFFFF) * (S->r[sh_fm(op)] & 0xFFFF);
}

SH_OP(DMULS)
{
    S_ *S = &cpu->regs;
    // The full signed 64-bit product is split into MACH (the high half) and MACL (the low half).
    const int64_t p = int64_t(int32_t(S->r[sh_fn(op)])) * int64_t(int32_t(S->r[sh_fm(op)]));
    S->mach = uint32_t(uint64_t(p) >> 32);
    S->macl = uint32_t(p);
    S->icount -= 1;
}

SH_OP(DMULU)
{
    S_ *S = &cpu->regs;
    const uint64_t p = uint64_t(S->r[sh_fn(op)]) * uint64_t(S->r[sh_fm(op)]);
    S->mach = uint32_t(p >> 32);
    S->macl = uint32_t(p);
    S->icount -= 1;
}

// MAC.L @Rm+,@Rn+: reads @Rn first; with S set the sum saturates to 48 bits.
SH_OP(MAC_L)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    // Rn is read and incremented before Rm is read. When n equals m, the second read therefore
    // comes from the old Rn+4.
    const int32_t a = int32_t(sh_mem_r32(cpu, S->r[n]));
    S->r[n] += 4;
    const int32_t b = int32_t(sh_mem_r32(cpu, S->r[m]));
    S->r[m] += 4;
    const uint64_t p = uint64_t(int64_t(a) * int64_t(b));
    const uint32_t p1 = uint32_t(p >> 32), p0 = uint32_t(p);
    // The low halves are added first, and their carry is passed on into MACH.
    const uint32_t low = S->macl + p0;
    const uint32_t carry = low < p0 ? 1 : 0;
    if ((S->sr & SR_S) == 0) {
        S->mach = S->mach + p1 + carry;
        S->macl = low;
    } else {
        // With saturation on, only the low 16 bits of MACH plus the product's high half count.
        // Results outside the signed 16-bit range clamp to the largest or smallest 48-bit value.
        const int32_t high = int32_t((S->mach & 0xFFFF) + p1 + carry);
        if (high > 0x7FFF) {
            S->mach = 0x00007FFF;
            S->macl = 0xFFFFFFFF;
        } else if (high < -0x8000) {
            S->mach = 0x00008000;
            S->macl = 0;
        } else {
            S->mach = uint32_t(high);
            S->macl = low;
        }
    }
    // Counting the run loop's 1 cycle, this instruction costs 3 cycles.
    S->icount -= 2;
}

// MAC.W @Rm+,@Rn+: with S set only MACL accumulates, saturating at 32 bits.
SH_OP(MAC_W)
{
    S_ *S = &cpu->regs;
    const uint32_t n = sh_fn(op), m = sh_fm(op);
    // The operands are signed 16-bit words, and Rn is read first, as in MAC.L.
    const int32_t a = int16_t(sh_mem_r16(cpu, S->r[n]));
    S->r[n] += 2;
    const int32_t b = int16_t(sh_mem_r16(cpu, S->r[m]));
    S->r[m] += 2;
    const int32_t p = a * b;
    const uint32_t old = S->macl;
    const uint32_t low = old + uint32_t(p);
    if ((S->sr & SR_S) == 0) {
        // Adding 0xFFFFFFFF sign-extends a negative product into MACH, and the MACL carry is added
        // on top.
        S->mach = S->mach + (p < 0 ? 0xFFFFFFFF : 0) + (low < old ? 1 : 0);
        S->macl = low;
    } else {
        S->macl = low;
        // Overflow is detected when MACL and the product share a sign but the sum flips it; the
        // result then clamps toward MACL's old sign. For example, 0x7FFFFFF0 plus 0x20 would give
        // 0x80000010, so MACL clamps to 0x7FFFFFFF.
        const bool same_sign = ((old ^ uint32_t(p)) & 0x80000000) == 0;
        if (same_sign && ((low ^ old) & 0x80000000) != 0)
            S->macl = int32_t(old) < 0 ? 0x80000000 : 0x7FFFFFFF;
    }
    S->icount -= 2;
}

// ---- logic ----

SH_OP(AND) { cpu->regs.r[sh_fn(op)] &= cpu->regs.r[sh_fm(op)]; }
SH_OP(OR) { cpu->regs.r[sh_fn(op)] |= cpu->regs.r[sh_fm(op)]; }
SH_OP(XOR) { cpu->regs.r[sh_fn(op)] ^= cpu->regs.r[sh_fm(op)]; }
SH_OP(NOT) { cpu->regs.r[sh_fn(op)] = ~cpu->regs.r[sh_fm(op)]; }
SH_OP(ANDI) { cpu->regs.r[0] &= sh_f8(op); }
SH_OP(XORI) { cpu->regs.r[0] ^= sh_f8(op); }
// Only T changes; both registers keep their values.
SH_OP(TST) { sh_set_t(&cpu->regs, (cpu->regs.r[sh_fn(op)] & cpu->regs.r[sh_fm(op)]) == 0); }
SH_OP(TSTI) { sh_set_t(&cpu->regs, (cpu->regs.r[0] & sh_f8(op)) == 0); }

// OR #i8,R0 costs 3 cycles where AND and XOR with an immediate cost 1.
SH_OP(ORI)
{
    cpu->regs.r[0] |= sh_f8(op);
    cpu->regs.icount -= 2;
}

SH_OP(ANDM)
{
    S_ *S = &cpu->regs;
    // The byte address GBR+R0 is stored in ea, and the update is a read followed by a write of the
    // same byte.
    S->ea = S->gbr + S->r[0];
    const uint32_t v = sh_mem_r8(cpu, S->ea) & sh_f8(op);
    sh_mem_w8(cpu, S->ea, v);
    S->icount -= 2;
}

// OR.B #i8,@(R0,GBR) costs 1 cycle where AND.B and XOR.B cost 3.
SH_OP(ORM)
{
    S_ *S = &cpu->regs;
    S->ea = S->gbr + S->r[0];
    const uint32_t v = sh_mem_r8(cpu, S->ea) | sh_f8(op);
    sh_mem_w8(cpu, S->ea, v);
}

SH_OP(XORM)
{
    S_ *S = &cpu->regs;
    S->ea = S->gbr + S->r[0];
    const uint32_t v = sh_mem_r8(cpu, S->ea) ^ sh_f8(op);
    sh_mem_w8(cpu, S->ea, v);
    S->icount -= 2;
}

SH_OP(TSTM)
{
    S_ *S = &cpu->regs;
    S->ea = S->gbr + S->r[0];
    // The byte is only read; memory is left unchanged.
    sh_set_t(S, (sh_mem_r8(cpu, S->ea) & sh_f8(op)) == 0);
    S->icount -= 2;
}

SH_OP(TAS)
{
    // The old byte decides T, and it is written back with bit 7 set. With the run loop's cycle,
    // this instruction costs 4 cycles.
    S_ *S = &cpu->regs;
    S->ea = S->r[sh_fn(op)];
    const uint32_t v = sh_mem_r8(cpu, S->ea);
    sh_mem_w8(cpu, S->ea, v | 0x80);
    sh_set_t(S, v == 0);
    S->icount -= 3;
}

// ---- shifts and rotates ----

SH_OP(SHLL)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    // T takes bit 31 before the shift discards it.
    sh_set_t(&cpu->regs, rn >> 31);
    rn <<= 1;
}

// Shifting left arithmetically yields the same bits and the same T as shifting left logically.
SH_OP(SHAL) { sh_op_SHLL(cpu, op); }

SH_OP(SHLR)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    sh_set_t(&cpu->regs, rn & 1);
    rn >>= 1;
}

SH_OP(SHAR)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    sh_set_t(&cpu->regs, rn & 1);
    // Casting to int32_t keeps the sign bit while shifting right.
    rn = uint32_t(int32_t(rn) >> 1);
}

SH_OP(ROTL)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    // The bit rotated out of bit 31 goes into both bit 0 and T.
    const uint32_t out = rn >> 31;
    rn = (rn << 1) | out;
    sh_set_t(&cpu->regs, out);
}

SH_OP(ROTR)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    const uint32_t out = rn & 1;
    rn = (rn >> 1) | (out << 31);
    sh_set_t(&cpu->regs, out);
}

SH_OP(ROTCL)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    // The bit leaving Rn is captured before T is read and then overwritten, making a 33-bit
    // rotation through T.
    const uint32_t out = rn >> 31;
    rn = (rn << 1) | sh_t(&cpu->regs);
    sh_set_t(&cpu->regs, out);
}

SH_OP(ROTCR)
{
    uint32_t &rn = cpu->regs.r[sh_fn(op)];
    const uint32_t out = rn & 1;
    rn = (sh_t(&cpu->regs) << 31) | (rn >> 1);
    sh_set_t(&cpu->regs, out);
}

// These fixed-count shifts leave T unchanged.
SH_OP(SHLL2) { cpu->regs.r[sh_fn(op)] <<= 2; }
SH_OP(SHLL8) { cpu->regs.r[sh_fn(op)] <<= 8; }
SH_OP(SHLL16) { cpu->regs.r[sh_fn(op)] <<= 16; }
SH_OP(SHLR2) { cpu->regs.r[sh_fn(op)] >>= 2; }
SH_OP(SHLR8) { cpu->regs.r[sh_fn(op)] >>= 8; }
SH_OP(SHLR16) { cpu->regs.r[sh_fn(op)] >>= 16; }

// Only the low five bits of Rm and its sign take part; a negative Rm shifts right.
SH_OP(SHAD)
{
    S_ *S = &cpu->regs;
    const uint32_t rm = S->r[sh_fm(op)];
    uint32_t &rn = S->r[sh_fn(op)];
    // For a negative Rm the shift right is by 32 - s. For example, Rm=-3 gives s=29, so Rn shifts
    // right by 3. When s is 0 the shift count is 32, which C++ cannot do in one shift, so Rn fills
    // with its sign.
    const uint32_t s = rm & 0x1F;
    if ((rm & 0x80000000) == 0)
        rn <<= s;
    else if (s == 0)
        rn = int32_t(rn) < 0 ? 0xFFFFFFFF : 0;
    else
        rn = uint32_t(int32_t(rn) >> (32 - s));
}

SH_OP(SHLD)
{
    S_ *S = &cpu->regs;
    const uint32_t rm = S->r[sh_fm(op)];
    uint32_t &rn = S->r[sh_fn(op)];
    // This follows SHAD but shifts right logically, so a negative Rm with s=0 (a shift by 32)
    // clears Rn.
    const uint32_t s = rm & 0x1F;
    if ((rm & 0x80000000) == 0)
        rn <<= s;
    else if (s == 0)
        rn = 0;
    else
        rn >>= 32 - s;
}
