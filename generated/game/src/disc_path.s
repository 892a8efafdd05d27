# The disc path builder, 0x80037980-0x80037A93: a0 the buffer, a1 the name, a2 the flag; v0 the
# buffer. The name is copied whole with bytes from 0x61 up lowered by 0x20; from its 126th byte on
# every byte costs a warning, nothing is cut. s2 the buffer, s3 and s5 the name, s1 the read and
# s0 (from 0x80037A04) the write cursor, s4 the warning's base.
        .org    0x27980

disc_path:                              # 80037980
        addiu   $sp, $sp, -0x30
        sw      $s2, 0x18($sp)          # 80037984
        addu    $s2, $a0, $zero
        sw      $s3, 0x1C($sp)
        addu    $s3, $a1, $zero
        sw      $s0, 0x10($sp)
        addu    $s0, $a2, $zero
        sw      $s1, 0x14($sp)
        addu    $s1, $a1, $zero
        sw      $s5, 0x24($sp)
        addu    $s5, $a1, $zero
        sw      $ra, 0x28($sp)
        lui     $a1, 0x8003
        addiu   $a1, $a1, 0x73A0        # the prefix
        jal     0x8001C5B8              # 800379B8: string copy
        sw      $s4, 0x20($sp)
        beq     $s0, $zero, disc_path_name      # 800379C0
        addu    $a0, $s2, $zero
        lui     $a1, 0x8003             # 800379C8
        jal     0x8001C438              # string append
        addiu   $a1, $a1, 0x73A4
disc_path_name:                         # 800379D4
        lbu     $v1, 0($s5)
        addiu   $v0, $zero, 0x5C
        beq     $v1, $v0, disc_path_length      # a leading backslash: no separator
        addu    $a0, $s2, $zero
        lui     $a1, 0x8003             # 800379E4
disc_path_separator:                    # 800379E8
        jal     0x8001C438
        addiu   $a1, $a1, 0x73AC
disc_path_length:                       # 800379F0
        jal     0x8001C4F8              # string length
        addu    $a0, $s2, $zero
        lbu     $v1, 0($s5)             # 800379F8
        addu    $s0, $s2, $v0           # the write cursor
        beq     $v1, $zero, disc_path_end
        nop
        lui     $s4, 0x8003             # 80037A08
        sltiu   $v0, $v1, 0x61
disc_path_byte:                         # 80037A10
        bne     $v0, $zero, disc_path_kept
        addiu   $v0, $v1, -0x20
        j       disc_path_next          # 80037A18
disc_path_lowered:                      # 80037A1C: also an entry
        sb      $v0, 0($s0)
disc_path_kept:                         # 80037A20
        sb      $v1, 0($s0)
disc_path_next:                         # 80037A24
        addiu   $s1, $s1, 1
        subu    $v0, $s1, $s5
        slti    $v0, $v0, 0x7E
        bne     $v0, $zero, disc_path_load
        addiu   $s0, $s0, 1
        addiu   $a0, $s4, 0x73B0        # 80037A38: the over-length warning
        addu    $a1, $s3, $zero
        jal     0x80017398
        addiu   $a2, $zero, 0x80
disc_path_load:                         # 80037A48
        lbu     $v1, 0($s1)
disc_path_test:                         # 80037A4C
        nop
        bne     $v1, $zero, disc_path_byte
        sltiu   $v0, $v1, 0x61
disc_path_end:                          # 80037A58
        lui     $a1, 0x8003
        addiu   $a1, $a1, 0x73EC        # the suffix
        addu    $a0, $s2, $zero
        jal     0x8001C438
        sb      $zero, 0($s0)
        addu    $v0, $s2, $zero         # 80037A6C
        lw      $ra, 0x28($sp)
        lw      $s5, 0x24($sp)
        lw      $s4, 0x20($sp)
        lw      $s3, 0x1C($sp)
disc_path_return:                       # 80037A80
        lw      $s2, 0x18($sp)
        lw      $s1, 0x14($sp)
        lw      $s0, 0x10($sp)
        jr      $ra
        addiu   $sp, $sp, 0x30
