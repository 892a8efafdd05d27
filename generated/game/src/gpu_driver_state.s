# The GPU driver's reset by mode, debug level, sync callback, display switch and sync slot,
# 0x800183D0-0x8001870F. The driver state is the record at 0x8002F598 (gpu_driver_data.s):
# +0x00 GPU type, +0x01 queue mode, +0x02 debug level, +0x03 reverse flag, +0x04/+0x06 the VRAM
# limits, +0x08 sync pending, +0x0C sync callback, +0x10 the drawing environment (0x5C bytes),
# +0x6C the display environment (0x14 bytes). 0x8002F590 holds the driver table's address,
# 0x8002F594 the debug print routine's. Messages are printed at debug level 2 and up.
        .org    0x83D0
        .globl  gpu_reset
gpu_reset:                              # 800183D0: a0 = mode (low 3 bits choose)
        addiu   $sp, $sp, -0x20
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $ra, 0x18($sp)
        sw      $s0, 0x10($sp)
        andi    $v1, $a0, 7
        addiu   $v0, $zero, 3
        beq     $v1, $v0, 3f            # 3: message and full reset
        slti    $v0, $v1, 4
        beq     $v0, $zero, 1f          # 800183F4
        addiu   $v0, $zero, 5
        beq     $v1, $zero, 3f          # 800183FC: 0: message and full reset
        nop
        j       5f                      # 80018404: 1, 2: partial
        nop
1:      bne     $v1, $v0, 5f            # 8001840C: 4, 6, 7: partial
        nop
        j       4f                      # 80018414: 5: full reset without message
        nop
3:      lui     $a0, 0x8001             # 8001841C
        addiu   $a0, $a0, 0x6024
        lui     $a1, 0x8003
        addiu   $a1, $a1, -0xAB0        # 8002F550: the driver table
        lui     $a2, 0x8003
        jal     0x80017398
        addiu   $a2, $a2, -0xA68        # 8002F598: the state
4:      lui     $s0, 0x8003             # 80018438: full reset
        addiu   $s0, $s0, -0xA68
        addu    $a0, $s0, $zero
        addu    $a1, $zero, $zero
        jal     0x8001AA68              # the state zeroed
        addiu   $a2, $zero, 0x80
        jal     0x8001E2E8              # 80018450
        nop
        lui     $v0, 0x8003             # 80018458
        lw      $a0, -0xA70($v0)        # 8002F590
        nop
        lui     $v0, 0x00FF
        ori     $v0, $v0, 0xFFFF
        jal     0x80023B80
        and     $a0, $a0, $v0
        jal     0x8001A5B0              # 80018474: the GPU reset with the whole word
        addu    $a0, $s1, $zero
        sb      $v0, 0($s0)             # 8001847C: the GPU type
        addiu   $v0, $zero, 1
        lbu     $v1, 0($s0)
        sb      $v0, 1($s0)             # queue mode 1
        sll     $v1, $v1, 2
        lui     $at, 0x8003
        addu    $at, $at, $v1
        lhu     $v0, -0x9E8($at)        # 8002F618 + 4 * type
        lbu     $v1, 0($s0)
        sh      $v0, 4($s0)
        sll     $v1, $v1, 2
        lui     $at, 0x8003
        addu    $at, $at, $v1
        lhu     $v0, -0x9DC($at)        # 8002F624 + 4 * type
        addiu   $a0, $s0, 0x10
        sh      $v0, 6($s0)
        addiu   $a1, $zero, -1
        jal     0x8001AA68              # the drawing environment marked not set
        addiu   $a2, $zero, 0x5C
        addiu   $a0, $s0, 0x6C          # 800184C8
        addiu   $a1, $zero, -1
        jal     0x8001AA68              # the display environment likewise
        addiu   $a2, $zero, 0x14
        lbu     $v0, 0($s0)             # 800184D8
        j       7f
        nop
5:      lui     $v0, 0x8003             # 800184E4: partial reset
        lbu     $v0, -0xA66($v0)        # 8002F59A: debug level
        nop
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, 6f
        nop
        lui     $v0, 0x8003             # 800184FC
        lw      $v0, -0xA6C($v0)        # 8002F594
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x6044
        jalr    $v0
        addu    $a1, $s1, $zero
