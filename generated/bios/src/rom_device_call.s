# Device call by path (ROM 0xBFC050DC-0xBFC0518F): a file slot is taken for the duration of one
# call of the device's function at descriptor +44; the error goes to the last error word 0x4BF0.

# ---- 0xBFC050DC: a0 path; 1 when the device function answered 0, else 0 ----
        .org    0x50dc
rom_device_call:
        addiu   $sp, $sp, -32
        sw      $a0, 32($sp)
        sw      $ra, 28($sp)
        jal     0xBFC04374              # a free file slot
        sw      $s0, 24($sp)
        lw      $a0, 32($sp)            # 0xBFC050F0
        bne     $v0, $zero, rom_device_call_parse
        addiu   $a2, $sp, 16            # where the parser leaves the unit number
        addiu   $t0, $zero, 24          # 0xBFC050FC: no free slot
        b       rom_device_call_fail
        sw      $t0, 0x4bf0($zero)
rom_device_call_fail:                   # 0xBFC05108
        or      $v0, $zero, $zero
rom_device_call_done:                   # 0xBFC0510C
        lw      $ra, 28($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 32
rom_device_call_parse:                  # 0xBFC0511C
        or      $s0, $v0, $zero         # the slot
        jal     0xBFC043D0              # the path parser
        addiu   $a1, $sp, 20            # where it leaves the device descriptor
        addiu   $t0, $zero, -1          # 0xBFC05128
        bne     $v0, $t0, rom_device_call_run
        or      $a1, $v0, $zero         # the rest of the path
        addiu   $t0, $zero, 19          # 0xBFC05134: no such device
        sw      $t0, 0x4bf0($zero)
        nop
rom_device_call_release:                # 0xBFC05140
        b       rom_device_call_fail
        sw      $zero, 0($s0)
rom_device_call_run:                    # 0xBFC05148
        lw      $t0, 16($sp)
        lw      $t1, 20($sp)
        or      $a0, $s0, $zero
        sw      $t0, 4($s0)             # the unit number
        lw      $t2, 44($t1)            # the device's function
        sw      $t1, 28($s0)            # the descriptor
        nop
        nop
        jalr    $t2
        nop
        beq     $v0, $zero, rom_device_call_ok  # 0xBFC05170
        nop
        lw      $t0, 24($s0)            # 0xBFC05178: the device's error code
        b       rom_device_call_release
        sw      $t0, 0x4bf0($zero)
rom_device_call_ok:                     # 0xBFC05184
        sw      $zero, 0($s0)
        b       rom_device_call_done
        addiu   $v0, $zero, 1
