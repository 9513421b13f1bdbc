! Integer operations over every pair of edge values, compared with qemu-sh4eb.
! For each pair (a, b) every operation below writes its result and T. Left
! out: what that qemu gets wrong (ADDV, SUBV, the T of ROTL and ROTR, DIV1
! with a zero divisor, MAC.W, saturating MAC.L, undefined opcodes).
    .set    VALUE_COUNT, 12
    .include "ref_start.inc"

! result and T of `op r2,r1` with r1 = a, r2 = b, once with T clear and once set
    .macro  BINOP op
    clrt
    mov     r4, r1
    mov     r5, r2
    \op     r2, r1
    mov.l   r1, @r14
    movt    r0
    mov.l   r0, @(4,r14)
    sett
    mov     r4, r1
    mov     r5, r2
    \op     r2, r1
    mov.l   r1, @(8,r14)
    movt    r0
    mov.l   r0, @(12,r14)
    add     #16, r14
    .endm

! result and T of `op r1` with r1 = a, T clear then set
    .macro  UNOP op
    clrt
    mov     r4, r1
    \op     r1
    mov.l   r1, @r14
    movt    r0
    mov.l   r0, @(4,r14)
    sett
    mov     r4, r1
    \op     r1
    mov.l   r1, @(8,r14)
    movt    r0
    mov.l   r0, @(12,r14)
    add     #16, r14
    .endm

! result only
    .macro  UNOP_VALUE op
    mov     r4, r1
    \op     r1
    mov.l   r1, @r14
    add     #4, r14
    .endm

! MACH and MACL after `op r2,r1`
    .macro  MULOP op
    mov     r4, r1
    mov     r5, r2
    \op     r2, r1
    sts     mach, r0
    mov.l   r0, @r14
    sts     macl, r0
    mov.l   r0, @(4,r14)
    add     #8, r14
    .endm

body:
    sts.l   pr, @-r15
    mova    values, r0
    mov     r0, r8
    mov     #0, r10         ! i
outer:
    mov     r10, r0
    shll2   r0
    mov.l   @(r0,r8), r4    ! a
    mov     #0, r11         ! j
inner:
    mov     r11, r0
    shll2   r0
    mov.l   @(r0,r8), r5    ! b
    bsr     pair
    nop
    add     #1, r11
    mov     r11, r0
    cmp/eq  #VALUE_COUNT, r0
    bf      inner
    bsr     single
    nop
    add     #1, r10
    mov     r10, r0
    cmp/eq  #VALUE_COUNT, r0
    bf      outer
    lds.l   @r15+, pr
    rts
    nop

    .align  2
values:
    .long   0, 1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE
    .long   0x12345678, 0x0000FFFF, 0xFFFF8000, 0xFFFFFFE1

! Operations on the pair a = r4, b = r5.
pair:
    sts.l   pr, @-r15
    BINOP   add
    BINOP   addc
    BINOP   sub
    BINOP   subc
    BINOP   negc
    BINOP   neg
    BINOP   and
    BINOP   or
    BINOP   xor
    BINOP   not
    BINOP   tst
    BINOP   cmp/eq
    BINOP   cmp/hs
    BINOP   cmp/ge
    BINOP   cmp/hi
    BINOP   cmp/gt
    BINOP   cmp/str
    BINOP   div0s
    BINOP   shad
    BINOP   shld
    BINOP   xtrct
    BINOP   swap.b
    BINOP   swap.w
    BINOP   exts.b
    BINOP   exts.w
    BINOP   extu.b
    BINOP   extu.w
    MULOP   mul.l
    MULOP   muls.w
    MULOP   mulu.w
    MULOP   dmuls.l
    MULOP   dmulu.l
    ! 32 division steps of a by b (unsigned, then signed), not for b = 0
    tst     r5, r5
    bt      1f
    mov     r4, r1
    mov     #0, r3
    div0u
    bsr     div32
    nop
    mov     r4, r1
    mov     r4, r3
    rotcl   r3
    subc    r3, r3          ! sign of a in all bits
    div0s   r5, r3
    bsr     div32
    nop
1:
    ! MAC.L without saturation over a and b stored in RAM
    clrs
    mov.l   r4, @r14
    mov.l   r5, @(4,r14)
    mov     r14, r1
    mov     r14, r2
    add     #4, r2
    lds     r4, mach
    lds     r5, macl
    mac.l   @r2+, @r1+
    sts     mach, r0
    mov.l   r0, @(8,r14)
    sts     macl, r0
    mov.l   r0, @(12,r14)
    add     #16, r14
    lds.l   @r15+, pr
    rts
    nop

! Quotient in r1, remainder in r3, flags; dividend r1 (with r3 its upper word), divisor r5.
div32:
    mov     #32, r7
2:  rotcl   r1
    div1    r5, r3
    dt      r7
    bf      2b
    rotcl   r1
    mov.l   r1, @r14
    mov.l   r3, @(4,r14)
    movt    r0
    mov.l   r0, @(8,r14)
    add     #12, r14
    rts
    nop

! Operations on a alone, and memory forms with a as data.
single:
    sts.l   pr, @-r15
    UNOP    shll
    UNOP    shlr
    UNOP    shal
    UNOP    shar
    UNOP    rotcl
    UNOP    rotcr
    UNOP    dt
    UNOP    cmp/pz
    UNOP    cmp/pl
    UNOP_VALUE rotl
    UNOP_VALUE rotr
    UNOP_VALUE shll2
    UNOP_VALUE shll8
    UNOP_VALUE shll16
    UNOP_VALUE shlr2
    UNOP_VALUE shlr8
    UNOP_VALUE shlr16
    ! loads with sign extension, post-increment, indexed and GBR forms
    mov.l   r4, @r14
    mov     r14, r1
    mov.b   @r1+, r2
    mov.b   @r1+, r3
    mov.w   @r1+, r6
    mov.l   r2, @(4,r14)
    mov.l   r3, @(8,r14)
    mov.l   r6, @(12,r14)
    mov     #2, r0
    mov.w   @(r0,r14), r2
    mov.l   r2, @(16,r14)
    mov.b   @(3,r14), r0
    mov.l   r0, @(20,r14)
    ldc     r14, gbr
    mov.w   @(2,gbr), r0
    mov.l   r0, @(24,r14)
    ! stores with pre-decrement, then GBR logic and TAS on the stored bytes
    mov     r14, r1
    add     #40, r1
    mov.w   r4, @-r1
    mov.b   r4, @-r1
    mov.b   r4, @-r1
    mov     r14, r0
    add     #36, r0
    ldc     r0, gbr
    mov     #0, r0
    or.b    #0x81, @(r0,gbr)
    mov     #1, r0
    and.b   #0x3C, @(r0,gbr)
    mov     #2, r0
    xor.b   #0xFF, @(r0,gbr)
    tst.b   #0x40, @(r0,gbr)
    movt    r0
    mov.l   r0, @(40,r14)
    mov     r14, r1
    add     #39, r1
    tas.b   @r1
    movt    r0
    mov.l   r0, @(44,r14)
    mov     r4, r0
    and     #0xF0, r0
    or      #0x05, r0
    xor     #0x3C, r0
    tst     #0x80, r0
    mov.l   r0, @(48,r14)
    movt    r0
    mov.l   r0, @(52,r14)
    add     #56, r14
    lds.l   @r15+, pr
    rts
    nop

    .include "ref_end.inc"
