! The demo: boots like a game, loads its sprite sheet from NAND, counts its
! boots in the EEPROM, builds a background, then handles one frame per vblank
! from a main loop copied into RAM whose idle loop sits exactly at the game's
! idle PC. Each frame it reads the inputs, moves the player, plays a phrase on
! button A, stores a press count on button B, reads four NAND bytes, rewrites
! one of its own instructions every 32 frames, scrolls, and draws a list of
! sprites with several blend modes, tints and flips.
    .include "nb7k.inc"
    ROM_START

boot:
    mov.l   .Lvbr, r0
    ldc     r0, vbr
    mov.l   .Lvars, r10
    ! FPGA configuration: a few bits, as a game sends its stream.
    mov.l   .Lfpga_bits, r4
    mov     #16, r5
    CALL    .Lfpga_send_a
    ! EEPROM word 0 counts boots (an erased word reads 0xFFFF).
    mov     #0, r4
    CALL    .Leeprom_read_a
    extu.w  r0, r0
    mov.l   .Lffff, r1
    cmp/eq  r1, r0
    bf      1f
    mov     #0, r0
1:  add     #1, r0
    mov.l   r0, @(V_BOOTS, r10)
    mov     r0, r5
    mov     #0, r4
    CALL    .Leeprom_write_a
    ! EEPROM word 1: button B presses so far.
    mov     #1, r4
    CALL    .Leeprom_read_a
    extu.w  r0, r0
    mov.l   .Lffff, r1
    cmp/eq  r1, r0
    bf      2f
    mov     #0, r0
2:  mov.l   r0, @(V_PRESSES, r10)
    ! NAND: the ID, then pages 0 and 1 hold the 64 x 32 sprite sheet.
    mov     r10, r6
    add     #V_ID, r6
    CALL    .Lnand_id_a
    mov.l   .Lsheet, r8
    mov.l   .Lsheet_head, r1
    mov.l   @r1+, r0            ! upload header: opcode, unused, x 0, y 0, 64 x 32
    mov.l   r0, @r8
    mov.l   @r1+, r0
    mov.l   r0, @(4, r8)
    mov.l   @r1+, r0
    mov.l   r0, @(8, r8)
    mov.l   @r1+, r0
    mov.l   r0, @(12, r8)
    mov     #0, r4
    mov     #0, r5
    mov     r8, r6
    add     #16, r6
    mov.l   .Lpage_bytes, r7
    CALL    .Lnand_read_a
    mov     #1, r4
    mov     #0, r5
    mov.l   .Lsheet_page1, r6
    mov.l   .Lpage_bytes, r7
    CALL    .Lnand_read_a
    mov.l   .Lsheet_end, r1
    mov     #0, r0
    mov.w   r0, @r1
    mov     r8, r4
    CALL    .Lblit_start_a
    ! The background, 448 x 304 pixels, computed.
    bsr     make_background
    nop
    mov.l   .Lbg, r4
    CALL    .Lblit_start_a
    ! Sound: master volume at unity.
    mov     #1, r4
    mov.w   .Lw128, r5
    CALL    .Lymz_write_a
    ! The main loop goes to RAM; the player starts in the middle.
    mov.l   .Lcode_rom, r1
    mov.l   .Lcode_ram, r2
    mov.l   .Lcode_words, r3
3:  mov.l   @r1+, r0
    mov.l   r0, @r2
    dt      r3
    bf/s    3b
    add     #4, r2
    mov     #72, r0
    shll    r0
    mov.l   r0, @(V_PX, r10)
    mov     #104, r0
    mov.l   r0, @(V_PY, r10)
    mov.l   .Lidle_word, r9
    mov.l   .Lsr_run, r0
    mov.l   .Lidle_entry, r1
    jmp     @r1
    ldc     r0, sr              ! interrupts on: MD set, bank 0, mask 0

