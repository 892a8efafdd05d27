# The drive layer's responses, 0x80024A04-0x800250FF: the dispatcher the low-level driver calls
# (status decode, end of the pending command, completion flag, one of three handlers by the
# selector 31/32/33), the handler of queued requests with its jump table 0x8001680C, the handler
# of polled request steps, the handler of other responses, and the second handler word's routine.
        .org    0x80024A04 - 0x80010000
dr_dispatch:                            # 80024A04
        addiu   $sp, $sp, -32
        sw      $s2, 24($sp)
        addu    $s2, $a1, $zero
        sw      $s1, 20($sp)
        addu    $s1, $a0, $zero
        sw      $s0, 16($sp)
        andi    $s0, $s1, 0xFF
        sw      $ra, 28($sp)
        jal     0x80025100              # decode the status byte
        addu    $a0, $s0, $zero
        lui     $v1, 0x8003             # 80024A2C: nothing pending any more
        sw      $zero, 0x5C9C($v1)
        sw      $zero, 0x5C98($v1)
        addiu   $v0, $zero, 2
        bne     $s0, $v0, dr_dispatch_lid
        nop
        lbu     $v0, 0x5C58($v1)        # 80024A44
        addiu   $a2, $zero, 1
        beq     $v0, $a2, dr_dispatch_lid
        addiu   $a0, $zero, 9
        bne     $v0, $a0, dr_dispatch_done  # 80024A54
        lui     $a0, 0x00FF
        lw      $v0, 0x5C88($v1)        # 80024A5C: pause: neither playing nor reading
        ori     $a0, $a0, 0x00FF
        and     $v0, $v0, $a0
        bne     $v0, $zero, dr_dispatch_lid
        nop
dr_dispatch_done:                       # 80024A70
        sb      $a2, 0x5CA4($v1)
dr_dispatch_lid:                        # 80024A74
        lui     $v1, 0x8003
        lbu     $v0, 0x5C6C($v1)
        nop
        andi    $v0, $v0, 0x10
        nop
        beq     $v0, $zero, dr_dispatch_select
        addu    $a0, $s0, $zero
        addiu   $a0, $zero, 5           # 80024A90: the lid is open
dr_dispatch_select:                     # 80024A94
        lw      $v0, 0x5C70($v1)
        addiu   $a2, $zero, 31
        beq     $v0, $a2, dr_dispatch_request
        addiu   $a2, $zero, 32
        beq     $v0, $a2, dr_dispatch_polled  # 80024AA4
        nop
        j       dr_dispatch_other       # 80024AAC
        nop
dr_dispatch_request:                    # 80024AB4
        andi    $a0, $a0, 0xFF
        jal     0x80024B14
        addu    $a1, $s2, $zero
        j       dr_dispatch_after       # 80024AC0
        nop
dr_dispatch_polled:                     # 80024AC8
        jal     0x80024CF8
        addu    $a1, $s2, $zero
        j       dr_dispatch_after       # 80024AD0
        nop
dr_dispatch_other:                      # 80024AD8
        jal     0x80024F80
        addu    $a1, $s2, $zero
dr_dispatch_after:                      # 80024AE0: idle unless the handler issued a command
        lui     $v1, 0x8003
        lw      $v0, 0x5C98($v1)
        nop
        nop
        bne     $v0, $zero, dr_dispatch_out
        addiu   $v0, $zero, 33
        sw      $v0, 0x5C70($v1)        # 80024AF8
dr_dispatch_out:                        # 80024AFC
        lw      $ra, 28($sp)
        lw      $s2, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# ---- Queued requests (selector 31); a0 = 0x80035C58 from its second block on ----
