# The configuration text's byte tests (ROM 0xBFC0699C-0xBFC069F3): white space, and the bounded
# compare of signed bytes.

# ---- 0xBFC0699C: a0 = byte; 1 for 0x20 and 0x09-0x0D, else 0 ----
        .org    0x699c
rom_is_space:
        addiu   $v1, $zero, 0x20
        beq     $a0, $v1, rom_is_space_end
        addiu   $v0, $zero, 1
        addiu   $a0, $a0, -9            # 0xBFC069A8
        sltiu   $v0, $a0, 5
rom_is_space_end:                       # 0xBFC069B0
        jr      $ra
        nop

# ---- 0xBFC069B8: a0, a1 = strings, a2 = most bytes; 0 when equal, else the difference of the
# first differing bytes ----
        .org    0x69b8
rom_compare_n:
        or      $v1, $zero, $zero
rom_compare_n_next:                     # 0xBFC069BC
        bne     $v1, $a2, rom_compare_n_byte
        addu    $a3, $a1, $v1
        jr      $ra                     # 0xBFC069C4: the count reached
        or      $v0, $zero, $zero
rom_compare_n_byte:                     # 0xBFC069CC
        addu    $v0, $a0, $v1
        lb      $v0, 0($v0)
        lb      $a3, 0($a3)
        nop
        bne     $v0, $a3, rom_compare_n_end
        nop
        bne     $v0, $zero, rom_compare_n_next  # 0xBFC069E4
        addiu   $v1, $v1, 1
rom_compare_n_end:                      # 0xBFC069EC
        jr      $ra
        subu    $v0, $v0, $a3