! The background: pixel (x, y) = opaque | (x / 16) red | (y / 16) green | ((x + y) / 8) blue.
make_background:
    mov.l   .Lbg, r1
    mov.l   .Lbg_head, r2
    mov.l   @r2+, r0
    mov.l   r0, @r1
    mov.l   @r2+, r0
    mov.l   r0, @(4, r1)
    mov.l   @r2+, r0
    mov.l   r0, @(8, r1)
    mov.l   @r2+, r0
    mov.l   r0, @(12, r1)
    add     #16, r1
    mov     #0, r3              ! y
    mov.w   .Lbg_h, r7
4:  mov     #0, r2              ! x
    mov.w   .Lbg_w, r6
5:  mov     r2, r0
    shlr2   r0
    shlr2   r0
    and     #31, r0
    shll8   r0
    shll2   r0                  ! red: bits 10-14
    mov     r0, r4
    mov     r3, r0
    shlr2   r0
    shlr2   r0
    and     #31, r0
    shll2   r0
    shll2   r0
    shll    r0                  ! green: bits 5-9
    or      r0, r4
    mov     r2, r0
    add     r3, r0
    shlr2   r0
    shlr    r0
    and     #31, r0             ! blue: bits 0-4
    or      r0, r4
    mov.w   .Lopaque, r0
    or      r0, r4
    mov.w   r4, @r1
    add     #2, r1
    add     #1, r2
    cmp/eq  r6, r2
    bf      5b
    add     #1, r3
    cmp/eq  r7, r3
    bf      4b
    mov     #0, r0
    rts
    mov.w   r0, @r1             ! end word

    .align  2
.Lvbr:          .long   P1
.Lvars:         .long   VARS
.Lffff:         .long   0xFFFF
.Lfpga_bits:    .long   0xA5C30000
.Lsheet:        .long   SHEET_LIST
.Lsheet_head:   .long   P1 + sheet_head
.Lsheet_page1:  .long   SHEET_LIST + 16 + 2048
.Lsheet_end:    .long   SHEET_LIST + 16 + 4096
.Lpage_bytes:   .long   2048
.Lbg:           .long   BG_LIST
.Lbg_head:      .long   P1 + bg_head
.Lcode_rom:     .long   P1 + ram_code_start
.Lcode_ram:     .long   RAM_DEST
.Lcode_words:   .long   (ram_code_end - ram_code_start) / 4
.Lidle_word:    .long   IDLE_WORD
.Lsr_run:       .long   0x40000000
.Lidle_entry:   .long   P1 + RAM_DEST + (idle_loop - ram_code_start)
.Lfpga_send_a:  .long   P1 + fpga_send
.Leeprom_read_a: .long  P1 + eeprom_read
.Leeprom_write_a: .long P1 + eeprom_write
.Lnand_id_a:    .long   P1 + nand_id
.Lnand_read_a:  .long   P1 + nand_read
.Lblit_start_a: .long   P1 + blit_start
.Lymz_write_a:  .long   P1 + ymz_write
.Lw128:         .word   128
.Lbg_w:         .word   448
.Lbg_h:         .word   304
.Lopaque:       .word   0x8000

    .align  2
sheet_head:     .word   0x2000, 0, 0, 0, 0, 0, 63, 31
bg_head:        .word   0x2000, 0, 0, 0, 0, 256, 447, 303

! The vblank interrupt (VBR + 0x600): flag the frame, count it, note INTEVT.
    .org    0x600
    mov.l   .Li_idle, r1
    mov     #1, r0
    mov.l   r0, @r1
    mov.l   .Li_vars, r1
    mov.l   @(V_TICKS, r1), r0
    add     #1, r0
    mov.l   r0, @(V_TICKS, r1)
    mov.l   .Li_intevt, r2
    mov.l   @r2, r0
    mov.l   r0, @(V_INTEVT, r1)
    rte
    nop
    .align  2
.Li_idle:       .long   IDLE_WORD
.Li_vars:       .long   VARS
.Li_intevt:     .long   INTEVT

    .include "routines.inc"

! The frame's list in ROM, copied and then patched each frame. Positions are
! patched in relative to the scrolled view at (1024 + sx, 1024 + sy).
    .align  2
template:
    .word   0xC000, 1                                           ! clip to the window
