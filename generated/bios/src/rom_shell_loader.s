# Boot shell loader (ROM 0xBFC074DC-0xBFC07577): copies the shell image to RAM 0x80030000 in
# pieces of at most 0x8000 bytes, flushes the instruction cache and jumps to the shell with the
# caller's a0 and ra.

        .org    0x74dc
rom_shell_load:
        addiu   $sp, $sp, -0x30
        sw      $s0, 0x20($sp)
        sw      $s2, 0x28($sp)
        sw      $s1, 0x24($sp)
        sw      $ra, 0x2c($sp)
        or      $s2, $a0, $zero         # handed on to the shell
        lui     $a1, 0xbfc1
        addiu   $a1, $a1, -0x5b00       # 0xBFC0A500: the shell image
        lui     $v0, 0xbfc2
        addiu   $v0, $v0, -0x1dbc       # 0xBFC1E244: its end
        subu    $s0, $v0, $a1           # bytes left
        lui     $a0, 0x8003             # 0x80030000
        ori     $s1, $zero, 0x8001
rom_shell_load_next:                    # 0xBFC07510
        bne     $s0, $zero, rom_shell_load_piece
        sltu    $v0, $s0, $s1
        jal     0xBFC057F0              # 0xBFC07518: instruction-cache flush
        nop
        lw      $ra, 0x2c($sp)          # 0xBFC07520
        lw      $s1, 0x24($sp)
        lw      $s0, 0x20($sp)
        or      $a0, $s2, $zero
        lw      $s2, 0x28($sp)
        lui     $t9, 0x8003
        jr      $t9                     # the shell returns to our caller
        addiu   $sp, $sp, 0x30
rom_shell_load_piece:                   # 0xBFC07540
        bne     $v0, $zero, rom_shell_load_copy
        or      $a2, $s0, $zero         # the rest when it is below 0x8001
        ori     $a2, $zero, 0x8000      # 0xBFC07548
rom_shell_load_copy:                    # 0xBFC0754C
        sw      $a2, 0x18($sp)
        sw      $a1, 0x14($sp)
        jal     0xBFC085D8              # memory copy
        sw      $a0, 0x10($sp)
        lw      $a2, 0x18($sp)          # 0xBFC0755C
        lw      $a0, 0x10($sp)
        lw      $a1, 0x14($sp)
        addu    $a0, $a0, $a2
        addu    $a1, $a1, $a2
        b       rom_shell_load_next
        subu    $s0, $s0, $a2
