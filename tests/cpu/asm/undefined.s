! Opcodes the SH-3 does not define do nothing; decoder aliases act like the
! instruction whose low bits they share. R0-R14 and SR are written to RAM
! before (0x0C000000) and after (0x0C000040) the undefined opcodes; the
! aliases' results follow at 0x0C000080.
    .include "rom_start.inc"
    mov.l   .Lram, r14
    mov.l   .Lsr, r0
    ldc     r0, sr          ! MD set, bank 0, BL clear, mask 15
    mov     #1, r0
    mov     #2, r1
    mov     #3, r2
    mov     #4, r3
    mov     #5, r4
    mov     #6, r5
    mov     #7, r6
    mov     #8, r7
    mov     #9, r8
    mov     #10, r9
    mov     #11, r10
    mov     #12, r11
    mov     #13, r12
    mov     #14, r13
    lds     r13, mach
    lds     r12, macl
    bsr     save
    nop
    .word   0x0000, 0x0001, 0x00F1, 0xFFFF, 0x2003, 0x3001, 0x3009, 0x8200, 0x8E00
    .word   0xF00F, 0xF0CD, 0xF0DD, 0xF7FD, 0xFFFD, 0x0143, 0x01E3, 0x413A, 0x4114
    .word   0x0038, 0x00B8, 0x0093, 0x00A3, 0x00B3, 0x0068, 0x00E8, 0x4042, 0x40EA
    add     #0x40, r14
    bsr     save
    nop
    add     #0x40, r14

    ! 0x4n40 shifts left like SHLL: 0x40000001 -> 0x80000002, T = 0.
    mov.l   .Lshift, r1
    .word   0x4140
    mov.l   r1, @r14
    movt    r0
    mov.l   r0, @(4,r14)
    ! 0x0048 and 0x00C8 clear S, 0x0058 and 0x00D8 set it.
    .word   0x00D8
    stc     sr, r0
    mov.l   r0, @(8,r14)
    .word   0x0048
    stc     sr, r0
    mov.l   r0, @(12,r14)
    .word   0x0058
    stc     sr, r0
    mov.l   r0, @(16,r14)
    .word   0x00C8
    stc     sr, r0
    mov.l   r0, @(20,r14)
    ! 0x0098 sets T and 0x0088 clears it.
    .word   0x0098
    movt    r0
    mov.l   r0, @(24,r14)
    .word   0x0088
    movt    r0
    mov.l   r0, @(28,r14)
    ! 0x038A is STS MACH,R3 and 0x0049, 0x0089, 0x00C9 are NOPs.
    .word   0x038A, 0x0049, 0x0089, 0x00C9
    mov.l   r3, @(32,r14)
    ! 0x418B calls the subroutine at R1 like JSR @R1.
    mova    sub, r0
    mov     r0, r1
    mov     #0, r2
    .word   0x418B
    nop
    mov.l   r2, @(36,r14)
    ! 0x0123 is BRAF R1.
    mov     #4, r1
    .word   0x0123
    nop
    mov     #99, r2         ! skipped
    mov     #99, r2         ! skipped
    mov.l   r2, @(40,r14)
done:
    bra     done
    nop

    .align  2
sub:
    rts
    mov     #55, r2

save:
    mov.l   r0, @r14
    mov.l   r1, @(4,r14)
    mov.l   r2, @(8,r14)
    mov.l   r3, @(12,r14)
    mov.l   r4, @(16,r14)
    mov.l   r5, @(20,r14)
    mov.l   r6, @(24,r14)
    mov.l   r7, @(28,r14)
    mov.l   r8, @(32,r14)
    mov.l   r9, @(36,r14)
    mov.l   r10, @(40,r14)
    mov.l   r11, @(44,r14)
    mov.l   r12, @(48,r14)
    mov.l   r13, @(52,r14)
    stc     sr, r0
    mov.l   r0, @(56,r14)
    sts     mach, r0
    mov.l   r0, @(60,r14)
    rts
    mov.l   @r14, r0

    .align  2
.Lram:   .long   0x0C000000
.Lsr:    .long   0x400000F0
.Lshift: .long   0x40000001