t_bg:   .word   0x1000, 0, 0, 256, 1024, 1024, 447, 303, 0x80, 0x8080
t_a:    .word   0x1100, 0, 0, 0, 0, 0, 31, 31, 0x80, 0x8080     ! player, flipped when facing left
t_b:    .word   0x1100, 0, 32, 0, 0, 0, 31, 31, 0, 0            ! tinted, no blending
t_c:    .word   0x1300, 0x8078, 0, 0, 0, 0, 31, 31, 0x80, 0x8080 ! half and half, flipped every 32 frames
t_d:    .word   0x1233, 0, 32, 0, 0, 0, 31, 31, 0, 0            ! additive, tinted from NAND
t_e:    .word   0x1F41, 0, 0, 0, 0, 0, 31, 31, 0x80, 0x8080     ! both flips, alpha from the frame
t_f:    .word   0x1326, 0x40C0, 32, 0, 0, 0, 31, 31, 0x40, 0xC040 ! tinted blend, moved by the EEPROM
t_g:    .word   0x1100, 0, 0, 0, 0, 0, 31, 31, 0x80, 0x8080     ! half outside the clip window
t_h:    .word   0x1304, 0xF8F8, 32, 0, 0, 0, 31, 31, 0x80, 0x8080 ! a blend that leaves the source as it is
    .word   0
template_end:
    .equ    T_BG, t_bg - template
    .equ    T_A, t_a - template
    .equ    T_B, t_b - template
    .equ    T_C, t_c - template
    .equ    T_D, t_d - template
    .equ    T_E, t_e - template
    .equ    T_F, t_f - template
    .equ    T_G, t_g - template
    .equ    T_H, t_h - template

! r2 := command `off` bytes into the frame list at r8 (immediates stop at 127).
    .macro  LISTPTR off
    mov     r8, r2
    .if     \off < 128
    add     #\off, r2
    .else
    add     #100, r2
    add     #(\off - 100), r2
    .endif
    .endm

! ---- the main loop, run from RAM ----
! r8: the frame list, r9: the idle word, r10: the variables, r11: view x,
! r12: view y, r13: frame number.
    .balign 8
ram_code_start:
main:
    mov.l   @(V_FRAME, r10), r0
    add     #1, r0
    mov.l   r0, @(V_FRAME, r10)
    mov     r0, r13
    ! Inputs (active low on the port).
    mov.l   .Lm_port_d, r1
    mov.b   @r1, r0
    not     r0, r0
    extu.b  r0, r7              ! held now
    mov.l   @(V_INPUT, r10), r0
    not     r0, r6
    and     r7, r6              ! pressed since the last frame
    mov.l   r7, @(V_INPUT, r10)
    ! Movement: two pixels a frame, kept on the screen.
    mov.l   @(V_PX, r10), r1
    mov.l   @(V_PY, r10), r2
    mov     r7, r0
    tst     #8, r0
    bt      1f
    add     #2, r1
    mov     #0, r3
    mov.l   r3, @(V_FACE, r10)
1:  tst     #4, r0
    bt      2f
    add     #-2, r1
    mov     #1, r3
    mov.l   r3, @(V_FACE, r10)
2:  tst     #2, r0
    bt      3f
    add     #2, r2
3:  tst     #1, r0
    bt      4f
    add     #-2, r2
4:  mov.w   .Lm_max_x, r3
    bsr     clamp
    nop
    mov.l   r1, @(V_PX, r10)
    mov     r2, r1
    mov.w   .Lm_max_y, r3
    bsr     clamp
    nop
    mov.l   r1, @(V_PY, r10)
    ! Button A plays phrase 0 on channel 0, all to the second output.
    mov     r6, r0
    tst     #0x10, r0
    bt      5f
    bsr     play_phrase
    nop
5:  ! Button B counts a press in EEPROM word 1.
    mov     r6, r0
    tst     #0x20, r0
    bt      6f
    mov.l   @(V_PRESSES, r10), r0
    add     #1, r0
    mov.l   r0, @(V_PRESSES, r10)
    mov     r0, r5
    mov     #1, r4
    CALL    .Lm_eeprom_write
