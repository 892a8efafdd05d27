# The GPU driver's ordering tables and environments, 0x800189D4-0x800197DB: the forward
# ordering-table clear, the ordering-table reset, the submission ("DrawOTag"), the drawing
# environment ("PutDrawEnv") with its two packet builders and the five command-word builders,
# the display environment and the status read. They reach the driver's routines only through
# the table whose address is at 0x8002F590 and print through the routine at 0x8002F594, from
# debug level 2 (0x8002F59A) on. An ordering table ends in the end packet 0x8002F658, which
# links to the packet 0x8002F644 (gpu_environment_data.s).

# The tail both ordering-table routines share: the end packet's tag (4 words, then 0x8002F644)
# first, then the table's last entry linked to it; v0 = s0, the frame closed.
        .macro  ot_link_end_packet
        lui     $a2, 0x00FF
        ori     $a2, $a2, 0xFFFF
        lui     $a0, 0x0400
        lui     $v1, 0x8003
        addiu   $v1, $v1, -0x9BC        # 8002F644
        and     $v1, $v1, $a2
        or      $v1, $v1, $a0           # 0x0402F644
        lui     $a1, 0x8003
        addiu   $a1, $a1, -0x9A8        # 8002F658: ot_end_packet
        sw      $v1, 0($a1)
        and     $a1, $a1, $a2           # 0x0002F658
        sw      $a1, 0($s0)
        addu    $v0, $s0, $zero
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20
        .endm

# The display ranges clamped to one video standard's limits: a0 first clock, a1 last clock,
# a2 first line, a3 last line, s0 four pixels of clocks; at the end to `done`, by a jump when
# `jump` is set.
        .macro  disp_env_clamps fc_min, fc_max, lc_max, fl_min, fl_max, ll_max, done, jump
        slti    $v0, $a0, \fc_min
        bne     $v0, $zero, 51f
        addiu   $v0, $zero, \fc_min
        slti    $v0, $a0, \fc_max + 1
        bne     $v0, $zero, 52f
        addu    $v0, $a0, $zero
        addiu   $v0, $zero, \fc_max
51:     addu    $a0, $v0, $zero
        nop
52:     addu    $v0, $a0, $s0           # at least four pixels wide
        slt     $v1, $a1, $v0
        bne     $v1, $zero, 53f
        nop
        slti    $v1, $a1, \lc_max + 1
        bne     $v1, $zero, 54f
        nop
        addiu   $v0, $zero, \lc_max
53:     addu    $a1, $v0, $zero
54:     slti    $v0, $a2, \fl_min
        bne     $v0, $zero, 55f
        addiu   $v0, $zero, \fl_min
        slti    $v0, $a2, \fl_max + 1
        bne     $v0, $zero, 56f
        addu    $v0, $a2, $zero
        addiu   $v0, $zero, \fl_max
55:     addu    $a2, $v0, $zero
56:     addiu   $v0, $a2, 2             # at least two lines
        slt     $v1, $a3, $v0
        bne     $v1, $zero, 57f
        nop
        slti    $v1, $a3, \ll_max + 1
        bne     $v1, $zero, \done
        nop
        addiu   $v0, $zero, \ll_max
57:
        .if     \jump
        j       \done
        .endif
        addu    $a3, $v0, $zero
        .endm

        .org    0x89D4
        .globl  ot_clear_forward
ot_clear_forward:                       # 800189D4: a0 = base, a1 = entries; v0 = the last
        lui     $v0, 0x8003
        lbu     $v0, -0xA66($v0)        # debug level
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        sw      $s1, 0x14($sp)
        addu    $s1, $a1, $zero
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, 1f
        sw      $ra, 0x18($sp)
        lui     $v0, 0x8003             # 800189FC
        lw      $v0, -0xA6C($v0)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x613C
        addu    $a1, $s0, $zero
        jalr    $v0
        addu    $a2, $s1, $zero
1:      addiu   $s1, $s1, -1            # 80018A18: every entry but the last links on
        beq     $s1, $zero, 3f
        lui     $a1, 0xFF00
        lui     $a2, 0x00FF             # 80018A24
        ori     $a2, $a2, 0xFFFF
