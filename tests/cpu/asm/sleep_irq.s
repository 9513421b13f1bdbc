! SLEEP woken by an interrupt. The program unmasks interrupts and sleeps at
! 0x100; the handler at VBR + 0x600 counts in R8 and keeps SPC in R10 and SSR
! in R11; after the wake-up the program sets R9 to 1.
    .include "rom_start.inc"
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov     #0, r8
    mov     #0, r9
    mov.l   .Lsr, r0
    bra     sleeping
    ldc     r0, sr          ! MD set, bank 0, BL clear, mask 0
    .align  2
.Lvbr:  .long   0xA0001000
.Lsr:   .long   0x40000000

    .org    0x100
sleeping:
    sleep
    mov     #1, r9
done:
    bra     done
    nop

    .org    0x1600          ! VBR + 0x600: interrupts
    add     #1, r8
    stc     spc, r10
    stc     ssr, r11
    rte
    nop