6:  ! Four bytes of NAND page 2, a new column each frame.
    mov     #2, r4
    mov     r13, r5
    shll2   r5
    mov.w   .Lm_col_mask, r0
    and     r0, r5
    mov     r10, r6
    add     #V_NAND, r6
    mov     #4, r7
    CALL    .Lm_nand_read
    ! Every 32 frames the routine `patched` gets a new immediate.
    mov     r13, r0
    tst     #31, r0
    bf      7f
    shlr2   r0
    shlr2   r0
    shlr    r0
    and     #63, r0
    mov.w   .Lm_mov_r0, r1
    or      r1, r0
    mov.l   .Lm_patched, r1
    mov.w   r0, @r1
7:  bsr     patched
    nop
    mov.l   r0, @(V_PATCHED, r10)
    ! The view scrolls over the background.
    mov     r13, r0
    and     #127, r0
    mov.w   .Lm_1024, r11
    add     r0, r11
    mov     r13, r0
    shlr    r0
    and     #63, r0
    mov.w   .Lm_1024, r12
    add     r0, r12
    bsr     build_list
    nop
    mov.l   .Lm_blit, r1
    mov.l   r11, @(BLIT_SCROLL0_X, r1)
    mov.l   r12, @(BLIT_SCROLL0_Y, r1)
    mov     r1, r2
    add     #BLIT_SCROLL1_X, r2
    mov.l   r11, @r2
    mov.l   r12, @(4, r2)
    mov     r8, r4
    CALL    .Lm_blit_start
    bra     idle_loop
    nop

    .align  2
.Lm_port_d:     .long   PORT_D
.Lm_eeprom_write: .long P1 + eeprom_write
.Lm_nand_read:  .long   P1 + nand_read
.Lm_blit_start: .long   P1 + blit_start
.Lm_patched:    .long   RAM_DEST + (patched - ram_code_start)
.Lm_blit:       .long   BLIT
.Lm_max_x:      .word   288
.Lm_max_y:      .word   208
.Lm_col_mask:   .word   2047
.Lm_mov_r0:     .word   0xE000
.Lm_1024:       .word   1024


! clamp: r1 := r1 limited to 0..r3.
clamp:
    cmp/pz  r1
    bt      1f
    mov     #0, r1
1:  cmp/gt  r3, r1
    bf      2f
    mov     r3, r1
2:  rts
    nop

play_phrase:
    sts.l   pr, @-r15
    mov.l   @(V_SOUNDS, r10), r0
    add     #1, r0
    mov.l   r0, @(V_SOUNDS, r10)
    mov.w   .Lm_ymz_phrase, r1  ! 16-bit writes: register number, then value
    mov.l   .Lm_ymz, r2
    mov.w   r1, @r2
    mov.w   .Lm_ymz_volume, r1
    mov.w   r1, @r2
    mov.w   .Lm_ymz_pan, r1
    mov.w   r1, @r2
    mov.w   .Lm_ymz_start, r1
    mov.w   r1, @r2
    lds.l   @r15+, pr
    rts
    nop

! build_list: copies the template to the frame list and patches it.
build_list:
    sts.l   pr, @-r15
    mov.l   .Lm_template, r1
    mov.l   .Lm_list, r8
    mov     r8, r2
    mov     #(template_end - template) / 2, r3
1:  mov.w   @r1+, r0
    mov.w   r0, @r2
    dt      r3
    bf/s    1b
    add     #2, r2
    ! Player, facing left: flip x.
    LISTPTR T_A
    mov.l   @(V_PX, r10), r4
    mov.l   @(V_PY, r10), r5
    bsr     place
    nop
    mov.l   @(V_FACE, r10), r0
    tst     r0, r0
    bt      2f
    mov.w   .Lm_attr_a_flip, r0
    mov.w   r0, @r2
