# The CD-ROM controller's volume matrix, its interface reset and CD audio on, 0x800290D0-0x8002931B.
# Every register is reached through its pointer word (0x80036988 index, 0x80036994 register 1,
# 0x80036998 register 2, 0x8003698C register 3, 0x80036990 the delay word, 0x8003699C the SPU),
# loaded again before each access.
        .org    0x800290D0 - 0x80010000
cd_set_volume:                          # 800290D0: a0 = {l->l, l->r, r->r, r->l}
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 2
        sb      $v0, 0($v1)             # index 2
        lbu     $v0, 0($a0)
        lui     $v1, 0x8003
        lw      $v1, 0x6998($v1)
        nop
        sb      $v0, 0($v1)             # left to left
        lbu     $v0, 1($a0)
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        sb      $v0, 0($v1)             # left to right
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 3
        sb      $v0, 0($v1)             # index 3
        lbu     $v0, 2($a0)
        lui     $v1, 0x8003
        lw      $v1, 0x6994($v1)
        nop
        sb      $v0, 0($v1)             # right to right
        lbu     $v0, 3($a0)
        lui     $v1, 0x8003
        lw      $v1, 0x6998($v1)
        nop
        sb      $v0, 0($v1)             # right to left
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        addiu   $v0, $zero, 0x20
        sb      $v0, 0($v1)             # apply
        jr      $ra
        addu    $v0, $zero, $zero

cd_reset:                               # 80029158: acknowledge until idle, state 2/0/0
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 1
        sb      $v0, 0($v1)             # index 1
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 7
        beq     $v0, $zero, cd_reset_idle
        nop
cd_reset_ack:                           # 80029188
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 1
        sb      $v0, 0($v1)
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        addiu   $v0, $zero, 7
        sb      $v0, 0($v1)             # acknowledge
        lui     $v1, 0x8003
        lw      $v1, 0x6998($v1)
        addiu   $v0, $zero, 7
        sb      $v0, 0($v1)             # interrupts enabled
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 7
        bne     $v0, $zero, cd_reset_ack
        nop
cd_reset_idle:                          # 800291D8
        lui     $v1, 0x8003
        sb      $zero, 0x69A2($v1)      # end state
        sb      $zero, 0x69A1($v1)      # ready state
        addiu   $v0, $zero, 2
        sb      $v0, 0x69A0($v1)        # command state: complete
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        nop
        sb      $zero, 0($v1)           # index 0
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        sb      $zero, 0($v1)           # the request register cleared
        nop
        nop
        nop
        lui     $v1, 0x8003
        lw      $v1, 0x6990($v1)
        addiu   $v0, $zero, 0x1325
        jr      $ra
        sw      $v0, 0($v1)             # the bus delay word

cd_audio_on:                            # 8002922C: CD audio through the SPU, straight matrix
        addiu   $sp, $sp, -8
        lui     $v1, 0x8003
        lw      $v1, 0x699C($v1)
        nop
        lhu     $v0, 0x1B8($v1)         # current main volume
        nop
        bne     $v0, $zero, cd_audio_input
        nop
        lhu     $v0, 0x1BA($v1)
        nop
        bne     $v0, $zero, cd_audio_input
        nop
        addiu   $v0, $zero, 0x3FFF
        sh      $v0, 0x180($v1)         # main volume
        sh      $v0, 0x182($v1)
cd_audio_input:                         # 80029268
        addiu   $v0, $zero, 0x3FFF
        sh      $v0, 0x1B0($v1)         # CD input volume
        sh      $v0, 0x1B2($v1)
        ori     $v0, $zero, 0xC001
        sh      $v0, 0x1AA($v1)         # on, unmuted, CD audio in
        addiu   $v0, $zero, 0x80
        sb      $v0, 0($sp)
        sb      $zero, 1($sp)
        sb      $v0, 2($sp)
        sb      $zero, 3($sp)
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 2
        sb      $v0, 0($v1)
        lbu     $v0, 0($sp)
        lui     $v1, 0x8003
        lw      $v1, 0x6998($v1)
        nop
        sb      $v0, 0($v1)
        lbu     $v0, 1($sp)
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        sb      $v0, 0($v1)
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 3
        sb      $v0, 0($v1)
        lbu     $v0, 2($sp)
        lui     $v1, 0x8003
        lw      $v1, 0x6994($v1)
        nop
        sb      $v0, 0($v1)
        lbu     $v0, 3($sp)
        lui     $v1, 0x8003
        lw      $v1, 0x6998($v1)
        nop
        sb      $v0, 0($v1)
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        addiu   $v0, $zero, 0x20
        sb      $v0, 0($v1)
        addu    $v0, $zero, $zero
        jr      $ra
        addiu   $sp, $sp, 8
