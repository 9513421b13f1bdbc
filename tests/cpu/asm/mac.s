! MAC.L and MAC.W with and without saturation. Each table row sets S, MACH and
! MACL, then multiplies the two operands stored in the row; MACH and MACL are
! written to RAM at 0x0C000000, two words per row.
    .set    MACL_CASES, 6
    .set    MACW_CASES, 5
    .include "rom_start.inc"
    mov.l   .Lout, r14
    mova    macl_table, r0
    mov     r0, r8
    mov     #MACL_CASES, r9
1:  mov.l   @r8+, r0        ! S
    tst     r0, r0
    bt/s    2f
    clrs
    sets
2:  mov.l   @r8+, r0
    lds     r0, mach
    mov.l   @r8+, r0
    lds     r0, macl
    mov     r8, r1          ! @Rn, read first
    mov     r8, r2
    add     #4, r2          ! @Rm
    mac.l   @r2+, @r1+
    add     #8, r8
    sts     mach, r0
    mov.l   r0, @r14
    sts     macl, r0
    mov.l   r0, @(4,r14)
    dt      r9
    bf/s    1b
    add     #8, r14

    mova    macw_table, r0
    mov     r0, r8
    mov     #MACW_CASES, r9
3:  mov.l   @r8+, r0
    tst     r0, r0
    bt/s    4f
    clrs
    sets
4:  mov.l   @r8+, r0
    lds     r0, mach
    mov.l   @r8+, r0
    lds     r0, macl
    mov     r8, r1
    mov     r8, r2
    add     #2, r2
    mac.w   @r2+, @r1+
    add     #4, r8
    sts     mach, r0
    mov.l   r0, @r14
    sts     macl, r0
    mov.l   r0, @(4,r14)
    dt      r9
    bf/s    3b
    add     #8, r14

    ! One register for both operands: it moves twice and the second read
    ! comes from the incremented address.
    clrs
    clrmac
    mova    same_l, r0
    mov     r0, r5
    mov     r0, r6
    mac.l   @r5+, @r5+
    sub     r6, r5
    sts     macl, r0
    mov.l   r0, @r14
    mov.l   r5, @(4,r14)
    clrmac
    mova    same_w, r0
    mov     r0, r5
    mov     r0, r6
    mac.w   @r5+, @r5+
    sub     r6, r5
    sts     macl, r0
    mov.l   r0, @(8,r14)
    mov.l   r5, @(12,r14)
done:
    bra     done
    nop

    .align  2
.Lout:  .long   0x0C000000
macl_table:             ! S, MACH, MACL, @Rn, @Rm
    .long   0, 0x00000001, 0xFFFFFFFF, 2, 3
    .long   0, 0, 0, -1, 2
    .long   1, 0x00007FFF, 0xFFFFFFFF, 1, 1
    .long   1, 0, 0, 0x80000000, 0x7FFFFFFF
    .long   1, 0, 0, -1, 1
    .long   1, 0x0000FFFF, 0, 1, 1
macw_table:             ! S, MACH, MACL, @Rn and @Rm as halfwords
    .long   1, 0x12345678, 0x7FFFFFF0
    .word   0x10, 0x10
    .long   1, 0x12345678, 0x80000010
    .word   -0x10, 0x10
    .long   1, 0x12345678, 5
    .word   -3, 2
    .long   0, 0, 0xFFFFFFFF
    .word   1, 1
    .long   0, 0, 0
    .word   -1, 1
same_l: .long   2, 3
same_w: .word   3, 4
