# String, counted-area and character routines (ROM 0xBFC05858-0xBFC05AFB). Strings are read with
# sign-extending byte loads, the counted area with a zero-extending one; characters are compared
# as whole registers. Only the substring search has a frame.

# ---- 0xBFC05858: a0 to upper case when it is 'a'..'z' ----
        .org    0x5858
rom_to_upper:
        addiu   $v1, $a0, -97
        sltiu   $v1, $v1, 26
        beq     $v1, $zero, rom_to_upper_done
        or      $v0, $a0, $zero
        addiu   $v1, $zero, -33         # 0xBFC05868: 0xFFFFFFDF
        and     $v0, $a0, $v1
rom_to_upper_done:                      # 0xBFC05870
        jr      $ra
        nop

# ---- 0xBFC05878: a0 to lower case when it is 'A'..'Z' ----
        .org    0x5878
rom_to_lower:
        addiu   $v1, $a0, -65
        sltiu   $v1, $v1, 26
        beq     $v1, $zero, rom_to_lower_done
        or      $v0, $a0, $zero
        ori     $v0, $a0, 0x20          # 0xBFC05888
rom_to_lower_done:                      # 0xBFC0588C
        jr      $ra
        nop

# ---- 0xBFC05894: the first byte a1 among a2 bytes at a0, or 0 ----
        .org    0x5894
rom_area_find:
        or      $v0, $a0, $zero
        addu    $a2, $a0, $a2           # the area's end
rom_area_find_test:                     # 0xBFC0589C
        bne     $v0, $a2, rom_area_find_byte
        nop
        or      $v0, $zero, $zero       # 0xBFC058A4: not found
rom_area_find_done:                     # 0xBFC058A8
        jr      $ra
        nop
rom_area_find_byte:                     # 0xBFC058B0
        lbu     $v1, 0($v0)
        nop
        beq     $v1, $a1, rom_area_find_done
        nop
        b       rom_area_find_test      # 0xBFC058C0
        addiu   $v0, $v0, 1

# ---- 0xBFC058C8: append the string a1 to the string a0; returns a0 ----
# The copy loop counts v1 on in its test's delay slot; the end takes it back to the terminator.
        .org    0x58c8
rom_str_append:
        or      $v0, $a0, $zero
        or      $v1, $a0, $zero
rom_str_append_scan:                    # 0xBFC058D0
        lb      $a0, 0($v1)
        nop
        bne     $a0, $zero, rom_str_append_skip
        nop
rom_str_append_copy:                    # 0xBFC058E0
        lb      $a0, 0($a1)
        addiu   $a1, $a1, 1
        beq     $a0, $zero, rom_str_append_end
        addiu   $v1, $v1, 1
        b       rom_str_append_copy     # 0xBFC058F0
        sb      $a0, -1($v1)
rom_str_append_skip:                    # 0xBFC058F8
        b       rom_str_append_scan
        addiu   $v1, $v1, 1
rom_str_append_end:                     # 0xBFC05900
        addiu   $v1, $v1, -1
        jr      $ra
        sb      $zero, 0($v1)

# ---- 0xBFC0590C: copy the string a1 with its terminator to a0; returns a0 ----
        .org    0x590c
rom_str_copy:
        or      $v0, $a0, $zero
        or      $v1, $a0, $zero
rom_str_copy_byte:                      # 0xBFC05914
        lb      $a0, 0($a1)
        addiu   $a1, $a1, 1
        addiu   $v1, $v1, 1
        bne     $a0, $zero, rom_str_copy_byte
        sb      $a0, -1($v1)
        jr      $ra                     # 0xBFC05928
        nop

# ---- 0xBFC05930: exactly a2 bytes to a0: the string a1 up to its terminator, then zeros ----
# Once the source has ended (a3 = 1), a0 still holds its zero terminator.
        .org    0x5930
rom_str_ncopy:
        or      $v0, $a0, $zero
        addu    $a2, $a0, $a2           # the destination's end
        or      $v1, $a0, $zero
        or      $a3, $zero, $zero       # the source has not ended
rom_str_ncopy_test:                     # 0xBFC05940
        bne     $v1, $a2, rom_str_ncopy_byte
        nop
        jr      $ra                     # 0xBFC05948
        nop
rom_str_ncopy_byte:                     # 0xBFC05950
        bne     $a3, $zero, rom_str_ncopy_store
        addiu   $v1, $v1, 1
        lb      $a0, 0($a1)             # 0xBFC05958
        addiu   $a1, $a1, 1
        sltiu   $a3, $a0, 1
rom_str_ncopy_store:                    # 0xBFC05964
        b       rom_str_ncopy_test
        sb      $a0, -1($v1)

# ---- 0xBFC0596C: the first byte a1 in the string a0, or 0 ----
        .org    0x596c
rom_str_find:
        or      $v0, $a0, $zero
rom_str_find_byte:                      # 0xBFC05970
        lb      $v1, 0($v0)
        nop
        bne     $v1, $zero, rom_str_find_test
        nop
        or      $v0, $zero, $zero       # 0xBFC05980: the terminator first
rom_str_find_done:                      # 0xBFC05984
        jr      $ra
        nop
rom_str_find_test:                      # 0xBFC0598C
        beq     $v1, $a1, rom_str_find_done
        nop
        b       rom_str_find_byte       # 0xBFC05994
        addiu   $v0, $v0, 1