2:      addiu   $s1, $s1, -1            # 80018A2C
        sb      $zero, 3($s0)           # no words
        lw      $v0, 0($s0)
        addiu   $v1, $s0, 4
        and     $v0, $v0, $a1
        and     $v1, $v1, $a2
        or      $v0, $v0, $v1           # the next entry
        sw      $v0, 0($s0)
        bne     $s1, $zero, 2b
        addiu   $s0, $s0, 4
3:      ot_link_end_packet              # 80018A54

        .globl  ot_reset
ot_reset:                               # 80018A9C: a0 = base, a1 = entries; v0 = base
        addiu   $sp, $sp, -0x20
        lui     $v0, 0x8003
        lbu     $v0, -0xA66($v0)
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        sw      $s1, 0x14($sp)
        addu    $s1, $a1, $zero
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, 1f
        sw      $ra, 0x18($sp)
        lui     $v0, 0x8003             # 80018AC4
        lw      $v0, -0xA6C($v0)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x6154
        addu    $a1, $s0, $zero
        addu    $a2, $s1, $zero
        jalr    $v0
        nop
1:      lui     $v0, 0x8003             # 80018AE4: the driver's clear, slot +0x2C
        lw      $v0, -0xA70($v0)
        addu    $a0, $s0, $zero
        lw      $v0, 0x2C($v0)
        addu    $a1, $s1, $zero
        jalr    $v0
        nop
        ot_link_end_packet              # 80018B00: the base word replaced

        .globl  draw_ot
draw_ot:                                # 80018B48 "DrawOTag": a0 = the list
        lui     $v0, 0x8003
        lbu     $v0, -0xA66($v0)
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, 1f
        sw      $ra, 0x14($sp)
        lui     $v0, 0x8003             # 80018B68
        lw      $v0, -0xA6C($v0)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x616C
        addu    $a1, $s0, $zero
        jalr    $v0
        nop
1:      lui     $v0, 0x8003             # 80018B84: enqueue a list start, nothing copied
        lw      $v0, -0xA70($v0)
        addu    $a1, $s0, $zero
        addu    $a2, $zero, $zero
        lw      $a0, 0x18($v0)          # the linked-list DMA start
        lw      $v0, 0x08($v0)          # the enqueue
        addu    $a3, $zero, $zero
        jalr    $v0
        nop
        lw      $ra, 0x14($sp)          # 80018BA8
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

        .globl  put_draw_env
put_draw_env:                           # 80018BB8 "PutDrawEnv": a0 = the record; v0 = a0
        addiu   $sp, $sp, -0x20
        sw      $s2, 0x18($sp)
        lui     $s2, 0x8003
        addiu   $s2, $s2, -0xA66        # 8002F59A: debug level, the state's fields after it
        sw      $ra, 0x1C($sp)
        sw      $s1, 0x14($sp)
        sw      $s0, 0x10($sp)
        lbu     $v0, 0($s2)
        addu    $s1, $a0, $zero
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, 1f
        nop
        lui     $v0, 0x8003             # 80018BE8
        lw      $v0, -0xA6C($v0)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x6180
        addu    $a1, $s1, $zero
        jalr    $v0
        nop
1:      addiu   $s0, $s1, 0x1C          # 80018C04: the packet inside the record
        addu    $a0, $s0, $zero
        jal     0x80019368
        addu    $a1, $s1, $zero
        lui     $a0, 0x00FF             # 80018C14: the packet ends the list
        ori     $a0, $a0, 0xFFFF
        lw      $v0, 0x1C($s1)
        lui     $v1, 0x8003
        or      $v0, $v0, $a0
        sw      $v0, 0x1C($s1)
        lw      $v1, -0xA70($v1)
        addu    $a1, $s0, $zero
        addiu   $a2, $zero, 0x40        # 64 bytes copied when it waits
        lw      $a0, 0x18($v1)
        lw      $v0, 0x08($v1)
        nop
        jalr    $v0
        addu    $a3, $zero, $zero
        addiu   $a0, $s2, 0x0E          # 80018C4C: 8002F5A8, the current drawing environment
        addu    $a1, $s1, $zero
        jal     0x80016D5C
        addiu   $a2, $zero, 0x5C
        addu    $v0, $s1, $zero         # 80018C5C
        lw      $ra, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

