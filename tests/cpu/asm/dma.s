! A DMA copy on channel 0: four long words from ROM at 0x200 to RAM at
! 0x0C000000, incrementing both addresses, with IE set. The copy is there at
! once (the program reads the first word into R10 right after starting the
! channel); the program then polls CHCR0 for TE, counting the polls in R9,
! and reads DMATCR0 into R11. The handler at VBR + 0x600 would count in R8;
! DMTE0 keeps its priority of 0, so it is requested but never taken.
    .include "rom_start.inc"
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov     #0, r8
    mov     #0, r9
    mov.l   .Lsr, r0
    ldc     r0, sr          ! MD set, bank 0, BL clear, mask 0
    mov.l   .Lsar0, r1
    mov.l   .Lsrc, r0
    mov.l   r0, @r1         ! SAR0
    mov.l   .Ldst, r0
    mov.l   r0, @(4,r1)     ! DAR0
    mov     #4, r0
    mov.l   r0, @(8,r1)     ! DMATCR0
    mov.l   .Ldmaor, r2
    mov     #1, r0
    mov.w   r0, @r2         ! DMAOR: DME
    mov.l   .Lchcr, r0
    mov.l   r0, @(12,r1)    ! CHCR0: the channel starts
    mov.l   .Ldst, r3
    mov.l   @r3, r10
poll:
    add     #1, r9
    mov.l   @(12,r1), r0
    tst     #2, r0
    bt      poll
    mov.l   @(8,r1), r11
done:
    bra     done
    nop

    .align  2
.Lvbr:   .long   0xA0001000
.Lsr:    .long   0x40000000
.Lsar0:  .long   0xA4000020
.Lsrc:   .long   0xA0000200
.Ldst:   .long   0xAC000000
.Ldmaor: .long   0xA4000060
.Lchcr:  .long   0x00005415 ! DM 1, SM 1, RS 4, TS 2, IE, DE

    .org    0x200
    .long   0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555

    .org    0x1600          ! VBR + 0x600: interrupts
    add     #1, r8
    rte
    nop
