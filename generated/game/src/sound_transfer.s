# Sound library, 0x80016FCC-0x8001711B: the sound-memory write, the pitch setter, the sound
# start-up and the control register's bit 0 (CD audio input).
        .org    0x6FCC
        .globl  sound_write
sound_write:                            # 80016FCC: a0 source in RAM, a1 length in bytes
        addiu   $sp, $sp, -24
        sw      $s0, 0x10($sp)
        addu    $s0, $a1, $zero
        lui     $v0, 0x0007
        ori     $v0, $v0, 0xEFF0
        sltu    $v0, $v0, $s0
        beq     $v0, $zero, 0f
        sw      $ra, 0x14($sp)
        lui     $s0, 0x0007             # 80016FEC: at most 0x7EFF0
        ori     $s0, $s0, 0xEFF0
0:      jal     0x80022CF4              # 80016FF4: to the kept start address
        addu    $a1, $s0, $zero
        lui     $v0, 0x8003             # 80016FFC
        lw      $v0, 0x1974($v0)        # the completion routine
        nop
        bne     $v0, $zero, 1f
        addu    $v0, $s0, $zero
        lui     $at, 0x8003             # 80017010: no routine to tell: unfinished
        sw      $zero, 0x1970($at)
1:      lw      $ra, 0x14($sp)          # 80017018
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        .org    0x702C
        .globl  sound_set_pitch
sound_set_pitch:                        # 8001702C: a0 voice, a1 pitch
        addiu   $sp, $sp, -8
        lui     $v0, 0x8003
        lw      $v0, 0x193C($v0)
        sll     $a0, $a0, 4
        addu    $a0, $a0, $v0
        sh      $a1, 4($a0)
        addiu   $v0, $zero, 1
        sw      $v0, 4($sp)
        j       8f
        sw      $zero, 0($sp)
        sound_settle_loop 0, 4, 8
        jr      $ra                     # 80017094
        addiu   $sp, $sp, 8

        .globl  sound_start
sound_start:                            # 8001709C: four calls in this order
        addiu   $sp, $sp, -24
        sw      $ra, 0x10($sp)
        jal     0x8001E2E8              # the service table's entry 3
        nop
        jal     0x80021C68              # 800170AC: the sound system, mode 0
        nop
        jal     0x80022F70              # 800170B4: sound memory cleared from index 7's start
        addiu   $a0, $zero, 7
        jal     0x80023110              # 800170BC: register defaults
        nop
        lw      $ra, 0x10($sp)          # 800170C4
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        .org    0x70DC
        .globl  sound_cd_input
sound_cd_input:                         # 800170DC: a0 = 0 clears bit 0, else sets it
        lui     $v1, 0x8003
        lw      $v1, 0x193C($v1)
        nop
        lhu     $v0, 0x1AA($v1)         # the control register
        nop
        nop
        bne     $a0, $zero, 0f
        nop
        andi    $v0, $v0, 0xFFFE        # 800170FC
        j       1f
        nop
0:      ori     $v0, $v0, 1             # 80017108
        nop
1:      nop                             # 80017110
        jr      $ra
        sh      $v0, 0x1AA($v1)