# The display environment: GP1 0x05 always, 0x08 when the mode inputs differ from the current
# copy at 0x8002F604, 0x06 and 0x07 when the screen differs or after a mode write; then the
# record becomes the copy. s1 = the record, s2 = 0x8002F59A, s0 the mode word, later the lines.
        .globl  put_disp_env
put_disp_env:                           # 80018C78: a0 = the record; v0 = a0
        addiu   $sp, $sp, -0x20
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $s2, 0x18($sp)
        lui     $s2, 0x8003
        addiu   $s2, $s2, -0xA66
        sw      $ra, 0x1C($sp)
        sw      $s0, 0x10($sp)
        lbu     $v0, 0($s2)
        lui     $s0, 0x0800             # GP1 0x08
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, 1f
        nop
        lui     $v0, 0x8003             # 80018CAC
        lw      $v0, -0xA6C($v0)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x61B4
        addu    $a1, $s1, $zero
        jalr    $v0
        nop
1:      lui     $v0, 0x8003             # 80018CC8: GP1 0x05, the display start
        lw      $v0, -0xA70($v0)
        lhu     $v1, 2($s1)
        lhu     $a0, 0($s1)
        lw      $v0, 0x10($v0)
        andi    $v1, $v1, 0x3FF
        sll     $v1, $v1, 10
        andi    $a0, $a0, 0x3FF
        or      $a0, $a0, $v1
        lui     $v1, 0x0500
        or      $a0, $a0, $v1
        jalr    $v0
        nop
        lw      $v1, 0x10($s1)          # 80018CFC: the flags word
        lw      $v0, 0x7A($s2)          # 8002F614
        nop
        bne     $v1, $v0, 2f
        nop
        lhu     $v1, 0($s1)             # the display area, halfword by halfword
        nop
        lhu     $v0, 0x6A($s2)
        nop
        bne     $v1, $v0, 2f
        nop
        lhu     $v1, 2($s1)
        nop
        lhu     $v0, 0x6C($s2)
        nop
        bne     $v1, $v0, 2f
        nop
        lhu     $v1, 4($s1)
        nop
        lhu     $v0, 0x6E($s2)
        nop
        bne     $v1, $v0, 2f
        nop
        lhu     $v1, 6($s1)
        nop
        lhu     $v0, 0x70($s2)
        nop
        beq     $v1, $v0, 20f           # the mode unchanged
        nop
2:      jal     0x80023B90              # 80018D70: the video mode
        nop
        sb      $v0, 0x12($s1)          # 80018D78
        andi    $v0, $v0, 0xFF
        addiu   $v1, $zero, 1
        bne     $v0, $v1, 3f
        nop
        ori     $s0, $s0, 0x08          # PAL
3:      lbu     $v0, 0x11($s1)          # 24-bit colour
        nop
        sltu    $v0, $zero, $v0
        sll     $v0, $v0, 4
        or      $s0, $s0, $v0
        lbu     $v0, 0x10($s1)          # interlace
        nop
        sltu    $v0, $zero, $v0
        sll     $v0, $v0, 5
        or      $s0, $s0, $v0
        lbu     $v0, 1($s2)             # the reverse flag
        nop
        sltu    $v0, $zero, $v0
        sll     $v0, $v0, 7
        or      $s0, $s0, $v0
        lh      $v0, 4($s1)             # the width class's bits
        nop
        slti    $v1, $v0, 281
        bne     $v1, $zero, 9f
        slti    $v1, $v0, 353
        bne     $v1, $zero, 5f
        slti    $v1, $v0, 401
        bne     $v1, $zero, 6f
        slti    $v1, $v0, 561
        bne     $v1, $zero, 7f
        nop
        j       9f
        ori     $s0, $s0, 0x03