dr_request:                             # 80024B14
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        addu    $a3, $a0, $zero
        andi    $v0, $a3, 0xFF
        addiu   $a2, $zero, 2
        bne     $v0, $a2, dr_request_other_type
        addu    $t0, $a1, $zero
        lui     $a0, 0x8003             # 80024B30
        addiu   $a0, $a0, 0x5C58
        lbu     $a1, 0($a0)
        addiu   $v0, $zero, 0x0E
        andi    $v1, $a1, 0xFF
        bne     $v1, $v0, dr_request_not_mode
        addiu   $v0, $zero, 3
        lbu     $v0, 0x29($a0)          # 80024B4C: set mode: did the speed bit change?
        lbu     $v1, 1($a0)
        nop
        xor     $v0, $v0, $v1
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, dr_request_mode_same
        addiu   $v0, $zero, 15
        sw      $v0, 0x20($a0)          # 80024B68: wait in step 15
        sw      $a2, 0x1C($a0)
        addiu   $v0, $zero, 3
        j       dr_request_mode_copy
        sw      $v0, 0x3C($a0)
dr_request_mode_same:                   # 80024B7C
        addiu   $v0, $zero, 1
        sw      $v0, 0x1C($a0)
        addiu   $v0, $zero, 11
        sw      $v0, 0x20($a0)
dr_request_mode_copy:                   # 80024B8C
        lbu     $v0, 1($a0)
        nop
        sb      $v0, 0x29($a0)
        j       dr_request_callback
        nop
dr_request_not_mode:                    # 80024BA0
        beq     $v1, $v0, dr_request_play
        addiu   $v0, $zero, 6
        beq     $v1, $v0, dr_request_read  # 80024BA8
        addiu   $v0, $zero, 0x1B
        bne     $v1, $v0, dr_request_table  # 80024BB0
        nop
dr_request_read:                        # 80024BB8
        j       dr_request_start
        addiu   $v0, $zero, 17
dr_request_play:                        # 80024BC0
        addiu   $v0, $zero, 16
dr_request_start:                       # 80024BC4: wait for play or reading to start
        sw      $v0, 0x20($a0)
        sw      $a2, 0x1C($a0)
        sb      $a1, 0x2F($a0)
        addiu   $v0, $zero, 1200
        j       dr_request_callback
        sw      $v0, 0x48($a0)
dr_request_table:                       # 80024BDC
        lbu     $v0, 0($a0)
        nop
        addiu   $v0, $v0, -2
        sltiu   $v1, $v0, 26
        beq     $v1, $zero, dr_request_end
        sll     $v0, $v0, 2
        lui     $at, 0x8001             # 80024BF4
        addu    $at, $at, $v0
        lw      $v0, 0x680C($at)
        nop
        jr      $v0
        nop
dr_request_location:                    # 80024C0C: the parameter bytes become the location
        lui     $v0, 0x8003
        addiu   $v0, $v0, 0x5C59
        lwl     $v1, 3($v0)
        lwr     $v1, 0($v0)
        lui     $a0, 0x8003
        addiu   $a0, $a0, 0x5C82
        swl     $v1, 3($a0)
        swr     $v1, 0($a0)
        j       dr_request_end
        nop
dr_request_halted:                      # 80024C34
        lui     $a0, 0x8003
        lbu     $v0, 0x5C58($a0)
        nop
        j       dr_request_end
        sb      $v0, 0x5C86($a0)
dr_request_read_command:                # 80024C48
        lui     $a0, 0x8003
        addiu   $a0, $a0, 0x5C58
        lbu     $v0, 0($a0)
        nop
        sb      $v0, 0x2F($a0)
dr_request_end:                         # 80024C5C
        lui     $v0, 0x8003
        addiu   $v0, $v0, 0x5C74
        addiu   $v1, $zero, 1
        sw      $v1, 0($v0)
        addiu   $v1, $zero, 11
        j       dr_request_callback
        sw      $v1, 4($v0)
dr_request_other_type:                  # 80024C78
        lui     $v1, 0x8003
        addiu   $v1, $v1, 0x5C6C
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, dr_request_other_end
        addiu   $a0, $zero, 12
        j       dr_request_other_step   # 80024C94: the lid is open
        sw      $a2, 8($v1)
dr_request_other_end:                   # 80024C9C
        addiu   $v0, $zero, 1
        sw      $v0, 8($v1)
        addiu   $a0, $zero, 11
