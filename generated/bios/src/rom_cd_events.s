# Card device registration, the CD-ROM events and the drive start (0xBFC02DD8-0xBFC02FFF).

# ---- 0xBFC02DD8: B(0x47) with the card device's descriptor at 0xBFC09FD0, as a tail call ----
        .org    0x2dd8
card_register:
        addiu   $t1, $zero, 0x47
        lui     $a0, 0xbfc1
        addiu   $t9, $zero, 0xb0
        jr      $t9
        addiu   $a0, $a0, -0x6030       # 0xBFC09FD0

# ---- 0xBFC02DEC: CD event teardown: critical section, the five events closed, A(0xA3) ----
cd_events_close:
        addiu   $sp, $sp, -0x18
        addiu   $a0, $zero, 1
        sw      $ra, 0x14($sp)
        sw      $s0, 0x10($sp)
        syscall                         # 0xBFC02DFC: enter the critical section
        lui     $v0, 0
        lw      $a0, 0x4be4($v0)
        addiu   $t1, $zero, 9
        addiu   $s0, $zero, 0xb0
        jalr    $s0
        nop
        lui     $v0, 0                  # 0xBFC02E18
        lw      $a0, 0x4be0($v0)
        jalr    $s0
        addiu   $t1, $zero, 9
        lui     $v0, 0                  # 0xBFC02E28
        lw      $a0, 0x4bdc($v0)
        jalr    $s0
        addiu   $t1, $zero, 9
        lui     $v0, 0                  # 0xBFC02E38
        lw      $a0, 0x4bd8($v0)
        jalr    $s0
        addiu   $t1, $zero, 9
        lui     $v0, 0                  # 0xBFC02E48
        lw      $a0, 0x4bd4($v0)
        jalr    $s0
        addiu   $t1, $zero, 9
        addiu   $t1, $zero, 0xa3        # 0xBFC02E58
        lw      $ra, 0x14($sp)
        lw      $s0, 0x10($sp)
        addiu   $t9, $zero, 0xa0
        jr      $t9
        addiu   $sp, $sp, 0x18

# ---- 0xBFC02E70: CD event set-up: A(0xA2), five events of class 0xF0000003 opened (handles at
# 0x4BE4, 0x4BE0, 0x4BDC, 0x4BD8, 0x4BD4 for 0x10, 0x20, 0x40, 0x80, 0x8000) and enabled, the
# critical section left, byte 0x5E38 cleared; returns 0 ----
cd_events_open:
        addiu   $sp, $sp, -0x30
        addiu   $t1, $zero, 0xa2
        sw      $ra, 0x2c($sp)
        sw      $s5, 0x28($sp)
        sw      $s4, 0x24($sp)
        sw      $s3, 0x20($sp)
        sw      $s2, 0x1c($sp)
        sw      $s1, 0x18($sp)
        sw      $s0, 0x14($sp)
        addiu   $v0, $zero, 0xa0
        jalr    $v0
        nop
        addiu   $t1, $zero, 8           # 0xBFC02EA0
        lui     $s1, 0xf000
        addiu   $s0, $zero, 0xb0
        move    $a3, $zero
        addiu   $a2, $zero, 0x2000
        addiu   $a1, $zero, 0x10
        jalr    $s0
        addiu   $a0, $s1, 3
        lui     $s5, 0                  # 0xBFC02EC0
        sw      $v0, 0x4be4($s5)
        addiu   $t1, $zero, 8
        move    $a3, $zero
        addiu   $a2, $zero, 0x2000
        addiu   $a1, $zero, 0x20
        jalr    $s0
        ori     $a0, $s1, 3
        lui     $s4, 0                  # 0xBFC02EE0
        sw      $v0, 0x4be0($s4)
        addiu   $t1, $zero, 8
        move    $a3, $zero
        addiu   $a2, $zero, 0x2000
        addiu   $a1, $zero, 0x40
        jalr    $s0
        ori     $a0, $s1, 3
        lui     $s3, 0                  # 0xBFC02F00
        sw      $v0, 0x4bdc($s3)
        addiu   $t1, $zero, 8
        move    $a3, $zero
        addiu   $a2, $zero, 0x2000
        addiu   $a1, $zero, 0x80
        jalr    $s0
        ori     $a0, $s1, 3
        lui     $s2, 0                  # 0xBFC02F20
        sw      $v0, 0x4bd8($s2)
        addiu   $t1, $zero, 8
        move    $a3, $zero
        ori     $a0, $s1, 3
        addiu   $a2, $zero, 0x2000
        jalr    $s0
        ori     $a1, $zero, 0x8000
        lui     $s1, 0                  # 0xBFC02F40
        lw      $a0, 0x4be4($s5)
        sw      $v0, 0x4bd4($s1)
        jalr    $s0
        addiu   $t1, $zero, 0xc
        lw      $a0, 0x4be0($s4)        # 0xBFC02F54
        jalr    $s0
        addiu   $t1, $zero, 0xc
        lw      $a0, 0x4bdc($s3)        # 0xBFC02F60
        jalr    $s0
        addiu   $t1, $zero, 0xc
        lw      $a0, 0x4bd8($s2)        # 0xBFC02F6C
        jalr    $s0
        addiu   $t1, $zero, 0xc
        lw      $a0, 0x4bd4($s1)        # 0xBFC02F78
        jalr    $s0
        addiu   $t1, $zero, 0xc
        addiu   $a0, $zero, 2           # 0xBFC02F84
        syscall                         # 0xBFC02F88: leave the critical section
        lw      $ra, 0x2c($sp)
        lui     $v0, 0
        lw      $s5, 0x28($sp)
        lw      $s4, 0x24($sp)
        lw      $s3, 0x20($sp)
        lw      $s2, 0x1c($sp)
        lw      $s1, 0x18($sp)
        lw      $s0, 0x14($sp)
        sb      $zero, 0x5e38($v0)
        jr      $ra
        addiu   $sp, $sp, 0x30

# ---- 0xBFC02FB8: drive start: the CD events, A(0x95) until it answers, a delay of 49,999 loop
# rounds, then on into 0xBFC03404 (its result is the result) ----
cd_drive_start:
        addiu   $sp, $sp, -0x18
        sw      $s0, 0x10($sp)
        sw      $ra, 0x14($sp)
        jal     cd_events_open
        addiu   $s0, $zero, 0xa0
        addiu   $t1, $zero, 0x95        # 0xBFC02FCC
cd_drive_start_ready:                   # 0xBFC02FD0
        jalr    $s0
        nop
        beq     $v0, $zero, cd_drive_start_ready    # 0xBFC02FD8
        addiu   $t1, $zero, 0x95
        ori     $v0, $zero, 0xc34f      # 0xBFC02FE0
cd_drive_start_delay:                   # 0xBFC02FE4
        addiu   $v0, $v0, -1
        bne     $v0, $zero, cd_drive_start_delay
        nop
        lw      $ra, 0x14($sp)          # 0xBFC02FF0
        lw      $s0, 0x10($sp)
        j       0xBFC03404
        addiu   $sp, $sp, 0x18