5:      j       9f
        ori     $s0, $s0, 0x01
6:      j       9f
        ori     $s0, $s0, 0x40
7:      ori     $s0, $s0, 0x02
9:      lbu     $v1, 0x12($s1)          # 480 lines: above 288 (PAL) or 256 (NTSC)
        lh      $v0, 6($s1)
        nop
        bne     $v1, $zero, 10f
        slti    $a0, $v0, 289
        slti    $a0, $v0, 257
10:     bne     $a0, $zero, 11f
        nop
        ori     $s0, $s0, 0x24
11:     lui     $v0, 0x8003             # 80018E38: GP1 0x08
        lw      $v0, -0xA70($v0)
        nop
        lw      $v0, 0x10($v0)
        addu    $a0, $s0, $zero
        jalr    $v0
        nop
        addiu   $v0, $zero, 8           # 80018E54: the ranges follow a mode write
        sb      $v0, 0x12($s1)
20:     lhu     $v1, 8($s1)             # the screen, halfword by halfword
        nop
        lhu     $v0, 0x72($s2)          # 8002F60C
        nop
        bne     $v1, $v0, 21f
        nop
        lhu     $v1, 0xA($s1)
        nop
        lhu     $v0, 0x74($s2)
        nop
        bne     $v1, $v0, 21f
        nop
        lhu     $v1, 0xC($s1)
        nop
        lhu     $v0, 0x76($s2)
        nop
        bne     $v1, $v0, 21f
        nop
        lhu     $v1, 0xE($s1)
        nop
        lhu     $v0, 0x78($s2)
        nop
        bne     $v1, $v0, 21f
        nop
        lbu     $v0, 0x12($s1)
        addiu   $v1, $zero, 8
        beq     $v0, $v1, 21f
        nop
        j       40f                     # nothing to range
        nop
21:     jal     0x80023B90              # 80018ED4: the video mode again
        nop
        sb      $v0, 0x12($s1)          # 80018EDC
        andi    $at, $v0, 0xFF
        lh      $a2, 0xA($s1)           # first line
        beq     $at, $zero, 22f
        addiu   $a2, $a2, 16
        addiu   $a2, $a2, 3             # PAL: 19
22:     lh      $v0, 0xE($s1)           # last line: 240 lines unless given
        nop
        bne     $v0, $zero, 23f
        addu    $a3, $a2, $v0
        addiu   $a3, $a2, 240
23:     lh      $v0, 4($s1)             # s0 = the width class
        nop
        slti    $v1, $v0, 281
        bne     $v1, $zero, 24f
        addu    $s0, $zero, $zero
        slti    $v1, $v0, 353
        bne     $v1, $zero, 24f
        addiu   $s0, $zero, 1
        slti    $v1, $v0, 401
        bne     $v1, $zero, 24f
        addiu   $s0, $zero, 2
        slti    $v1, $v0, 561
        bne     $v1, $zero, 24f
        addiu   $s0, $zero, 3
        addiu   $s0, $zero, 4
24:     lui     $v0, 0x8003             # 80018F44: the clocks
        addu    $v0, $v0, $s0
        lbu     $v1, -0x96C($v0)        # 8002F694 + class: clocks per pixel
        sll     $v0, $at, 2
        addu    $v0, $v0, $at
        addu    $v0, $v0, $s0
        sll     $v0, $v0, 2
        lui     $at, 0x8003
        addu    $at, $at, $v0
        lhu     $a0, -0x994($at)        # 8002F66C + 4 x (mode x 5 + class)
        lhu     $a1, -0x992($at)
        lh      $v0, 8($s1)
        nop
        mult    $v0, $v1
        subu    $a1, $a1, $a0           # the span
        mflo    $v0
        addu    $a0, $a0, $v0           # first clock
        lh      $v0, 0xC($s1)
        nop
        bne     $v0, $zero, 25f
        nop
        j       26f
        nop
25:     mult    $a1, $v0                # 80018FA0: the span scaled by 1/256
        nop
        mflo    $a1
        sra     $a1, $a1, 8
