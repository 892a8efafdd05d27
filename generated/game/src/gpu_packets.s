# GPU packet helpers, 0x8001D138-0x8001D2CF: the draw-mode and texture-window packet, the
# texture-page and colour-table attributes and the header bytes of a packet (its length byte at
# +3, its command code at +7, the semi-transparency bit of that code, a one-word draw-mode
# packet). None reads a global; none touches the link bytes +0 to +2.
        .org    0xD138
        .globl  draw_mode_window_packet
draw_mode_window_packet:                # 8001D138: a0 = packet, a1 = display area, a2 = dither,
        addu    $t0, $a0, $zero         # a3 = texture page, sp+16 = rectangle or 0
        lui     $v1, 0xE100
        lw      $t1, 0x10($sp)
        addiu   $v0, $zero, 2
        beq     $a2, $zero, 1f
        sb      $v0, 3($t0)             # two command words
        ori     $v1, $v1, 0x200         # 8001D150: dithering
1:      beq     $a1, $zero, 2f          # 8001D154
        andi    $v0, $a3, 0x9FF
        ori     $v0, $v0, 0x400         # 8001D15C: drawing into the displayed area
2:      or      $v0, $v1, $v0           # 8001D160
        beq     $t1, $zero, 3f
        sw      $v0, 4($t0)
        lbu     $v0, 2($t1)             # 8001D16C: the window from the rectangle
        lbu     $v1, 0($t1)
        srl     $v0, $v0, 3
        sll     $a0, $v0, 15            # y / 8
        srl     $v1, $v1, 3
        sll     $v1, $v1, 10            # x / 8
        lui     $v0, 0xE200
        or      $v0, $v1, $v0
        or      $a0, $a0, $v0
        lh      $v1, 6($t1)
        lh      $v0, 4($t1)
        subu    $v1, $zero, $v1
        sll     $v1, $v1, 2
        andi    $v1, $v1, 0x3E0         # mask height: bits 3-7 of -h
        or      $a0, $a0, $v1
        subu    $v0, $zero, $v0
        andi    $v0, $v0, 0xFF
        srl     $v0, $v0, 3             # mask width
        or      $a0, $a0, $v0
        j       4f
        sw      $a0, 8($t0)
3:      sw      $zero, 8($t0)           # 8001D1C0: no window
4:      jr      $ra                     # 8001D1C4
        nop

        .org    0xD1D8
        .globl  texture_page_attribute
texture_page_attribute:                 # 8001D1D8: a0 = colour mode, a1 = semi-transparency,
        andi    $v0, $a0, 3             # a2 = x, a3 = y
        sll     $v0, $v0, 7
        andi    $a1, $a1, 3
        sll     $a1, $a1, 5
        or      $v0, $v0, $a1
        andi    $v1, $a3, 0x100
        sra     $v1, $v1, 4             # y bit 8 to bit 4
        or      $v0, $v0, $v1
        andi    $a2, $a2, 0x3FF
        sra     $a2, $a2, 6             # x / 64
        or      $v0, $v0, $a2
        andi    $a3, $a3, 0x200
        sll     $a3, $a3, 2             # y bit 9 to bit 11
        jr      $ra
        or      $v0, $v0, $a3

# a0 = packet: its count byte and command code
        .macro  polygon_header name, count, code
        .globl  \name
\name:
        addiu   $v0, $zero, \count
        sb      $v0, 3($a0)
        addiu   $v0, $zero, \code
        jr      $ra
        sb      $v0, 7($a0)
        .endm

        .org    0xD218
        polygon_header flat_quad_header, 5, 0x28          # 8001D218

        .org    0xD238
        .globl  draw_mode_packet
draw_mode_packet:                       # 8001D238: a0 = packet, a1 = display area, a2 = dither,
        addiu   $v0, $zero, 1           # a3 = texture page
        sb      $v0, 3($a0)
        beq     $a2, $zero, 1f
        lui     $v1, 0xE100
        ori     $v1, $v1, 0x200         # 8001D248
1:      beq     $a1, $zero, 2f          # 8001D24C
        andi    $v0, $a3, 0x9FF
        ori     $v0, $v0, 0x400         # 8001D254
2:      or      $v0, $v1, $v0           # 8001D258
        jr      $ra
        sw      $v0, 4($a0)

        .org    0xD268
        polygon_header textured_quad_header, 9, 0x2C      # 8001D268

        .org    0xD288
        .globl  colour_table_attribute
colour_table_attribute:                 # 8001D288: a0 = x, a1 = y
        sll     $v0, $a1, 6
        sra     $a0, $a0, 4
        andi    $a0, $a0, 0x3F
        or      $v0, $v0, $a0
        jr      $ra
        andi    $v0, $v0, 0xFFFF

        .org    0xD2A8
        .globl  semi_transparency
semi_transparency:                      # 8001D2A8: a0 = packet, a1 = on
        beq     $a1, $zero, 1f
        nop
        lbu     $v0, 7($a0)             # 8001D2B0
        j       2f
        ori     $v0, $v0, 2
1:      lbu     $v0, 7($a0)             # 8001D2BC
        nop
        andi    $v0, $v0, 0xFD
2:      jr      $ra                     # 8001D2C8
        sb      $v0, 7($a0)
