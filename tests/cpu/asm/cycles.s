! Cycle costs: the test steps from `measure` (0x100) to `done` one instruction
! at a time and compares what each step cost with the expected table.
    .include "rom_start.inc"
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov.l   .Lram, r1
    ldc     r1, gbr
    mov     r1, r2
    add     #16, r2
    bra     measure
    nop
    .align 2
.Lvbr:  .long   0xA0001000
.Lram:  .long   0x0C000000

    .org    0x100
measure:
    mov     #1, r0
    or      #1, r0
    and     #1, r0
    xor     #1, r0
    tst     #1, r0
    or.b    #1, @(r0,gbr)
    and.b   #1, @(r0,gbr)
    xor.b   #1, @(r0,gbr)
    tst.b   #1, @(r0,gbr)
    tas.b   @r1
    mul.l   r1, r2
    muls.w  r1, r2
    mulu.w  r1, r2
    dmuls.l r1, r2
    dmulu.l r1, r2
    mov     r1, r3
    mov     r1, r4
    mac.l   @r3+, @r4+
    mac.w   @r3+, @r4+
    div0u
    div1    r2, r3
    sett
    bt      1f
    nop
1:  clrt
    bt      2f
2:  bf      3f
    nop
3:  bf/s    4f
    nop
    nop
4:  sett
    bf/s    5f
5:  bt/s    6f
    nop
6:  bra     7f
    nop
7:  bsr     8f
    nop
    bra     9f
    nop
8:  rts
    nop
    .align 2
9:  mova    10f, r0
    jmp     @r0
    nop
    .align 2
10: mova    12f, r0
    jsr     @r0
    nop
    bra     13f
    nop
    .align 2
12: rts
    nop
13: mov     #4, r0
    braf    r0
    nop
    nop
    nop
    mov     #4, r0
    bsrf    r0
    nop
    bra     14f
    nop
    rts
    nop
14: stc.l   sr, @-r15
    stc.l   gbr, @-r15
    stc.l   vbr, @-r15
    stc.l   ssr, @-r15
    stc.l   spc, @-r15
    sts.l   pr, @-r15
    sts.l   mach, @-r15
    stc.l   r0_bank, @-r15
    ldc.l   @r15+, r0_bank
    lds.l   @r15+, mach
    lds.l   @r15+, pr
    ldc.l   @r15+, spc
    ldc.l   @r15+, ssr
    ldc.l   @r15+, vbr
    ldc.l   @r15+, gbr
    ldc.l   @r15+, sr
    stc     sr, r0
    ldc     r0, sr
    trapa   #0x20
    .word   0xFFFF          ! undefined (group F)
    .word   0x0000          ! undefined (group 0)
    .word   0x0038          ! LDTLB: nothing on this core
    pref    @r1             ! outside the store-queue area: nothing
    nop
done:
    sleep
    bra     done
    nop

    .org    0x1100          ! VBR + 0x100: TRAPA
    rte
    nop
