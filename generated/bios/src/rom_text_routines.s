# ROM 0xBFC05E6C-0xBFC0604B: the system information routine that returns 0 (like 0xBFC06270),
# then the text and number routines.
        .org    0x5e6c
sysinfo_zero_too:
        jr      $ra
        addiu   $v0, $zero, 0

# Text and number routines (ROM 0xBFC05E74-0xBFC0604B): hexadecimal digit value, absolute value,
# decimal number with its end address, first member of a set, longest runs inside and outside a
# set, and the token cutter with its position word at RAM 0x854C. Bytes are read with signed
# loads; the terminating zero is never a member.

# ---- 0xBFC05E74: a0 character; 0-15, or 0x0098967F for no hexadecimal digit ----
text_hex_digit:
        addiu   $v0, $a0, -0x30
        sltiu   $v1, $v0, 10
        bne     $v1, $zero, text_hex_digit_done
        nop
        addiu   $v0, $zero, -33         # 0xBFC05E84: 0xFFFFFFDF folds the case
        and     $v0, $a0, $v0
        addiu   $v0, $v0, -0x41
        sltiu   $v0, $v0, 6
        bne     $v0, $zero, text_hex_digit_letter
        lui     $v0, 0x0098
        jr      $ra                     # 0xBFC05E9C
        ori     $v0, $v0, 0x967f        # 9,999,999
text_hex_digit_letter:                  # 0xBFC05EA4
        addiu   $v0, $a0, -0x41
        sltiu   $v0, $v0, 26
        beq     $v0, $zero, text_hex_digit_lower
        nop
        ori     $a0, $a0, 0x20          # 0xBFC05EB4: upper case to lower
text_hex_digit_lower:                   # 0xBFC05EB8
        addiu   $v0, $a0, -0x57
text_hex_digit_done:                    # 0xBFC05EBC
        jr      $ra
        nop

# ---- 0xBFC05EC4: a0 signed; its absolute value (0x80000000 stays) ----
text_abs:
        sra     $v0, $a0, 31
        xor     $a0, $v0, $a0
        jr      $ra
        subu    $v0, $a0, $v0

# ---- 0xBFC05ED4: a0 text, a1 word for the number; returns where the number ended ----
text_number_end:
        addiu   $sp, $sp, -32
        addiu   $a2, $zero, 10
        sw      $s0, 24($sp)
        or      $s0, $a1, $zero
        sw      $ra, 28($sp)
        jal     0xBFC086E8              # string to integer, its stop address at sp + 16
        addiu   $a1, $sp, 16
        sw      $v0, 0($s0)             # 0xBFC05EF0
        lw      $ra, 28($sp)
        lw      $v0, 16($sp)
        lw      $s0, 24($sp)
        jr      $ra
        addiu   $sp, $sp, 32

# ---- 0xBFC05F08: a0 text, a1 set; the address of the first member, or 0 ----
text_first_member:
        or      $v0, $a0, $zero
text_first_member_char:                 # 0xBFC05F0C
        lb      $a0, 0($v0)
        or      $v1, $a1, $zero
        bne     $a0, $zero, text_first_member_set
        nop
        addiu   $v0, $zero, 0           # 0xBFC05F1C: the text ended
text_first_member_return:               # 0xBFC05F20
        jr      $ra
        nop
text_first_member_test:                 # 0xBFC05F28
        beq     $a0, $a2, text_first_member_return
        addiu   $v1, $v1, 1
text_first_member_set:                  # 0xBFC05F30
        lb      $a2, 0($v1)
        nop
        bne     $a2, $zero, text_first_member_test
        nop
        b       text_first_member_char  # 0xBFC05F40: no member: the next character
        addiu   $v0, $v0, 1

# ---- 0xBFC05F48: a0 text, a1 set; the longest run of members ----
text_run_in:
        or      $v0, $zero, $zero
        or      $v1, $zero, $zero
text_run_in_char:                       # 0xBFC05F50
        lb      $a3, 0($a0)
        or      $a2, $a1, $zero
        bne     $a3, $zero, text_run_in_set
        nop
        jr      $ra                     # 0xBFC05F60
        nop
text_run_in_test:                       # 0xBFC05F68
        beq     $t0, $a3, text_run_in_member
        nop
        addiu   $a2, $a2, 1             # 0xBFC05F70
text_run_in_set:                        # 0xBFC05F74
        lb      $t0, 0($a2)
        nop
        bne     $t0, $zero, text_run_in_test
        nop
        or      $v1, $zero, $zero       # 0xBFC05F84: not a member: the run ends
text_run_in_next:                       # 0xBFC05F88
        b       text_run_in_char
        addiu   $a0, $a0, 1
text_run_in_member:                     # 0xBFC05F90
        addiu   $v1, $v1, 1
        sltu    $a2, $v0, $v1
        beq     $a2, $zero, text_run_in_next
        nop
        b       text_run_in_next        # 0xBFC05FA0: a longer run
        or      $v0, $v1, $zero

# ---- 0xBFC05FA8: a0 text, a1 set; the longest run of non-members ----
text_run_out:
        or      $v0, $zero, $zero
        or      $v1, $zero, $zero
text_run_out_char:                      # 0xBFC05FB0
        lb      $a3, 0($a0)
        or      $a2, $a1, $zero
        bne     $a3, $zero, text_run_out_set
        nop
        jr      $ra                     # 0xBFC05FC0
        nop
text_run_out_test:                      # 0xBFC05FC8
        beq     $t0, $a3, text_run_out_member
        nop
        addiu   $a2, $a2, 1             # 0xBFC05FD0
text_run_out_set:                       # 0xBFC05FD4
        lb      $t0, 0($a2)
        nop
        bne     $t0, $zero, text_run_out_test
        nop
        addiu   $v1, $v1, 1             # 0xBFC05FE4: not a member: the run grows
        sltu    $a2, $v0, $v1
        beq     $a2, $zero, text_run_out_next
        nop
        or      $v0, $v1, $zero         # 0xBFC05FF4: a longer run
text_run_out_next:                      # 0xBFC05FF8
        b       text_run_out_char
        addiu   $a0, $a0, 1
text_run_out_member:                    # 0xBFC06000
        b       text_run_out_next
        or      $v1, $zero, $zero

# ---- 0xBFC06008: a0 text, or 0 to go on from the position word; a1 delimiters. Cuts the text
# at its first delimiter and returns the token's start; the position word keeps the cut. ----
text_token:
        addiu   $sp, $sp, -24
        lui     $t0, 0x0001             # 0x10000: the position word at -0x7AB4
        or      $a3, $a0, $zero
        bne     $a0, $zero, text_token_find
        sw      $ra, 20($sp)
        lw      $a3, -0x7ab4($t0)       # 0xBFC0601C: RAM 0x854C
        nop
        or      $a0, $a3, $zero
text_token_find:                        # 0xBFC06028
        jal     text_first_member
        nop
        beq     $v0, $zero, text_token_done  # 0xBFC06030
        sw      $v0, -0x7ab4($t0)
        sb      $zero, 0($v0)           # 0xBFC06038
text_token_done:                        # 0xBFC0603C
        lw      $ra, 20($sp)
        or      $v0, $a3, $zero
        jr      $ra
        addiu   $sp, $sp, 24
