! The vblank interrupt: line 2, held until the CPU takes it, entering at
! VBR + 0x600. The handler counts in R8 and stores INTEVT, INTEVT2 and EXPEVT
! of each entry at 0x0C000000 + 12 * count. After the first entry the program
! raises IRQ2's priority from 7 to 15 through IPRC.
    .include "rom_start.inc"
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov     #0, r8
    mov.l   .Lram, r12
    mov.l   .Lsr, r0
    ldc     r0, sr          ! MD set, bank 0, BL clear, mask 0
wait:
    tst     r8, r8
    bt      wait
    mov.l   .Liprc, r1
    mov.w   .Lprio, r0
    mov.w   r0, @r1         ! IPRC: IRQ2 priority 15
done:
    bra     done
    nop

    .align  2
.Lvbr:   .long   0xA0001000
.Lram:   .long   0x0C000000
.Lsr:    .long   0x40000000
.Liprc:  .long   0xA4000016
.Lprio:  .word   0x0F00

    .org    0x1600          ! VBR + 0x600: interrupts
    mov.l   .Lintevt, r1
    mov.l   @r1, r0
    mov.l   r0, @r12
    mov.l   .Lintevt2, r1
    mov.l   @r1, r0
    mov.l   r0, @(4,r12)
    mov.l   .Lexpevt, r1
    mov.l   @r1, r0
    mov.l   r0, @(8,r12)
    add     #12, r12
    add     #1, r8
    rte
    nop

    .align  2
.Lintevt:  .long   0xFFFFFFD8
.Lintevt2: .long   0xA4000000
.Lexpevt:  .long   0xFFFFFFD4
