# The drive layer's set-up, 0x8002414C-0x800243A3: the current location (returned or copied),
# the two sector-data wrappers of the read monitor, the start-up, the reset of drive_state
# (0x80035C54-0x80035CA7; the byte 0x80035C85 is left alone) and the shutdown.
        .macro  ds_at address
        .if     (. - ds_location) - (\address - 0x8002414C)
        .error  "drive set-up block out of place"
        .endif
        .endm
        .macro  ds_pad address
        .space  (\address - 0x8002414C) - (. - ds_location)
        .endm

        .org    0x8002414C - 0x80010000
ds_location:                            # 8002414C: a0 = destination or 0
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        sw      $ra, 20($sp)
        bne     $a0, $zero, 1f
        addu    $s0, $a0, $zero
        ds_at   0x80024160
        jal     0x80024478              # the location's address is the answer
        nop
        ds_at   0x80024168
        j       2f
        nop
1:      jal     0x80024478              # 80024170
        nop
        ds_at   0x80024178
        lwl     $v1, 3($v0)             # the location and the byte after it, any alignment
        lwr     $v1, 0($v0)
        nop
        swl     $v1, 3($s0)
        swr     $v1, 0($s0)
        addu    $v0, $s0, $zero
2:      lw      $ra, 20($sp)            # 80024190
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        .macro  ds_sector_data callee
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     \callee
        nop
        lw      $ra, 16($sp)
        sltiu   $v0, $v0, 1             # 1 when the transfer answered 0
        jr      $ra
        addiu   $sp, $sp, 24
        .endm

        ds_pad 0x800241AC
        ds_sector_data 0x8002C4E8       # 800241AC: the transfer started
        ds_sector_data 0x8002C5D8       # 800241CC: the transfer ended

        ds_at   0x800241EC              # start-up
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        jal     0x8002931C              # the controller; a failure is not looked at
        nop
        ds_at   0x800241FC
        jal     0x8002922C              # the audio path
        nop
        ds_at   0x80024204
        lui     $v0, 0x800D
        sw      $zero, -0x49D0($v0)     # 0x800CB630
        lw      $v1, -0x49D0($v0)
        nop
        sw      $v1, -0x49D4($v0)       # 0x800CB62C
        nop
        nop
        jal     0x80024284
        sw      $zero, -0x49D8($v0)     # 0x800CB628; 0x800CB634 is left
        ds_at   0x80024228
        jal     0x8001AF80
        addu    $a0, $zero, $zero
        ds_at   0x80024230
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x4A04        # the response callback
        lui     $v1, 0x8003
        sw      $v0, 0x66C4($v1)
        lui     $v0, 0x8002
        addiu   $v0, $v0, 0x506C
        sw      $v0, 0x66C8($v1)
        addu    $a0, $zero, $zero
        lui     $a1, 0x8002
        addiu   $a1, $a1, 0x46AC        # the periodic tick, under number 0
        jal     0x8001E3AC
        nop
        ds_at   0x80024260
        addiu   $v0, $zero, 1
        lui     $v1, 0x8003
        sw      $v0, 0x66E4($v1)        # set up by this routine
        sw      $v0, 0x5C54($v1)        # enabled
        lw      $ra, 16($sp)
        nop
        nop
        jr      $ra
        addiu   $sp, $sp, 24

        ds_at   0x80024284              # the reset of drive_state
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        sw      $s0, 16($sp)
        lui     $v1, 0x8003
        sw      $zero, 0x5C54($v1)
        sb      $zero, 0x5C58($v1)
        addiu   $v0, $zero, 3
        addiu   $v1, $v1, 0x5C5C
        nop
1:      sb      $zero, 0($v1)           # 800242A8: the parameter copy, last byte first
        addiu   $v0, $v0, -1
        bgez    $v0, 1b
        addiu   $v1, $v1, -1
        ds_at   0x800242B8
        lui     $v1, 0x8003
        sw      $zero, 0x5C60($v1)
        addiu   $v0, $zero, 7
        addiu   $v1, $v1, 0x5C6B
        nop
1:      sb      $zero, 0($v1)           # 800242CC
        addiu   $v0, $v0, -1
        bgez    $v0, 1b
        addiu   $v1, $v1, -1
        ds_at   0x800242DC
        lui     $s0, 0x8003
        addiu   $s0, $s0, 0x5C6C
        addiu   $v0, $zero, 2
        sw      $v0, 8($s0)             # request state
        addiu   $v0, $zero, 14
        sw      $v0, 12($s0)            # request step
        sb      $zero, 0($s0)
        sw      $zero, 4($s0)
        addiu   $v0, $zero, 21
        sw      $v0, 16($s0)
        sb      $zero, 20($s0)
        sb      $zero, 21($s0)
        addu    $a0, $zero, $zero
        jal     0x8001C648              # sector 0 as the location
        addiu   $a1, $s0, 0x16
        ds_at   0x80024318
        addiu   $v0, $zero, 1
        sb      $zero, 0x1A($s0)
        sb      $zero, 0x1B($s0)
        sb      $zero, 0x1C($s0)
        sb      $zero, 0x1D($s0)
        sb      $zero, 0x1E($s0)
        sb      $zero, 0x1F($s0)
        sw      $zero, 0x20($s0)
        sw      $v0, 0x24($s0)
        sw      $zero, 0x28($s0)
        sw      $zero, 0x30($s0)
        sw      $zero, 0x2C($s0)
        sw      $zero, 0x34($s0)
        sb      $zero, 0x38($s0)
        sb      $zero, 0x39($s0)
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

        ds_at   0x80024364              # shutdown
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        lui     $v0, 0x8003
        jal     0x80029158
        sw      $zero, 0x5C54($v0)      # disabled before the controller is quietened
        ds_at   0x80024378
        lui     $v0, 0x8003
        sw      $zero, 0x66C4($v0)
        sw      $zero, 0x66C8($v0)
        addu    $a0, $zero, $zero
        addu    $a1, $zero, $zero
        jal     0x8001E3AC
        nop
        ds_at   0x80024394
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        ds_at   0x800243A4
