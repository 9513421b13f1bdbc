! No interrupt between a delayed branch and its slot. The test raises IRQ0
! just before the BRA at 0x200 and before the BF/S at 0x282 runs. The handler
! appends SPC and R9 to a list at 0x0C000000 and acknowledges through the
! port at 0x10000000.
    .include "rom_start.inc"
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov.l   .Lport, r13
    mov.l   .Lram, r14
    mov     #0, r9
    mov.l   .Lsr, r0
    bra     0x200
    ldc     r0, sr          ! MD set, bank 0, BL clear, mask 0
    .align  2
.Lvbr:  .long   0xA0001000
.Lport: .long   0x10000000
.Lram:  .long   0x0C000000
.Lsr:   .long   0x40000000

    .org    0x200
    bra     0x240
    add     #1, r9          ! the slot runs before the interrupt is taken

    .org    0x240
    nop
    bra     0x280
    nop

    .org    0x280
    sett
    bf/s    0x2C0           ! not taken: no slot, the interrupt follows at once
    add     #2, r9
done:
    bra     done
    nop

    .org    0x2C0
    bra     done
    add     #16, r9         ! never reached

    .org    0x1600          ! VBR + 0x600: interrupts
    stc     spc, r0
    mov.l   r0, @r14
    mov.l   r9, @(4,r14)
    add     #8, r14
    mov.l   r0, @r13
    rte
    nop
