# Sound library, 0x800173D8-0x8001761B: main, CD input and voice volumes, the voice volume query,
# the transfer completion query and the voice start address.
        .org    0x73D8
        .globl  sound_main_volume
sound_main_volume:                      # 800173D8: a0 left, a1 right
        andi    $a0, $a0, 0x7FFF
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        andi    $a1, $a1, 0x7FFF
        sh      $a0, 0x180($v0)
        jr      $ra
        sh      $a1, 0x182($v0)

        .org    0x73F8
        .globl  sound_voice_volume_query
sound_voice_volume_query:               # 800173F8: a0 voice, a1/a2 the left/right halfwords
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        sll     $a0, $a0, 4
        addu    $a0, $a0, $v0
        lhu     $v1, 0($a0)
        lhu     $a0, 2($a0)
        andi    $a3, $v1, 0xFFFF
        sltiu   $v0, $a3, 0x4000
        bne     $v0, $zero, 0f
        ori     $v0, $zero, 0x8000
        subu    $v1, $a3, $v0           # 80017420: 15-bit negative
        j       1f
        sh      $v1, 0($a1)
0:      sh      $v1, 0($a1)             # 8001742C
1:      andi    $v1, $a0, 0xFFFF        # 80017430
        sltiu   $v0, $v1, 0x4000
        bne     $v0, $zero, 2f
        ori     $v0, $zero, 0x8000
        subu    $v0, $v1, $v0           # 80017440
        j       3f
        sh      $v0, 0($a2)
2:      sh      $a0, 0($a2)             # 8001744C
3:      jr      $ra                     # 80017450
        nop

        .globl  sound_cd_volume
sound_cd_volume:                        # 80017458: a0 left, a1 right, as given
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        nop
        sh      $a0, 0x1B0($v0)
        jr      $ra
        sh      $a1, 0x1B2($v0)

        .org    0x7478
        .globl  sound_voice_volume
sound_voice_volume:                     # 80017478: a0 voice, a1 left, a2 right
        addiu   $sp, $sp, -8
        andi    $a1, $a1, 0x7FFF
        sll     $a0, $a0, 4
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        andi    $a2, $a2, 0x7FFF
        addu    $a0, $a0, $v0
        addiu   $v0, $zero, 1
        sh      $a1, 0($a0)
        sh      $a2, 2($a0)
        sw      $v0, 4($sp)
        j       8f
        sw      $zero, 0($sp)
        sound_settle_loop 0, 4, 8
        jr      $ra                     # 800174EC
        addiu   $sp, $sp, 8

        .org    0x74F8
        .globl  sound_transfer_done
sound_transfer_done:                    # 800174F8: a0 = 1 waits for the end
        lui     $v0, 0x8003
        lw      $v0, 0x19DC($v0)        # sound_transfer_mode
        addiu   $sp, $sp, -0x20
        sw      $s1, 0x14($sp)
        addu    $s1, $a0, $zero
        sw      $s0, 0x10($sp)
        addiu   $s0, $zero, 1
        beq     $v0, $s0, 0f
        sw      $ra, 0x18($sp)
        lui     $v0, 0x8003             # 8001751C
        lw      $v0, 0x1970($v0)        # finished already?
        nop
        bne     $v0, $s0, 1f
        nop
0:      j       5f                      # 80017530
        addiu   $v0, $zero, 1
1:      lui     $a0, 0x8003             # 80017538
        lw      $a0, 0x19D4($a0)        # sound_transfer_event
        jal     0x800239B0              # the BIOS event test
        nop
        bne     $s1, $s0, 3f            # 80017548
        nop
        bne     $v0, $zero, 4f          # 80017550
        addiu   $v0, $zero, 1
2:      lui     $a0, 0x8003             # 80017558: until the event comes
        lw      $a0, 0x19D4($a0)
        jal     0x800239B0
        nop
        beq     $v0, $zero, 2b          # 80017568
        addiu   $v0, $zero, 1
        j       4f                      # 80017570
        nop
3:      bne     $v0, $s0, 5f            # 80017578
        nop
4:      lui     $s0, 0x8003             # 80017580: s0, restored below, not at
        sw      $v0, 0x1970($s0)
5:      lw      $ra, 0x18($sp)          # 80017588
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x20

        .org    0x75A8
        .globl  sound_voice_address
sound_voice_address:                    # 800175A8: a0 voice, a1 byte address in sound memory
        addiu   $sp, $sp, -0x20
        sll     $a0, $a0, 3
        sw      $ra, 0x18($sp)
        jal     0x80022DBC              # stored into the voice's +6 register
        ori     $a0, $a0, 3
        addiu   $v0, $zero, 1           # 800175BC
        sw      $v0, 0x14($sp)
        j       8f
        sw      $zero, 0x10($sp)
        sound_settle_loop 0x10, 0x14, 8
        lw      $ra, 0x18($sp)          # 8001760C
        nop
        jr      $ra
        addiu   $sp, $sp, 0x20