dr_request_other_step:                  # 80024CA8
        sw      $a0, 0xC($v1)
dr_request_callback:                    # 80024CAC
        lui     $v0, 0x800D
        lw      $v0, -0x49D4($v0)       # 0x800CB62C
        nop
        beq     $v0, $zero, dr_request_out
        nop
        lui     $v0, 0x8003             # 80024CC0
        lw      $v0, 0x5C54($v0)
        nop
        beq     $v0, $zero, dr_request_out
        nop
        lui     $v0, 0x800D             # 80024CD4
        lw      $v0, -0x49D4($v0)
        andi    $a0, $a3, 0xFF
        jalr    $v0
        addu    $a1, $t0, $zero
dr_request_out:                         # 80024CE8
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- Polled request steps (selector 32); a1 = 0x80035C78 ----
dr_polled:                              # 80024CF8
        addiu   $sp, $sp, -24
        sw      $s0, 16($sp)
        addu    $s0, $a1, $zero
        sw      $ra, 20($sp)
        lui     $a1, 0x8003
        addiu   $a1, $a1, 0x5C78
        lw      $v0, 0($a1)
        addiu   $v1, $zero, 12
        bne     $v0, $v1, dr_polled_type
        andi    $v0, $a0, 0xFF
        addiu   $a0, $zero, 13          # 80024D20: any response in step 12
        sw      $a0, 0($a1)
        nop
dr_polled_type:                         # 80024D2C
        addiu   $a2, $zero, 2
        bne     $v0, $a2, dr_polled_other
        nop
        lw      $a0, 0($a1)             # 80024D38
        addiu   $a3, $zero, 13
        bne     $a0, $a3, dr_polled_step
        addiu   $a3, $zero, 14
        lbu     $v0, -0xC($a1)          # 80024D48: step 13
        nop
        andi    $v0, $v0, 0x10
        bne     $v0, $zero, dr_polled_out
        nop
        lw      $t0, 0x18($a1)          # 80024D5C: bring the drive back up
        sw      $a3, 0($a1)
        sw      $a2, -4($a1)
        addiu   $v0, $zero, 21
        sw      $v0, 4($a1)
        addiu   $t0, $t0, 1
        j       dr_polled_out
        sw      $t0, 0x18($a1)
dr_polled_step:                         # 80024D7C
        bne     $a0, $a3, dr_polled_not14
        addiu   $v0, $a0, -16
        lw      $v1, 4($a1)             # 80024D84: step 14, the sub-step
        addiu   $a3, $zero, 21
        bne     $v1, $a3, dr_polled_sub22
        addiu   $v0, $zero, 22
        lbu     $a3, -0xC($a1)          # 80024D94: 21
        nop
        andi    $a3, $a3, 0x10
        bne     $a3, $zero, dr_polled_out
        nop
        sw      $a2, -4($a1)            # 80024DA8
        sw      $a0, 0($a1)
        sw      $v0, 4($a1)
        j       dr_polled_out
        sw      $zero, 0x14($a1)
dr_polled_sub22:                        # 80024DBC
        bne     $v1, $v0, dr_polled_sub23
        addiu   $v0, $zero, 23
        lbu     $a3, -0xC($a1)          # 80024DC4: 22, motor on?
        nop
        andi    $a3, $a3, 0x02
        bne     $a3, $zero, dr_polled_sub_next
        nop
        lw      $v0, 0x14($a1)          # 80024DD8
        nop
        slti    $v0, $v0, 301
        bne     $v0, $zero, dr_polled_out
        nop
        lui     $v1, 0x800D             # 80024DEC: the motor did not come on
        lw      $v1, -0x49CC($v1)       # 0x800CB634
        addiu   $v0, $zero, 3
        beq     $v1, $zero, dr_polled_out
        sw      $v0, -4($a1)
        lui     $v0, 0x800D             # 80024E00
        lw      $v0, -0x49CC($v0)
        addiu   $a0, $zero, 5
        j       dr_polled_call
        nop
