# Reset vector, hardware and RAM set-up, boot main and exit (ROM 0xBFC00000-0xBFC00398).
#
# Words that only fill a block to its fixed length are nop. The three words at 0xBFC00078 belong
# to no routine; they are 0.

# ---- 0xBFC00000: reset vector: two memory-control writes, then the set-up routine ----
        .org    0x0000
        .globl  rom_reset
rom_reset:
        lui     $t0, 0x13
        ori     $t0, $t0, 0x243f
        lui     $at, 0x1f80
        sw      $t0, 0x1010($at)        # BIOS ROM delay/size
        nop
        addiu   $t0, $zero, 0xb88
        lui     $at, 0x1f80
        sw      $t0, 0x1060($at)        # RAM size
        .rept   20
        nop
        .endr
        j       rom_setup               # 0xBFC00070
        nop

        .org    0x0078
        .word   0, 0, 0

# ---- 0xBFC00084: exit: registered handlers, the ROM handler table, the final call ----
        .org    0x0084
rom_exit:
        addiu   $sp, $sp, -0x28
        sw      $s2, 0x1c($sp)
        sw      $s1, 0x18($sp)
        sw      $s3, 0x20($sp)
        sw      $s0, 0x14($sp)
        sw      $ra, 0x24($sp)
        sw      $a0, 0x28($sp)          # the exit value, in the caller's argument slot
        or      $s0, $zero, $zero
        lui     $s3, 0x1
        lui     $s1, 0x1
        addiu   $s1, $s1, -0x4f2c       # 0xB0D4: handler addresses
        lui     $s2, 0x1
        addiu   $s2, $s2, -0x4fac       # 0xB054: handler arguments
rom_exit_count:                         # 0xBFC000B8
        lbu     $v0, -0x4eac($s3)       # count byte at 0xB154
        nop
        sltu    $v0, $s0, $v0
        bne     $v0, $zero, rom_exit_call
        nop
        lui     $s0, %hi(rom_exit_table_end)    # 0xBFC000CC
        addiu   $s0, $s0, %lo(rom_exit_table_end)
        lui     $s1, %hi(rom_exit_table)
        addiu   $s1, $s1, %lo(rom_exit_table)
        subu    $s0, $s0, $s1
        sra     $s0, $s0, 2
rom_exit_next:                          # 0xBFC000E4
        addiu   $s0, $s0, -1
rom_exit_test:                          # 0xBFC000E8
        bgez    $s0, rom_exit_entry
        sll     $v0, $s0, 2
        lw      $a0, 0x28($sp)          # 0xBFC000F0
        jal     0xBFC09108              # final exit; not expected to return
        nop
rom_exit_call:                          # 0xBFC000FC
        sll     $v0, $s0, 2
        addu    $v1, $v0, $s1
        lw      $v1, 0($v1)
        addu    $v0, $v0, $s2
        lw      $a0, 0($v0)
        jalr    $v1
        addiu   $s0, $s0, 1
        b       rom_exit_count          # 0xBFC00118
        andi    $s0, $s0, 0xff
rom_exit_entry:                         # 0xBFC00120
        addu    $v0, $v0, $s1
        lw      $v0, 0($v0)
        nop
        beq     $v0, $zero, rom_exit_next
        nop
        jalr    $v0                     # 0xBFC00134
        addiu   $s0, $s0, -1
        b       rom_exit_test           # 0xBFC0013C
        nop

# The ROM handler table the exit routine walks from its last entry down: empty in this image.
        .set    rom_exit_table, 0xBFC00084
        .set    rom_exit_table_end, 0xBFC00084

# ---- 0xBFC00144: boot main ----
        .org    0x0144
rom_boot_main:
        lui     $v0, 0
        addiu   $sp, $sp, -0x18
        addiu   $v0, $v0, 0x60
        addiu   $v1, $zero, 0xff
        sw      $ra, 0x14($sp)
        sw      $s0, 0x10($sp)
        sw      $v1, 8($v0)             # word 0x68 := 0xFF
        sw      $zero, 4($v0)           # word 0x64 := 0
        lui     $s0, 0xbf80
        addiu   $v0, $zero, 0xf
        sb      $v0, 0x2041($s0)        # POST := 0x0F
        jal     0xBFC069F4              # SPU silencing
        nop
        jal     0xBFC0742C              # 0xBFC00178: expansion-ROM start
        nop
        addiu   $v0, $zero, 0xe         # 0xBFC00180
        sb      $v0, 0x2041($s0)        # POST := 0x0E
        jal     0xBFC07424
        nop
        lui     $v0, 0                  # 0xBFC00190
        jal     0xBFC07390              # boot from the disc; returns into 0xBFC0019C
        sw      $zero, 0x4c68($v0)      # word 0x4C68 := 0

