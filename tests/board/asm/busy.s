! The busy program: never idles. It fills a buffer from a xorshift generator,
! copies it, sums the copy through a small function, and keeps a running
! checksum; when a vblank has passed it draws one sprite placed by the
! checksum onto the screen, which is never cleared.
    .include "nb7k.inc"
    ROM_START

boot:
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov.l   .Lvars, r10
    ! A 16 x 16 sprite: a diagonal gradient with a transparent corner.
    mov.l   .Lsheet, r1
    mov.l   .Lhead, r2
    mov     #8, r3
1:  mov.w   @r2+, r0
    mov.w   r0, @r1
    dt      r3
    bf/s    1b
    add     #2, r1
    mov     #0, r3              ! y
2:  mov     #0, r2              ! x
3:  mov     r2, r0
    add     r3, r0
    shll    r0
    and     #31, r0
    mov     r0, r4
    shll8   r4
    shll2   r4                  ! red
    mov     r3, r0
    shll    r0
    or      r0, r4              ! blue
    mov     r2, r0
    or      r3, r0
    tst     #12, r0
    bt      4f                  ! x, y < 4: transparent
    mov.w   .Lopaque, r0
    or      r0, r4
4:  mov.w   r4, @r1
    add     #2, r1
    add     #1, r2
    mov     r2, r0
    cmp/eq  #16, r0
    bf      3b
    add     #1, r3
    mov     r3, r0
    cmp/eq  #16, r0
    bf      2b
    mov     #0, r0
    mov.w   r0, @r1
    mov.l   .Lsheet, r4
    CALL    .Lblit_start_a
    mov.l   .Lseed, r8          ! the generator's state
    mov     #0, r9              ! the checksum
    mov.l   .Lsr_run, r0
    ldc     r0, sr

! The work: 256 words generated, copied, summed; about 4,000 instructions.
work:
    mov.l   .Lbuf_a, r1
    mov.w   .Lwords, r3
5:  mov     r8, r0              ! xorshift32: x ^= x << 13; x ^= x >> 17; x ^= x << 5
    shll8   r0
    shll2   r0
    shll2   r0
    shll    r0
    xor     r0, r8
    mov     r8, r0
    shlr16  r0
    shlr    r0
    xor     r0, r8
    mov     r8, r0
    shll2   r0
    shll2   r0
    shll    r0
    xor     r0, r8
    mov.l   r8, @r1
    dt      r3
    bf/s    5b
    add     #4, r1
    mov.l   .Lbuf_a, r1
    mov.l   .Lbuf_b, r2
    mov.w   .Lwords, r3
6:  mov.l   @r1+, r0
    mov.l   r0, @r2
    dt      r3
    bf/s    6b
    add     #4, r2
    mov.l   .Lbuf_b, r4
    mov.w   .Lwords, r5
    bsr     sum_words
    nop
    add     r0, r9
    mov     r9, r0
    mov.l   r0, @(V_SUM, r10)
    ! A vblank since the last draw?
    mov.l   @(V_TICKS, r10), r0
    mov.l   @(V_SEEN, r10), r1
    cmp/eq  r0, r1
    bt      work
    mov.l   r0, @(V_SEEN, r10)
    bsr     draw
    nop
    bra     work
    nop

! sum_words: r0 := the sum of r5 words at r4, each rotated by its index.
sum_words:
    mov     #0, r0
    mov     #0, r2
7:  mov.l   @r4+, r1
    mov     r2, r3
8:  tst     r3, r3
    bt      9f
    rotl    r1
    bra     8b
    add     #-1, r3
9:  add     r1, r0
    add     #1, r2
    mov     #7, r3
    and     r3, r2
    dt      r5
    bf      7b
    rts
    nop

! draw: one sprite at a place taken from the checksum.
draw:
    sts.l   pr, @-r15
    mov.l   .Llist, r4
    mov.l   .Ldraw_attr, r0     ! draw, transparent; alpha 0
    mov.l   r0, @r4
    mov     #0, r0
    mov.l   r0, @(4, r4)        ! source (0, 64)
    mov     #64, r0
    mov.w   r0, @(6, r4)
    mov     r9, r0
    mov.w   .Lmax_x, r1
    and     r1, r0              ! x: 0..511, the screen shows 0..319
    mov.w   r0, @(8, r4)
    mov     r9, r0
    shlr16  r0
    and     #255, r0            ! y: 0..255
    mov.w   r0, @(10, r4)
    mov.l   .Lsize, r0          ! 16 x 16
    mov.l   r0, @(12, r4)
    mov.l   .Ltint, r0
    mov.l   r0, @(16, r4)
    mov     #0, r0
    mov.w   r0, @(20, r4)
    CALL    .Lblit_start_a
    lds.l   @r15+, pr
    rts
    nop

    .align  2
.Lvbr:          .long   P1
.Lvars:         .long   VARS
.Lsheet:        .long   SHEET_LIST
.Lhead:         .long   P1 + head
.Lseed:         .long   0x12345678
.Lsr_run:       .long   0x40000000
.Lbuf_a:        .long   BUF_A
.Lbuf_b:        .long   BUF_B
.Llist:         .long   FRAME_LIST
.Ldraw_attr:    .long   0x11000000
.Lsize:         .long   0x000F000F
.Ltint:         .long   0x00808080
.Lblit_start_a: .long   P1 + blit_start
.Lwords:        .word   256
.Lopaque:       .word   0x8000
.Lmax_x:        .word   511
    .align  2
head:           .word   0x2000, 0, 0, 0, 0, 64, 15, 15

! The vblank interrupt counts ticks.
    .org    0x600
    mov.l   .Li_vars, r1
    mov.l   @(V_TICKS, r1), r0
    add     #1, r0
    mov.l   r0, @(V_TICKS, r1)
    rte
    nop
    .align  2
.Li_vars:       .long   VARS

    .include "routines.inc"