26:     addu    $a1, $a0, $a1           # last clock
        lbu     $v0, 0x12($s1)
        nop
        sll     $s0, $v1, 2             # 4 pixels of clocks
        bne     $v0, $zero, 30f
        nop
        disp_env_clamps 500, 3250, 3290, 16, 257, 258, 31f, 1
30:     disp_env_clamps 540, 3220, 3260, 19, 303, 305, 31f, 0
31:     sll     $s0, $a3, 16            # 800190E4: both lines kept across the calls
        or      $s0, $s0, $a2
        lui     $v0, 0x8003
        lw      $v0, -0xA70($v0)
        andi    $a1, $a1, 0xFFF
        sll     $a1, $a1, 12
        lw      $v0, 0x10($v0)
        andi    $a0, $a0, 0xFFF
        or      $a0, $a0, $a1
        lui     $v1, 0x0600
        jalr    $v0                     # GP1 0x06
        or      $a0, $a0, $v1
        lui     $v0, 0x8003             # 80019114
        lw      $v0, -0xA70($v0)
        srl     $a0, $s0, 16
        lw      $v0, 0x10($v0)
        andi    $a0, $a0, 0x3FF
        sll     $a0, $a0, 10
        andi    $v1, $s0, 0x3FF
        or      $a0, $a0, $v1
        lui     $v1, 0x0700
        jalr    $v0                     # GP1 0x07
        or      $a0, $a0, $v1
40:     addiu   $a0, $s2, 0x6A          # 80019140: 8002F604, the current copy
        addu    $a1, $s1, $zero
        addiu   $a2, $zero, 0x14
        jal     0x80016D5C
        nop
        addu    $v0, $s1, $zero         # 80019154
        lw      $ra, 0x1C($sp)
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

# The drawing environment's packet: a0 = 16 words (tag, E3, E4, E5, E1, E2, E6, then the
# clear's three), a1 = the record; v0 = the words after the tag, 6 or 9. The clear area is
# the frame's sp+0x10-0x17; s1 = the packet, s0 = the record. `fill` chooses GP0 0x02 for an
# area on the 64-pixel grid; without it the clear is always a GP0 0x60 rectangle.
        .macro  clear_colour command
        lbu     $v0, 0x1B($s0)          # blue
        nop
        sll     $v0, $v0, 16
        lbu     $v1, 0x1A($s0)          # green
        nop
        sll     $v1, $v1, 8
        or      $v0, $v0, $v1
        lbu     $v1, 0x19($s0)          # red
        nop
        or      $v0, $v0, $v1
        lui     $v1, \command
        or      $v0, $v0, $v1
        .endm

        .macro  draw_env_packet fill
        addiu   $sp, $sp, -0x28
        sw      $s0, 0x18($sp)
        addu    $s0, $a1, $zero
        sw      $s1, 0x1C($sp)
        addu    $s1, $a0, $zero
        sw      $ra, 0x20($sp)
        lh      $a0, 0($s0)
        lh      $a1, 2($s0)
        jal     0x800195F8              # E3: the area's top left
        nop
        sw      $v0, 4($s1)
        lhu     $v0, 4($s0)
        lhu     $v1, 0($s0)
        lhu     $a1, 6($s0)
        addu    $v0, $v0, $v1
        lhu     $v1, 2($s0)
        addiu   $v0, $v0, -1
        sll     $a0, $v0, 16
        sra     $a0, $a0, 16
        addu    $a1, $a1, $v1
        addiu   $a1, $a1, -1
        sll     $a1, $a1, 16
        jal     0x80019690              # E4: its bottom right
        sra     $a1, $a1, 16
        sw      $v0, 8($s1)
        lh      $a0, 8($s0)
        lh      $a1, 0xA($s0)
        jal     0x80019728              # E5: the offset
        nop
        sw      $v0, 0xC($s1)
        lbu     $a0, 0x17($s0)
        lbu     $a1, 0x16($s0)
        lhu     $a2, 0x14($s0)
        jal     0x800195D8              # E1: the draw mode
        nop
        addiu   $a0, $s0, 0xC
        jal     0x80019744              # E2: the texture window
        sw      $v0, 0x10($s1)
        sw      $v0, 0x14($s1)
        lui     $v0, 0xE600             # E6: no mask bits
        sw      $v0, 0x18($s1)
        lbu     $v0, 0x18($s0)
        nop
        beq     $v0, $zero, 69f         # no clear
        addiu   $t0, $zero, 7
        lhu     $v0, 0($s0)             # the clear area
        lhu     $v1, 2($s0)
        nop
        sh      $v0, 0x10($sp)
        sh      $v1, 0x12($sp)
        lhu     $v0, 4($s0)
        lhu     $v1, 6($s0)
        nop
        sh      $v0, 0x14($sp)
        sh      $v1, 0x16($sp)
        lh      $v1, 4($s0)             # its width below the limit
        nop
        bltz    $v1, 61f
        addu    $a0, $zero, $zero
        lhu     $a0, 4($s0)
        lui     $v0, 0x8003
        lh      $v0, -0xA64($v0)
        nop
        addiu   $v0, $v0, -1
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 61f
        nop
        lui     $v0, 0x8003
        lhu     $a0, -0xA64($v0)
        nop
        addiu   $a0, $a0, -1