6:      lui     $v0, 0x8003             # 80018514: driver table slot +0x34 with 1
        lw      $v0, -0xA70($v0)
        nop
        lw      $v0, 0x34($v0)
        nop
        jalr    $v0
        addiu   $a0, $zero, 1
7:      lw      $ra, 0x18($sp)          # 80018530
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .globl  gpu_set_debug_level
gpu_set_debug_level:                    # 80018544: v0 = the previous level
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        lui     $v1, 0x8003
        lbu     $s0, -0xA66($v1)
        sw      $ra, 0x14($sp)
        sb      $a0, -0xA66($v1)
        andi    $a0, $a0, 0xFF
        beq     $a0, $zero, 0f
        addu    $v0, $s0, $zero
        lui     $v0, 0x8003             # 80018568
        lw      $v0, -0xA6C($v0)
        lui     $v1, 0x8003
        lbu     $a1, -0xA66($v1)        # the new level
        lbu     $a2, -0xA68($v1)        # GPU type
        lbu     $a3, -0xA65($v1)        # reverse flag
        lui     $a0, 0x8001
        jalr    $v0
        addiu   $a0, $a0, 0x6058
        addu    $v0, $s0, $zero         # 8001858C
0:      lw      $ra, 0x14($sp)          # 80018590
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18

        .globl  gpu_debug_level
gpu_debug_level:                        # 800185A0
        lui     $v0, 0x8003
        lbu     $v0, -0xA66($v0)
        jr      $ra
        nop

        .globl  gpu_set_sync_callback
gpu_set_sync_callback:                  # 800185B0: v0 = the previous callback
        addiu   $sp, $sp, -0x20
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $ra, 0x18($sp)
        lui     $v0, 0x8003
        lbu     $v0, -0xA66($v0)
        sw      $s0, 0x10($sp)
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, 0f
        nop
        lui     $v0, 0x8003             # 800185D8
        lw      $v0, -0xA6C($v0)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x6098
        jalr    $v0
        addu    $a1, $s1, $zero
0:      lui     $s0, 0x8003             # 800185F0
        lw      $v0, -0xA5C($s0)        # 8002F5A4
        sw      $s1, -0xA5C($s0)
        lw      $ra, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .globl  gpu_display_enable
gpu_display_enable:                     # 80018610: a0 = 0 display off, else on
        addiu   $sp, $sp, -0x20
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        sw      $ra, 0x18($sp)
        lui     $v0, 0x8003
        lbu     $v0, -0xA66($v0)
        sw      $s1, 0x14($sp)
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, 0f
        nop
        lui     $v0, 0x8003             # 80018638
        lw      $v0, -0xA6C($v0)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x60B4
        jalr    $v0
        addu    $a1, $s0, $zero
0:      bne     $s0, $zero, 1f          # 80018650
        nop
        lui     $a0, 0x8003             # 80018658: off: the display environment not set
        addiu   $a0, $a0, -0x9FC        # 8002F604
        addiu   $a1, $zero, -1
        jal     0x8001AA68
        addiu   $a2, $zero, 0x14
1:      lui     $v0, 0x8003             # 8001866C
        lw      $s1, -0xA70($v0)        # the driver table, read before the choice
        nop
        bne     $s0, $zero, 2f
        lui     $a0, 0x0300             # GP1(03h) display on
        ori     $a0, $a0, 1             # 80018680: display off
2:      lw      $v0, 0x10($s1)          # 80018684: slot +0x10
        nop
        jalr    $v0
        nop
        lw      $ra, 0x18($sp)          # 80018694
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .globl  gpu_sync_slot
gpu_sync_slot:                          # 800186A8: slot +0x3C with a0
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        addu    $s0, $a0, $zero
        lui     $v0, 0x8003
        lbu     $v0, -0xA66($v0)
        sw      $ra, 0x14($sp)
        sltiu   $v0, $v0, 2
        bne     $v0, $zero, 0f
        nop
        lui     $v0, 0x8003             # 800186CC
        lw      $v0, -0xA6C($v0)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x60C8
        jalr    $v0
        addu    $a1, $s0, $zero
0:      lui     $v0, 0x8003             # 800186E4
        lw      $v0, -0xA70($v0)
        nop
        lw      $v0, 0x3C($v0)
        addu    $a0, $s0, $zero
        jalr    $v0
        nop
        lw      $ra, 0x14($sp)          # 80018700
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x18
