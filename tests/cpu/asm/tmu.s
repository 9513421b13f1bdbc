! Timer unit channel 0 under the scheduler: TCOR0 = TCNT0 = 99, prescaler 4
! with UNIE, TUNI0 at priority 5 through IPRA, then the channel is started
! and the program spins. The handler at VBR + 0x600 counts in R8, keeps
! INTEVT in R9, INTEVT2 in R10 and the TCR0 it read in R11, and acknowledges
! by writing TCR0 with UNF clear.
    .include "rom_start.inc"
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov     #0, r8
    mov.l   .Lipra, r1
    mov.w   .Lprio, r0
    mov.w   r0, @r1         ! IPRA: TUNI0 priority 5
    mov.l   .Ltcor0, r1
    mov     #99, r0
    mov.l   r0, @r1         ! TCOR0
    mov.l   r0, @(4,r1)     ! TCNT0
    mov     #0x20, r0
    mov.w   r0, @(8,r1)     ! TCR0: prescaler 4, UNIE
    mov.l   .Lsr, r0
    ldc     r0, sr          ! MD set, bank 0, BL clear, mask 0
    mov.l   .Ltstr, r1
    mov     #1, r0
    mov.b   r0, @r1         ! TSTR: start channel 0
done:
    bra     done
    nop

    .align  2
.Lvbr:   .long   0xA0001000
.Lipra:  .long   0xFFFFFEE2
.Ltcor0: .long   0xFFFFFE94
.Ltstr:  .long   0xFFFFFE92
.Lsr:    .long   0x40000000
.Lprio:  .word   0x5000

    .org    0x1600          ! VBR + 0x600: interrupts
    add     #1, r8
    mov.l   .Lintevt, r1
    mov.l   @r1, r9
    mov.l   .Lintevt2, r1
    mov.l   @r1, r10
    mov.l   .Ltcr0, r1
    mov.w   @r1, r11
    mov     #0x20, r0
    mov.w   r0, @r1         ! UNF cleared: the request is withdrawn
    rte
    nop

    .align  2
.Lintevt:  .long   0xFFFFFFD8
.Lintevt2: .long   0xA4000000
.Ltcr0:    .long   0xFFFFFE9C