61:     lh      $v1, 0x16($sp)          # its height likewise
        lhu     $a1, 0x16($sp)
        nop
        sh      $a0, 0x14($sp)
        bltz    $v1, 62f
        lui     $v0, 0x8003
        lh      $v0, -0xA62($v0)
        nop
        addiu   $v0, $v0, -1
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 63f
        nop
        lui     $v0, 0x8003
        lhu     $a1, -0xA62($v0)
        nop
        j       63f
        addiu   $a1, $a1, -1
62:     addu    $a1, $zero, $zero
63:     sh      $a1, 0x16($sp)
        .if     \fill
        lhu     $v0, 0x10($sp)          # x and width on the 64-pixel grid: a fill
        nop
        andi    $v0, $v0, 0x3F
        bne     $v0, $zero, 65f
        nop
        lhu     $v0, 0x14($sp)
        nop
        andi    $v0, $v0, 0x3F
        bne     $v0, $zero, 65f
        nop
        clear_colour 0x0200             # GP0 0x02 at the area itself
        sw      $v0, 0x1C($s1)
        lw      $v0, 0x10($sp)
        lw      $v1, 0x14($sp)
        nop
        sw      $v0, 0x20($s1)
        sw      $v1, 0x24($s1)
        j       69f
        addiu   $t0, $zero, 10
        .endif
65:     lhu     $v0, 0x10($sp)          # a rectangle, placed against the offset
        lhu     $v1, 8($s0)
        nop
        subu    $v0, $v0, $v1
        sh      $v0, 0x10($sp)
        lhu     $v0, 0x12($sp)
        lhu     $v1, 0xA($s0)
        nop
        subu    $v0, $v0, $v1
        sh      $v0, 0x12($sp)
        clear_colour 0x6000             # GP0 0x60
        sw      $v0, 0x1C($s1)
        lw      $v0, 0x10($sp)
        lw      $v1, 0x14($sp)
        nop
        sw      $v0, 0x20($s1)
        sw      $v1, 0x24($s1)
        addiu   $t0, $zero, 10
69:     addiu   $v0, $t0, -1
        sb      $v0, 3($s1)             # the words after the tag
        lw      $ra, 0x20($sp)
        lw      $s1, 0x1C($sp)
        lw      $s0, 0x18($sp)
        jr      $ra
        addiu   $sp, $sp, 0x28
        .endm

        .org    0x9170
        .globl  draw_env_packet_rect
draw_env_packet_rect:                   # 80019170: the clear always a rectangle
        draw_env_packet 0

        .org    0x9368
        .globl  draw_env_packet_build
draw_env_packet_build:                  # 80019368: PutDrawEnv's builder
        draw_env_packet 1

        .org    0x95D8
        .globl  draw_mode_word
draw_mode_word:                         # 800195D8: a0 draw on display, a1 dither, a2 page
        beq     $a1, $zero, 1f
        lui     $v0, 0xE100
        ori     $v0, $v0, 0x200         # dithered
