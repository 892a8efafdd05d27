# The CD-ROM driver's start-up, its option word and its interrupt callback, 0x8002931C-0x800295DF.
# The start-up clears the driver's words, installs the callback for interrupt source 2, resets the
# controller interface inline and starts the drive with Getstat (twice after the lid was open),
# Init and Demute; the callback drains the controller through the service 0x80028218 and runs
# the user callbacks, the data-ready one first.
        .org    0x8002931C - 0x80010000
cd_startup:                             # 8002931C
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lui     $a0, 0x8001
        addiu   $a0, $a0, 0x6ADC
        jal     0x80023AE0
        nop
        lui     $a0, 0x8001             # 80029334
        addiu   $a0, $a0, 0x6AE8
        lui     $a1, 0x8003
        jal     0x80017398
        addiu   $a1, $a1, 0x69A4
        lui     $v1, 0x8003             # 80029348
        sb      $zero, 0x66E1($v1)      # last command
        lui     $v1, 0x8003
        sb      $zero, 0x66E0($v1)      # mode
        lui     $v1, 0x8003
        sw      $zero, 0x66C8($v1)      # data-ready callback
        lui     $v1, 0x8003
        sw      $zero, 0x66C4($v1)      # completion callback
        lui     $v1, 0x8003
        sw      $zero, 0x66D4($v1)      # second status byte
        lui     $v1, 0x8003
        jal     0x8001E2E8
        sw      $zero, 0x66D0($v1)      # status
        addiu   $a0, $zero, 2           # 8002937C: interrupt source 2
        lui     $a1, 0x8003
        jal     0x8001E318
        addiu   $a1, $a1, -0x6AF8       # 0x80029508
        lui     $v1, 0x8003             # 8002938C: the interface reset
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 1
        sb      $v0, 0($v1)
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 7
        beq     $v0, $zero, cd_startup_idle
        nop
cd_startup_ack:
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addiu   $v0, $zero, 1
        sb      $v0, 0($v1)
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        addiu   $v0, $zero, 7
        sb      $v0, 0($v1)
        lui     $v1, 0x8003
        lw      $v1, 0x6998($v1)
        addiu   $v0, $zero, 7
        sb      $v0, 0($v1)
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 7
        bne     $v0, $zero, cd_startup_ack
        nop
cd_startup_idle:
        lui     $v1, 0x8003
        sb      $zero, 0x69A2($v1)      # end state
        lbu     $v0, 0x69A2($v1)
        addu    $a2, $zero, $zero
        sb      $v0, 0x69A1($v1)        # ready state, the end state's copy
        addiu   $v0, $zero, 2
        sb      $v0, 0x69A0($v1)        # command state
        lui     $v1, 0x8003
        lw      $v1, 0x6988($v1)
        addu    $a1, $zero, $zero
        sb      $zero, 0($v1)           # index 0
        lui     $v1, 0x8003
        lw      $v1, 0x698C($v1)
        nop
        sb      $zero, 0($v1)           # the request register
        addiu   $a0, $zero, 1           # Getstat
        addu    $a3, $zero, $zero
        lui     $v1, 0x8003
        lw      $v1, 0x6990($v1)
        addiu   $v0, $zero, 0x1325
        nop
        jal     0x80028CC4
        sw      $v0, 0($v1)             # the bus delay word
        lui     $v1, 0x8003             # 80029468
        lw      $v0, 0x66D0($v1)
        nop
        andi    $v0, $v0, 0x10          # the lid was open: once more
        beq     $v0, $zero, cd_startup_init
        addiu   $a0, $zero, 1
        addu    $a1, $zero, $zero
        addu    $a2, $zero, $zero
        jal     0x80028CC4
        addu    $a3, $zero, $zero
cd_startup_init:                        # 80029490
        addiu   $a0, $zero, 0x0A        # Init
        addu    $a1, $zero, $zero
        addu    $a2, $zero, $zero
        jal     0x80028CC4
        addu    $a3, $zero, $zero
        bne     $v0, $zero, cd_startup_failed   # 800294A4
        addiu   $a0, $zero, 0x0C        # Demute
        addu    $a1, $zero, $zero
        addu    $a2, $zero, $zero
        addu    $a3, $zero, $zero
        jal     0x80028CC4
        nop
        bne     $v0, $zero, cd_startup_failed   # 800294C0
        addu    $a0, $zero, $zero
        jal     0x8002877C
        addu    $a1, $zero, $zero
        addiu   $v1, $zero, 2           # 800294D0: complete?
        bne     $v0, $v1, cd_startup_failed
        nop
        j       cd_startup_out
        addu    $v0, $zero, $zero
cd_startup_failed:
        addiu   $v0, $zero, -1
cd_startup_out:
        lw      $ra, 16($sp)
        nop
        nop
        jr      $ra
        addiu   $sp, $sp, 24

cd_set_option:                          # 800294FC: the option word 0x8003696C
        lui     $at, 0x8003
        jr      $ra
        sw      $a0, 0x696C($at)

cd_callback:                            # 80029508: interrupt source 2
        addiu   $sp, $sp, -40
        sw      $s0, 16($sp)
        sw      $s1, 20($sp)
        sw      $s2, 24($sp)
        sw      $s3, 28($sp)
        sw      $ra, 32($sp)
        lui     $v0, 0x8003
        lw      $v0, 0x6988($v0)
        nop
        lbu     $s2, 0($v0)
        lui     $s1, 0x8003
        andi    $s2, $s2, 3             # the index bits
        addiu   $s1, $s1, 0x69A1        # the ready state
cd_callback_service:                    # 8002953C
        jal     0x80028218
        addiu   $s3, $s1, -1            # the command state
        beq     $v0, $zero, cd_callback_out
        addu    $s0, $v0, $zero
        andi    $v0, $s0, 4
        beq     $v0, $zero, cd_callback_complete
        lui     $v1, 0x8003
        lw      $v0, 0x66C8($v1)
        nop
        beq     $v0, $zero, cd_callback_complete
        nop
        nop
        lbu     $a0, 0($s1)
        lui     $a1, 0x800D
        jalr    $v0
        addiu   $a1, $a1, -0x471C       # 0x800CB8E4
cd_callback_complete:                   # 8002957C
        andi    $v0, $s0, 2
        beq     $v0, $zero, cd_callback_service
        lui     $v1, 0x8003
        lw      $v0, 0x66C4($v1)
        nop
        beq     $v0, $zero, cd_callback_service
        nop
        nop
        lbu     $a0, 0($s3)
        lui     $a1, 0x800D
        jalr    $v0
        addiu   $a1, $a1, -0x4724       # 0x800CB8DC
        j       cd_callback_service     # 800295AC
        nop
cd_callback_out:
        lui     $v0, 0x8003
        lw      $v0, 0x6988($v0)
        nop
        sb      $s2, 0($v0)             # the index bits back
        lw      $ra, 32($sp)
        lw      $s3, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 40
