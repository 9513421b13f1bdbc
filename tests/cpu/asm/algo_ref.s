! Small programs with calls, returns, loops and jump tables, compared with
! qemu-sh4eb: recursive Fibonacci through BSR and the stack, a bubble sort, a
! byte checksum, a BRAF jump table, calls through JSR and BSRF, and a string
! length with CMP/STR.
    .include "ref_start.inc"
body:
    sts.l   pr, @-r15
    ! fib(n) for n = 0..15
    mov     #0, r8
1:  mov     r8, r4
    bsr     fib
    nop
    mov.l   r0, @r14
    add     #4, r14
    add     #1, r8
    mov     #16, r0
    cmp/eq  r0, r8
    bf      1b

    ! copy the table to the buffer and sort it there (signed, ascending)
    mova    table, r0
    mov     r0, r1
    mov     r14, r2
    mov     #TABLE_COUNT, r3
2:  mov.l   @r1+, r0
    mov.l   r0, @r2
    dt      r3
    bf/s    2b
    add     #4, r2
    mov     r14, r4
    mov     #TABLE_COUNT, r5
    bsr     sort
    nop
    mov     #TABLE_COUNT, r0
    shll2   r0
    add     r0, r14

    ! checksum over the bytes of the sorted table: rotate left and add
    mov     r14, r1
    mov     #TABLE_COUNT, r0
    shll2   r0
    sub     r0, r1
    mov     r0, r3
    mov     #0, r2
3:  mov.b   @r1+, r0
    extu.b  r0, r0
    shll    r2
    movt    r6
    or      r6, r2
    add     r0, r2
    dt      r3
    bf      3b
    mov.l   r2, @r14
    add     #4, r14

    ! jump table: case k adds k * 3 + 1 to an accumulator, for k = 0..3, twice
    mov     #0, r9
    mov     #0, r8
4:  mov     r8, r0
    and     #3, r0
    shll2   r0              ! four bytes per case
    braf    r0
    nop
cases:
    bra     5f
    add     #1, r9
    bra     5f
    add     #4, r9
    bra     5f
    add     #7, r9
    bra     5f
    add     #10, r9
5:  add     #1, r8
    mov     #8, r0
    cmp/eq  r0, r8
    bf      4b
    mov.l   r9, @r14
    add     #4, r14

    ! calls through JSR and BSRF: square(7) and square(-12)
    mova    square, r0
    mov     r0, r10
    mov     #7, r4
    jsr     @r10
    nop
    sts     macl, r0
    mov.l   r0, @r14
    mov     #-12, r4
    mov.l   .Lsquare_off, r1
6:  bsrf    r1
    nop
    mov.l   r0, @(4,r14)
    add     #8, r14

    ! length of a zero-terminated string, four bytes at a time with CMP/STR
    mova    text, r0
    mov     r0, r1
    mov     #0, r2
    mov     #0, r3
7:  mov.l   @r1+, r0
    cmp/str r2, r0
    bf/s    7b
    add     #4, r3
    mov.l   r3, @r14
    add     #4, r14

    lds.l   @r15+, pr
    rts
    nop

! r0 = fib(r4), recursive
fib:
    mov     #2, r0
    cmp/ge  r0, r4
    bt      1f
    rts
    mov     r4, r0
1:  sts.l   pr, @-r15
    mov.l   r4, @-r15
    bsr     fib
    add     #-1, r4
    mov.l   @r15, r4
    mov.l   r0, @r15
    bsr     fib
    add     #-2, r4
    mov.l   @r15+, r1
    add     r1, r0
    lds.l   @r15+, pr
    rts
    nop

! bubble sort of r5 signed words at r4
sort:
1:  mov     r4, r1
    mov     r5, r3
    add     #-1, r3
    mov     #0, r7          ! swapped
2:  mov.l   @r1, r0
    mov.l   @(4,r1), r2
    cmp/gt  r2, r0
    bf      3f
    mov.l   r2, @r1
    mov.l   r0, @(4,r1)
    mov     #1, r7
3:  dt      r3
    bf/s    2b
    add     #4, r1
    tst     r7, r7
    bf      1b
    rts
    nop

square:
    rts
    mul.l   r4, r4

    .align  2
.Lsquare_off:
    .long   square2 - (6b + 4)
square2:
    mul.l   r4, r4
    rts
    sts     macl, r0

    .set    TABLE_COUNT, 12
    .align  2
table:
    .long   42, -7, 0x7FFFFFFF, 0, -0x80000000, 13, 13, -1, 1000, 5, -500, 8
text:
    .ascii  "Brackwell NB7000-B\0\0\0\0"

    .include "ref_end.inc"