dr_polled_sub23:                        # 80024E14
        bne     $v1, $v0, dr_polled_sub24
        addiu   $v0, $zero, 24
dr_polled_sub_next:                     # 80024E1C: v0 = the next sub-step
        sw      $a2, -4($a1)
        sw      $a0, 0($a1)
        j       dr_polled_out
        sw      $v0, 4($a1)
dr_polled_sub24:                        # 80024E2C
        bne     $v1, $v0, dr_polled_out
        nop
        lbu     $v0, -0xC($a1)          # 80024E34: the status byte exactly 0x02
        addiu   $v1, $zero, 2
        bne     $v0, $v1, dr_polled_out
        nop
        lui     $a3, 0x800D             # 80024E44: back up
        lw      $a3, -0x49CC($a3)
        addiu   $v0, $zero, 1
        sw      $v0, -4($a1)
        addiu   $v0, $zero, 11
        sw      $v0, 0($a1)
        beq     $a3, $zero, dr_polled_out
        sw      $zero, 4($a1)
        lui     $v0, 0x800D             # 80024E64
        lw      $v0, -0x49CC($v0)
        addiu   $a0, $zero, 2
        j       dr_polled_call
        nop
dr_polled_not14:                        # 80024E78
        sltiu   $v0, $v0, 2
        beq     $v0, $zero, dr_polled_out
        nop
        lw      $v0, 0x28($a1)          # 80024E84: steps 16 and 17
        nop
        bne     $v0, $zero, dr_polled_out
        nop
        lbu     $v0, -0xC($a1)          # 80024E94
        nop
        andi    $v0, $v0, 0x02
        bne     $v0, $zero, dr_polled_out
        nop
        lui     $a0, 0x800D             # 80024EA8: failed to start
        lw      $a0, -0x49D0($a0)       # 0x800CB630
        addiu   $v0, $zero, 1
        sw      $v0, -4($a1)
        addiu   $v0, $zero, 11
        beq     $a0, $zero, dr_polled_report
        sw      $v0, 0($a1)
        lw      $v0, -0x24($a1)         # 80024EC4: enabled?
        nop
        beq     $v0, $zero, dr_polled_report
        nop
        lui     $v0, 0x800D             # 80024ED4
        lw      $v0, -0x49D0($v0)
        addiu   $a0, $zero, 5
        jalr    $v0
        addu    $a1, $s0, $zero
dr_polled_report:                       # 80024EE8
        lui     $v0, 0x800D
        lw      $v0, -0x49D4($v0)       # 0x800CB62C
        nop
        beq     $v0, $zero, dr_polled_out
        nop
        lui     $v0, 0x8003             # 80024EFC
        lw      $v0, 0x5C54($v0)
        nop
        beq     $v0, $zero, dr_polled_out
        nop
        lui     $v0, 0x800D             # 80024F10
        lw      $v0, -0x49D4($v0)
        addiu   $a0, $zero, 5
dr_polled_call:                         # 80024F1C
        jalr    $v0
        addu    $a1, $s0, $zero
        j       dr_polled_out           # 80024F24
        nop
