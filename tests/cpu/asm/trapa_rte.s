! A TRAPA and RTE round trip from bank 0. The handler writes what it sees to
! RAM at 0x0C000000: R0-R7 of bank 1, SR, SSR, SPC, SGR, R0 of bank 0 (as
! R0_BANK), R15. After RTE the program writes R0-R7, SR, R10 (set in RTE's
! slot from R0, which the slot reads in the restored bank) and R15 at
! 0x0C000040.
    .include "rom_start.inc"
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov.l   .Lsr, r0
    ldc     r0, sr          ! MD set, bank 0, BL clear, mask 0
    mov.l   .Lram, r14
    mov     #0x11, r0
    mov     #0x12, r1
    mov     #0x13, r2
    mov     #0x14, r3
    mov     #0x15, r4
    mov     #0x16, r5
    mov     #0x17, r6
    mov     #0x18, r7
    mov.l   .Lstack, r15
    .org    0x80
    trapa   #0x2A
    add     #0x40, r14      ! 0x82: the return address
    mov.l   r0, @r14
    mov.l   r1, @(4,r14)
    mov.l   r2, @(8,r14)
    mov.l   r3, @(12,r14)
    mov.l   r4, @(16,r14)
    mov.l   r5, @(20,r14)
    mov.l   r6, @(24,r14)
    mov.l   r7, @(28,r14)
    stc     sr, r0
    mov.l   r0, @(32,r14)
    mov.l   r10, @(36,r14)
    mov.l   r15, @(40,r14)
done:
    bra     done
    nop

    .align  2
.Lvbr:   .long   0xA0001000
.Lsr:    .long   0x40000000
.Lram:   .long   0x0C000000
.Lstack: .long   0x0C7FFE00

    .org    0x1100          ! VBR + 0x100: TRAPA
    mov.l   r0, @r14
    mov.l   r1, @(4,r14)
    mov.l   r2, @(8,r14)
    mov.l   r3, @(12,r14)
    mov.l   r4, @(16,r14)
    mov.l   r5, @(20,r14)
    mov.l   r6, @(24,r14)
    mov.l   r7, @(28,r14)
    stc     sr, r0
    mov.l   r0, @(32,r14)
    stc     ssr, r0
    mov.l   r0, @(36,r14)
    stc     spc, r0
    mov.l   r0, @(40,r14)
    .word   0x003A          ! STC SGR,R0
    mov.l   r0, @(44,r14)
    stc     r0_bank, r0
    mov.l   r0, @(48,r14)
    mov.l   r15, @(52,r14)
    mov     #0x77, r0       ! bank 1 only
    rte
    mov     r0, r10         ! runs with bank 0 again
