# The files of the program loop's three modes, loaded whole at 0x8003B600 and entered at the
# routine the mode table names: mode 0 (MODE0.BIN, 0x80064348) draws colour bars through the GPU's
# ports, modes 1 and 2 (MODE1.BIN, 0x80070704; MODE2UP.BIN, 0x800660F4) return at once. Each counts
# its entries in the word 8 bytes before its routine. Assembled once a mode with --defsym MODE=n,
# linked by mode.ld at 0x8003B600 and cut to a file from there.
        .set    noreorder
        .set    noat
        .section .mode, "ax", @progbits

        .equ    load_address, 0x8003B600
.if MODE == 0
        .equ    entry, 0x80064348
.elseif MODE == 1
        .equ    entry, 0x80070704
.else
        .equ    entry, 0x800660F4
.endif

        .org    entry - 8 - load_address
entries:                                # passes through the routine
        .word   0
        .word   0
        .globl  mode_entry
mode_entry:
        addu    $t7, $ra, $zero
        lui     $t0, %hi(entries)
        lw      $t1, %lo(entries)($t0)
        nop
        addiu   $t1, $t1, 1
.if MODE == 0
        sw      $t1, %lo(entries)($t0)
        lui     $t2, 0x1F80             # t2 + 0x1810 GP0, + 0x1814 GP1 and the status
        lui     $t3, 0x0400             # the status bit: ready for a command
        # The display: 320x240, 15-bit, NTSC, at VRAM 0,0, the standard ranges, switched on.
        lui     $t4, 0x0800
        jal     gp1
        ori     $t4, $t4, 0x0001
        jal     gp1
        lui     $t4, 0x0500
        lui     $t4, 0x06C6
        jal     gp1
        ori     $t4, $t4, 0x0260
        lui     $t4, 0x0704
        jal     gp1
        ori     $t4, $t4, 0x0010
        jal     gp1
        lui     $t4, 0x0300
        # Ten bars of 32 x 240 pixels, each a fill of the colour in the table.
        addiu   $t5, $zero, 0           # x
        lui     $t6, %hi(colours)
        addiu   $t6, $t6, %lo(colours)
1:      lw      $t4, 0($t6)
        jal     gp0
        addiu   $t6, $t6, 4
        jal     gp0
        addu    $t4, $t5, $zero         # y 0, x
        lui     $t4, 240                # 240 high, 32 wide
        jal     gp0
        ori     $t4, $t4, 32
        addiu   $t5, $t5, 32
        slti    $at, $t5, 320
        bne     $at, $zero, 1b
        nop
        jr      $t7
        nop
gp1:                                    # t4 to GP1 once the GPU takes commands; ra kept in t7
        addu    $t8, $ra, $zero
        jal     ready
        nop
        sw      $t4, 0x1814($t2)
        jr      $t8
        nop
gp0:
        addu    $t8, $ra, $zero
        jal     ready
        nop
        sw      $t4, 0x1810($t2)
        jr      $t8
        nop
ready:
        lw      $t9, 0x1814($t2)
        nop
        and     $t9, $t9, $t3
        beq     $t9, $zero, ready
        nop
        jr      $ra
        nop
colours:                                # 0x02BBGGRR: fill with the colour
        .word   0x02FFFFFF, 0x0200FFFF, 0x02FFFF00, 0x0200FF00, 0x02FF00FF
        .word   0x020000FF, 0x02FF0000, 0x02808080, 0x02404040, 0x02000000
.else
        jr      $ra
        sw      $t1, %lo(entries)($t0)
.endif
