! Delay slots. The slot forms are written as .word where the assembler would
! compute a displacement from the slot's own address: here the CPU computes
! PC-relative operands and nested branch targets from the branch target.
! Instructions that must not run add 16 or 32 to R5; the test checks
! R1, R2, R3, R5, R6, R7 and R9 when the program reaches `done`.
    .include "rom_start.inc"
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov     #0, r5
    bra     case_a
    nop
    .align  2
.Lvbr:  .long   0xA0001000

    ! MOV.L @(2,PC),R1 in the slot of a branch to 0x300 reads 0x300 + 8.
    .org    0x200
case_a:
    bra     0x300
    .word   0xD102
    .align  2
    .long   0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF

    .org    0x300
    bra     case_b
    nop
    .long   0xDEADBEEF
    .long   0xAAAA0001      ! 0x308

    ! MOV.W @(3,PC),R2 in the slot of a branch to 0x340 reads 0x340 + 8.
case_b:
    bra     0x340
    .word   0x9203
    .word   0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111

    .org    0x340
    bra     case_c
    nop
    .word   0x2222, 0x2222
    .word   0x8001          ! 0x348

    ! MOVA @(1,PC),R0 in the slot of a branch to 0x380 gives 0x384.
case_c:
    bra     0x380
    .word   0xC701

    .org    0x380
    mov     r0, r3
    ! A BRA in the slot of a BRA: the inner target comes from the outer one
    ! (0x400 + 4 + 2 * 0x3F = 0x480) and the instruction at 0x400 is its slot.
    bra     0x400
    .word   0xA03F

    .org    0x400
    add     #1, r5
    add     #16, r5         ! skipped

    ! A BSR in a slot stores the first target + 2 in PR.
    .org    0x480
    bra     0x500
    .word   0xB03F          ! BSR to 0x500 + 4 + 0x7E = 0x582

    .org    0x500
    mov     #7, r6
    add     #16, r5         ! skipped

    .org    0x582
    sts     pr, r7
    ! A taken BT in a slot jumps from the first target (0x600 + 4 + 2 * 0x1F = 0x640).
    sett
    bra     0x600
    .word   0x891F

    .org    0x600
    add     #32, r5         ! skipped

    .org    0x640
    ! A BT not taken in a slot continues at the first target.
    clrt
    bra     0x680
    .word   0x891F

    .org    0x680
    add     #2, r5
    ! A delayed branch to 0 is not taken: the next two instructions run in order.
    mov     #0, r0
    jmp     @r0
    add     #4, r5
    add     #8, r5
    ! TRAPA in a slot saves the branch target as its return address.
    bra     0x780
    trapa   #5

    .org    0x780
done:
    bra     done
    nop

    .org    0x1100          ! VBR + 0x100: TRAPA
    stc     spc, r9
    rte
    nop
