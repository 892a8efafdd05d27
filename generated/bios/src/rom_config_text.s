# The configuration text routines (ROM 0xBFC06A8C-0xBFC06C53): string copy and append, and the
# value of a key in the configuration text at 0x8598. Bytes are signed.

# ---- 0xBFC06A8C: a0 = destination, a1 = source; copies up to the terminator; returns 0 ----
        .org    0x6a8c
rom_string_copy:
        lb      $v0, 0($a1)
        addiu   $a1, $a1, 1
        addiu   $a0, $a0, 1
        bne     $v0, $zero, rom_string_copy
        sb      $v0, -1($a0)
        jr      $ra                     # 0xBFC06AA0
        nop

# ---- 0xBFC06AA8: a0 = string, a1 = string to append; returns 0 ----
        .org    0x6aa8
rom_string_append:
        lb      $v0, 0($a0)
        nop
        bne     $v0, $zero, rom_string_append_seek
        nop
rom_string_append_byte:                 # 0xBFC06AB8
        lb      $v0, 0($a1)
        addiu   $a1, $a1, 1
        bne     $v0, $zero, rom_string_append_store
        nop
        jr      $ra                     # 0xBFC06AC8
        sb      $zero, 0($a0)
rom_string_append_seek:                 # 0xBFC06AD0
        j       rom_string_append
        addiu   $a0, $a0, 1
rom_string_append_store:                # 0xBFC06AD8
        addiu   $a0, $a0, 1
        j       rom_string_append_byte
        sb      $v0, -1($a0)

# ---- 0xBFC06AE4: a0 = destination word, a1 = key; finds the key at the start of a line of the
# text at 0x8598 and stores the hexadecimal number after its '=' (white space around it
# skipped), then prints key and value; nothing is stored when the line has anything else ----
        .org    0x6ae4
rom_config_value:
        addiu   $sp, $sp, -24
        or      $t3, $a0, $zero         # the destination
        or      $a2, $zero, $zero
        sw      $ra, 20($sp)
rom_config_value_keylen:                # 0xBFC06AF4
        addu    $v0, $a1, $a2
        lb      $v0, 0($v0)
        nop
        bne     $v0, $zero, rom_config_value_keylen_next
        lui     $a0, 0x0001
        addiu   $a0, $a0, -0x7a68       # 0xBFC06B08: the text at 0x8598
        addiu   $t0, $zero, 10
        addiu   $t2, $zero, 13
rom_config_value_line:                  # 0xBFC06B14
        jal     0xBFC069B8              # the key at the position?
        nop
        bne     $v0, $zero, rom_config_value_skip       # 0xBFC06B1C
        or      $t1, $v0, $zero         # 0: no digit yet
        addu    $a3, $a0, $a2           # 0xBFC06B24: after the key
        addiu   $a2, $zero, 0x3d
rom_config_value_eq:                    # 0xBFC06B2C
        lb      $a0, 0($a3)
        addiu   $a3, $a3, 1
        bne     $a0, $zero, rom_config_value_eq_byte
        nop
rom_config_value_number:                # 0xBFC06B3C
        or      $a2, $zero, $zero       # the value
        j       rom_config_value_digit
        addiu   $t4, $zero, -33         # 0xFFFFFFDF: case folded away
rom_config_value_keylen_next:           # 0xBFC06B48
        j       rom_config_value_keylen
        addiu   $a2, $a2, 1
rom_config_value_newline:               # 0xBFC06B50
        beq     $v0, $t0, rom_config_value_line
        addiu   $a0, $a0, 1
        beq     $v0, $t2, rom_config_value_line # 0xBFC06B58
        nop
rom_config_value_skip:                  # 0xBFC06B60
        lb      $v0, 0($a0)
        nop
        bne     $v0, $zero, rom_config_value_newline
        nop
rom_config_value_end:                   # 0xBFC06B70
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
rom_config_value_eq_byte:               # 0xBFC06B80
        beq     $a0, $a2, rom_config_value_number
        nop
        jal     0xBFC0699C              # 0xBFC06B88
        nop
        bne     $v0, $zero, rom_config_value_eq # 0xBFC06B90
        nop
        j       rom_config_value_end    # 0xBFC06B98: another byte before '='
        nop
rom_config_value_step:                  # 0xBFC06BA0
        addiu   $a3, $a3, 1
rom_config_value_digit:                 # 0xBFC06BA4
        lb      $t0, 0($a3)
        nop
        or      $a0, $t0, $zero
        jal     0xBFC0699C
        or      $t2, $t0, $zero
        beq     $v0, $zero, rom_config_value_decimal    # 0xBFC06BB8
        addiu   $v1, $t0, -0x30
        beq     $t1, $zero, rom_config_value_step       # 0xBFC06BC0: leading white space
        nop
rom_config_value_decimal:               # 0xBFC06BC8
        sltiu   $a0, $v1, 10
        beq     $a0, $zero, rom_config_value_letter
        nop
        sll     $a2, $a2, 4             # 0xBFC06BD4
        or      $a2, $a2, $v1
rom_config_value_took:                  # 0xBFC06BDC
        j       rom_config_value_step
        addiu   $t1, $zero, 1
rom_config_value_letter:                # 0xBFC06BE4
        and     $v1, $t0, $t4
        addiu   $v1, $v1, -0x41
        andi    $v1, $v1, 0xff
        sltiu   $v1, $v1, 6
        beq     $v1, $zero, rom_config_value_other
        nop
        addiu   $v0, $t0, -0x41         # 0xBFC06BFC
        sltiu   $v0, $v0, 26
        bne     $v0, $zero, rom_config_value_upper
        sll     $a2, $a2, 4
rom_config_value_hex:                   # 0xBFC06C0C
        addiu   $t2, $t2, -87
        j       rom_config_value_took
        or      $a2, $t2, $a2
rom_config_value_other:                 # 0xBFC06C18
        bne     $t0, $zero, rom_config_value_space
        nop
rom_config_value_store:                 # 0xBFC06C20
        lw      $ra, 20($sp)
        lui     $a0, 0xbfc1
        sw      $a2, 0($t3)             # 0xBFC06C28
        addiu   $a0, $a0, -0x657c       # 0xBFC09A84, a1 = the key, a2 = the value
        j       0xBFC04F64
        addiu   $sp, $sp, 24
rom_config_value_upper:                 # 0xBFC06C38
        ori     $t0, $t0, 0x20
        j       rom_config_value_hex
        andi    $t2, $t0, 0xff
rom_config_value_space:                 # 0xBFC06C44
        beq     $v0, $zero, rom_config_value_end
        nop
        j       rom_config_value_store  # 0xBFC06C4C: white space ends the number
        nop