2:  ! B: tint red from the frame, blue from a quarter of it.
    LISTPTR T_B
    mov     r13, r4
    mov     #31, r0
    and     r0, r4
    add     #100, r4
    add     #100, r4
    bsr     place
    mov     #40, r5
    mov     r13, r0
    and     #63, r0
    shll2   r0
    mov.w   r0, @(16, r2)
    mov     r13, r0
    shlr2   r0
    and     #63, r0
    shll2   r0
    mov     r0, r1
    mov     #32, r0
    shll8   r0
    shll2   r0
    or      r1, r0
    mov.w   r0, @(18, r2)
    ! C: flip y while bit 5 of the frame is set.
    LISTPTR T_C
    mov     #60, r4
    mov.w   .Lm_150, r5
    bsr     place
    nop
    mov     r13, r0
    tst     #32, r0
    bt      3f
    mov.w   @r2, r0
    mov.w   .Lm_flip_y, r1
    or      r1, r0
    mov.w   r0, @r2
3:  ! D: moved by the patched routine, tinted from the NAND bytes.
    LISTPTR T_D
    mov.l   @(V_PATCHED, r10), r4
    add     #120, r4
    mov     #120, r5
    bsr     place
    nop
    mov     r10, r1
    add     #V_NAND, r1
    mov.b   @r1, r0
    and     #63, r0
    shll2   r0
    mov.w   r0, @(16, r2)
    mov.b   @(1, r1), r0
    and     #63, r0
    shll8   r0
    shll2   r0
    mov     r0, r3
    mov.b   @(2, r1), r0
    and     #63, r0
    shll2   r0
    or      r3, r0
    mov.w   r0, @(18, r2)
    ! E: alpha from the frame.
    LISTPTR T_E
    mov.w   .Lm_240, r4
    mov.w   .Lm_180, r5
    bsr     place
    nop
    mov     r13, r0
    and     #31, r0
    mov     r0, r3
    shll8   r0
    shll2   r0
    shll    r0                  ! s_alpha: bits 11-15
    mov     r0, r1
    mov     #31, r0
    sub     r3, r0
    shll2   r0
    shll    r0                  ! d_alpha: bits 3-7
    or      r1, r0
    mov.w   r0, @(2, r2)
    ! F: moved by the boot and press counts.
    LISTPTR T_F
    mov.l   @(V_PRESSES, r10), r0
    and     #15, r0
    shll2   r0
    mov.w   .Lm_240, r4
    add     r0, r4
    mov.l   @(V_BOOTS, r10), r0
    and     #15, r0
    shll2   r0
    mov     r0, r5
    bsr     place
    add     #10, r5
    ! G: half outside the window on the left.
    LISTPTR T_G
    mov     r13, r0
    and     #15, r0
    mov     r0, r4
    add     #-24, r4
    bsr     place
    mov     #100, r5
    ! H.
    LISTPTR T_H
    mov     #100, r4
    add     #80, r4
    mov     #100, r5
    add     #100, r5
    bsr     place
    nop
    lds.l   @r15+, pr
    rts
    nop

! place: the command at r2 goes to screen position (r4, r5) of the view.
place:
    mov     r11, r0
    add     r4, r0
    mov.w   r0, @(8, r2)
    mov     r12, r0
    add     r5, r0
    rts
    mov.w   r0, @(10, r2)

! The routine the main loop rewrites: its first instruction is `mov #imm, r0`.
patched:
    mov     #0, r0
    rts
    nop

    .align  2
.Lm_ymz:        .long   YMZ
.Lm_template:   .long   P1 + template
.Lm_list:       .long   FRAME_LIST
.Lm_ymz_phrase: .word   0x4000
.Lm_ymz_volume: .word   0x4180
.Lm_ymz_pan:    .word   0x4210
.Lm_ymz_start:  .word   0x4302
.Lm_attr_a_flip: .word  0x1900
.Lm_flip_y:     .word   0x0400
.Lm_150:        .word   150
.Lm_180:        .word   180
.Lm_240:        .word   240

! The idle loop: exactly at the game's idle PC; waits for the vblank flag.
    .balign 8
    .skip   2
idle_loop:
    mov.l   @r9, r0
    tst     r0, r0
    bt      idle_loop
    mov     #0, r0
    bra     main
    mov.l   r0, @r9
    .balign 8
ram_code_end:

    .equ    RAM_DEST, IDLE_PC - (idle_loop - ram_code_start)
    .ifne   (IDLE_PC & 7) - 2
    .error  "the idle loop is placed for an idle PC 2 bytes into its 8-byte group"
    .endif