1:      beq     $a0, $zero, 2f
        andi    $v1, $a2, 0x9FF
        ori     $v0, $v0, 0x400         # drawing to the displayed area
2:      jr      $ra
        or      $v0, $v0, $v1

# A drawing-area corner: x and y (16-bit values) from 0 to one below the limits.
        .macro  draw_area_word command
        sll     $v1, $a0, 16
        sra     $v1, $v1, 16
        bltz    $v1, 1f
        lui     $v0, 0x8003
        lh      $v0, -0xA64($v0)        # the width limit
        nop
        addiu   $v0, $v0, -1
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 2f
        nop
        lui     $v0, 0x8003
        lhu     $a0, -0xA64($v0)
        j       2f
        addiu   $a0, $a0, -1
1:      addu    $a0, $zero, $zero
2:      sll     $v1, $a1, 16
        sra     $v1, $v1, 16
        bltz    $v1, 3f
        lui     $v0, 0x8003
        lh      $v0, -0xA62($v0)        # the height limit
        nop
        addiu   $v0, $v0, -1
        slt     $v0, $v0, $v1
        beq     $v0, $zero, 4f
        nop
        lui     $v0, 0x8003
        lhu     $a1, -0xA62($v0)
        j       4f
        addiu   $a1, $a1, -1
3:      addu    $a1, $zero, $zero
4:      addiu   $a2, $zero, 0x3FF
        and     $a1, $a1, $a2
        sll     $a1, $a1, 10
        and     $a0, $a0, $a2
        lui     $a2, \command << 8
        or      $v0, $a1, $a0
        jr      $ra
        or      $v0, $v0, $a2
        .endm

        .globl  draw_area_top_left
draw_area_top_left:                     # 800195F8: GP0 0xE3
        draw_area_word 0xE3
        .globl  draw_area_bottom_right
draw_area_bottom_right:                 # 80019690: GP0 0xE4
        draw_area_word 0xE4

        .globl  draw_offset_word
draw_offset_word:                       # 80019728: GP0 0xE5, 11 bits each
        andi    $a1, $a1, 0x7FF
        sll     $a1, $a1, 11
        andi    $v0, $a0, 0x7FF
        or      $v0, $v0, $a1
        lui     $v1, 0xE500
        jr      $ra
        or      $v0, $v0, $v1

        .globl  texture_window_word
texture_window_word:                    # 80019744: a0 = x, y, w, h (s16) or 0; GP0 0xE2
        beq     $a0, $zero, 1f
        addiu   $sp, $sp, -0x10
        lbu     $v0, 0($a0)             # offset x, in 8 pixels
        lh      $a1, 4($a0)
        nop
        srl     $v0, $v0, 3
        sw      $v0, 0($sp)
        subu    $a1, $zero, $a1         # mask x
        andi    $a1, $a1, 0xFF
        srl     $a1, $a1, 3
        sw      $a1, 8($sp)
        lbu     $v1, 2($a0)             # offset y
        lh      $a2, 6($a0)
        nop
        srl     $v1, $v1, 3
        sw      $v1, 4($sp)
        subu    $a2, $zero, $a2         # mask y
        andi    $a2, $a2, 0xFF
        srl     $a2, $a2, 3
        sw      $a2, 0xC($sp)
        sll     $v1, $v1, 15
        sll     $v0, $v0, 10
        or      $v1, $v1, $v0
        sll     $a2, $a2, 5
        or      $v1, $v1, $a2
        or      $v1, $v1, $a1
        lui     $v0, 0xE200
        j       2f
        or      $v0, $v0, $v1
1:      addu    $v0, $zero, $zero
2:      jr      $ra
        addiu   $sp, $sp, 0x10

        .globl  gpu_status
gpu_status:                             # 800197C4: v0 = GPUSTAT
        lui     $v0, 0x8003
        lw      $v0, -0x960($v0)        # 8002F6A0
        nop
        lw      $v0, 0($v0)
        jr      $ra
        nop