# ---- 0xBFC0019C: clears the word that RAM 0x4B88 points to ----
        .org    0x019c
rom_clear_error:
        lui     $v0, 0
        lw      $v0, 0x4b88($v0)
        jr      $ra
        sw      $zero, 0($v0)

# ---- 0xBFC001AC: memory control, registers cleared, cache flush, COP0, kernel copy, start ----
        .org    0x01ac
rom_setup:
        lui     $t0, 0x3
        ori     $t0, $t0, 0x1125
        lui     $at, 0x1f80
        sw      $t0, 0x1020($at)        # common delay
        lui     $t0, 0x1f00
        lui     $at, 0x1f80
        sw      $t0, 0x1000($at)        # expansion 1 base
        lui     $t0, 0x1f80
        ori     $t0, $t0, 0x2000
        lui     $at, 0x1f80
        sw      $t0, 0x1004($at)        # expansion 2 base
        lui     $t0, 0x13
        ori     $t0, $t0, 0x243f
        lui     $at, 0x1f80
        sw      $t0, 0x1008($at)        # expansion 1 delay/size
        lui     $t0, 0x2009
        ori     $t0, $t0, 0x31e1
        lui     $at, 0x1f80
        sw      $t0, 0x1014($at)        # SPU delay
        lui     $t0, 0x2
        ori     $t0, $t0, 0x0843
        lui     $at, 0x1f80
        sw      $t0, 0x1018($at)        # CD-ROM delay
        addiu   $t0, $zero, 0x3022
        lui     $at, 0x1f80
        sw      $t0, 0x100c($at)        # expansion 3 delay/size
        lui     $t0, 0x8
        ori     $t0, $t0, 0x0777
        lui     $at, 0x1f80
        sw      $t0, 0x101c($at)        # expansion 2 delay/size
        .irp    n, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        or      $\n, $zero, $zero
        .endr
        jal     0xBFC057F0              # cache flush, every register 0
        nop
        mtc0    $zero, $3               # 0xBFC002A8: BPC
        mtc0    $zero, $5               # BDA
        mtc0    $zero, $6
        mtc0    $zero, $7               # DCIC
        mtc0    $zero, $9               # BDAM
        mtc0    $zero, $11              # BPCM
        mtc0    $zero, $12              # SR
        mtc0    $zero, $13              # CAUSE
        lui     $t0, 0x4000
        mtc0    $t0, $12
        lui     $t0, 0
        addiu   $t0, $t0, 0x500         # kernel copy: RAM 0x500-0x4B9F
        lui     $t1, 0
        addiu   $t1, $t1, 0x4ba0
        lui     $t2, 0xbfc2
        addiu   $t2, $t2, -0x1b2c       # from ROM 0xBFC1E4D4
        .rept   9
        nop
        .endr
        beq     $t0, $t1, rom_setup_clear
        nop
rom_setup_copy:                         # 0xBFC00314
        lw      $t3, 0($t2)
        nop
        sw      $t3, 0($t0)
        addiu   $t0, $t0, 4
        addiu   $t2, $t2, 4
        bne     $t0, $t1, rom_setup_copy
        nop
rom_setup_clear:                        # 0xBFC00330: the kernel's zero-initialised data
        lui     $t0, 0
        addiu   $t0, $t0, 0x4ba0
        lui     $t1, 1
        addiu   $t1, $t1, -0x4ea4       # 0xB15C
        beq     $t0, $t1, rom_setup_stack
        nop
rom_setup_zero:                         # 0xBFC00348
        sw      $zero, 0($t0)
        addiu   $t0, $t0, 4
        bne     $t0, $t1, rom_setup_zero
        nop
rom_setup_stack:                        # 0xBFC00358
        lui     $sp, 0x8020
        addiu   $sp, $sp, -0x100
        or      $fp, $sp, $zero
        addiu   $t0, $zero, 0xb88
        lui     $at, 0x1f80
        sw      $t0, 0x1060($at)        # RAM size again
        addiu   $t0, $zero, 2
        sw      $t0, 0x60($zero)
        jal     0xBFC0912C              # the ROM library's start routine
        nop
        lui     $t0, 0x1f80             # 0xBFC00380: should it ever return
        ori     $t0, $t0, 0x2080
        addiu   $t1, $zero, 0xa
        sb      $t1, 0($t0)
        sb      $t1, 1($t0)
rom_setup_halt:                         # 0xBFC00394
        b       rom_setup_halt
        nop
