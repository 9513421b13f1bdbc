! Interrupt masking and priorities. Writes to the port at 0x10000000 tell the
! test where the program is: 1 after the mask was set to 8, 2 before it is
! lowered to 0, 3 at the end, 4 from the handler (which runs in bank 1, so
! R0 of bank 0 is untouched).
    .include "rom_start.inc"
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov.l   .Lport, r13
    mov.l   .Lsr8, r0
    ldc     r0, sr          ! MD set, bank 0, BL clear, mask 8
    mov     #1, r0
    mov.l   r0, @r13
    nop
    nop
    nop
    mov     #2, r0
    mov.l   r0, @r13
    mov.l   .Lsr0, r1
    ldc     r1, sr          ! mask 0
    nop
    nop
    mov     #3, r0
    mov.l   r0, @r13
done:
    bra     done
    nop
    .align  2
.Lvbr:  .long   0xA0001000
.Lport: .long   0x10000000
.Lsr8:  .long   0x40000080
.Lsr0:  .long   0x40000000

    .org    0x1600          ! VBR + 0x600: interrupts
    mov     #4, r0
    mov.l   r0, @r13
    rte
    nop