dr_polled_other:                        # 80024F2C
        lbu     $v0, -0xC($a1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, dr_polled_other_closed
        nop
        sw      $a2, -4($a1)            # 80024F40: the lid is open
        j       dr_polled_out
        sw      $v1, 0($a1)
dr_polled_other_closed:                 # 80024F4C
        lw      $v0, 0($a1)
        addiu   $a3, $zero, 11
        addiu   $v0, $v0, -16
        sltiu   $v0, $v0, 2
        beq     $v0, $zero, dr_polled_out
        nop
        addiu   $v0, $zero, 1           # 80024F64
        sw      $v0, -4($a1)
        sw      $a3, 0($a1)
dr_polled_out:                          # 80024F70
        lw      $ra, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 24

# ---- Other responses (any other selector) ----
dr_other:                               # 80024F80
        addiu   $sp, $sp, -24
        andi    $a3, $a0, 0xFF
        addiu   $v0, $zero, 2
        bne     $a3, $v0, dr_other_type
        sw      $ra, 16($sp)
        lui     $a2, 0x8003             # 80024F94
        addiu   $a2, $a2, 0x5C58
        lbu     $v1, 0($a2)
        addiu   $v0, $zero, 0x0E
        bne     $v1, $v0, dr_other_error
        andi    $v1, $a0, 0xFF
        lbu     $v0, 0x29($a2)          # 80024FAC: set mode
        lbu     $t0, 1($a2)
        nop
        xor     $v0, $v0, $t0
        andi    $v0, $v0, 0x80
        beq     $v0, $zero, dr_other_mode_copy
        addiu   $v0, $zero, 15
        sw      $v0, 0x20($a2)          # 80024FC8
        sw      $a3, 0x1C($a2)
        addiu   $v0, $zero, 3
        sw      $v0, 0x3C($a2)
dr_other_mode_copy:                     # 80024FD8
        sb      $t0, 0x29($a2)
dr_other_type:                          # 80024FDC
        andi    $v1, $a0, 0xFF
dr_other_error:                         # 80024FE0
        addiu   $v0, $zero, 5
        bne     $v1, $v0, dr_other_out
        nop
        lui     $v1, 0x8003             # 80024FEC
        addiu   $v1, $v1, 0x5C6C
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, dr_other_end
        addiu   $a2, $zero, 11
        addiu   $v0, $zero, 2           # 80025008: the lid is open
        lui     $a2, 0x800D
        lw      $a2, -0x49D4($a2)       # 0x800CB62C
        sw      $v0, 8($v1)
        addiu   $v0, $zero, 12
        beq     $a2, $zero, dr_other_out
        sw      $v0, 0xC($v1)
        lw      $v0, -0x18($v1)         # 80025024: enabled?
        nop
        beq     $v0, $zero, dr_other_out
        nop
        lui     $v0, 0x800D             # 80025034
        lw      $v0, -0x49D4($v0)
        addiu   $a0, $zero, 5
        jalr    $v0
        nop
        j       dr_other_out            # 80025048
        nop
dr_other_end:                           # 80025050
        addiu   $v0, $zero, 1
        sw      $v0, 8($v1)
        sw      $a2, 0xC($v1)
dr_other_out:                           # 8002505C
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24

# ---- The second handler word's routine: every interrupt ----
dr_interrupt:                           # 8002506C
        addiu   $sp, $sp, -32
        sw      $s1, 20($sp)
        addu    $s1, $a1, $zero
        sw      $s0, 16($sp)
        andi    $s0, $a0, 0xFF
        sw      $ra, 24($sp)
        jal     0x80025100
        addu    $a0, $s0, $zero
        lui     $v1, 0x8003             # 8002508C
        addiu   $v1, $v1, 0x5C6C
        lbu     $v0, 0($v1)
        nop
        andi    $v0, $v0, 0x10
        beq     $v0, $zero, dr_interrupt_callback
        addiu   $v0, $zero, 2
        sw      $v0, 8($v1)             # 800250A8: the lid is open
        addiu   $v0, $zero, 12
        sw      $v0, 0xC($v1)
dr_interrupt_callback:                  # 800250B4
        lui     $v0, 0x800D
        lw      $v0, -0x49D0($v0)       # 0x800CB630
        nop
        beq     $v0, $zero, dr_interrupt_out
        nop
        lw      $v0, -0x18($v1)         # 800250C8: enabled?
        nop
        beq     $v0, $zero, dr_interrupt_out
        nop
        lui     $v0, 0x800D             # 800250D8
        lw      $v0, -0x49D0($v0)
        addu    $a0, $s0, $zero
        jalr    $v0
        addu    $a1, $s1, $zero
dr_interrupt_out:                       # 800250EC
        lw      $ra, 24($sp)
        lw      $s1, 20($sp)
        lw      $s0, 16($sp)
        jr      $ra
        addiu   $sp, $sp, 32