# ---- 0xBFC0599C: the last byte a1 in the string a0, or 0 ----
        .org    0x599c
rom_str_find_last:
        or      $v0, $zero, $zero
rom_str_find_last_byte:                 # 0xBFC059A0
        lb      $v1, 0($a0)
        nop
        bne     $v1, $zero, rom_str_find_last_test
        nop
        jr      $ra                     # 0xBFC059B0
        nop
rom_str_find_last_test:                 # 0xBFC059B8
        bne     $v1, $a1, rom_str_find_last_next
        nop
        or      $v0, $a0, $zero         # 0xBFC059C0
rom_str_find_last_next:                 # 0xBFC059C4
        b       rom_str_find_last_byte
        addiu   $a0, $a0, 1

# ---- 0xBFC059CC: the bytes before the terminator of the string a0; writes only v0 and v1 ----
        .org    0x59cc
rom_str_length:
        or      $v0, $zero, $zero
rom_str_length_byte:                    # 0xBFC059D0
        addu    $v1, $a0, $v0
        lb      $v1, 0($v1)
        nop
        beq     $v1, $zero, rom_str_length_done
        nop
        b       rom_str_length_byte     # 0xBFC059E4
        addiu   $v0, $v0, 1
rom_str_length_done:                    # 0xBFC059EC
        jr      $ra
        nop

# ---- 0xBFC059F4: append at most a2 bytes of the string a1 to a0, always terminated ----
# As in the append, v1 is counted on in the loop test's delay slot and taken back at the end.
        .org    0x59f4
rom_str_nappend:
        or      $v0, $a0, $zero
        or      $v1, $a0, $zero
rom_str_nappend_scan:                   # 0xBFC059FC
        lb      $a0, 0($v1)
        nop
        bne     $a0, $zero, rom_str_nappend_skip
        nop
        addu    $a2, $v1, $a2           # 0xBFC05A0C: where the appending stops
rom_str_nappend_test:                   # 0xBFC05A10
        beq     $v1, $a2, rom_str_nappend_end
        addiu   $v1, $v1, 1
        lb      $a0, 0($a1)             # 0xBFC05A18
        addiu   $a1, $a1, 1
        beq     $a0, $zero, rom_str_nappend_end
        nop
        b       rom_str_nappend_test    # 0xBFC05A28
        sb      $a0, -1($v1)
rom_str_nappend_skip:                   # 0xBFC05A30
        b       rom_str_nappend_scan
        addiu   $v1, $v1, 1
rom_str_nappend_end:                    # 0xBFC05A38
        addiu   $v1, $v1, -1
        jr      $ra
        sb      $zero, 0($v1)

# ---- 0xBFC05A44: compare the strings a0 and a1: the difference of the first differing bytes ----
        .org    0x5a44
rom_str_compare:
        lb      $v0, 0($a0)
        lb      $v1, 0($a1)
        addiu   $a0, $a0, 1
        bne     $v0, $v1, rom_str_compare_done
        nop
        bne     $v0, $zero, rom_str_compare  # 0xBFC05A58
        addiu   $a1, $a1, 1
rom_str_compare_done:                   # 0xBFC05A60
        jr      $ra
        subu    $v0, $v0, $v1

# ---- 0xBFC05A68: compare at most a2 bytes; writes only v0, v1 and a3 ----
# The first string's byte address is formed in the test's delay slot; the way out clears v0.
        .org    0x5a68
rom_str_ncompare:
        or      $v1, $zero, $zero
rom_str_ncompare_test:                  # 0xBFC05A6C
        bne     $v1, $a2, rom_str_ncompare_byte
        addu    $v0, $a0, $v1
        jr      $ra                     # 0xBFC05A74
        or      $v0, $zero, $zero
rom_str_ncompare_byte:                  # 0xBFC05A7C
        addu    $a3, $a1, $v1
        lb      $v0, 0($v0)
        lb      $a3, 0($a3)
        nop
        bne     $v0, $a3, rom_str_ncompare_done
        nop
        bne     $v0, $zero, rom_str_ncompare_test  # 0xBFC05A94
        addiu   $v1, $v1, 1
rom_str_ncompare_done:                  # 0xBFC05A9C
        jr      $ra
        subu    $v0, $v0, $a3

# ---- 0xBFC05AA4: the first place in the string a0 where the string a1 begins, or 0 ----
        .org    0x5aa4
rom_str_search:
        addiu   $sp, $sp, -24
        sw      $ra, 16($sp)
        or      $a3, $a0, $zero         # kept across the length, which leaves it alone
        jal     0xBFC059CC
        or      $a0, $a1, $zero
        or      $a2, $v0, $zero         # 0xBFC05AB8: the sought string's length
        or      $a0, $a3, $zero
rom_str_search_at:                      # 0xBFC05AC0
        lb      $v1, 0($a0)
        nop
        bne     $v1, $zero, rom_str_search_compare
        nop
        or      $v0, $zero, $zero       # 0xBFC05AD0: the end: not found
rom_str_search_done:                    # 0xBFC05AD4
        lw      $ra, 16($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
rom_str_search_compare:                 # 0xBFC05AE4
        jal     0xBFC05A68
        nop
        beq     $v0, $zero, rom_str_search_done  # 0xBFC05AEC
        or      $v0, $a0, $zero
        b       rom_str_search_at       # 0xBFC05AF4
        addiu   $a0, $a0, 1
